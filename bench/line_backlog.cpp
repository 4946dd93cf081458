// What waits on the flush line while the disk is slow: saves of a session of 15,000 fixes with a
// map, made as the window makes them, while every flush (fsync, fdatasync) of the process takes
// 50 ms more. A sampler thread counts, every millisecond, the temporary files of the atomic
// writer (".<name>.tmp-XXXXXX") and the staged files of a set (".<name>.next") lying in the saved
// set's folders, with their bytes, and the flush line's backlog (flushLineBacklog(): the writes
// and steps handed over and not yet done). Printed: the most files lying there at once and their
// bytes, the most bytes at once, the backlog's peak, the wall time from the first save until the
// disk has the last (and until the last save was asked), and the sessions written to disk.
//   field:  the field screen's saves. The controller's thread keeps flushes off as the window's
//           does; before each save a fix of the session moves, so that none is skipped; between
//           saves what was posted to the window (the line's word on a write) runs, as the
//           window's event loop runs it, for GAP_MS (none by default: the saves come as fast as
//           the thread asks them).
//   direct: the same session's text written SAVES times with writeFileAtomically on the thread
//           that keeps flushes off, without the field screen's writer: the line's own bound.
//   line_backlog [field|direct [SAVES [FIXES [FLUSH_MS [GAP_MS]]]]]   (field 300 15000 50 0)
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/field/field_controller.h"
#include "app/services/fake_app_services.h"
#include "app/services/local_session_store.h"
#include "app/tests/support/quiet_field_ports.h"
#include "app/tests/support/saved_set_kills.h"
#include "base/atomic_file_writer.h"
#include "base/flush_line.h"
#include "base/seams/file_dialogs.h"

