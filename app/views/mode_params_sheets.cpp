/*
 * Asks for a length and a radius in one shared sheet and returns them in the record type of the
 * mode that asked. Four thin public functions pick a sheet kind and a record type, and
 * openModeParamsSheet does the work for all of them. The fields write each edit into the entries
 * of a shared ModeParamsSheetModel, confirm reads those entries, and finish runs after a confirmed
 * close and gives the final values.
 */
#include "app/views/mode_params_sheets.h"

#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <memory>

#include "app/view_models/mode_params_sheet_model.h"
#include "app/views/param_sheet.h"
#include "app/views/qt_text.h"

namespace korvalt {

namespace {

constexpr int kFieldGap = 10;
constexpr int kLabelGap = 4;

// A labelled decimal field that stores every edit in its entry, without a rebuild.
void addDecimalField(QVBoxLayout* layout, QWidget* parent, const QString& objectName,
                     std::string_view label, DecimalEntry& entry) {
    auto* caption = new QLabel(qs(label), parent);
    caption->setTextFormat(Qt::PlainText);
    caption->setProperty("secondary", true);
    caption->setObjectName(objectName + QStringLiteral("Label"));
    layout->addWidget(caption);
    layout->addSpacing(kLabelGap);
    // The initial text comes from the entry, so a body built again shows what was typed before.
    // The validator limits the characters but not their order, so an empty field or "1,2.5"
    // reaches the entry as well.
    auto* field = new QLineEdit(QString::fromStdString(entry.text()), parent);
    field->setObjectName(objectName);
    // Digits with "." or "," only, and a keyboard for decimals where there is one.
    field->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), field));
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // The entry is captured by reference and must outlive the field. Here it belongs to the model,
    // which the sheet's callbacks hold through a shared pointer.
    QObject::connect(field, &QLineEdit::textChanged, field,
                     [&entry](const QString& text) { entry.setText(text.toStdString()); });
    layout->addWidget(field);
}

// Opens the sheet of `kind` and hands its two numbers, when confirmed, to `make`'s record.
template <class Record>
void openModeParamsSheet(Screen& screen, PreferencesStore& store, ModeParamsSheetKind kind,
                         bool russian, double initialDistanceKm,
                         std::function<void(std::optional<Record>)> done) {
    // The body, result and completion callbacks each keep a reference to this model, so the edits
    // last from the first build until the sheet has closed.
    auto model = std::make_shared<ModeParamsSheetModel>(kind, russian, initialDistanceKm, store);
    const ModeParamsSheetTexts& texts = model->texts();
    ParamSheet<ModeParamsValues> sheet{
        .title = qs(texts.title),
        .body =
            [model](const SheetRebuild&) {
                auto* body = new QWidget;
                auto* layout = new QVBoxLayout(body);
                layout->setContentsMargins(0, 0, 0, 0);
                layout->setSpacing(0);
                addDecimalField(layout, body, QStringLiteral("lengthField"),
                                model->texts().lengthLabel, model->length());
                layout->addSpacing(kFieldGap);
                addDecimalField(layout, body, QStringLiteral("radiusField"),
                                model->texts().radiusLabel, model->radius());
                return body;
            },
        .okLabel = qs(texts.startLabel),
        .cancelLabel = qs(texts.cancelLabel),
        .result = [model] { return model->confirm(); },
        .isDismissible = false,
    };
    // The store is captured by reference and used only once the sheet closes, so it has to live at
    // least that long.
    showParamSheet<ModeParamsValues>(
        screen, std::move(sheet),
        [model, &store, done = std::move(done)](std::optional<ModeParamsValues> values) {
            if (values) {
                // Saves the radius the user confirmed, clamped like the record's.
                values = model->finish(store);
            }
            // Tested after finish, so a confirmed radius is saved even when the caller passed no
            // callback.
            if (!done) {
                return;
            }
            if (!values) {
                done(std::nullopt);
                return;
            }
            Record record;
            record.distanceKm = values->distanceKm;
            // The records name their radius field differently, and the choice is made at compile
            // time. A record with neither radiusM nor viewRadiusM does not compile.
            if constexpr (requires { record.radiusM; }) {
                record.radiusM = values->radiusM;
            } else {
                record.viewRadiusM = values->radiusM;
            }
            done(record);
        });
}

}  // namespace

// The sheet kind and the record type are separate arguments in each of these functions, and
// nothing checks that they match, so change them together.
void showCorridorParamsSheet(Screen& screen, PreferencesStore& store, bool russian,
                             double initialDistanceKm,
                             std::function<void(std::optional<CorridorParamsResult>)> done) {
    openModeParamsSheet<CorridorParamsResult>(screen, store, ModeParamsSheetKind::corridor, russian,
                                              initialDistanceKm, std::move(done));
}

// Takes no distance from the caller and gives the model 0 as the initial one.
void showMarkingParamsSheet(Screen& screen, PreferencesStore& store, bool russian,
                            std::function<void(std::optional<MarkingParams>)> done) {
    openModeParamsSheet<MarkingParams>(screen, store, ModeParamsSheetKind::marking, russian, 0,
                                       std::move(done));
}

// Passes 0 as the initial distance, as the marking sheet does.
void showHomeRunParamsSheet(Screen& screen, PreferencesStore& store, bool russian,
                            std::function<void(std::optional<HomeRunParamsResult>)> done) {
    openModeParamsSheet<HomeRunParamsResult>(screen, store, ModeParamsSheetKind::homeRun, russian,
                                             0, std::move(done));
}

// Like the corridor sheet, starts from the distance the caller supplies.
void showWindowParamsSheet(Screen& screen, PreferencesStore& store, bool russian,
                           double initialDistanceKm,
                           std::function<void(std::optional<WindowParamsResult>)> done) {
    openModeParamsSheet<WindowParamsResult>(screen, store, ModeParamsSheetKind::window, russian,
                                            initialDistanceKm, std::move(done));
}

}  // namespace korvalt
