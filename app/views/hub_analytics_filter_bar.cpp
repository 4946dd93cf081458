#include "app/views/hub_analytics_filter_bar.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

#include "app/hub/hub_filter_bar_model.h"
#include "app/views/qt_text.h"
#include "app/views/sheet_style.h"

namespace korvalt {

namespace {

// Lays its children out left to right and wraps them onto more lines when the row is full.
class ChipWrap : public QWidget {
  public:
    using QWidget::QWidget;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    QSize sizeHint() const override { return QSize(320, heightForWidth(320)); }
    QSize minimumSizeHint() const override { return QSize(80, heightForWidth(320)); }

  protected:
    void resizeEvent(QResizeEvent*) override { place(width(), true); }
    void showEvent(QShowEvent*) override { place(width(), true); }

  private:
    int place(int width, bool apply) const {
        constexpr int gap = 6;
        int x = 0;
        int y = 0;
        int lineHeight = 0;
        for (QObject* child : children()) {
            auto* w = qobject_cast<QWidget*>(child);
            if (w == nullptr || w->isHidden()) {
                continue;
            }
            const QSize hint = w->sizeHint();
            if (x > 0 && x + hint.width() > width) {
                x = 0;
                y += lineHeight + gap;
                lineHeight = 0;
            }
            if (apply) {
                w->setGeometry(x, y, std::min(hint.width(), width), hint.height());
            }
            x += hint.width() + gap;
            lineHeight = std::max(lineHeight, hint.height());
        }
        return y + lineHeight;
    }
};

QPushButton* chip(const QString& text, bool selected, const QString& name, QWidget* parent) {
    auto* button = new QPushButton(buttonText(text), parent);
    button->setObjectName(name);
    button->setCheckable(true);
    button->setChecked(selected);
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QLabel* sectionLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(
        QStringLiteral("color: rgba(47, 111, 78, 204); font-size: 12px; font-weight: 600;"));
    return label;
}

}  // namespace

HubAnalyticsFilterBar::HubAnalyticsFilterBar(HubAnalyticsFilterState filter, Label label,
                                             std::set<std::string> markedIds, Changed onChanged,
                                             QWidget* parent)
    : QWidget(parent),
      filter_(std::move(filter)),
      label_(std::move(label)),
      markedIds_(std::move(markedIds)),
      onChanged_(std::move(onChanged)) {
    setObjectName(QStringLiteral("hubFilterBar"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral(
        "QWidget#hubFilterBar { background: rgba(255, 255, 255, 230); border-radius: 12px; }"
        "QWidget#hubFilterBar QPushButton { min-height: 28px; padding: 0 10px; border-radius: 8px;"
        " border: 1px solid #B0BEC5; background: transparent; color: #1A1C1A; font-weight: 500; }"
        "QWidget#hubFilterBar QPushButton:checked { background: rgba(47, 111, 78, 64);"
        " border-color: #2F6F4E; }"
        "QWidget#hubFilterBar QComboBox { min-height: 30px; padding: 0 8px; color: #1A1C1A;"
        " border: 1px solid #90A4AE; border-radius: 6px; background: white; }"
        "QWidget#hubFilterBar QLabel { background: transparent; }"));
    new QVBoxLayout(this);
    rebuild();
}

void HubAnalyticsFilterBar::setFilter(const HubAnalyticsFilterState& filter) {
    const bool markedWasShown = marked_ != nullptr;
    filter_ = filter;
    // Each change redraws the bar: setting the controls' states is far cheaper than making them
    // again, and only the marked chip's coming or going changes what the bar holds.
    if (markedWasShown != hub_filter::markedChipVisible(filter_, markedIds_)) {
        rebuild();
    } else {
        sync();
    }
}

void HubAnalyticsFilterBar::sync() {
    const HubAnalyticsFilterState& f = filter_;
    auto set = [](QPushButton* chip, bool on) {
        const QSignalBlocker quiet(chip);
        chip->setChecked(on);
    };
    for (const auto& [code, chip] : qualityChips_) {
        set(chip, f.qualities.contains(code));
    }
    {
        const QSignalBlocker quiet(audience_);
        audience_->setCurrentIndex(f.audience ? std::max(0, audience_->findData(qs(*f.audience)))
                                              : 0);
    }
    {
        const QSignalBlocker quiet(mode_);
        mode_->setCurrentIndex(f.mode == HubAnalyticsListMode::filter ? 1 : 0);
    }
    set(any_, hub_filter::anyLimitSelected(f));
    for (const auto& [limit, chip] : difficultyChips_) {
        set(chip, f.maxDifficulty == limit);
    }
    for (const auto& [limit, chip] : terrainChips_) {
        set(chip, f.maxTerrain == limit);
    }
    if (marked_ != nullptr) {
        set(marked_, f.markedOnly);
        marked_->setText(buttonText((f.markedOnly ? QStringLiteral("★ ") : QStringLiteral("☆ ")) +
                                    qs(label_("hub.filter.markedOnly"))));
    }
}

void HubAnalyticsFilterBar::report(const HubAnalyticsFilterState& next) {
    if (building_ || !onChanged_) {
        return;
    }
    // The owner may show the new value back from inside the callback, which rebuilds this
    // widget: the button that was clicked must not be deleted under its own signal.
    QMetaObject::invokeMethod(
        this, [this, next] { onChanged_(next); }, Qt::QueuedConnection);
}

void HubAnalyticsFilterBar::rebuild() {
    building_ = true;
    auto* column = static_cast<QVBoxLayout*>(layout());
    while (QLayoutItem* item = column->takeAt(0)) {
        if (item->widget() != nullptr) {
            item->widget()->hide();
            item->widget()->deleteLater();
        }
        delete item;
    }
    qualityChips_.clear();
    difficultyChips_.clear();
    terrainChips_.clear();
    marked_ = nullptr;
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(6);
    const HubAnalyticsFilterState& f = filter_;

    column->addWidget(sectionLabel(qs(label_("hub.filter.qualities")), this));
    auto* qualities = new ChipWrap(this);
    for (const std::string& code : hub_filter::kQualityCodes) {
        QPushButton* c = chip(qs(label_("quality." + code)), f.qualities.contains(code),
                              QStringLiteral("quality_%1").arg(qs(code)), qualities);
        qualityChips_.emplace_back(code, c);
        connect(c, &QPushButton::toggled, this,
                [this, code](bool on) { report(hub_filter::toggleQuality(filter_, code, on)); });
    }
    column->addWidget(qualities);

    auto* drops = new QHBoxLayout;
    auto framed = [this](const QString& title, QComboBox* box) {
        auto* frame = new QWidget(this);
        auto* v = new QVBoxLayout(frame);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(2);
        v->addWidget(sectionLabel(title, frame));
        box->setParent(frame);
        v->addWidget(box);
        return frame;
    };
    auto* audience = new QComboBox;
    audience_ = audience;
    audience->setObjectName(QStringLiteral("audienceBox"));
    audience->addItem(qs(label_("audience.all")), QString());
    for (const std::string& code : hub_filter::kAudienceCodes) {
        audience->addItem(qs(label_("audience." + code)), qs(code));
    }
    audience->setCurrentIndex(f.audience ? std::max(0, audience->findData(qs(*f.audience))) : 0);
    connect(audience, &QComboBox::activated, this, [this, audience](int index) {
        report(hub_filter::chooseAudience(filter_,
                                          audience->itemData(index).toString().toStdString()));
    });
    auto* mode = new QComboBox;
    mode_ = mode;
    mode->setObjectName(QStringLiteral("modeBox"));
    mode->addItem(qs(label_("hub.filter.mode.highlight")));
    mode->addItem(qs(label_("hub.filter.mode.filter")));
    mode->setCurrentIndex(f.mode == HubAnalyticsListMode::filter ? 1 : 0);
    connect(mode, &QComboBox::activated, this, [this](int index) {
        report(hub_filter::chooseMode(
            filter_, index == 1 ? HubAnalyticsListMode::filter : HubAnalyticsListMode::highlight));
    });
    drops->addWidget(framed(qs(label_("hub.filter.audience")), audience), 1);
    drops->addWidget(framed(qs(label_("hub.filter.mode")), mode), 1);
    column->addLayout(drops);

    column->addWidget(sectionLabel(qs(label_("hub.filter.dt")), this));
    auto* limits = new ChipWrap(this);
    QPushButton* any = chip(qs(label_("hub.filter.dtAny")), hub_filter::anyLimitSelected(f),
                            QStringLiteral("limitAny"), limits);
    any_ = any;
    connect(any, &QPushButton::clicked, this, [this] { report(hub_filter::tapAnyLimit(filter_)); });
    for (int limit : hub_filter::kLimits) {
        QPushButton* d = chip(QStringLiteral("D≤%1").arg(limit), f.maxDifficulty == limit,
                              QStringLiteral("difficulty%1").arg(limit), limits);
        difficultyChips_.emplace_back(limit, d);
        connect(d, &QPushButton::toggled, this, [this, limit](bool on) {
            report(hub_filter::toggleDifficulty(filter_, limit, on));
        });
    }
    for (int limit : hub_filter::kLimits) {
        QPushButton* t = chip(QStringLiteral("T≤%1").arg(limit), f.maxTerrain == limit,
                              QStringLiteral("terrain%1").arg(limit), limits);
        terrainChips_.emplace_back(limit, t);
        connect(t, &QPushButton::toggled, this,
                [this, limit](bool on) { report(hub_filter::toggleTerrain(filter_, limit, on)); });
    }
    column->addWidget(limits);

    if (hub_filter::markedChipVisible(f, markedIds_)) {
        const QString star = f.markedOnly ? QStringLiteral("★ ") : QStringLiteral("☆ ");
        QPushButton* marked = chip(star + qs(label_("hub.filter.markedOnly")), f.markedOnly,
                                   QStringLiteral("markedOnly"), this);
        marked_ = marked;
        connect(marked, &QPushButton::toggled, this,
                [this](bool on) { report(hub_filter::toggleMarkedOnly(filter_, on)); });
        column->addWidget(marked, 0, Qt::AlignLeft);
    }
    building_ = false;
}

}  // namespace korvalt
