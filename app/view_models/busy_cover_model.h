#pragma once

#include <optional>
#include <string_view>

#include "app/texts/ui_copy.h"
#include "app/view_models/busy_work.h"

namespace korvalt {

// How far covered work has come: `done` of `total` steps (0 <= done < total).
struct BusySteps {
    int done = 0;
    int total = 0;

    bool operator==(const BusySteps&) const = default;
};

// The state of a screen's busy cover. It is up while any covered work runs; the work that raises
// it names it, and named work started under it renames it (the next stage of one long task),
// while unnamed work started under it goes on under the name it has. Steps are announced one at
// a time with the number known to follow, and the works that ended under the cover before the
// first count as steps done; before the first, the cover shows work without a known end. The
// last work to end takes the cover down and forgets its name and steps.
class BusyCoverModel {
  public:
    // `unnamedAs`: what unnamed work that raises the cover is on this screen.
    explicit BusyCoverModel(BusyWork unnamedAs = BusyWork::unnamed) : unnamedAs_(unnamedAs) {}

    void started(BusyWork what);
    // Does nothing while no work runs.
    void finished();
    // A step begins and `ahead` more are known to follow it. Ignored while no work runs.
    void stepBegins(int ahead);

    bool covered() const { return running_ > 0; }
    // What the cover says: `unnamed` only on a screen whose unnamed work has no better name.
    BusyWork work() const { return work_; }
    // None before the first step: the bar then runs without an end.
    const std::optional<BusySteps>& steps() const { return steps_; }

  private:
    BusyWork unnamedAs_;
    BusyWork work_ = BusyWork::unnamed;
    int running_ = 0;
    // Works ended under the cover (or since its work was renamed).
    int finished_ = 0;
    std::optional<BusySteps> steps_;
};

// The cover's text on the field screen, from its text table.
std::string_view busyCoverText(BusyWork work, const UiCopy& copy);
// The key of the cover's text in the hub's text table.
std::string_view busyCoverTextKey(BusyWork work);

}  // namespace korvalt
