#pragma once

#include <QElapsedTimer>
#include <QLoggingCategory>

#include <optional>

// Off unless QT_LOGGING_RULES turns it on ("korvalt.startup.info=true"): the start-up line is
// for measuring, not for users.
Q_DECLARE_LOGGING_CATEGORY(lcStartup)

namespace korvalt {

// How long the start took, measured from the top of `main` to the hub's first paint with its
// catalogue, with the marks in between. One line under "korvalt.startup" at that paint, once
// per start and only when the category is on; nothing at all until `start` has run, so screens
// built in tests stay silent.
class StartupTiming {
  public:
    // The run's one; `main` starts it first thing.
    static StartupTiming& process();

    // Starts the clock and forgets every mark and the report (a test may start again).
    void start();
    bool started() const { return clock_.isValid(); }

    // The window is built and shown.
    void windowBuilt();
    // The hub's catalogue and texts are loaded.
    void catalogueLoaded();
    // The hub painted with its catalogue: writes the line the first time.
    void hubPainted();
    bool reported() const { return reported_; }

  private:
    QElapsedTimer clock_;
    std::optional<double> windowMs_;
    std::optional<double> catalogueMs_;
    bool reported_ = false;
};

}  // namespace korvalt
