#pragma once

#include <cstddef>
#include <string>

#include "base/json.h"

namespace korvalt::bench {

// Writes a package of `fixture` (a session's JSON) without its map: its GPS track replaced by
// `fixes` fixes a second apart, walked about the map, and no pixel track. Returns the exit status.
int makeGpsOnly(const std::string& file, const Json& fixture, std::size_t fixes);

// Picks the activity `file` in the hub's import of the main window (as the dialog hands it over,
// unread) and takes it into the field screen: the screen opens and reads it until the channel
// sheet shows, then Apply with every channel the file offers, until the import's message shows
// and the busy cover has gone. Prints both steps' figures; returns the exit status.
int importActivity(const std::string& file);
// The same in `w`, which is left in the field screen that took the activity in.
struct Window;
int importActivity(Window& w, const std::string& file);

}  // namespace korvalt::bench
