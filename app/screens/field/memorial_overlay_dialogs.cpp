/*
 * Builds four field overlays: a number prompt, a confirmation, an option list and a bottom sheet
 * of GPS fit choices. Each function hands openOverlay its options, a builder that makes the
 * content widget, and a handler for the result. The builder wires its buttons to a SheetCloser,
 * whose close call carries the typed answer, and the handler later receives that answer as an
 * optional. The builders capture their request by value, so they do not depend on the caller's
 * reference staying alive. Button connections use the content widget as context, so they end when
 * it is destroyed.
 */
#include "app/screens/field/memorial_overlay_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/views/icons.h"
#include "app/views/qt_text.h"
#include "app/views/sheet_closer.h"
#include "app/views/sheet_style.h"

namespace korvalt {

namespace {

// The placement shared by the prompt, the confirmation and the option list. Scrolling is on
// because an option list or a long message can outgrow the window.
OverlayOptions centredDialog() {
    OverlayOptions options;
    options.placement = OverlayPlacement::centred;
    options.darkSurface = false;
    options.scrollable = true;
    return options;
}

// The plain text format is set explicitly because QLabel by default guesses whether its text is
// markup: a title such as "<b>A</b>" shows here with its brackets instead of turning bold.
QLabel* plainLabel(const std::string& text, const char* name, int pixelSize, QWidget* parent) {
    auto* label = new QLabel(qs(text), parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    return label;
}

// The layout is installed on the content widget and owned by it, so callers only add rows to it.
QVBoxLayout* column(QWidget* content) {
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(16);
    return layout;
}

}  // namespace

void showNumberPrompt(Screen& screen, const NumberPrompt& prompt,
                      std::function<void(std::optional<std::string>)> done) {
    using Answer = std::optional<std::string>;
    // Answer is itself an optional, so the handler below gets two layers: the outer one is empty
    // when the overlay ended without a close value, the inner one is empty for Cancel.
    openOverlay<Answer>(
        screen, centredDialog(),
        [prompt](const SheetCloser<Answer>& closer) {
            auto* content = new QWidget;
            content->setObjectName(QStringLiteral("numberPrompt"));
            auto* layout = column(content);
            layout->addWidget(plainLabel(prompt.title, "dialogTitle", 20, content));
            auto* field = new QLineEdit(qs(prompt.initial), content);
            field->setObjectName(QStringLiteral("numberField"));
            field->setMinimumWidth(260);
            // This only advises an on-screen keyboard and validates nothing; letters typed on a
            // hardware keyboard still reach the caller, which has to parse the text itself.
            field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
            layout->addWidget(field);
            auto* buttons = new QHBoxLayout;
            buttons->setSpacing(8);
            buttons->addStretch(1);
            QPushButton* cancel = sheetButton(qs(prompt.cancelLabel), false, content);
            cancel->setObjectName(QStringLiteral("cancelButton"));
            QPushButton* ok = sheetButton(qs(prompt.okLabel), true, content);
            ok->setObjectName(QStringLiteral("okButton"));
            // Shared by the OK button and the Enter key. The text is read when the user accepts,
            // not when the dialog is built, so " 12.5 " answers "12.5". An empty field answers an
            // empty string, which the caller can tell apart from Cancel.
            const auto accept = [closer, field] {
                closer.close(Answer(field->text().trimmed().toStdString()));
            };
            QObject::connect(cancel, &QPushButton::clicked, content,
                             [closer] { closer.close(Answer{}); });
            QObject::connect(ok, &QPushButton::clicked, content, accept);
            QObject::connect(field, &QLineEdit::returnPressed, content, accept);
            buttons->addWidget(cancel);
            buttons->addWidget(ok);
            layout->addLayout(buttons);
            // A zero timer runs once control is back in the event loop, after this builder has
            // returned its content. With the field as context the call is dropped if the field is
            // gone by then. Selecting the whole text lets the first typed digit replace the
            // prefilled value.
            QTimer::singleShot(0, field, [field] {
                field->setFocus(Qt::OtherFocusReason);
                field->selectAll();
            });
            return content;
        },
        [done = std::move(done)](std::optional<Answer> answer) {
            if (done) {
                // Flattens the two layers: a dismissal and Cancel both become nullopt, while an
                // accepted "25" arrives as "25".
                done(answer ? *answer : std::nullopt);
            }
        });
}

// Cancel closes with false, the confirming button with true. Both labels come from the request, so
// the answer hangs on which button was pressed and not on its wording.
void showConfirmDialog(Screen& screen, const ConfirmDialog& dialog,
                       std::function<void(bool)> done) {
    openOverlay<bool>(
        screen, centredDialog(),
        [dialog](const SheetCloser<bool>& closer) {
            auto* content = new QWidget;
            content->setObjectName(QStringLiteral("confirmDialog"));
            auto* layout = column(content);
            layout->addWidget(plainLabel(dialog.title, "dialogTitle", 20, content));
            layout->addWidget(plainLabel(dialog.text, "dialogMessage", 15, content));
            auto* buttons = new QHBoxLayout;
            buttons->setSpacing(8);
            buttons->addStretch(1);
            QPushButton* cancel = sheetButton(qs(dialog.cancelLabel), false, content);
            cancel->setObjectName(QStringLiteral("cancelButton"));
            QPushButton* yes = sheetButton(qs(dialog.confirmLabel), true, content);
            yes->setObjectName(QStringLiteral("confirmButton"));
            QObject::connect(cancel, &QPushButton::clicked, content,
                             [closer] { closer.close(false); });
            QObject::connect(yes, &QPushButton::clicked, content, [closer] { closer.close(true); });
            buttons->addWidget(cancel);
            buttons->addWidget(yes);
            layout->addLayout(buttons);
            return content;
        },
        [done = std::move(done)](std::optional<bool> answer) {
            if (done) {
                // An overlay that ended without an answer counts as false, so the confirmed action
                // needs an explicit press.
                done(answer.value_or(false));
            }
        });
}

// The answer is a zero-based index into request.options, so the caller must read it against the
// same list in the same order. With no options only the title shows, and no button can give an
// answer.
void showOptionList(Screen& screen, const OptionListRequest& request,
                    std::function<void(std::optional<std::size_t>)> done) {
    openOverlay<std::size_t>(
        screen, centredDialog(),
        [request](const SheetCloser<std::size_t>& closer) {
            auto* content = new QWidget;
            content->setObjectName(QStringLiteral("optionList"));
            auto* layout = column(content);
            // Replaces the spacing of 16 that column set, so the option buttons sit closer
            // together.
            layout->setSpacing(8);
            layout->addWidget(plainLabel(request.title, "dialogTitle", 20, content));
            for (std::size_t i = 0; i < request.options.size(); ++i) {
                QPushButton* option = sheetButton(qs(request.options[i]), false, content);
                option->setObjectName(QStringLiteral("option%1").arg(i));
                option->setMinimumWidth(260);
                // The index is copied into each handler, since the loop variable has moved on by
                // the time a button is clicked.
                QObject::connect(option, &QPushButton::clicked, content,
                                 [closer, i] { closer.close(i); });
                layout->addWidget(option);
            }
            return content;
        },
        std::move(done));
}

// Uses its own options and margins instead of the helpers above, because it sits at the bottom on
// a dark surface and has no title.
void showGpsFitChoiceSheet(Screen& screen, const GpsFitSheet& sheet,
                           std::function<void(std::optional<GpsFitChoice>)> done) {
    OverlayOptions options;
    options.placement = OverlayPlacement::bottom;
    options.darkSurface = true;
    options.scrollable = false;
    openOverlay<GpsFitChoice>(
        screen, std::move(options),
        [sheet](const SheetCloser<GpsFitChoice>& closer) {
            auto* content = new QWidget;
            content->setObjectName(QStringLiteral("gpsFitSheet"));
            auto* layout = new QVBoxLayout(content);
            layout->setContentsMargins(12, 12, 12, 16);
            layout->setSpacing(4);
            // Adds one full row button. The helper captures by reference because it runs only
            // while the builder does, but the click handler copies the closer and the choice, as
            // it outlives the builder.
            const auto row = [&](const std::string& label, IconId icon, const char* name,
                                 GpsFitChoice choice) {
                auto* button = new QPushButton(makeIcon(icon, Qt::white), qs(label), content);
                button->setObjectName(QLatin1String(name));
                button->setFlat(true);
                button->setIconSize(QSize(22, 22));
                button->setMinimumHeight(48);
                button->setStyleSheet(
                    QStringLiteral("QPushButton { color: white; font-size: 15px; text-align: left; "
                                   "padding: 0 12px; border: none; border-radius: 6px; } "
                                   "QPushButton:hover { background: rgba(255, 255, 255, 0.08); }"));
                QObject::connect(button, &QPushButton::clicked, content,
                                 [closer, choice] { closer.close(choice); });
                layout->addWidget(button);
            };
            row(sheet.autofitLabel, IconId::doneAll, "autofitRow", GpsFitChoice::autofit);
            row(sheet.resetLabel, IconId::refresh, "resetRow", GpsFitChoice::reset);
            row(sheet.exitLabel, IconId::close, "exitFitRow", GpsFitChoice::exitFit);
            return content;
        },
        std::move(done));
}

}  // namespace korvalt
