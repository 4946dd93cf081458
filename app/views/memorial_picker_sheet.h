#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/views/screen.h"
#include "core/models/memorial_place.h"

namespace korvalt {

// Opens a bottom sheet listing `places` with a name search; a click on a row closes it with
// that place. `title` empty: "Memorials" / "Памятные места". `done` runs once, with nothing when
// the sheet was dismissed.
void showMemorialPickerSheet(Screen& screen, std::vector<MemorialPlace> places, bool russian,
                             std::function<void(std::optional<MemorialPlace>)> done,
                             std::string title = {});

}  // namespace korvalt
