#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/view_models/compare_participants_model.h"
#include "app/views/screen.h"

namespace korvalt {

// Opens the bottom sheet (at most 80 % of the window high) in which the athlete picks the
// competitors to run beside their track and a speed handicap. `done` runs once: with the pick
// after Clear or Show, with nothing when the sheet was dismissed.
void showCompareParticipantsSheet(Screen& screen, InsertionOrderedSet<std::string> shownIds,
                                  bool russian, std::vector<CompareParticipant> participants,
                                  double handicapPct,
                                  std::function<void(std::optional<ComparePickResult>)> done);

}  // namespace korvalt
