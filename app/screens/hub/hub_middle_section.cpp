#include "app/screens/hub/hub_middle_section.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "app/screens/hub/hub_tiles.h"
#include "app/views/hub_sheets.h"
#include "app/views/screen.h"

namespace korvalt {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

HubMiddleSection::HubMiddleSection(HubController& controller, Screen& screen, const LocalZone& zone,
                                   QWidget* parent)
    : QFrame(parent), c_(controller), screen_(screen), zone_(zone) {
    setObjectName(QStringLiteral("hubMiddleSection"));
    setStyleSheet(hubSectionStyle());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(6);

    auto* modeRow = new QHBoxLayout;
    modeRow->setSpacing(6);
    const std::array<const char*, 4> modeNames{"modeSolo", "modeCoach", "currentDataButton",
                                               "exchangeButton"};
    for (std::size_t i = 0; i < modeButtons_.size(); ++i) {
        modeButtons_[i] = new HubEntryButton(QString(), this);
        modeButtons_[i]->setObjectName(QString::fromLatin1(modeNames[i]));
        modeRow->addWidget(modeButtons_[i], 1);
    }
    connect(modeButtons_[0], &QPushButton::clicked, this, [this] { c_.setCoachMode(false); });
    connect(modeButtons_[1], &QPushButton::clicked, this, [this] { c_.setCoachMode(true); });
    connect(modeButtons_[2], &QPushButton::clicked, this, [this] { openCurrentData(); });
    connect(modeButtons_[3], &QPushButton::clicked, this, [this] { openExchange(); });
    layout->addLayout(modeRow);

    auto* intentScroll = new QScrollArea(this);
    intentScroll->setObjectName(QStringLiteral("intentRow"));
    intentScroll->setFrameShape(QFrame::NoFrame);
    intentScroll->setWidgetResizable(true);
    intentScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    intentScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    intentScroll->setFixedHeight(52);
    auto* intents = new QWidget;
    intents->setObjectName(QStringLiteral("intentButtons"));
    auto* intentLayout = new QHBoxLayout(intents);
    intentLayout->setContentsMargins(0, 0, 0, 0);
    intentLayout->setSpacing(6);
    for (std::size_t i = 0; i < kHubIntents.size(); ++i) {
        const HubIntent intent = kHubIntents[i];
        intentButtons_[i] = new HubEntryButton(QString(), intents);
        intentButtons_[i]->setObjectName(QStringLiteral("intent_") +
                                         qs(std::string(hubIntentKey(intent))));
        connect(intentButtons_[i], &QPushButton::clicked, this,
                [this, intent] { c_.setIntent(intent); });
        intentLayout->addWidget(intentButtons_[i]);
    }
    intentLayout->addStretch(1);
    intentScroll->setWidget(intents);
    layout->addWidget(intentScroll);

    locked_ = new QLabel(this);
    locked_->setObjectName(QStringLiteral("coachLocked"));
    locked_->setTextFormat(Qt::PlainText);
    locked_->setWordWrap(true);
    layout->addWidget(locked_);

    bodyLayout_ = new QVBoxLayout;
    bodyLayout_->setContentsMargins(0, 4, 0, 0);
    layout->addLayout(bodyLayout_, 1);
}

void HubMiddleSection::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    if ((event->size().width() >= kWideFrom) != wide_) {
        scheduleRebuild();
    }
}

void HubMiddleSection::scheduleRebuild() {
    if (rebuildQueued_) {
        return;
    }
    rebuildQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        if (rebuildQueued_) {
            rebuildNow();
        }
    });
}

void HubMiddleSection::rebuildNow() {
    rebuildQueued_ = false;
    if (!c_.ready()) {
        return;
    }
    wide_ = width() >= kWideFrom;
    buildRows();
    QWidget* next = new QWidget(this);
    next->setObjectName(QStringLiteral("hubBody"));
    auto* layout = wide_ ? static_cast<QBoxLayout*>(new QHBoxLayout(next))
                         : static_cast<QBoxLayout*>(new QVBoxLayout(next));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildList(), 1);
    if (wide_) {
        auto* line = new QFrame(next);
        line->setObjectName(QStringLiteral("hubDivider"));
        line->setFrameShape(QFrame::VLine);
        layout->addWidget(line);
        // An intent change leaves the details as they were: keep the panel rather than lay its
        // wrapped lines out again.
        const std::string key = panelKey();
        if (panel_ == nullptr || key != panelKey_) {
            delete panel_;
            panel_ = buildPanel();
            panelKey_ = key;
        }
        panel_->setParent(next);
        layout->addWidget(panel_, 1);
    } else {
        delete panel_;
        panel_ = nullptr;
    }
    if (body_ != nullptr) {
        bodyLayout_->removeWidget(body_);
        body_->hide();
        body_->deleteLater();
    }
    body_ = next;
    bodyLayout_->addWidget(body_);
}

void HubMiddleSection::buildRows() {
    const ScenarioCopy& copy = *c_.copy();
    const std::array<std::string_view, 4> keys{"hub.mode.solo", "hub.mode.coach",
                                               "hub.bag.currentData", "hub.bag.exchange"};
    for (std::size_t i = 0; i < keys.size(); ++i) {
        modeButtons_[i]->setLabel(qs(copy[keys[i]]));
    }
    modeButtons_[0]->setSelected(!c_.coachMode());
    modeButtons_[1]->setSelected(c_.coachMode());
    for (std::size_t i = 0; i < kHubIntents.size(); ++i) {
        HubEntryButton* b = intentButtons_[i];
        b->setLabel(qs(copy["hub.intent." + std::string(hubIntentKey(kHubIntents[i]))]));
        b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->label()) + 28);
        b->setSelected(c_.intent() == kHubIntents[i]);
    }
    locked_->setText(qs(copy["hub.mode.coachLocked"]));
    locked_->setVisible(c_.coachLocked());
}

