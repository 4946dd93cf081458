/*
 * Opens the training modes' dialogs and sheets over a screen and passes the user's answer to a
 * callback. Each dialog built here gives openOverlay its options, a function that builds the
 * content around a closer, and `done`; the buttons act through copies of that closer, closing with
 * a value or with none. The class forwards the parameter sheets with the screen and the
 * preferences it keeps. For the symbol palette it also owns a chain of transport, client, picture
 * source and pictures, made at the first request and reused after that.
 */
#include "app/screens/field/training_mode_overlays.h"

#include <QCheckBox>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "app/field/mode_dialog_values.h"
#include "app/services/account/api_client.h"
#include "app/texts/number_text.h"
#include "app/view_models/isom_symbol_pictures.h"
#include "app/views/isom_symbol_palette.h"
#include "app/views/mode_params_sheets.h"
#include "app/views/qt_text.h"
#include "app/views/screen.h"
#include "app/views/sheet_closer.h"
#include "app/views/sheet_style.h"

namespace korvalt {

namespace {

// Both literals are read as UTF-8, which the Cyrillic text needs.
QString pick(bool ru, const char* en, const char* russian) {
    return QString::fromUtf8(ru ? russian : en);
}

// The look shared by the CF43 and angle dialogs: centred and light. showModeChoiceSheet fills its
// own options because it sits at the bottom on a dark surface.
OverlayOptions dialogOptions() {
    OverlayOptions options;
    options.placement = OverlayPlacement::centred;
    options.darkSurface = false;
    options.scrollable = false;
    return options;
}

// The size is set in pixels on a copy of the label's own font, so family and weight stay as
// inherited.
QLabel* dialogTitle(const QString& text, QWidget* parent) {
    auto* title = new QLabel(text, parent);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setTextFormat(Qt::PlainText);
    QFont font = title->font();
    font.setPixelSize(20);
    title->setFont(font);
    return title;
}

// Cancel and OK on the right; OK runs `onOk`, Cancel closes with nothing.
template <class T>
QHBoxLayout* dialogButtons(bool ru, QWidget* content, const SheetCloser<T>& closer,
                           std::function<void()> onOk) {
    // The layout has no parent yet; the caller's addLayout takes it over. The buttons themselves
    // are already children of `content`.
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    QPushButton* cancel = sheetButton(pick(ru, "Cancel", "Отмена"), false, content);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // With `content` as the context object the connection ends when the content is destroyed. The
    // closer is captured by copy, since the caller's reference need not last until the click.
    QObject::connect(cancel, &QPushButton::clicked, content, [closer] { closer.dismiss(); });
    buttons->addWidget(cancel);
    QPushButton* ok = sheetButton(QStringLiteral("OK"), true, content);
    ok->setObjectName(QStringLiteral("okButton"));
    // OK does not close anything by itself: `onOk` decides. The CF43 dialog closes at once, while
    // the angle dialog may refuse and stay open.
    QObject::connect(ok, &QPushButton::clicked, content, std::move(onOk));
    buttons->addWidget(ok);
    return buttons;
}

}  // namespace

// The edits go into one shared Cf43Params as they happen, so OK has nothing to read back from the
// widgets and no input to reject. A cancelled dialog simply drops that value.
void showCf43ParamsDialog(Screen& screen, Cf43ParamsDialog dialog,
                          std::function<void(std::optional<Cf43Params>)> done) {
    openOverlay<Cf43Params>(
        screen, dialogOptions(),
        [dialog](const SheetCloser<Cf43Params>& closer) {
            const bool ru = dialog.russian;
            // What OK stores: the last good radius typed and the switch as it stands.
            auto pending =
                std::make_shared<Cf43Params>(Cf43Params{dialog.radiusM, dialog.recordRoute});
            auto* content = new QWidget;
            content->setObjectName(QStringLiteral("cf43ParamsDialog"));
            auto* layout = new QVBoxLayout(content);
            layout->setContentsMargins(24, 24, 24, 20);
            layout->setSpacing(14);
            layout->addWidget(dialogTitle(pick(ru, "Screen = map", "Экран = карта"), content));

            auto* label = new QLabel(pick(ru, "Coverage radius, m", "Радиус охвата, м"), content);
            label->setTextFormat(Qt::PlainText);
            layout->addWidget(label);
            auto* field = new QLineEdit(qs(formatFixed(dialog.radiusM, 0)), content);
            field->setObjectName(QStringLiteral("cf43RadiusField"));
            field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
            label->setBuddy(field);
            // textEdited fires on the user's edits only, so pressing OK untouched returns the
            // radius exactly as it came in, however the field displays it. The current pending
            // radius is passed as the fallback: after 80 has been typed, clearing the field in one
            // stroke leaves 80 pending, not the radius the dialog opened with.
            QObject::connect(field, &QLineEdit::textEdited, content, [pending](const QString& t) {
                pending->radiusM = cf43RadiusFromText(t.toStdString(), pending->radiusM);
            });
            layout->addWidget(field);

            auto* record = new QCheckBox(pick(ru, "Record route", "Фиксировать маршрут"), content);
            record->setObjectName(QStringLiteral("cf43RecordRoute"));
            record->setChecked(dialog.recordRoute);
            QObject::connect(record, &QCheckBox::toggled, content,
                             [pending](bool on) { pending->recordRoute = on; });
            layout->addWidget(record);

            // `pending` is read at the click, not here. The shared pointer keeps it alive for the
            // edit handlers and OK after this builder has returned.
            layout->addLayout(dialogButtons<Cf43Params>(
                ru, content, closer, [closer, pending] { closer.close(*pending); }));
            return content;
        },
        std::move(done));
}

// Unlike the CF43 dialog, nothing is stored while typing: the text is checked once, when the user
// accepts it.
void showMapStepAngleDialog(Screen& screen, int stepDeg, bool russian,
                            std::function<void(std::optional<int>)> done) {
    openOverlay<int>(
        screen, dialogOptions(),
        [stepDeg, russian](const SheetCloser<int>& closer) {
            auto* content = new QWidget;
            content->setObjectName(QStringLiteral("mapStepAngleDialog"));
            auto* layout = new QVBoxLayout(content);
            layout->setContentsMargins(24, 24, 24, 20);
            layout->setSpacing(14);
            layout->addWidget(dialogTitle(pick(russian, "Angle (1…180)", "Угол (1…180)"), content));
            auto* field = new QLineEdit(QString::number(stepDeg), content);
            field->setObjectName(QStringLiteral("angleField"));
            field->setInputMethodHints(Qt::ImhDigitsOnly);
            layout->addWidget(field);
            // Focused once the dialog is on screen, so typing goes straight into the field.
            QTimer::singleShot(0, field, [field] {
                field->setFocus(Qt::OtherFocusReason);
                // With the old angle selected the first digit replaces it: over a shown 45, typing
                // 9 gives 9 and not 459. The field is the timer's context, so nothing runs if it
                // is destroyed first.
                field->selectAll();
            });
            // Enter and the OK button share this handler, so both apply the same check. 180 closes
            // the dialog with 180; 0, 181 or an empty field leaves it open without calling the
            // closer.
            auto accept = [closer, field] {
                if (const std::optional<int> value =
                        mapStepAngleFromText(field->text().toStdString())) {
                    closer.close(*value);
                    return;
                }
                // Not a whole number from 1 to 180: the dialog stays, the field says why.
                field->setStyleSheet(QStringLiteral("border: 2px solid #D32F2F;"));
                field->setFocus(Qt::OtherFocusReason);
            };
            QObject::connect(field, &QLineEdit::returnPressed, content, accept);
            // The red border goes at the next edit, before the new text has been checked; only
            // accepting checks it again.
            QObject::connect(field, &QLineEdit::textEdited, content,
                             [field] { field->setStyleSheet(QString()); });
            layout->addLayout(dialogButtons<int>(russian, content, closer, accept));
            return content;
        },
        std::move(done));
}

// There is no OK button: each row closes the sheet with its own key. The sheet description is
// captured by value because the builder works from its own copy.
void showModeChoiceSheet(Screen& screen, ModeChoiceSheet sheet,
                         std::function<void(std::optional<std::string>)> done) {
    OverlayOptions options;
    options.placement = OverlayPlacement::bottom;
    options.darkSurface = true;
    openOverlay<std::string>(
        screen, std::move(options),
        [sheet](const SheetCloser<std::string>& closer) {
            auto* content = new QWidget;
            content->setObjectName(qs(sheet.name));
            auto* layout = new QVBoxLayout(content);
            layout->setContentsMargins(16, 12, 16, 16);
            layout->setSpacing(6);
            if (!sheet.title.empty()) {
                auto* heading = new QLabel(qs(sheet.title), content);
                heading->setObjectName(QStringLiteral("sheetTitle"));
                heading->setTextFormat(Qt::PlainText);
                heading->setStyleSheet(
                    QStringLiteral("color: white; font-size: 16px; font-weight: 600;"));
                layout->addWidget(heading);
            }
            for (std::size_t i = 0; i < sheet.keys.size(); ++i) {
                const std::string key = sheet.keys[i];
                const bool selected = sheet.selectedKey == key;
                // Keys decide how many rows there are, and labels are matched by index. With keys
                // a, b, c and labels A, B the third row shows its key, c; surplus labels are
                // ignored.
                const QString label = i < sheet.labels.size() ? qs(sheet.labels[i]) : qs(key);
                QPushButton* row = sheetButton(label, selected, content);
                row->setObjectName(QStringLiteral("choice_") + qs(key));
                row->setCheckable(true);
                row->setChecked(selected);
                QObject::connect(row, &QPushButton::clicked, content,
                                 [closer, key] { closer.close(key); });
                layout->addWidget(row);
            }
            return content;
        },
        std::move(done));
}

// The screen is held by reference and must outlive this object; the services are held as a copy.
// No transport or client is made here, so a screen that never opens the palette does not create
// them.
TrainingModeOverlays::TrainingModeOverlays(Screen& screen, const AppServices& services)
    : screen_(screen), services_(services) {}

// Defined here because the header only forward-declares the types behind the unique_ptrs, and
// deleting them needs the full types. Members are destroyed in reverse order of declaration, so
// pictures_ goes first and http_ last, each before the object it was built on.
TrainingModeOverlays::~TrainingModeOverlays() = default;

void TrainingModeOverlays::showHomeRunParams(
    bool russian, std::function<void(std::optional<HomeRunParamsResult>)> done) {
    // `done` is only handed on; the sheet delivers the answer.
    showHomeRunParamsSheet(screen_, services_.preferences, russian, std::move(done));
}

void TrainingModeOverlays::showMarkingParams(
    bool russian, std::function<void(std::optional<MarkingParams>)> done) {
    showMarkingParamsSheet(screen_, services_.preferences, russian, std::move(done));
}

void TrainingModeOverlays::showCorridorParams(
    bool russian, double initialDistanceKm,
    std::function<void(std::optional<CorridorParamsResult>)> done) {
    showCorridorParamsSheet(screen_, services_.preferences, russian, initialDistanceKm,
                            std::move(done));
}

void TrainingModeOverlays::showWindowParams(
    bool russian, double initialDistanceKm,
    std::function<void(std::optional<WindowParamsResult>)> done) {
    showWindowParamsSheet(screen_, services_.preferences, russian, initialDistanceKm,
                          std::move(done));
}

void TrainingModeOverlays::pickIsomSymbol(IsomPaletteRequest request,
                                          std::function<void(std::optional<std::string>)> done) {
    // pictures_ is assigned last, so testing it stands for the whole chain. The order below is
    // fixed, because each object is built on the one before it: transport, client, picture source,
    // pictures.
    if (!pictures_) {
        http_ = services_.makeHttpTransport();
        api_ = std::make_unique<ApiClient>(*http_, services_.preferences, services_.secrets,
                                           services_.random);
        pictureSource_ = std::make_unique<ApiClientPictureSource>(*api_);
        pictures_ = std::make_unique<IsomSymbolPictures>(services_.assets, services_.images,
                                                         *pictureSource_);
    }
    IsomSymbolPaletteArgs args;
    // The request came by value, so its lists can be moved into the arguments instead of copied.
    // The used codes are inserted from a range because the two containers are filled differently.
    args.categories = std::move(request.categories);
    args.symbols = std::move(request.symbols);
    args.categoryFilter = std::move(request.categoryFilter);
    args.typeFilter = std::move(request.typeFilter);
    args.selectedOnly = request.selectedOnly;
    args.isRussian = request.russian;
    args.selectedCodes.insert(request.usedCodes.begin(), request.usedCodes.end());
    showIsomSymbolPalette(screen_, std::move(args), *pictures_, std::move(done));
}

}  // namespace korvalt
