#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>

#include "base/flush_line.h"
#include "core/models/help_lang.h"

namespace korvalt {

class ScreenStack;

// The application's lifecycle as a screen sees it: the window minimised (`hidden`), the
// platform suspending the application (`paused`), the window closing for good (`detached`), and
// back to normal (`resumed`).
enum class ScreenLifecycle { resumed, paused, hidden, detached };

// True while its screen is on the stack. Code that resumes after a wait (a dialog, a network
// answer, a timer) checks it before it touches the screen.
class ScreenGuard {
  public:
    ScreenGuard() = default;
    explicit operator bool() const { return mounted_ != nullptr && *mounted_; }

  private:
    friend class Screen;
    explicit ScreenGuard(std::shared_ptr<const bool> mounted) : mounted_(std::move(mounted)) {}
    std::shared_ptr<const bool> mounted_;
};

// One page of the window's screen stack. Only the top screen is shown and hears lifecycle
// events. A screen owns the sheets it opens: they go when it leaves the stack.
class Screen : public QWidget {
    Q_OBJECT

  public:
    explicit Screen(QWidget* parent = nullptr);
    ~Screen() override;

    // On the stack: from its push until it is popped.
    bool isMounted() const { return *mounted_; }
    ScreenGuard guard() const { return ScreenGuard(mounted_); }
    // `task` wrapped so that it does nothing once this screen has left the stack.
    template <class F>
    auto guarded(F task) const {
        return [guard = guard(), task = std::move(task)](auto&&... args) mutable {
            if (guard) {
                task(std::forward<decltype(args)>(args)...);
            }
        };
    }

    // A short message in the window's message bar; nothing once the screen has left the stack.
    void toast(const QString& message);
    // A failure in the message bar: the messages that follow at once show beside it instead of
    // replacing it (MessageBar::showFailure).
    void toastFailure(const QString& message);
    // Runs `task` after the window's next frame, if the screen is still on the stack then.
    void postAfterFrame(std::function<void()> task);
    // Leaves the stack when this screen is the top one (the home never leaves).
    void pop();

    // The stack the screen is on; null before its push and after its pop.
    ScreenStack* stack() const { return stack_; }

    // The window is about to close with this screen on top: finish what must not be lost, then
    // answer through `done`: true lets the window close, false keeps it open (what had to be
    // finished could not be, and the user chose to stay). The window waits a limited time for
    // the answer, and as long as `holdsClose` says so.
    virtual void finishBeforeClose(std::function<void(bool close)> done) { done(true); }
    // What must not be cut short is still under way (a save of the user's work, or the
    // question what to do about one that failed): the window's time limit waits for it.
    virtual bool holdsClose() const { return false; }
    // From now on no one is there to answer: the window closes because the run is asked to end
    // (a signal from the system), and the close cannot wait for a click. A question the screen
    // would ask before it lets the window go is not asked, and one already shown is answered
    // as leaving; what can be saved still is.
    virtual void endUnattended() {}
    // A write the disk refused after it was handed over (the file keeps what it held before),
    // told in the screen's language.
    virtual QString writeFailedText(const WriteFailure& failure) const {
        return QStringLiteral("Not saved: ") + QString::fromStdString(failure.what);
    }

    // The language the screen speaks. The file dialogs' titles and Qt's own texts (a file
    // dialog's buttons and labels, the standard buttons) speak the top screen's
    // (shown_language.h).
    virtual HelpLang language() const { return HelpLang::en; }

  Q_SIGNALS:
    void lifecycleChanged(korvalt::ScreenLifecycle state);

  protected:
    // The screen's language may have changed: while the screen is on top, what speaks the shown
    // language follows it. Cheap when nothing changed.
    void languageChanged();
    // Once, after the first frame the screen was painted in: where a screen starts its loading,
    // so the window shows before any work begins.
    virtual void started() {}
    // The application's lifecycle, while this screen is on top.
    virtual void onLifecycle(ScreenLifecycle state) { (void)state; }

    bool event(QEvent* event) override;

  private:
    friend class ScreenStack;
    void mount(ScreenStack* stack);
    void unmount();
    void deliver(ScreenLifecycle state);

    ScreenStack* stack_ = nullptr;
    std::shared_ptr<bool> mounted_;
    bool startScheduled_ = false;
};

}  // namespace korvalt
