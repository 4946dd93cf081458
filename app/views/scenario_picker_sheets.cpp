/*
 * Offers a list of values as tappable rows in a field sheet and passes the tapped value to the
 * caller. Both entry functions work out the texts first, then share one template that builds the
 * panel, in which row i stands for value i. A tap closes the sheet with that row's value; the
 * choice of the next step may also be settled without a sheet.
 */
#include "app/views/scenario_picker_sheets.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/scenario/scenario_pickers.h"
#include "app/views/field_toolbar_sheet.h"

namespace korvalt {

namespace {

constexpr int kRowHeight = 44;

// One list row: the label on the dark panel, full width, highlighted under the pointer.
QPushButton* pickerRow(const QString& text, QWidget* parent) {
    auto* row = new QPushButton(parent);
    // The label goes in unparsed: a "&" in a cube title must not turn into a shortcut.
    row->setText(QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")));
    row->setCursor(Qt::PointingHandCursor);
    row->setMinimumHeight(kRowHeight);
    // Fixed in height, so a tall panel does not stretch the rows; expanding in width, so the whole
    // line can be tapped.
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; background: transparent; border: none; text-align: left;"
        " padding: 0 16px; font-size: 15px; font-weight: normal; }"
        "QPushButton:hover { background: rgba(255, 255, 255, 20); }"
        "QPushButton:pressed { background: rgba(255, 255, 255, 36); }"));
    return row;
}

// The picker's panel content; a tap on a row closes the sheet with its value.
template <class T>
QWidget* buildPicker(const PickerSheetTexts& texts, const std::vector<T>& values,
                     const SheetCloser<T>& closer, const QString& name) {
    // Made without a parent and returned to the sheet that asked for it; the heading and rows are
    // its children and go with it.
    auto* content = new QWidget;
    content->setObjectName(name);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 8, 0, 12);
    column->setSpacing(0);
    // Without a heading no label is made, and the rows start right under the top margin of 8.
    if (texts.heading) {
        auto* heading = new QLabel(QString::fromStdString(*texts.heading), content);
        heading->setObjectName(QStringLiteral("pickerHeading"));
        // Any markup in the heading is shown as typed instead of being interpreted.
        heading->setTextFormat(Qt::PlainText);
        heading->setWordWrap(true);
        heading->setContentsMargins(16, 4, 16, 8);
        QFont font = heading->font();
        font.setPixelSize(16);
        font.setBold(true);
        heading->setFont(font);
        heading->setStyleSheet(QStringLiteral("color: white;"));
        column->addWidget(heading);
    }
    // `texts.rows` needs an entry for each value, in the same order, since it is indexed
    // unchecked; both callers make the texts from the same vector they pass here.
    for (std::size_t i = 0; i < values.size(); ++i) {
        QPushButton* row = pickerRow(QString::fromStdString(texts.rows[i]), content);
        row->setObjectName(QStringLiteral("pickerRow%1").arg(i));
        // The lambda copies the closer and the value, because the references this function was
        // given need not last until the click. With `content` as context, the connection ends when
        // the panel is destroyed.
        QObject::connect(row, &QPushButton::clicked, content,
                         [closer, value = values[i]] { closer.close(value); });
        column->addWidget(row);
    }
    return content;
}

}  // namespace

void showScenarioNextPickerSheet(Screen& screen, std::vector<ScenarioNextChoice> choices,
                                 const ScenarioCopy& copy,
                                 std::function<void(std::optional<ScenarioNextChoice>)> done) {
    const NextPickerPlan plan = planNextPicker(choices);
    // Here `done` runs before this function returns, so a caller must be ready for its answer
    // during the call.
    if (!plan.needsSheet) {
        if (done) {
            done(plan.immediate);
        }
        return;
    }
    const PickerSheetTexts texts = nextPickerTexts(choices, copy);
    // The builder keeps its own copies of the texts and choices, so it does not rely on this
    // function's locals.
    showFieldToolbarSheet<ScenarioNextChoice>(
        screen,
        [texts, choices](const SheetCloser<ScenarioNextChoice>& closer) -> QWidget* {
            return buildPicker(texts, choices, closer, QStringLiteral("nextPickerSheet"));
        },
        FieldSheetOptions{}, std::move(done));
}

void showCubePickerSheet(Screen& screen, const ScenarioCopy& copy, std::vector<CubeDef> cubes,
                         std::optional<std::string> prompt,
                         std::function<void(std::optional<CubeDef>)> done) {
    // No shortcut for short lists here: an empty `cubes` still opens the sheet, with no row to
    // tap.
    const PickerSheetTexts texts = cubePickerTexts(cubes, copy, prompt);
    showFieldToolbarSheet<CubeDef>(
        screen,
        [texts, cubes](const SheetCloser<CubeDef>& closer) -> QWidget* {
            return buildPicker(texts, cubes, closer, QStringLiteral("cubePickerSheet"));
        },
        FieldSheetOptions{}, std::move(done));
}

}  // namespace korvalt
