// Opens one activity file the way a user does from the hub and exits: the file is read as the
// file dialog reads it, handed to a field screen as the hub hands it over, and imported there on
// start-up (detection, the reader, the import into metric series, the channel sheet answered
// with every channel the file offers, the session saved with its fixes as the current track).
// The controller runs without a window over temporary folders and the shipped scenario
// catalogue, on a thread that keeps its flushes off as the window's does: the saved set's flush
// goes to the flush line, which the run then waits for, handing the screen the write's outcome,
// and again at its end as main() does, so the whole process still counts it. Prints the time of
// the import on the screen's thread and the messages the screen shows. Built to be measured from
// outside as a whole process:
//   /usr/bin/time -v field_import FILE
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "app/field/field_controller.h"
#include "app/services/fake_app_services.h"
#include "app/tests/support/quiet_field_ports.h"
#include "base/atomic_file_writer.h"
#include "base/flush_line.h"
#include "base/memory_reuse.h"
#include "base/seams/file_dialogs.h"

namespace korvalt {
namespace {

// A window that answers the channel sheet with every channel offered and prints each message.
class ImportPorts final : public QuietFieldPorts {
  public:
    void toast(const std::string& message) override {
        std::printf("message: %s\n", message.c_str());
    }
    void pickMetricChannels(const ImportedActivity& activity,
                            std::function<void(std::optional<MetricChannelSet>)> done) override {
        done(activity.channels);
    }
};

// The scenario catalogue the program ships, as its asset source reads it.
void putShippedAssets(MemoryAssetSource& assets) {
    const std::filesystem::path root = std::filesystem::path(KORVALT_SOURCE_DIR) / "assets";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            if (auto bytes = readFileBytes(entry.path())) {
                assets.put("assets/" + std::filesystem::relative(entry.path(), root).string(),
                           std::move(*bytes));
            }
        }
    }
}

double millisSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

}  // namespace
}  // namespace korvalt

int main(int argc, char** argv) {
    using namespace korvalt;
    if (argc != 2) {
        std::fputs("usage: field_import FILE\n", stderr);
        return 2;
    }
    keepFreedMemoryForReuse();   // as the application sets memory up at start-up
    keepFlushesOffThisThread();  // as KorvaltApp::applyTo marks the window's thread
    try {
        FakeAppServices fake;
        // Once the screen has gone, its writes reach the disk before the run ends, as main()
        // waits for them (KorvaltApp::finishWrites), and before the services' temporary folders
        // go, however the run ends.
        struct WritesFinished {
            ~WritesFinished() { waitForFileWrites(); }
        } writesFinished;
        putShippedAssets(fake.assets);
        ImportPorts ports;

        const auto readStart = std::chrono::steady_clock::now();
        FilePick pick = readPickedFile(argv[1]);
        if (!pick.ok()) {
            std::fprintf(stderr, "%s\n", pick.message.c_str());
            return 1;
        }
        const double readMs = millisSince(readStart);

        FieldLaunch launch;
        launch.scenarioId = "S01";
        launch.importBytes = std::move(pick.file.bytes);
        launch.importFileName = std::move(pick.file.name);
        FieldController controller(fake.services(), ports, std::move(launch));
        const auto importStart = std::chrono::steady_clock::now();
        controller.start("en");
        const double importMs = millisSince(importStart);

        const FieldSession& s = controller.session();
        std::printf("read %.1f ms, start with import %.1f ms, fixes %zu, series %zu\n", readMs,
                    importMs, s.tracks.rawGps.size(),
                    s.tracks.metricSeries ? s.tracks.metricSeries->series().size() : 0);
        // The screen hears how its set's write ended, as the window's event loop would tell it
        // once the line has got to it (a refusal is a message).
        waitForFileWrites();
        ports.deliverPosted();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
