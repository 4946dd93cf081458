/*
 * Builds the two landmark dialogs and passes the user's answer to a callback. Both public
 * functions give openOverlay the same options, a builder that fills a content widget, and a
 * completion that receives an optional result. A button answers through the closer copied into its
 * click handler. The completion turns an empty result into the mildest answer, no text or cancel,
 * so the caller handles a dismissal like any other reply.
 */
#include "app/screens/field/landmark_dialogs.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/views/qt_text.h"
#include "app/views/sheet_closer.h"
#include "app/views/sheet_style.h"

namespace korvalt {

namespace {

OverlayOptions dialogOptions() {
    OverlayOptions options;
    options.placement = OverlayPlacement::centred;
    options.darkSurface = false;
    options.scrollable = true;
    return options;
}

QLabel* dialogTitle(const std::string& text, QWidget* parent) {
    auto* title = new QLabel(qs(text), parent);
    title->setObjectName(QStringLiteral("dialogTitle"));
    // Markup in the text is shown literally; the label's default format would guess, and could
    // render it as rich text.
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    // The font is copied, changed and set back, so only its size differs from the label's own.
    QFont font = title->font();
    font.setPixelSize(20);
    title->setFont(font);
    return title;
}

// Passing the widget to the constructor installs the layout on it, so `content` must not have a
// layout yet.
QVBoxLayout* dialogColumn(QWidget* content) {
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(16);
    return layout;
}

}  // namespace

void showLandmarkHintPrompt(Screen& screen, const LandmarkHintPrompt& prompt,
                            std::function<void(std::optional<std::string>)> done) {
    // The answer is the typed text or none; an empty optional of the overlay is a dismissal.
    using Answer = std::optional<std::string>;
    // The builder keeps its own copy of the prompt, so it does not depend on the caller's
    // reference.
    openOverlay<Answer>(
        screen, dialogOptions(),
        [prompt](const SheetCloser<Answer>& closer) {
            auto* content = new QWidget;
            content->setObjectName(QStringLiteral("landmarkHintPrompt"));
            auto* layout = dialogColumn(content);
            layout->addWidget(dialogTitle(prompt.title, content));
            auto* field = new QPlainTextEdit(content);
            field->setObjectName(QStringLiteral("landmarkHintField"));
            field->setPlainText(qs(prompt.initial));
            field->setPlaceholderText(qs(prompt.placeholder));
            // Tab moves on to the buttons instead of typing a tab character into the hint.
            field->setTabChangesFocus(true);
            // Two lines of text and the frame; longer hints scroll.
            const QFontMetrics metrics(field->font());
            // With a line spacing of 17, a document margin of 4 and a frame of 1, the height is 34
            // + 8 + 2 = 44.
            field->setFixedHeight(metrics.lineSpacing() * 2 +
                                  static_cast<int>(field->document()->documentMargin() * 2) +
                                  field->frameWidth() * 2);
            field->setMinimumWidth(280);
            layout->addWidget(field);
            auto* buttons = new QHBoxLayout;
            buttons->setSpacing(8);
            buttons->addStretch(1);
            QPushButton* skip = sheetButton(qs(prompt.skipLabel), false, content);
            skip->setObjectName(QStringLiteral("skipButton"));
            // `Answer{}` is a given answer that holds no text, which the overlay still sees as a
            // result.
            QObject::connect(skip, &QPushButton::clicked, content,
                             [closer] { closer.close(Answer{}); });
            QPushButton* ok = sheetButton(qs(prompt.okLabel), true, content);
            ok->setObjectName(QStringLiteral("okButton"));
            // `field` is a child of `content`, and the connection ends with `content`, so the raw
            // pointer is not used after the dialog is gone.
            QObject::connect(ok, &QPushButton::clicked, content, [closer, field] {
                // The text is passed on untrimmed: OK on an empty field answers an empty string,
                // not none.
                closer.close(Answer(field->toPlainText().toStdString()));
            });
            buttons->addWidget(skip);
            buttons->addWidget(ok);
            layout->addLayout(buttons);
            // Focus once the overlay is on screen; before that the field cannot take it.
            QTimer::singleShot(0, field, [field] { field->setFocus(Qt::OtherFocusReason); });
            return content;
        },
        [done = std::move(done)](std::optional<Answer> answer) {
            if (done) {
                // Flattens the two optionals: a dismissal and Skip both give none, while OK on
                // "oak" gives "oak".
                done(answer ? *answer : std::nullopt);
            }
        });
}

void showLandmarkDialog(Screen& screen, const LandmarkDialog& dialog,
                        std::function<void(LandmarkDialogChoice)> done) {
    openOverlay<LandmarkDialogChoice>(
        screen, dialogOptions(),
        [dialog](const SheetCloser<LandmarkDialogChoice>& closer) {
            auto* content = new QWidget;
            content->setObjectName(QStringLiteral("landmarkDialog"));
            auto* layout = dialogColumn(content);
            layout->addWidget(dialogTitle(dialog.title, content));
            auto* message = new QLabel(qs(dialog.content), content);
            message->setObjectName(QStringLiteral("dialogMessage"));
            message->setTextFormat(Qt::PlainText);
            message->setWordWrap(true);
            layout->addWidget(message);
            auto* buttons = new QHBoxLayout;
            buttons->setSpacing(8);
            buttons->addStretch(1);
            // Capturing by reference is enough here, as `add` runs only inside the builder; the
            // click handler outlives it and so copies the closer and the choice.
            const auto add = [&](const std::string& label, const char* name,
                                 LandmarkDialogChoice choice, bool filled) {
                QPushButton* b = sheetButton(qs(label), filled, content);
                b->setObjectName(QLatin1String(name));
                QObject::connect(b, &QPushButton::clicked, content,
                                 [closer, choice] { closer.close(choice); });
                buttons->addWidget(b);
            };
            // The order of these calls is the order of the buttons in the row; only Cancel is
            // filled.
            add(dialog.hintLabel, "hintButton", LandmarkDialogChoice::hint, false);
            add(dialog.removeLabel, "removeButton", LandmarkDialogChoice::remove, false);
            add(dialog.cancelLabel, "cancelButton", LandmarkDialogChoice::cancel, true);
            layout->addLayout(buttons);
            return content;
        },
        [done = std::move(done)](std::optional<LandmarkDialogChoice> choice) {
            // Calling an empty std::function would throw, so a caller may pass none.
            if (done) {
                done(choice.value_or(LandmarkDialogChoice::cancel));
            }
        });
}

}  // namespace korvalt
