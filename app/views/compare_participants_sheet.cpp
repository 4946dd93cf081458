/*
 * Shows a bottom sheet with a check list of participants and a handicap slider, and hands the
 * choice back through a closer. The entry function creates the model, measures the space and lets
 * showBottomSheet() ask for the view. Every control writes its change straight into the model. The
 * switch and the slider then call refresh(), which copies the model back into the handicap row,
 * while a tick in the list needs no such step. Both buttons end the sheet by closing it with a
 * result.
 */
#include "app/views/compare_participants_sheet.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "app/views/field_toolbar_sheet.h"
#include "app/views/qt_text.h"
#include "app/views/screen_stack.h"
#include "app/views/sheet_glyphs.h"
#include "app/views/sheet_style.h"

namespace korvalt {

namespace {

constexpr int kPad = 16;
constexpr int kButtonGap = 12;
constexpr double kMaxShare = 0.8;
// Room the header, the switch and the buttons take above and below the list.
constexpr int kChromeHeight = 250;
// Lower bound for the list, kept even when the window leaves less room than this.
constexpr int kListMinHeight = 96;
constexpr int kIconSize = 20;
const QColor kIconColor(0xB7, 0xC4, 0xBC);

QLabel* plainLabel(const QString& text, QWidget* parent, bool secondary = false) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // A dynamic property that style sheets can match. It is set before the label is first shown,
    // so the label needs no second polish.
    if (secondary) {
        label->setProperty("secondary", true);
    }
    return label;
}

class CompareParticipantsView : public QWidget {
  public:
    CompareParticipantsView(std::shared_ptr<CompareParticipantsModel> model,
                            SheetCloser<ComparePickResult> closer, int maxHeight)
        : model_(std::move(model)), closer_(std::move(closer)) {
        setObjectName(QStringLiteral("compareSheet"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(kPad, 12, kPad, kPad);
        layout->setSpacing(6);

        QLabel* title = plainLabel(qs(model_->title()), this);
        title->setObjectName(QStringLiteral("sheetTitle"));
        QFont font = title->font();
        font.setBold(true);
        font.setPixelSize(16);
        title->setFont(font);
        layout->addWidget(title);
        layout->addWidget(plainLabel(qs(model_->titleHint()), this, true));

        switch_ = new QCheckBox(buttonText(qs(model_->switchLabel())), this);
        switch_->setObjectName(QStringLiteral("equalizeSwitch"));
        switch_->setChecked(model_->equalize());
        layout->addSpacing(4);
        layout->addWidget(switch_);
        layout->addWidget(plainLabel(qs(model_->switchHint()), this, true));

        auto* handicapRow = new QWidget(this);
        handicapRow->setObjectName(QStringLiteral("handicapRow"));
        auto* handicapLayout = new QHBoxLayout(handicapRow);
        handicapLayout->setContentsMargins(0, 0, 0, 0);
        value_ = plainLabel(QString(), handicapRow);
        value_->setObjectName(QStringLiteral("handicapValue"));
        // One line and a minimum width keep the slider from shifting while the text changes, as
        // long as the text fits in 44 pixels.
        value_->setWordWrap(false);
        value_->setMinimumWidth(44);
        slider_ = new QSlider(Qt::Horizontal, handicapRow);
        slider_->setObjectName(QStringLiteral("handicapSlider"));
        // The slider knows only whole positions; the model supplies the text that belongs to a
        // position.
        slider_->setRange(CompareParticipantsModel::kSliderMin,
                          CompareParticipantsModel::kSliderMax);
        slider_->setSingleStep(1);
        slider_->setPageStep(1);
        handicapLayout->addWidget(value_);
        handicapLayout->addWidget(slider_, 1);
        handicapRow_ = handicapRow;
        layout->addWidget(handicapRow);

        auto* scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("sheetScroll"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Made without a parent, because setWidget() below takes ownership of it.
        auto* list = new QWidget;
        auto* listLayout = new QVBoxLayout(list);
        listLayout->setContentsMargins(0, 0, 8, 0);
        listLayout->setSpacing(2);
        for (const CompareParticipantRow& row : model_->rows()) {
            addRow(listLayout, list, row);
        }
        // The list is stretched to the viewport when it is shorter, and this keeps its rows
        // together at the top.
        listLayout->addStretch(1);
        scroll->setWidget(list);
        // The rows must be in the list before its size hint is read. With maxHeight 640 the upper
        // bound is 390, so a hint of 60 gives 96, 300 stays 300 and 900 becomes 390 with
        // scrolling. With maxHeight 300 only 50 would be left; the inner max raises that to 96,
        // since std::clamp needs its bounds in order.
        scroll->setFixedHeight(std::clamp(list->sizeHint().height(), kListMinHeight,
                                          std::max(kListMinHeight, maxHeight - kChromeHeight)));
        layout->addWidget(scroll);

        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(kButtonGap);
        QPushButton* clear = sheetButton(qs(model_->clearLabel()), false, this);
        clear->setObjectName(QStringLiteral("clearButton"));
        QPushButton* show = sheetButton(qs(model_->showLabel()), true, this);
        show->setObjectName(QStringLiteral("showButton"));
        buttons->addWidget(clear, 1);
        buttons->addWidget(show, 1);
        layout->addSpacing(6);
        layout->addLayout(buttons);

        // Connected after the switch and the slider range were set, so building the sheet writes
        // nothing to the model. The slider gets its first position from refresh() below, where the
        // flag holds the handler back.
        connect(switch_, &QCheckBox::toggled, this, [this](bool on) {
            model_->setEqualize(on);
            refresh();
        });
        connect(slider_, &QSlider::valueChanged, this, [this](int position) {
            if (!refreshing_) {
                model_->setSliderPosition(position);
                refresh();
            }
        });
        // Clear answers with a fixed result that ignores the ticks made here, while Show asks the
        // model for the current pick.
        connect(clear, &QPushButton::clicked, this,
                [this] { closer_.close(CompareParticipantsModel::cleared()); });
        connect(show, &QPushButton::clicked, this, [this] { closer_.close(model_->shown()); });
        refresh();
    }

  private:
    // Adds one line to the list: the check box takes the spare width and the track icon stands at
    // the right.
    void addRow(QVBoxLayout* layout, QWidget* parent, const CompareParticipantRow& row) {
        auto* line = new QWidget(parent);
        auto* lineLayout = new QHBoxLayout(line);
        lineLayout->setContentsMargins(0, 2, 0, 2);
        // A check box shows its text as plain text; "&&" keeps an ampersand in a name.
        auto* box = new QCheckBox(buttonText(qs(row.text)), line);
        box->setObjectName(QStringLiteral("participant_%1").arg(qs(row.id)));
        box->setChecked(row.checked);
        // The handler runs long after this call, so it keeps its own copy of the id and does not
        // rely on the row reference.
        const std::string id = row.id;
        // The box already shows its new state, so refresh() is not called.
        connect(box, &QCheckBox::toggled, this,
                [this, id](bool on) { model_->setChecked(id, on); });
        auto* icon = new QLabel(line);
        icon->setObjectName(QStringLiteral("trackIcon_%1").arg(qs(row.id)));
        const SheetGlyph glyph = row.hasTrack ? SheetGlyph::gpsTrack : SheetGlyph::timeline;
        // The pixmap cannot tell which glyph it shows; this property keeps the choice readable as
        // text.
        icon->setProperty("glyph",
                          row.hasTrack ? QStringLiteral("gps") : QStringLiteral("timeline"));
        icon->setPixmap(sheetGlyphIcon(glyph, kIconColor).pixmap(kIconSize, kIconSize));
        lineLayout->addWidget(box, 1);
        lineLayout->addWidget(icon);
        layout->addWidget(line);
    }

    // Copies the model into the handicap row, which is visible only while equalizing is on.
    // setValue() emits valueChanged when the position differs, and without the flag that signal
    // would write the position back and call refresh() again. If the slider stands at 0 and the
    // model says 7, the handler is called with 7 and returns at once.
    void refresh() {
        refreshing_ = true;
        handicapRow_->setVisible(model_->equalize());
        value_->setText(qs(model_->valueText()));
        slider_->setValue(model_->sliderPosition());
        slider_->setToolTip(qs(model_->valueText()));
        refreshing_ = false;
    }

    std::shared_ptr<CompareParticipantsModel> model_;
    SheetCloser<ComparePickResult> closer_;
    QCheckBox* switch_ = nullptr;
    QWidget* handicapRow_ = nullptr;
    QLabel* value_ = nullptr;
    QSlider* slider_ = nullptr;
    bool refreshing_ = false;
};

}  // namespace

void showCompareParticipantsSheet(Screen& screen, InsertionOrderedSet<std::string> shownIds,
                                  bool russian, std::vector<CompareParticipant> participants,
                                  double handicapPct,
                                  std::function<void(std::optional<ComparePickResult>)> done) {
    // Shared by the function that builds the view and by the view itself, so it lives as long as
    // either of them.
    auto model = std::make_shared<CompareParticipantsModel>(russian, std::move(participants),
                                                            std::move(shownIds), handicapPct);
    // The whole stack is the measure when the screen is in one; otherwise the screen's own height
    // has to do.
    const QWidget* area = screen.stack() != nullptr ? static_cast<QWidget*>(screen.stack())
                                                    : static_cast<QWidget*>(&screen);
    // The fraction is cut off: a height of 801 gives 640. The value is taken once, so a later
    // resize of the window does not change the limit of an open sheet.
    const int maxHeight = static_cast<int>(area->height() * kMaxShare);
    showBottomSheet<ComparePickResult>(
        screen,
        [model, maxHeight](const SheetCloser<ComparePickResult>& closer) -> QWidget* {
            auto* view = new CompareParticipantsView(model, closer, maxHeight);
            view->setMaximumHeight(maxHeight);
            return view;
        },
        BottomSheetOptions{}, std::move(done));
}

}  // namespace korvalt
