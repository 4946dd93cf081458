#pragma once

namespace korvalt::bench {

struct Window;

// In the field screen `w` shows a session in: File on its Map stage and a 2000 x 1500 map picked
// there, from the pick until the map's message shows and the busy cover has gone. Prints the
// step's figures; returns the exit status.
int mapOverSession(Window& w);

// In the field screen `w` shows a session in: Export from the Track stage's tool row and, once
// its cover has stood PACKAGE_STALL_EXIT_AFTER ms (500 unless set), Exit pressed where it shows
// through the cover, from the press until the hub shows. Prints the step's figures and how long
// the field screen stood without its cover meanwhile; returns the exit status.
int exitDuringExport(Window& w);

}  // namespace korvalt::bench
