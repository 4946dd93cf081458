/*
 * Draws the hub's middle section from the controller's state: mode buttons, intent buttons, a lock
 * notice, and a list with a details panel. Taps change the controller, and the section redraws
 * when rebuildNow() runs, directly or through scheduleRebuild(). Each pass refreshes the buttons,
 * then compares text keys to decide how much to replace: the whole body, or only the changed tiles
 * and panel. In a wide section the panel stands beside the list, in a narrow one it is the list's
 * last item. Replaced widgets are mostly deleted later, as a tap may still be running inside them.
 */
#include "app/screens/hub/hub_middle_section.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdint>

#include "app/screens/hub/hub_tiles.h"
#include "app/views/hub_sheets.h"
#include "app/views/qt_text.h"
#include "app/views/screen.h"

namespace korvalt {

namespace {}  // namespace

// Only the fixed frame is made here. Labels and selection stay blank until buildRows(), and
// bodyLayout_ stays empty until buildBody(), so the section can be constructed before the
// controller is ready.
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
    // The position is what ties a button together: these names, the connections below and the text
    // keys in buildRows() must keep the same order.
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
    // The inner widget fills the row when there is room. Once the minimum widths set in
    // buildRows() add up to more than that, the row scrolls sideways instead of squeezing the
    // labels.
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

// Only crossing kWideFrom, in either direction, calls for a rebuild; other size changes are left
// to the layouts. The work is queued, so the widgets are not replaced in the middle of a resize.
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
    // Several requests before the event loop turns end in one rebuild. The flag is tested again
    // because a direct rebuildNow() in between clears it and has already done the work. With
    // `this` as the context, the timer does nothing once the section is destroyed.
    QTimer::singleShot(0, this, [this] {
        if (rebuildQueued_) {
            rebuildNow();
        }
    });
}

// The flag is cleared before the ready() test, so a pass that finds the controller not ready does
// not block later requests. Such a pass changes no widget and does not queue another try.
void HubMiddleSection::rebuildNow() {
    rebuildQueued_ = false;
    if (!c_.ready()) {
        return;
    }
    // The width is read afresh: if it crossed the limit and came back before the queued pass,
    // `wide` equals wide_ and the body is kept. wide_ must be set before listKey() and
    // buildBody(), which both read it.
    const bool wide = width() >= kWideFrom;
    const bool newBody = body_ == nullptr || wide != wide_;
    wide_ = wide;
    buildRows();
    const std::string key = listKey();
    if (newBody || key != listKey_) {
        listKey_ = key;
        buildBody();
        return;
    }
    updateList();
    updateWidePanel();
}

// Needs a ready controller, since the copy is dereferenced at once. It changes the existing
// buttons in place, so the tapped button survives its own tap.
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
        // Measuring shapes the text; most rebuilds change neither the text nor the font.
        IntentWidth& measured = intentWidths_[i];
        if (measured.label != b->label() || measured.font != b->font()) {
            measured = {b->label(), b->font()};
            // The minimum is the text's width plus 28 px: a label 100 px wide gets 128. It is
            // measured again when the label or the font differs from the last measurement.
            b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->label()) + 28);
        }
        b->setSelected(c_.intent() == kHubIntents[i]);
    }
    locked_->setText(qs(copy["hub.mode.coachLocked"]));
    locked_->setVisible(c_.coachLocked());
}

// Names everything whose change replaces the whole body, for example "scenarios:", the intent's
// key, ":solo:", "narrow:", the language code and two addresses. The addresses stand for the
// identity of the copy and registry objects, so switching to another object changes the key. The
// rows themselves are left out: updateList() compares those one by one.
std::string HubMiddleSection::listKey() const {
    return std::string(c_.isCubeBrowser() ? "cubes:" : "scenarios:") +
           std::string(hubIntentKey(c_.intent())) + (c_.coachMode() ? ":coach:" : ":solo:") +
           (wide_ ? "wide:" : "narrow:") + std::string(helpLangCode(c_.lang())) + ":" +
           std::to_string(reinterpret_cast<std::uintptr_t>(c_.copy())) + ":" +
           std::to_string(reinterpret_cast<std::uintptr_t>(c_.registry()));
}

