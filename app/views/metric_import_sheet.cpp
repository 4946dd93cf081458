/*
 * Lets the user tick channels of an imported activity in a sheet and hands back the chosen set.
 * The entry point creates one shared MetricImportModel and a height limit for the list, and the
 * sheet's builder makes a MetricImportView from them. Each toggle is written to the model at once,
 * so the check boxes are only a view of it and Apply just reads its result. Both buttons finish
 * through the SheetCloser, which leads to the caller's callback.
 */
#include "app/views/metric_import_sheet.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "app/view_models/metric_import_model.h"
#include "app/views/field_toolbar_sheet.h"
#include "app/views/qt_text.h"
#include "app/views/sheet_style.h"

namespace korvalt {

namespace {

constexpr int kPadSide = 16;
constexpr int kPadTop = 12;
constexpr int kGroupGap = 8;
constexpr int kButtonGap = 12;
// The list takes what the sheet leaves after its title, summary and buttons.
constexpr double kListReserve = 160;
constexpr double kListMinHeight = 120;

// Plain text format stops QLabel from detecting markup, so a title holding "<b>" shows those
// characters as they are.
QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

class MetricImportView : public QWidget {
  public:
    MetricImportView(std::shared_ptr<MetricImportModel> model, SheetCloser<MetricChannelSet> closer,
                     int listMaxHeight)
        : model_(std::move(model)), closer_(std::move(closer)) {
        setObjectName(QStringLiteral("metricImportSheet"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(kPadSide, kPadTop, kPadSide, kPadSide);
        layout->setSpacing(8);
        QLabel* title = plainLabel(QString::fromStdString(model_->title()), this);
        title->setObjectName(QStringLiteral("sheetTitle"));
        QFont font = title->font();
        font.setBold(true);
        font.setPixelSize(16);
        title->setFont(font);
        layout->addWidget(title);
        QLabel* summary = plainLabel(QString::fromStdString(model_->summary()), this);
        summary->setObjectName(QStringLiteral("summary"));
        summary->setProperty("secondary", true);
        layout->addWidget(summary);

        auto* scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("sheetScroll"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Created without a parent; the scroll area takes ownership in setWidget.
        auto* list = new QWidget;
        list->setObjectName(QStringLiteral("channelList"));
        auto* listLayout = new QVBoxLayout(list);
        listLayout->setContentsMargins(0, 0, 8, 0);
        listLayout->setSpacing(2);
        // The rows go in before setWidget and before the size hint is read, because the height
        // below is worked out from the finished list.
        buildList(listLayout, list);
        // Extra height goes below the rows, never between a box and its description.
        listLayout->addStretch(1);
        scroll->setWidget(list);
        const int wanted = list->sizeHint().height();
        // The list is as tall as its content up to the limit and scrolls beyond it: with a limit
        // of 440, a content height of 300 gives 300 and one of 700 gives 440.
        scroll->setFixedHeight(std::min(wanted, listMaxHeight));
        layout->addWidget(scroll);

        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(kButtonGap);
        QPushButton* cancel = sheetButton(qs(model_->copy().cancel()), false, this);
        cancel->setObjectName(QStringLiteral("cancelButton"));
        QPushButton* apply = sheetButton(qs(model_->copy().apply()), true, this);
        apply->setObjectName(QStringLiteral("applyButton"));
        buttons->addWidget(cancel, 1);
        buttons->addWidget(apply, 1);
        layout->addSpacing(4);
        layout->addLayout(buttons);
        connect(cancel, &QPushButton::clicked, this, [this] { closer_.dismiss(); });
        // The result is taken at the click, so it includes every toggle made until then. An empty
        // selection is still passed to close as a set, which keeps it distinct from a dismissal.
        connect(apply, &QPushButton::clicked, this, [this] { closer_.close(model_->result()); });
    }

  private:
    void buildList(QVBoxLayout* layout, QWidget* parent) {
        const auto groups = model_->groups();
        if (groups.empty()) {
            // The dereference requires the model to supply an empty line whenever it has no
            // groups.
            QLabel* empty = plainLabel(QString::fromStdString(*model_->emptyLine()), parent);
            empty->setObjectName(QStringLiteral("emptyLine"));
            layout->addWidget(empty);
            return;
        }
        for (std::size_t g = 0; g < groups.size(); ++g) {
            QLabel* heading = plainLabel(QString::fromStdString(groups[g].heading), parent);
            heading->setObjectName(
                QStringLiteral("heading_%1").arg(qs(enumName(groups[g].policy))));
            QFont bold = heading->font();
            bold.setBold(true);
            heading->setFont(bold);
            layout->addWidget(heading);
            for (const MetricImportRow& row : groups[g].rows) {
                addRow(layout, parent, row);
            }
            // The gap goes between groups only, so three groups get two gaps and nothing trails
            // the last.
            if (g + 1 < groups.size()) {
                layout->addSpacing(kGroupGap);
            }
        }
    }

    void addRow(QVBoxLayout* layout, QWidget* parent, const MetricImportRow& row) {
        auto* box = new QCheckBox(buttonText(QString::fromStdString(row.title)), parent);
        box->setObjectName(QStringLiteral("channel_%1").arg(qs(enumName(row.id))));
        // The first state is set before the signal is connected, so building the row does not
        // write to the model.
        box->setChecked(row.checked);
        box->setEnabled(!row.locked);
        const MetricChannelId id = row.id;
        // The model has the last word: the box is set back to whatever the model holds after the
        // change. If an untick is refused, setChecked(true) emits toggled once more, the model is
        // already true, and the next setChecked changes nothing, which ends the recursion.
        connect(box, &QCheckBox::toggled, this, [this, id, box](bool on) {
            model_->setChecked(id, on);
            box->setChecked(model_->isChecked(id));
        });
        layout->addWidget(box);
        QLabel* subtitle = plainLabel(QString::fromStdString(row.subtitle), parent);
        subtitle->setProperty("secondary", true);
        // The left indent places the description under the title's text rather than under the tick
        // box.
        subtitle->setContentsMargins(26, 0, 0, 4);
        QFont small = subtitle->font();
        small.setPixelSize(12);
        subtitle->setFont(small);
        layout->addWidget(subtitle);
    }

    std::shared_ptr<MetricImportModel> model_;
    SheetCloser<MetricChannelSet> closer_;
};

}  // namespace

void showMetricImportSheet(Screen& screen, UiCopy copy, const ImportedActivity& activity,
                           std::function<void(std::optional<MetricChannelSet>)> done) {
    auto model = std::make_shared<MetricImportModel>(copy, activity);
    // A sheet limit of 600 leaves 440 for the list. A limit of 250 would leave 90, so the minimum
    // of 120 applies instead.
    const int listMaxHeight =
        static_cast<int>(std::max(kListMinHeight, fieldSheetMaxHeight(&screen) - kListReserve));
    showFieldToolbarSheet<MetricChannelSet>(
        screen,
        [model, listMaxHeight](const SheetCloser<MetricChannelSet>& closer) -> QWidget* {
            // The model and the height are captured by value, so the builder does not refer to
            // this function's locals.
            return new MetricImportView(model, closer, listMaxHeight);
        },
        FieldSheetOptions{}, std::move(done));
}

}  // namespace korvalt
