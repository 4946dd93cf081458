#pragma once

namespace korvalt {

// What long work a screen's busy cover stands for, so that the cover can say it in the
// screen's language.
enum class BusyWork {
    // Not named by whoever asked for it: the screen says what its covered work usually is.
    unnamed,
    importingPackage,
    // An activity file (GPX, FIT) read and taken into the session.
    importingActivity,
    openingSession,
    saving,
    // The saved session read to name it in the question before it is replaced.
    readingSavedSession,
    // The session made into a package to leave the screen: an export, an upload.
    exporting,
};

}  // namespace korvalt