// Builds the new body completely before the old one is let go. The pointers into the old list are
// dropped first; otherwise updateList() would reuse tiles that are about to be deleted with the
// old body.
void HubMiddleSection::buildBody() {
    QWidget* next = new QWidget(this);
    next->setObjectName(QStringLiteral("hubBody"));
    auto* layout = wide_ ? static_cast<QBoxLayout*>(new QHBoxLayout(next))
                         : static_cast<QBoxLayout*>(new QVBoxLayout(next));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The old list's widgets go with the old body.
    tiles_.clear();
    laidOut_.clear();
    continueCard_ = nullptr;
    continueText_.reset();
    listPanel_ = nullptr;
    listPanelKey_.clear();
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("hubList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listInner_ = new QWidget;
    listInner_->setObjectName(QStringLiteral("hubListInner"));
    listLayout_ = new QVBoxLayout(listInner_);
    listLayout_->setContentsMargins(0, 0, 6, 0);
    listLayout_->setSpacing(2);
    // As an emptied list is laid out, so that an empty list made afresh matches it.
    listLayout_->addStretch(1);
    updateList();
    // QScrollArea needs the inner widget's layout to be in place before setWidget, or the content
    // would not show.
    scroll->setWidget(listInner_);
    layout->addWidget(scroll, 1);

    if (wide_) {
        auto* line = new QFrame(next);
        line->setObjectName(QStringLiteral("hubDivider"));
        line->setFrameShape(QFrame::VLine);
        layout->addWidget(line);
        // A change that leaves the details as they were keeps the panel rather than lay its
        // wrapped lines out again.
        const std::string key = panelKey();
        if (panel_ == nullptr || key != panelKey_) {
            delete panel_;
            panel_ = buildPanel();
            panelKey_ = key;
        }
        // A kept panel is still a child of the old body. Moving it to the new one here, before the
        // old body is released below, saves it from being deleted along with it.
        panel_->setParent(next);
        layout->addWidget(panel_, 1);
    } else {
        delete panel_;
        panel_ = nullptr;
    }
    if (body_ != nullptr) {
        bodyLayout_->removeWidget(body_);
        body_->hide();
        // Deleted later because the tap that changed the mode or intent may have come from a tile
        // inside this body.
        body_->deleteLater();
    }
    body_ = next;
    bodyBox_ = layout;
    bodyLayout_->addWidget(body_);
}

// The counterpart of updateList() for a wide section: with the body kept, only a changed panel is
// swapped. A narrow section has no panel_, as updateList() handles its panel inside the list.
void HubMiddleSection::updateWidePanel() {
    if (!wide_) {
        return;
    }
    const std::string key = panelKey();
    if (panel_ != nullptr && key == panelKey_) {
        return;
    }
    QWidget* next = buildPanel();
    next->setParent(body_);
    if (panel_ != nullptr) {
        // The layout hands back the panel's old item, which is ours to delete.
        delete bodyBox_->replaceWidget(panel_, next);
        panel_->hide();
        panel_->deleteLater();
    } else {
        bodyBox_->addWidget(next, 1);
    }
    panel_ = next;
    panelKey_ = key;
}

namespace {

// A row widget that leaves the list. Later, not now: the tap that led here may still be running
// inside it.
void discard(QWidget* widget) {
    if (widget != nullptr) {
        widget->hide();
        widget->deleteLater();
    }
}

// Both row types have an `id`, so one visitor serves them. The reference points into the row and
// is valid only while that row exists.
const std::string& rowId(const std::variant<HubScenarioRow, HubCubeRow>& row) {
    return std::visit([](const auto& r) -> const std::string& { return r.id; }, row);
}

}  // namespace

// The handlers capture the id by value, not the row, because the ListTile passed in is moved after
// this call. The item itself is looked up at the tap, so starting an id the registry no longer has
// does nothing.
QWidget* HubMiddleSection::makeTile(const ListTile& tile) {
    if (const auto* row = std::get_if<HubScenarioRow>(&tile.row)) {
        const std::string id = row->id;
        return new HubScenarioTile(
            *row, [this, id] { c_.selectScenario(id); },
            [this, id] {
                if (const ScenarioDef* s = c_.registry()->scenario(id)) {
                    c_.startScenario(*s, c_.entry());
                }
            },
            listInner_);
    }
    const std::string id = std::get<HubCubeRow>(tile.row).id;
    return new HubCubeTile(
        std::get<HubCubeRow>(tile.row), qs((*c_.copy())["hub.start"]),
        [this, id] { c_.selectCube(id); },
        [this, id] {
            if (const CubeDef* cube = c_.registry()->cube(id)) {
                c_.startCube(*cube);
            }
        },
        listInner_);
}

// Brings the list in line with the controller at the least cost: work out the rows, reuse or make
// widgets, then lay out only if their sequence changed. Also called by buildBody() with everything
// cleared, when every widget is made new.
void HubMiddleSection::updateList() {
    // The rows the list should show, worked out without a widget.
    std::vector<ListTile> wanted;
    std::optional<std::string> cardText;
    bool selection = false;
    if (c_.isCubeBrowser()) {
        for (HubCubeRow& row : hubCubeRows(c_.cubeList(), *c_.copy(), c_.selectedCubeId())) {
            wanted.push_back({std::move(row), nullptr});
        }
        // The id must also be known to the registry. A narrow list therefore gets no panel without
        // a real item, whereas the wide panel then shows its prompt.
        selection = c_.panelCubeId() && c_.registry()->cube(*c_.panelCubeId()) != nullptr;
    } else {
        cardText = c_.continueCardText();
        const ScenarioEngine engine = c_.engine();
        const ScenarioAnalyticsCatalog* analytics = c_.analytics() ? &*c_.analytics() : nullptr;
        for (HubScenarioRow& row :
             hubScenarioRows(c_.scenarioList(), engine, analytics, c_.selectedScenarioId())) {
            wanted.push_back({std::move(row), nullptr});
        }
        const std::optional<std::string> shown = c_.panelScenarioId();
        selection = shown && c_.registry()->scenario(*shown) != nullptr;
    }

    // In the cube browser cardText stays empty, so a card left from the scenarios is removed here.
    // An unchanged text keeps the existing card.
    if (cardText != continueText_ || (cardText && continueCard_ == nullptr)) {
        discard(continueCard_);
        continueCard_ = nullptr;
        if (cardText) {
            continueCard_ = makeContinueCard(qs(*cardText), [this] { c_.continueScenario(); });
            continueCard_->setParent(listInner_);
        }
        continueText_ = cardText;
    }

    // Keep each widget whose row is unchanged; make the others.
    for (ListTile& tile : wanted) {
        for (ListTile& old : tiles_) {
            if (old.widget != nullptr && rowId(old.row) == rowId(tile.row)) {
                // Same id and equal content reuse the widget; the same id with changed content
                // gets a new tile. Clearing old.widget marks it as taken, so no two rows share a
                // widget and the loop below discards only what is left. Only the row is compared:
                // whatever else a tile shows, such as the "hub.start" text, has to be covered by
                // listKey().
                if (old.row == tile.row) {
                    tile.widget = old.widget;
                    old.widget = nullptr;
                }
                break;
            }
        }
        if (tile.widget == nullptr) {
            tile.widget = makeTile(tile);
        }
    }
    for (const ListTile& old : tiles_) {
        discard(old.widget);
    }
    tiles_ = std::move(wanted);

    // The panel joins the list only when the section is narrow and something is selected; in other
    // cases an old one is removed. It has its own key, listPanelKey_, because panel_ and panelKey_
    // serve the wide layout.
    if (!wide_ && selection) {
        const std::string key = panelKey();
        if (listPanel_ == nullptr || key != listPanelKey_) {
            discard(listPanel_);
            listPanel_ = buildPanel();
            listPanel_->setParent(listInner_);
            listPanel_->setMinimumHeight(260);
            listPanelKey_ = key;
        }
    } else if (listPanel_ != nullptr) {
        discard(listPanel_);
        listPanel_ = nullptr;
        listPanelKey_.clear();
    }

    std::vector<QWidget*> order;
    order.reserve(tiles_.size() + 2);
    if (continueCard_ != nullptr) {
        order.push_back(continueCard_);
    }
    for (const ListTile& tile : tiles_) {
        order.push_back(tile.widget);
    }
    if (listPanel_ != nullptr) {
        order.push_back(listPanel_);
    }
    // Comparing addresses is enough: a discarded widget is still alive at this point, so a
    // replacement cannot have the same address, and any replacement shows up as a difference.
    if (order == laidOut_) {
        return;
    }
    // Laid out again from the top: the widgets that stay keep their places when nothing before
    // them changed, so only what moved is painted again.
    while (QLayoutItem* item = listLayout_->takeAt(0)) {
        // This deletes the layout's items, spacers included, but not the widgets, which remain
        // children of listInner_ and are added again below.
        delete item;
    }
    if (continueCard_ != nullptr) {
        listLayout_->addWidget(continueCard_);
        listLayout_->addSpacing(6);
    }
    for (const ListTile& tile : tiles_) {
        listLayout_->addWidget(tile.widget);
    }
    if (listPanel_ != nullptr) {
        listLayout_->addSpacing(8);
        listLayout_->addWidget(listPanel_);
    }
    listLayout_->addStretch(1);
    laidOut_ = std::move(order);
}

// Names what the details depend on. For panel id s1, with progress saved for s1, completed, cubes
// a and b, it starts "scenario:s1:s1!,a,b:" and goes on with the language and the two addresses.
// Coach mode, intent and width are left out, so a change in those alone does not call for a new
// panel.
std::string HubMiddleSection::panelKey() const {
    const std::optional<std::string> id =
        c_.isCubeBrowser() ? c_.panelCubeId() : c_.panelScenarioId();
    // The steps marked done follow the saved progress.
    std::string done;
    if (const std::optional<ScenarioProgress>& progress = c_.progress(); progress && id) {
        done = progress->scenarioId + (progress->completed ? "!" : "");
        for (const std::string& cube : progress->completedCubes) {
            done += "," + cube;
        }
    }
    return std::string(c_.isCubeBrowser() ? "cube:" : "scenario:") + id.value_or("") + ":" + done +
           ":" + std::string(helpLangCode(c_.lang())) + ":" +
           std::to_string(reinterpret_cast<std::uintptr_t>(c_.copy())) + ":" +
           std::to_string(reinterpret_cast<std::uintptr_t>(c_.registry()));
}

// The result has no parent yet; each caller places it in the body or the list. If no id is chosen,
// or the registry does not know it, `panel` stays empty and makeHubPanel gets the prompt text to
// go with it.
QWidget* HubMiddleSection::buildPanel() {
    const ScenarioCopy& copy = *c_.copy();
    std::optional<HubPanel> panel;
    if (c_.isCubeBrowser()) {
        if (const std::optional<std::string> id = c_.panelCubeId()) {
            if (const CubeDef* cube = c_.registry()->cube(*id)) {
                panel = hubCubePanel(*cube, copy);
            }
        }
        return makeHubPanel(panel, qs(copy["hub.selectCube"]), QString());
    }
    if (const std::optional<std::string> id = c_.panelScenarioId()) {
        if (const ScenarioDef* s = c_.registry()->scenario(*id)) {
            panel = hubScenarioPanel(*s, c_.engine(), c_.progress());
        }
    }
    return makeHubPanel(panel, qs(copy["hub.selectScenario"]), qs(copy["hub.steps"]));
}

// The ready() test guards the dereference of the copy below. The sheet answers later, so the
// callback holds a QPointer, which turns null if the section is destroyed meanwhile.
void HubMiddleSection::openCurrentData() {
    if (!c_.ready()) {
        return;
    }
    QPointer<HubMiddleSection> self(this);
    showHubCurrentDataSheet(screen_, *c_.copy(), c_.layerMask(),
                            [self](std::optional<HubLayerMask> mask) {
                                // An empty mask means no choice was made, and the controller keeps
                                // its layers. `self` must be tested first, since screen_ is
                                // reached through it.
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
        // The wrapper takes any arguments, so one helper fits handlers with different signatures.
        // It passes the controller first and drops the call silently if the section is gone or its
        // screen is no longer mounted.
        return [self, action](auto&&... args) {
            if (self && self->screen_.isMounted()) {
                action(self->c_, args...);
            }
        };
    };
    HubExchangeHandlers handlers;
    // Decided when the sheet opens: in solo mode the handler is left unset.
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
    // Not wrapped in `live`, because it depends on the section alone and not on the screen being
    // mounted. If the section is gone, `done` is not called.
    handlers.listPackages = [self](std::function<void(Result<std::vector<LkKvtItem>>)> done) {
        if (self) {
            self->c_.listPackages(std::move(done));
        }
    };
    handlers.lang = c_.lang();
    showHubExchangeSheet(screen_, *c_.copy(), c_.layerMask(), std::move(handlers), zone_);
}

}  // namespace korvalt
