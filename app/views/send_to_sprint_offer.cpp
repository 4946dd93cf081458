/*
 * Puts the sprint offer's questions on a live screen. maybeOfferSendToSprint() gives the offer a
 * client, the services and a ScreenPrompts, which turns the questions into dialogs and toasts.
 * Once the screen has gone, a question is answered at once as refused or dismissed, so the flow
 * still gets its reply and can end. A client made here is held by the finishing callback, which
 * keeps it alive until the offer is over.
 */
#include "app/views/send_to_sprint_offer.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

#include "app/view_models/send_to_sprint_offer.h"
#include "app/views/dialogs.h"
#include "app/views/qt_text.h"
#include "app/views/sheet_closer.h"
#include "app/views/sheet_style.h"

namespace korvalt {

namespace {

// The offer's questions as the screen's dialogs and its message bar.
class ScreenPrompts final : public SprintOfferPrompts {
  public:
    explicit ScreenPrompts(Screen& screen) : screen_(&screen), guard_(screen.guard()) {}

    // Both tests are needed: the pointer turns null when the screen is deleted, while the guard
    // already fails at unmount, as in ScreenStack::pop(), where deletion comes later.
    bool shown() const override { return screen_ && guard_; }
    void ask(const std::string& title, const std::string& text, const std::string& noLabel,
             const std::string& yesLabel, std::function<void(bool)> answered) override {
        if (!shown()) {
            answered(false);
            return;
        }
        // The dialog takes the yes label before the no label, the reverse of this method's order.
        showConfirmDialog(*screen_, qs(title), qs(text), qs(yesLabel), qs(noLabel),
                          std::move(answered));
    }
    void choose(const std::string& title, const std::vector<std::string>& options,
                std::function<void(std::optional<std::size_t>)> chosen) override {
        if (!shown()) {
            // The same answer as a dismissed dialog, so the caller needs no separate case for a
            // lost screen.
            chosen(std::nullopt);
            return;
        }
        std::vector<QString> texts;
        for (const std::string& option : options) {
            texts.push_back(qs(option));
        }
        showChoiceDialog(*screen_, qs(title), texts, std::move(chosen));
    }
    void showMessage(const std::string& text) override {
        if (shown()) {
            screen_->toast(qs(text));
        }
    }

  private:
    QPointer<Screen> screen_;
    ScreenGuard guard_;
};

}  // namespace

void showChoiceDialog(Screen& screen, const QString& title, const std::vector<QString>& options,
                      std::function<void(std::optional<std::size_t>)> chosen) {
    OverlayOptions overlay;
    overlay.placement = OverlayPlacement::centred;
    overlay.darkSurface = false;
    overlay.scrollable = true;
    // The overlay's result is the option's index; a dismissal reaches `chosen` as an empty
    // optional.
    openOverlay<std::size_t>(
        screen, std::move(overlay),
        [title, options](const SheetCloser<std::size_t>& closer) -> QWidget* {
            auto* content = new QWidget;
            content->setObjectName(QStringLiteral("choiceDialog"));
            auto* layout = new QVBoxLayout(content);
            layout->setContentsMargins(8, 20, 8, 12);
            layout->setSpacing(0);
            auto* heading = new QLabel(title, content);
            heading->setObjectName(QStringLiteral("dialogTitle"));
            heading->setTextFormat(Qt::PlainText);
            heading->setWordWrap(true);
            heading->setContentsMargins(16, 0, 16, 12);
            QFont font = heading->font();
            font.setPixelSize(20);
            heading->setFont(font);
            layout->addWidget(heading);
            for (std::size_t i = 0; i < options.size(); ++i) {
                auto* option = new QPushButton(buttonText(options[i]), content);
                option->setObjectName(QStringLiteral("choice%1").arg(i));
                option->setCursor(Qt::PointingHandCursor);
                option->setAutoDefault(false);
                option->setStyleSheet(QStringLiteral(
                    "QPushButton { border: none; border-radius: 0; text-align: left;"
                    " padding: 12px 16px; font-weight: 400; color: #1A1C1A;"
                    " background: transparent; }"
                    "QPushButton:hover { background-color: rgba(27, 107, 74, 0.10); }"));
                // The closer and the index are captured by value, since the builder's reference
                // and the loop variable are gone by the time of a click. With three options, a tap
                // on the last closes the dialog with 2.
                QObject::connect(option, &QPushButton::clicked, content,
                                 [closer, i] { closer.close(i); });
                layout->addWidget(option);
            }
            return content;
        },
        std::move(chosen));
}

void maybeOfferSendToSprint(Screen& screen, AppServices& services,
                            std::optional<std::vector<std::string>> cubeIds, std::string sessionRef,
                            ApiClient* client, std::function<void()> done) {
    // Without the caller's client the offer keeps its own, with its transport, until it is over.
    struct Own {
        // Declared before the client on purpose: members are destroyed in reverse order, so the
        // client goes before the transport it was built over.
        std::unique_ptr<HttpTransport> http;
        std::unique_ptr<ApiClient> client;
    };
    // Shared, so the finishing lambda that captures it stays copyable. It stays null when the
    // caller brings a client, which is only borrowed and must outlive the offer.
    std::shared_ptr<Own> own;
    if (client == nullptr) {
        own = std::make_shared<Own>();
        own->http = services.makeHttpTransport();
        own->client = std::make_unique<ApiClient>(*own->http, services.preferences,
                                                  services.secrets, services.random);
        client = own->client.get();
    }
    // `done` runs first, while the client still exists. Mutable, because `own` is moved out into
    // the timer's lambda, which drops the last of it on the next turn of the event loop.
    auto finished = [own, done = std::move(done)]() mutable {
        if (done) {
            done();
        }
        if (own) {
            // The last answer is still running inside this transport: let it go afterwards.
            QTimer::singleShot(0, [own = std::move(own)] {});
        }
    };
    // The cube list is passed on as it came, so no list stays distinct from an empty one.
    runSendToSprintOffer(*client, services.preferences, services.secrets, services.clock,
                         std::make_shared<ScreenPrompts>(screen),
                         {std::move(cubeIds), std::move(sessionRef)}, std::move(finished));
}

}  // namespace korvalt
