#include "app/view_models/busy_cover_model.h"

#include <algorithm>

namespace korvalt {

void BusyCoverModel::started(BusyWork what) {
    if (running_ == 0) {
        work_ = what == BusyWork::unnamed ? unnamedAs_ : what;
        steps_.reset();
        finished_ = 0;
    } else if (what != BusyWork::unnamed && what != work_) {
        // The next stage of the work under the cover: its steps are its own.
        work_ = what;
        steps_.reset();
        finished_ = 0;
    }
    ++running_;
}

void BusyCoverModel::finished() {
    if (running_ == 0) {
        return;
    }
    ++finished_;
    if (--running_ == 0) {
        work_ = BusyWork::unnamed;
        steps_.reset();
        finished_ = 0;
    }
}

void BusyCoverModel::stepBegins(int ahead) {
    if (running_ == 0) {
        return;
    }
    ahead = std::max(ahead, 0);
    if (!steps_) {
        // The works that ended under the cover before (an open's read) were steps of it too.
        steps_ = BusySteps{finished_, finished_ + 1 + ahead};
        return;
    }
    const int done = std::min(steps_->done + 1, steps_->total);
    // More work than first known may follow; the bar never moves back for it.
    const int total = done + 1 + ahead;
    const bool back =
        static_cast<long long>(done) * steps_->total < static_cast<long long>(steps_->done) * total;
    steps_ = back ? BusySteps{steps_->done, steps_->total} : BusySteps{done, total};
}

std::string_view busyCoverText(BusyWork work, const UiCopy& copy) {
    switch (work) {
        case BusyWork::importingPackage:
            return copy.busyImportingPackage();
        case BusyWork::importingActivity:
            return copy.busyImportingActivity();
        case BusyWork::openingSession:
            return copy.busyOpeningSession();
        case BusyWork::saving:
            return copy.busySaving();
        case BusyWork::readingSavedSession:
            return copy.busyReadingSavedSession();
        case BusyWork::exporting:
            return copy.busyExporting();
        case BusyWork::unnamed:
            break;
    }
    return copy.busyWorking();
}

std::string_view busyCoverTextKey(BusyWork work) {
    switch (work) {
        case BusyWork::importingPackage:
            return "hub.busy.importing";
        case BusyWork::importingActivity:
            return "hub.busy.importingActivity";
        case BusyWork::openingSession:
            return "hub.busy.opening";
        case BusyWork::saving:
            return "hub.busy.saving";
        case BusyWork::readingSavedSession:
            return "hub.busy.readingSaved";
        case BusyWork::exporting:
            return "hub.busy.exporting";
        case BusyWork::unnamed:
            break;
    }
    return "hub.busy.working";
}

}  // namespace korvalt
