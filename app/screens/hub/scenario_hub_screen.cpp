/*
 * Shows the hub controller's state and carries out what it asks of the screen. started() starts
 * the controller once the screen is mounted; changed() leads to refresh(), which picks the waiting
 * or the content page, renews the texts and schedules the middle section's rebuild. Slow work goes
 * through runAsideAs to a thread of its own under a busy cover, and its answer comes back as a
 * queued call to finishAside. The cover and its model belong to the screen's thread, so busyStep
 * moves itself there when a worker calls it.
 */
#include "app/screens/hub/scenario_hub_screen.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QResizeEvent>
#include <QStackedLayout>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/screens/field/field_screen.h"
#include "app/screens/hub/hub_middle_section.h"
#include "app/texts/ui_copy.h"
#include "app/views/busy_cover.h"
#include "app/views/dialogs.h"
#include "app/views/elided_lines.h"
#include "app/views/hub_sprint_card.h"
#include "app/views/icons.h"
#include "app/views/qt_text.h"
#include "app/views/screen_stack.h"
#include "app/views/startup_timing.h"

namespace korvalt {

namespace {

// A one-line title cut with an ellipsis when the row is too narrow.
class ElidedTitle : public QLabel {
  public:
    using QLabel::QLabel;
    // Titles must be set here and not with setText, since the next resize writes the text again
    // from full_.
    void setFullText(const QString& text) {
        full_ = text;
        setToolTip(text);
        updateText();
    }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        updateText();
    }
    // QLabel asks for at least the width of its current text. Without this override the row could
    // not become narrower than the title shown, and the title would never be cut further.
    QSize minimumSizeHint() const override { return QSize(40, QLabel::minimumSizeHint().height()); }

  private:
    void updateText() { setText(fontMetrics().elidedText(full_, Qt::ElideRight, width())); }
    QString full_;
};

}  // namespace

