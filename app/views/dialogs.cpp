/*
 * Builds small centred dialogs from plain texts and reports how they were closed. Both public
 * functions fill a DialogTexts and go through openDialog, which opens an overlay whose content
 * comes from dialogContent. The buttons close it with true or false, and a dismissal gives an
 * empty optional; each public function then turns that result into its own callback.
 */
#include "app/views/dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/views/sheet_closer.h"
#include "app/views/sheet_style.h"

namespace korvalt {

namespace {

struct DialogTexts {
    QString title;
    QString message;
    QString confirmLabel;
    QString cancelLabel;  // empty: a single button
};

// The closer is copied into the click handlers, because the reference is only good during this
// call while the clicks come later. An empty title gets no label, so it leaves no gap above the
// message.
QWidget* dialogContent(const DialogTexts& texts, const SheetCloser<bool>& closer) {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("dialog"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(16);
    if (!texts.title.isEmpty()) {
        auto* title = new QLabel(texts.title, content);
        title->setObjectName(QStringLiteral("dialogTitle"));
        // QLabel guesses the format by default; with plain text fixed, a title such as "<b>x</b>"
        // shows its tags as written.
        title->setTextFormat(Qt::PlainText);
        title->setWordWrap(true);
        QFont font = title->font();
        font.setPixelSize(20);
        title->setFont(font);
        layout->addWidget(title);
    }
    auto* message = new QLabel(texts.message, content);
    message->setObjectName(QStringLiteral("dialogMessage"));
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    layout->addWidget(message);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // The stretch comes first and takes the spare width, which keeps the buttons at the right
    // edge.
    buttons->addStretch(1);
    if (!texts.cancelLabel.isEmpty()) {
        QPushButton* cancel = sheetButton(texts.cancelLabel, false, content);
        cancel->setObjectName(QStringLiteral("cancelButton"));
        QObject::connect(cancel, &QPushButton::clicked, content, [closer] { closer.close(false); });
        buttons->addWidget(cancel);
    }
    QPushButton* confirm = sheetButton(texts.confirmLabel, true, content);
    confirm->setObjectName(QStringLiteral("okButton"));
    QObject::connect(confirm, &QPushButton::clicked, content, [closer] { closer.close(true); });
    buttons->addWidget(confirm);
    layout->addLayout(buttons);
    return content;
}

// The builder holds its own copy of the texts, so it does not depend on this call's parameters
// staying alive.
void openDialog(Screen& screen, DialogTexts texts, std::function<void(std::optional<bool>)> done) {
    OverlayOptions options;
    options.placement = OverlayPlacement::centred;
    options.darkSurface = false;
    options.scrollable = true;
    openOverlay<bool>(
        screen, std::move(options),
        [texts](const SheetCloser<bool>& closer) { return dialogContent(texts, closer); },
        std::move(done));
}

}  // namespace

void showMessageDialog(Screen& screen, const QString& title, const QString& message,
                       const QString& okLabel, std::function<void()> done) {
    // The empty cancel label leaves a single button. The result is ignored, so `done` runs alike
    // for the button and for a dismissal.
    openDialog(screen, {title, message, okLabel, QString()}, [done](std::optional<bool>) {
        if (done) {
            done();
        }
    });
}

void showConfirmDialog(Screen& screen, const QString& title, const QString& message,
                       const QString& confirmLabel, const QString& cancelLabel,
                       std::function<void(bool confirmed)> done) {
    openDialog(screen, {title, message, confirmLabel, cancelLabel},
               [done](std::optional<bool> confirmed) {
                   if (done) {
                       // Confirm gives true and cancel gives false; a dismissal has no value and
                       // counts as false, so the caller cannot tell it from cancel.
                       done(confirmed.value_or(false));
                   }
               });
}

}  // namespace korvalt
