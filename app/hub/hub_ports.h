#pragma once

#include <functional>
#include <string>

#include "app/field/field_launch.h"
#include "app/view_models/busy_work.h"
#include "app/view_models/replace_session_question.h"

namespace korvalt {

// What the hub controller asks of its window.
class HubPorts {
  public:
    virtual ~HubPorts() = default;
    // The hub is still on the window's stack; work that resumes after a wait checks it.
    virtual bool isShown() const = 0;
    // Something the hub shows has changed.
    virtual void changed() = 0;
    // A short message for four seconds.
    virtual void toast(const std::string& message) = 0;
    // A failure, shown as long as a message: the messages that follow at once show beside it
    // rather than replacing it.
    virtual void toastFailure(const std::string& message) { toast(message); }
    // Opens the field screen above the hub; `closed` runs once when it has gone.
    virtual void openField(FieldLaunch launch, std::function<void()> closed) = 0;
    // Asks whether the saved session and its map may be replaced; `done` gets the answer.
    virtual void confirmReplaceSession(ReplaceSessionQuestion question,
                                       std::function<void(bool)> done) = 0;
    // A line for the debug output.
    virtual void debugLine(const std::string& line) = 0;
    // Asks the platform to close the application.
    virtual void closeApp() = 0;
    // Runs `work` away from the window's thread, so that the window keeps answering while it
    // runs, then `done` on the window's thread. `work` must not throw and must touch nothing
    // that the window's thread changes meanwhile. Where no other thread is to be had, both run
    // at once, in order.
    virtual void runAside(std::function<void()> work, std::function<void()> done) {
        work();
        done();
    }
    // As runAside, saying what the work is: the busy cover names it in the hub's language
    // ("Importing the package…"); work nobody named shows a general text.
    virtual void runAsideAs(BusyWork what, std::function<void()> work, std::function<void()> done) {
        (void)what;
        runAside(std::move(work), std::move(done));
    }
    // A step of the covered work begins and `ahead` more are known to follow it: the busy cover
    // shows how far the work has come. May be called from the work's own thread; nothing
    // happens while no work runs aside.
    virtual void busyStep(int ahead) { (void)ahead; }
};

}  // namespace korvalt
