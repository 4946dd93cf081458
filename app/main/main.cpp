#include <QApplication>

#include "app/main/end_signals.h"
#include "app/main/korvalt_app.h"
#include "app/main/main_window.h"
#include "app/services/qt/qt_services.h"
#include "app/views/startup_timing.h"
#include "base/memory_reuse.h"

int main(int argc, char* argv[]) {
    // The start-up line's clock: as early as the program can start one.
    korvalt::StartupTiming::process().start();
    // From here a logout, a shutdown or Ctrl+C ends the run as the window's close does.
    korvalt::EndSignals::catchThem();
    korvalt::keepFreedMemoryForReuse();
    QApplication app(argc, argv);
    korvalt::KorvaltApp::applyTo(app);
    int exitCode = 0;
    {
        // The platform services and the run-wide state live exactly as long as the run; they
        // need the application's name, set just above.
        korvalt::QtServices services;
        auto window = korvalt::KorvaltApp::createMainWindow(services.services());
        services.setDialogParent(window.get());
        // The window's close, with no one there to answer: once the window has gone the loop
        // ends as after the close button, and the run ends below as at any close.
        korvalt::EndSignals endSignals([&window] {
            if (window) {
                window->closeUnattended();
            }
        });
        // Nothing else runs before the first frame: the home screen starts after it.
        window->show();
        korvalt::StartupTiming::process().windowBuilt();
        exitCode = QApplication::exec();
        // The screens' ends save what they hold, handing the flushes to the flush line.
        window.reset();
    }
    // The window has gone; the process ends once what it wrote is on disk.
    korvalt::KorvaltApp::finishWrites();
    return exitCode;
}