QWidget* HubMiddleSection::buildList() {
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("hubList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget;
    inner->setObjectName(QStringLiteral("hubListInner"));
    auto* layout = new QVBoxLayout(inner);
    layout->setContentsMargins(0, 0, 6, 0);
    layout->setSpacing(2);
    const ScenarioCopy& copy = *c_.copy();
    bool selection = false;
    if (c_.isCubeBrowser()) {
        const std::vector<CubeDef> cubes = c_.cubeList();
        for (const HubCubeRow& row : hubCubeRows(cubes, copy, c_.selectedCubeId())) {
            const CubeDef* cube = c_.registry()->cube(row.id);
            layout->addWidget(new HubCubeTile(
                row, qs(copy["hub.start"]), [this, id = row.id] { c_.selectCube(id); },
                [this, cube] { c_.startCube(*cube); }, inner));
        }
        selection = c_.selectedCubeId() && c_.registry()->cube(*c_.selectedCubeId()) != nullptr;
    } else {
        if (auto text = c_.continueCardText()) {
            QPushButton* card = makeContinueCard(qs(*text), [this] { c_.continueScenario(); });
            card->setParent(inner);
            layout->addWidget(card);
            layout->addSpacing(6);
        }
        const ScenarioEngine engine = c_.engine();
        const ScenarioAnalyticsCatalog* analytics = c_.analytics() ? &*c_.analytics() : nullptr;
        for (const HubScenarioRow& row :
             hubScenarioRows(c_.scenarioList(), engine, analytics, c_.selectedScenarioId())) {
            const std::string id = row.id;
            layout->addWidget(new HubScenarioTile(
                row, [this, id] { c_.selectScenario(id); },
                [this, id] {
                    if (const ScenarioDef* s = c_.registry()->scenario(id)) {
                        c_.startScenario(*s, c_.entry());
                    }
                },
                inner));
        }
        selection =
            c_.selectedScenarioId() && c_.registry()->scenario(*c_.selectedScenarioId()) != nullptr;
    }
    if (!wide_ && selection) {
        layout->addSpacing(8);
        QWidget* panel = buildPanel();
        panel->setParent(inner);
        panel->setMinimumHeight(260);
        layout->addWidget(panel);
    }
    layout->addStretch(1);
    scroll->setWidget(inner);
    return scroll;
}

std::string HubMiddleSection::panelKey() const {
    const std::optional<std::string>& id =
        c_.isCubeBrowser() ? c_.selectedCubeId() : c_.selectedScenarioId();
    return std::string(c_.isCubeBrowser() ? "cube:" : "scenario:") + id.value_or("") + ":" +
           std::string(helpLangCode(c_.lang())) + ":" +
           std::to_string(reinterpret_cast<std::uintptr_t>(c_.copy()));
}

QWidget* HubMiddleSection::buildPanel() {
    const ScenarioCopy& copy = *c_.copy();
    std::optional<HubPanel> panel;
    if (c_.isCubeBrowser()) {
        if (c_.selectedCubeId()) {
            if (const CubeDef* cube = c_.registry()->cube(*c_.selectedCubeId())) {
                panel = hubCubePanel(*cube, copy);
            }
        }
        return makeHubPanel(panel, qs(copy["hub.selectCube"]), QString());
    }
    if (c_.selectedScenarioId()) {
        if (const ScenarioDef* s = c_.registry()->scenario(*c_.selectedScenarioId())) {
            panel = hubScenarioPanel(*s, c_.engine());
        }
    }
    return makeHubPanel(panel, qs(copy["hub.selectScenario"]), qs(copy["hub.steps"]));
}

void HubMiddleSection::openCurrentData() {
    if (!c_.ready()) {
        return;
    }
    QPointer<HubMiddleSection> self(this);
    showHubCurrentDataSheet(screen_, *c_.copy(), c_.layerMask(),
                            [self](std::optional<HubLayerMask> mask) {
                                if (self && mask && self->screen_.isMounted()) {
                                    self->c_.setLayerMask(*mask);
                                }
                            });
}

void HubMiddleSection::openExchange() {
    if (!c_.ready()) {
        return;
    }
    QPointer<HubMiddleSection> self(this);
    // Every handler runs after the sheet has closed, possibly after the hub has gone.
    auto live = [self](auto action) {
        return [self, action](auto&&... args) {
            if (self && self->screen_.isMounted()) {
                action(self->c_, args...);
            }
        };
    };
    HubExchangeHandlers handlers;
    if (c_.coachMode()) {
        handlers.onAsMaterial =
            live([](HubController& c, const LkKvtItem& item) { c.asMaterial(item); });
    }
    handlers.onContinue =
        live([](HubController& c, const LkKvtItem& item) { c.continuePackage(item); });
    handlers.onExport =
        live([](HubController& c, const HubLayerMask& mask) { c.exportRequested(mask); });
    handlers.onImport = live([](HubController& c) { c.importKvtFromHub(); });
    handlers.onUpload =
        live([](HubController& c, const HubLayerMask& mask, const std::string& title,
                const std::optional<std::string>& note) { c.uploadRequested(mask, title, note); });
    handlers.listPackages = [self](std::function<void(Result<std::vector<LkKvtItem>>)> done) {
        if (self) {
            self->c_.listPackages(std::move(done));
        }
    };
    showHubExchangeSheet(screen_, *c_.copy(), c_.layerMask(), std::move(handlers), zone_);
}

}  // namespace korvalt