namespace {

std::atomic<int> flushDelayMs{0};

void slowFlush() {
    if (const int ms = flushDelayMs.load(std::memory_order_relaxed); ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

template <typename F>
F realFunction(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

// The C library's flushes, slowed: every flush of the program reaches one of them.
extern "C" {

int fsync(int fd) {
    static const auto real = realFunction<int (*)(int)>("fsync");
    slowFlush();
    return real(fd);
}

int fdatasync(int fd) {
    static const auto real = realFunction<int (*)(int)>("fdatasync");
    slowFlush();
    return real(fd);
}

}  // extern "C"

namespace korvalt {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Sessions the line (or a writer) has renamed into place.
std::atomic<int> sessionsRenamed{0};

void countRenames(AtomicWriteStep step, const fs::path& target) {
    if (step == AtomicWriteStep::renamed && target.filename() == "session.json") {
        sessionsRenamed.fetch_add(1, std::memory_order_relaxed);
    }
}

// The window as far as the saves see it: what is posted to it runs when its loop gets there.
class LoopPorts : public QuietFieldPorts {
  public:
    void post(std::function<void()> f) override {
        FieldPorts::post(std::move(f));
        {
            const std::lock_guard lock(mutex_);
            ++arrivals_;
        }
        arrived_.notify_all();
    }
    // The event loop for `span`: runs what comes as it comes, waiting for it meanwhile.
    void runFor(Clock::duration span) {
        const auto until = Clock::now() + span;
        for (;;) {
            std::uint64_t seen = 0;
            {
                const std::lock_guard lock(mutex_);
                seen = arrivals_;
            }
            deliverPosted();
            std::unique_lock lock(mutex_);
            if (!arrived_.wait_until(lock, until, [&] { return arrivals_ != seen; })) {
                return;
            }
        }
    }

  private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::uint64_t arrivals_ = 0;
};

bool isStagedFileName(const std::string& name) {
    return name.size() > 6 && name.front() == '.' && name.ends_with(".next");
}

// Samples what lies waiting in the saved set's folders, and the line's backlog.
class Sampler {
  public:
    explicit Sampler(std::vector<fs::path> folders)
        : folders_(std::move(folders)), thread_([this] { run(); }) {}
    ~Sampler() { stop(); }
    void stop() {
        if (thread_.joinable()) {
            stop_ = true;
            thread_.join();
        }
    }
    // Also sampled by the saving thread after each save.
    void noteBacklog(std::size_t backlog) {
        std::size_t seen = peakBacklog_.load();
        while (backlog > seen && !peakBacklog_.compare_exchange_weak(seen, backlog)) {
        }
    }

    std::size_t peakFiles = 0;
    std::uintmax_t bytesAtPeakFiles = 0;
    std::size_t filesAtPeakBytes = 0;
    std::uintmax_t peakBytes = 0;
    int samples = 0;
    std::size_t peakBacklog() const { return peakBacklog_.load(); }

  private:
    void run() {
        while (!stop_) {
            sample();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        sample();
    }
    void sample() {
        std::size_t files = 0;
        std::uintmax_t bytes = 0;
        for (const fs::path& folder : folders_) {
            std::error_code ec;
            for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
                const std::string name = it->path().filename().string();
                if (!isTemporaryFileName(name) && !isStagedFileName(name)) {
                    continue;
                }
                std::error_code sizeError;
                const std::uintmax_t size = fs::file_size(it->path(), sizeError);
                ++files;
                bytes += sizeError ? 0 : size;
            }
        }
        noteBacklog(flushLineBacklog());
        ++samples;
        if (files > peakFiles || (files == peakFiles && bytes > bytesAtPeakFiles)) {
            peakFiles = files;
            bytesAtPeakFiles = bytes;
        }
        if (bytes > peakBytes) {
            peakBytes = bytes;
            filesAtPeakBytes = files;
        }
    }

    std::vector<fs::path> folders_;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> peakBacklog_{0};
    std::thread thread_;
};

// The scenario catalogue the program ships, as its asset source reads it.
void putShippedAssets(MemoryAssetSource& assets) {
    const fs::path root = fs::path(KORVALT_SOURCE_DIR) / "assets";
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            if (auto bytes = readFileBytes(entry.path())) {
                assets.put("assets/" + fs::relative(entry.path(), root).string(),
                           std::move(*bytes));
            }
        }
    }
}

double mib(std::uintmax_t bytes) {
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

int run(const std::string& mode, int saves, std::size_t fixes, int flushMs, int gapMs) {
    FakeAppServices fake;
    putShippedAssets(fake.assets);
    LoopPorts ports;
    // The controller's thread is the window's.
    const FlushesKeptOff keptOff;
    // Until the line has run everything handed to it and the window has heard all it told.
    const auto settle = [&] {
        do {
            waitForFileWrites();
        } while (ports.deliverPosted() > 0);
    };
    FieldLaunch launch;
    launch.scenarioId = "S01";
    auto controller = std::make_unique<FieldController>(fake.services(), ports, std::move(launch));
    FieldController& c = *controller;
    c.start("en");
    settle();
    const fs::path picture = fake.folders.root() / "pictures" / "map.png";
    writeFileAtomically(picture, std::string(400 * 1024 + 1, 'm'));
    fake.images.setSize(800, 600);
    c.onFile();
    fake.fileDialogs.answerPick(readPickedFile(picture));
    settle();
    std::vector<TrackPoint>& track = c.session().tracks.rawGps;
    for (std::size_t i = 0; i < fixes; ++i) {
        TrackPoint fix;
        fix.lat = 59.9 + 1e-6 * double(i);
        fix.lon = 30.3;
        fix.t = Instant{} + std::chrono::seconds(1'700'000'000 + i);
        track.push_back(fix);
    }
    MapPointerHost& host = c;
    host.changed();
    c.saveWriter().save({.track = true});
    settle();
    if (!c.saveWriter().idle() || c.session().map.imageWidthPx != 800) {
        std::fprintf(stderr, "the session was not saved with its map before the saves\n");
        return 1;
    }
    const LocalSessionStore store(fake.folders);
    const std::string text = LocalSessionStore::sessionText(c.captureKvtSnapshot());

    std::set<fs::path> folderSet;
    for (const fs::path& f : saved_set_kills::setFiles(fake.folders)) {
        folderSet.insert(f.parent_path());
    }
    setAtomicWriteStepHook(&countRenames);
    const int writerSavesBefore = c.saveWriter().saves();
    flushDelayMs = flushMs;
    Sampler sampler({folderSet.begin(), folderSet.end()});
    const auto start = Clock::now();
    for (int i = 0; i < saves; ++i) {
        if (mode == "field") {
            // A fix moves: the session differs from the one saved before.
            track[std::size_t(i) % track.size()].lat += 1e-7;
            host.changed();
            c.persistLocalSession();
            if (gapMs > 0) {
                ports.runFor(std::chrono::milliseconds(gapMs));
            } else {
                ports.deliverPosted();
            }
        } else {
            writeFileAtomically(store.sessionFile(), text);
        }
        sampler.noteBacklog(flushLineBacklog());
    }
    const auto asked = Clock::now();
    settle();
    if (!c.saveWriter().idle()) {
        std::fprintf(stderr, "the writer is still busy once the line is empty\n");
        return 1;
    }
    const auto end = Clock::now();
    sampler.stop();
    flushDelayMs = 0;
    setAtomicWriteStepHook(nullptr);

    const auto ms = [](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    };
    std::printf(
        "%s: %d saves of a session of %zu fixes (%zu bytes) with a map, each flush slowed "
        "%d ms",
        mode.c_str(), saves, fixes, text.size(), flushMs);
    if (mode == "field" && gapMs > 0) {
        std::printf(", the window's loop running %d ms between saves", gapMs);
    }
    std::printf("\n");
    std::printf(
        "  temporary and staged files waiting at once, at most: %zu (%.1f MiB); most bytes "
        "at once: %.1f MiB (%zu files); %d samples\n",
        sampler.peakFiles, mib(sampler.bytesAtPeakFiles), mib(sampler.peakBytes),
        sampler.filesAtPeakBytes, sampler.samples);
    std::printf("  flush line backlog at most: %zu\n", sampler.peakBacklog());
    std::printf("  wall time: %.0f ms until the disk has the last (the saves asked in %.0f ms)\n",
                ms(end - start), ms(asked - start));
    std::printf("  sessions written to disk: %d", sessionsRenamed.load());
    if (mode == "field") {
        std::printf(" (the writer's count: %d)", c.saveWriter().saves() - writerSavesBefore);
    }
    std::printf("\n");
    const bool lastOnDisk = readFileBytes(store.sessionFile()) == text;
    // The screen's end writes what it holds; the folders go once the disk has it.
    controller.reset();
    settle();
    if (mode == "direct" && !lastOnDisk) {
        std::fprintf(stderr, "the session on disk is not the one written last\n");
        return 1;
    }
    return 0;
}

}  // namespace
}  // namespace korvalt

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "field";
    if (mode != "field" && mode != "direct") {
        std::fprintf(stderr,
                     "usage: line_backlog [field|direct [SAVES [FIXES [FLUSH_MS [GAP_MS]]]]]\n");
        return 2;
    }
    const int saves = argc > 2 ? std::atoi(argv[2]) : 300;
    const auto fixes = static_cast<std::size_t>(argc > 3 ? std::atol(argv[3]) : 15'000);
    const int flushMs = argc > 4 ? std::atoi(argv[4]) : 50;
    const int gapMs = argc > 5 ? std::atoi(argv[5]) : 0;
    try {
        return korvalt::run(mode, saves, fixes, flushMs, gapMs);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
