#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/views/screen.h"
#include "core/geo/leg_stats.h"

namespace korvalt {

// A compared participant's time on the leg.
struct LegParticipantTime {
    std::string name;
    double tLegSec = 0.0;
};

struct LegAnalysisSheetInput {
    // The comment stored for this leg so far.
    std::optional<std::string> comment;
    bool russian = false;
    LegStat leg;
    // Stores the leg's comment (blanks around it removed).
    std::function<void(const std::string&)> saveComment;
    // Starts Play from this leg's control.
    std::function<void()> playFromHere;
    // In the order to show them.
    std::vector<LegParticipantTime> participants;
};

// A bottom sheet that compares one leg with the best time, lists the participants' times on it,
// takes a comment and can start Play from the leg's control. Save stores the comment and
// closes; "Play from this KP" stores it, closes, and then starts Play. A click outside or Escape
// closes it without storing anything. `closed` (optional) runs once when it has closed.
void showLegAnalysisSheet(Screen& screen, LegAnalysisSheetInput input,
                          std::function<void()> closed = {});

}  // namespace korvalt