ScenarioHubScreen::ScenarioHubScreen(AppServices services, FieldScreenFactory makeFieldScreen,
                                     QWidget* parent)
    : Screen(parent), services_(std::move(services)), makeFieldScreen_(std::move(makeFieldScreen)) {
    setObjectName(QStringLiteral("hubScreen"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(kBackground));
    setPalette(pal);
    // Without a factory from the caller, the hub opens the ordinary field screen. The lambda
    // copies services_, because the constructor's parameter has already been moved from.
    if (!makeFieldScreen_) {
        makeFieldScreen_ = [services = services_](FieldLaunch launch) -> Screen* {
            return new FieldScreen(services, std::move(launch));
        };
    }
    // Made before the middle section, which keeps a reference to it. The child widgets are deleted
    // by the base class, after the members, so their destructors must not use the controller.
    controller_ = std::make_unique<HubController>(services_, *this);
    onSettings_ = [this] { openSettingsSheet(); };

    // The order of the pages counts: refresh() selects them by index, 0 for waiting or failure and
    // 1 for the content.
    pages_ = new QStackedLayout(this);
    auto* waitingPage = new QWidget(this);
    auto* waitLayout = new QVBoxLayout(waitingPage);
    waiting_ = new QProgressBar(waitingPage);
    waiting_->setObjectName(QStringLiteral("hubWaiting"));
    // An empty range turns the bar into a busy indicator without a percentage.
    waiting_->setRange(0, 0);
    waiting_->setTextVisible(false);
    waiting_->setFixedSize(160, 6);
    failure_ = new QLabel(waitingPage);
    failure_->setObjectName(QStringLiteral("hubInitFailure"));
    failure_->setTextFormat(Qt::PlainText);
    failure_->setWordWrap(true);
    failure_->setAlignment(Qt::AlignCenter);
    failure_->setStyleSheet(QStringLiteral("color: #B71C1C; padding: 24px;"));
    failure_->hide();
    waitLayout->addStretch(1);
    waitLayout->addWidget(waiting_, 0, Qt::AlignCenter);
    waitLayout->addWidget(failure_);
    waitLayout->addStretch(1);
    pages_->addWidget(waitingPage);

    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("hubContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 10, 16, 12);
    column->setSpacing(10);
    auto* top = new QHBoxLayout;
    auto* title = new ElidedTitle(content);
    title->setObjectName(QStringLiteral("hubTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: 600; color: #0D2A4A;"));
    title_ = title;
    settings_ = new QToolButton(content);
    settings_->setObjectName(QStringLiteral("hubSettingsButton"));
    settings_->setIcon(makeIcon(IconId::gear, QColor(0x0D, 0x47, 0xA1)));
    settings_->setIconSize(QSize(24, 24));
    settings_->setAutoRaise(true);
    connect(settings_, &QToolButton::clicked, this, [this] {
        // Opening the settings reads the controller's state and texts, so a click before the
        // controller is ready does nothing.
        if (onSettings_ && controller_->ready()) {
            onSettings_();
        }
    });
    top->addWidget(title_, 1);
    top->addWidget(settings_);
    column->addLayout(top);
    sprintSlot_ = new QWidget(content);
    sprintSlot_->setObjectName(QStringLiteral("sprintCardSlot"));
    new QVBoxLayout(sprintSlot_);
    sprintSlot_->layout()->setContentsMargins(0, 0, 0, 0);
    // A hidden widget takes neither height nor spacing in the column, so there is no gap until
    // refresh() puts the card in.
    sprintSlot_->hide();
    column->addWidget(sprintSlot_);
    middle_ = new HubMiddleSection(*controller_, *this, services_.clock.localZone(), content);
    column->addWidget(middle_, 1);
    middle_->installEventFilter(this);
    pages_->addWidget(content);
    pages_->setCurrentIndex(0);
}

ScenarioHubScreen::~ScenarioHubScreen() {
    // The workers hold a pointer to this screen and post their answers to it, so each has to end
    // before any part of the screen is destroyed. Closing the hub can therefore block until
    // running work is done.
    for (std::future<void>& work : aside_) {
        work.wait();
    }
    // The cover is usually a child of the stack, not of this screen, and would otherwise stay
    // behind over the other screens.
    delete busyCover_;
}

void ScenarioHubScreen::runAside(std::function<void()> work, std::function<void()> done) {
    runAsideAs(BusyWork::unnamed, std::move(work), std::move(done));
}

// Call this on the screen's thread, as it creates widgets and changes the cover's model. `work`
// runs on another thread and must not touch widgets; it must not throw either, since the exception
// would stay unread in the future and the answer would never be queued. `done` runs later on the
// screen's thread.
void ScenarioHubScreen::runAsideAs(BusyWork what, std::function<void()> work,
                                   std::function<void()> done) {
    // Work done is let go of here, its thread joined. Not in a forked child (work inline): the
    // earlier work's threads were its parent's, and a thread of its own may have taken one's
    // place, which a join would then refuse.
    if (!runAsideInline_) {
        std::erase_if(aside_, [](const std::future<void>& w) {
            return w.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        });
    }
    // Over the sheets too: one asking for the work would otherwise take a second tap meanwhile.
    QWidget* covered = stack() != nullptr ? static_cast<QWidget*>(stack()) : this;
    // The screen may have joined a stack since the cover was made; a cover on the wrong parent is
    // replaced. The test that follows reads busyCover_ again, so it relies on the pointer clearing
    // itself on deletion, as a QPointer does.
    if (busyCover_ != nullptr && busyCover_->parentWidget() != covered) {
        delete busyCover_;
    }
    if (busyCover_ == nullptr) {
        busyCover_ = new BusyCover(covered);
        busyCover_->setObjectName(QStringLiteral("hubBusyCover"));
    }
    // Registered before the thread starts, so the model knows of the work before any of its steps
    // or its end can arrive.
    coverModel_.started(what);
    showCover();
    // Shared by the worker and the queued call. finishAside moves the function out, so what it
    // captured is freed then and does not linger with the future in aside_.
    auto finish = std::make_shared<std::function<void()>>(std::move(done));
    aside_.push_back(std::async(runAsideInline_ ? std::launch::deferred : std::launch::async,
                                [this, gate = asideGate_, work = std::move(work), finish] {
                                    // The gate runs where the work runs, just before it, and can
                                    // hold the work back while the cover is already up.
                                    if (gate) {
                                        gate();
                                    }
                                    work();
                                    // Queued to this screen: dropped unheard when the screen has
                                    // gone meanwhile.
                                    QMetaObject::invokeMethod(
                                        this, [this, finish] { finishAside(*finish); },
                                        Qt::QueuedConnection);
                                }));
    if (runAsideInline_) {
        // Deferred work starts only when waited for, so this runs it here, on the calling thread.
        // Its answer still goes through the event queue and arrives after this function has
        // returned, just as with a thread.
        aside_.back().wait();
    }
}

void ScenarioHubScreen::finishAside(std::function<void()>& done) {
    std::function<void()> answer = std::move(done);
    // A moved-from std::function is left in an unspecified state; this makes the shared one
    // definitely empty.
    done = nullptr;
    // Work the answer starts goes on under the cover it finds up.
    answer();
    coverModel_.finished();
    // The cover goes with its parent, so it may no longer exist by the time an answer arrives.
    if (busyCover_ == nullptr) {
        return;
    }
    if (coverModel_.covered()) {
        showCover();
    } else {
        busyCover_->release(this);
    }
}

// May be called from any thread while the screen lives. Off the screen's thread it only posts
// itself again, which keeps the model free of locks.
void ScenarioHubScreen::busyStep(int ahead) {
    if (QThread::currentThread() != thread()) {
        // Heard in order with the work's answer, which is queued after it.
        QMetaObject::invokeMethod(
            this, [this, ahead] { busyStep(ahead); }, Qt::QueuedConnection);
        return;
    }
    coverModel_.stepBegins(ahead);
    // A step alone does not bring up a cover that the model no longer wants.
    if (coverModel_.covered()) {
        showCover();
    }
}

void ScenarioHubScreen::showCover() {
    if (busyCover_ == nullptr) {
        return;
    }
    // Before the controller has its texts, copy() is null and the wording comes from the built-in
    // UiCopy in the current language.
    const ScenarioCopy* copy = controller_->copy();
    const QString text =
        copy != nullptr ? qs((*copy)[busyCoverTextKey(coverModel_.work())])
                        : qs(busyCoverText(coverModel_.work(), UiCopy::of(controller_->lang())));
    busyCover_->showWork(text, coverModel_.steps());
}

void ScenarioHubScreen::started() {
    startOnce();
}

// Falls back to English while there is no controller, as does language(), so both can be called
// before the constructor has made one.
QString ScenarioHubScreen::writeFailedText(const WriteFailure& failure) const {
    const HelpLang lang = controller_ ? controller_->lang() : HelpLang::en;
    return QString::fromStdString(UiCopy::of(lang).notSavedText(failure.what, failure.code));
}

HelpLang ScenarioHubScreen::language() const {
    return controller_ ? controller_->lang() : HelpLang::en;
}

void ScenarioHubScreen::startOnce() {
    // A call before mounting leaves startCalled_ unset, so a later one can still start the hub.
    if (startCalled_ || !isMounted()) {
        return;
    }
    // Set before start(), so a call that comes back here during the start cannot begin a second
    // one.
    startCalled_ = true;
    controller_->start();
    if (controller_->ready()) {
        StartupTiming::process().catalogueLoaded();
        // Built now rather than on the next turn of the event loop, so the first paint has it.
        if (!middle_->isBuilt()) {
            middle_->rebuildNow();
        }
    }
}

// The filter sees the event before the section does, so the time is taken just as that paint
// begins. The event is passed on, not consumed, and paints before the first build are ignored.
bool ScenarioHubScreen::eventFilter(QObject* watched, QEvent* event) {
    // The start ends where the user first sees the intents: the middle section painted after
    // its first build. Only the first such paint is timed, so the filter goes with it.
    if (watched == middle_ && event->type() == QEvent::Paint && middle_->isBuilt()) {
        StartupTiming::process().hubPainted();
        middle_->removeEventFilter(this);
    }
    return Screen::eventFilter(watched, event);
}

void ScenarioHubScreen::changed() {
    refresh();
}

void ScenarioHubScreen::refresh() {
    // The language comes with the start and changes in the settings.
    languageChanged();
    if (!controller_->ready()) {
        pages_->setCurrentIndex(0);
        // Not being ready is no failure in itself: without an error the busy bar keeps running,
        // and only an error replaces it with the message.
        if (const auto& error = controller_->initError()) {
            waiting_->hide();
            failure_->setText(qs(*error));
            failure_->show();
        }
        return;
    }
    // This relies on a ready controller having its texts; the early return above keeps a null copy
    // from being dereferenced.
    const ScenarioCopy& copy = *controller_->copy();
    const std::string short_ = copy["hub.appShortTitle"];
    // The cast holds because the constructor put an ElidedTitle in title_. An empty title text
    // falls back to a fixed name, so the heading is never blank.
    static_cast<ElidedTitle*>(title_)->setFullText(short_.empty() ? QStringLiteral("Korvalt")
                                                                  : qs(short_));
    settings_->setToolTip(qs(copy["hub.settings"]));
    pages_->setCurrentIndex(1);
    // The card loads once, when the hub first has its texts; a new language only changes the
    // texts of the card it has.
    if (sprintCard_ == nullptr) {
        sprintCard_ = new HubSprintCard(*this, services_, controller_->copyShared(), sprintSlot_);
        sprintSlot_->layout()->addWidget(sprintCard_);
        sprintSlot_->show();
    } else {
        sprintCard_->setCopy(controller_->copyShared());
    }
    middle_->scheduleRebuild();
}

void ScenarioHubScreen::toast(const std::string& message) {
    Screen::toast(qs(message));
}

void ScenarioHubScreen::toastFailure(const std::string& message) {
    Screen::toastFailure(qs(message));
}

// Without a stack, or when the factory returns null, nothing opens and `closed` is not called, so
// callers must not count on hearing from it.
void ScenarioHubScreen::openField(FieldLaunch launch, std::function<void()> closed) {
    if (stack() == nullptr) {
        return;
    }
    Screen* field = makeFieldScreen_(std::move(launch));
    if (field == nullptr) {
        return;
    }
    stack()->push(field, std::move(closed));
}

void ScenarioHubScreen::confirmReplaceSession(ReplaceSessionQuestion question,
                                              std::function<void(bool)> done) {
    showConfirmDialog(*this, qs(question.title), qs(question.message), qs(question.replaceLabel),
                      qs(question.keepLabel), std::move(done));
}

void ScenarioHubScreen::debugLine(const std::string& line) {
    // noquote keeps QDebug from putting quotation marks around the line and escaping its special
    // characters.
    qWarning().noquote() << qs(line);
}

void ScenarioHubScreen::closeApp() {
    if (QWidget* w = window()) {
        // Closing the window instead of quitting the application lets its closeEvent run, which
        // may still refuse.
        w->close();
    }
}

}  // namespace korvalt
