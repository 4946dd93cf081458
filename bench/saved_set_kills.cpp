// Kills (kill -9) a process that replaces the saved session over and over, at random moments,
// and starts again after each kill, counting what the start finds. Four writers:
//   hub:   restores two packages at the hub in turn (map, session and track of each);
//   file:  File → map in the field screen with two pictures in turn (map and session);
//   saves: a periodic save of a long session (25,000 fixes), written aside on a thread of its
//          own, with File → map asked while it is under way, the two pictures in turn;
//   close: the field screen opened on a package handed in from the hub (two in turn), the
//          window's close button pressed once the package is applied and before its set is
//          written, the screen closed once Exit's save is written;
//   hubclose: the hub started, a package imported there (two in turn) and the window closed
//          while the import runs aside, so that the hub goes before its answer (every other
//          package's answer is heard before the close); the scenario progress lives in an INI
//          file through the program's own preferences store, and each start also names the
//          progress it finds, which must be the one of the set on disk.
// The work the field screen runs aside runs on threads of its own here, its answers on the
// writer's main thread, as the window does; that thread keeps flushes off as the window's does,
// so its writes are flushed and published by the flush line, and it runs an event loop of its
// own: the answers of the work aside and the line's word on each write (posted to the window)
// run there as they come, the thread waiting for the next when none is there. After each kill the
// session store opens, as at the program's start, and the SHA-256 of each file of the saved set
// (map image, session, current track; a missing file counts as such) is compared with the two whole
// sets. Files in the set's folders that are not its own are counted before the start and after it
// (a set's progress not yet handed over among them: the start hands it over).
//   saved_set_kills [KILLS [SEED [WRITER]]]   (300 kills of each writer by default)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QCryptographicHash>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/field/field_controller.h"
#include "app/hub/hub_controller.h"
#include "app/hub/hub_ports.h"
#include "app/scenario/scenario_prefs.h"
#include "app/services/fake_app_services.h"
#include "app/services/import_kvt_at_hub.h"
#include "app/services/local_session_store.h"
#include "app/services/qt/qt_preferences_store.h"
#include "app/services/track_store.h"
#include "app/tests/support/quiet_field_ports.h"
#include "app/tests/support/saved_set_kills.h"
#include "base/atomic_file_writer.h"
#include "base/flush_line.h"
#include "base/seams/file_dialogs.h"
#include "core/kvt/kvt_exchange.h"

namespace korvalt {
namespace {

namespace fs = std::filesystem;

// The hash of every file of the saved set; "-" for a missing one.
using SetHashes = std::vector<std::string>;

SetHashes hashes(const Folders& folders) {
    SetHashes out;
    for (const fs::path& f : saved_set_kills::setFiles(folders)) {
        const auto bytes = readFileBytes(f);
        out.push_back(bytes ? QCryptographicHash::hash(QByteArray::fromStdString(*bytes),
                                                       QCryptographicHash::Sha256)
                                  .toHex()
                                  .toStdString()
                            : "-");
    }
    return out;
}

int strangers(const Folders& folders) {
    return static_cast<int>(saved_set_kills::leftovers(folders).size());
}

struct Tally {
    int kills = 0;
    int wholeOld = 0;  // the set the writer started from
    int wholeNew = 0;  // the other one
    int mixed = 0;
    int strangersBeforeStart = 0;
    int strangersAfterStart = 0;
    int hashesCompared = 0;
};

// Which of the two sets a start found; a set found with the other's progress is a mix.
enum class Found { first, second, mixed };

// Runs `writeForever` (which alternates the two sets, the first write making `second`) in a child
// killed after a random pause, `kills` times; `putBackFirst` restores the first set before each.
// A whole set may lie on disk in more than one form (a session saved again after a change that
// keeps its map and track): each form counts as that set. `startAgain`, when given, is the start
// after the stores open and says what it found of the set it is handed, its progress included.
// `onWindowThread`: the writer's main thread keeps flushes off, as the window's does.
Tally killLoop(const Folders& folders, const std::vector<SetHashes>& first,
               const std::vector<SetHashes>& second, int kills, std::mt19937& random,
               const std::function<void()>& putBackFirst, const std::function<void()>& writeForever,
               int maxPauseUs, const std::function<Found(Found files)>& startAgain = {},
               bool onWindowThread = true) {
    Tally t;
    std::uniform_int_distribution<int> pause(0, maxPauseUs);
    for (int i = 0; i < kills; ++i) {
        putBackFirst();
        const pid_t child = ::fork();
        if (child < 0) {
            std::perror("fork");
            std::exit(1);
        }
        if (child == 0) {
            // The writer's main thread plays the window's, which hands its flushes to the flush
            // line: the kill lands on that line's steps too.
            if (onWindowThread) {
                keepFlushesOffThisThread();
            }
            try {
                writeForever();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "writer failed: %s\n", e.what());
            }
            ::_exit(1);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!WIFSIGNALED(status)) {
            std::fprintf(stderr, "the writer ended by itself (%d)\n", status);
            std::exit(1);
        }
        ++t.kills;
        t.strangersBeforeStart += strangers(folders);
        // The next start: the stores open.
        LocalSessionStore{folders};
        TrackStore{folders};
        const SetHashes now = hashes(folders);
        t.hashesCompared += static_cast<int>(now.size());
        Found found = Found::mixed;
        if (std::find(first.begin(), first.end(), now) != first.end()) {
            found = Found::first;
        } else if (std::find(second.begin(), second.end(), now) != second.end()) {
            found = Found::second;
        }
        if (startAgain) {
            found = startAgain(found);
        }
        t.wholeOld += found == Found::first ? 1 : 0;
        t.wholeNew += found == Found::second ? 1 : 0;
        t.mixed += found == Found::mixed ? 1 : 0;
        t.strangersAfterStart += strangers(folders);
    }
    return t;
}

void print(const char* writer, const Tally& t) {
    std::printf(
        "%-8s kills %d: whole first set %d, whole second set %d, mixed %d; "
        "hashes compared %d; stray files before start %d, after start %d\n",
        writer, t.kills, t.wholeOld, t.wholeNew, t.mixed, t.hashesCompared, t.strangersBeforeStart,
        t.strangersAfterStart);
}

std::string packageOf(const char* scenarioId, char mapByte, bool withTrack) {
    Json json = Json::parse(readFileBytes(fs::path(KORVALT_SOURCE_DIR) / "testdata" / "kvt" /
                                          "session_snapshot_full.json")
                                .value());
    json["scenario"]["id"] = scenarioId;
    if (!withTrack) {
        json["rawGpsPoints"] = Json::array();
    }
    return KvtExchange::pack(std::string(400 * 1024 + 5, mapByte), KvtSnapshot::fromJson(json));
}

Tally hubLoop(int kills, std::mt19937& random) {
    TempFolders folders;
    MemoryPreferencesStore prefs;
    FakeImageDecoder images;
    const std::string a = packageOf("S02", 'A', true);
    const std::string b = packageOf("S04", 'B', false);
    const auto import = [&](const std::string& bytes) {
        importKvtAtHub(bytes, prefs, folders, images);
    };
    import(b);
    const SetHashes setB = hashes(folders);
    import(a);
    const SetHashes setA = hashes(folders);
    // One import's time, so that the pauses cover a few of them.
    const auto start = std::chrono::steady_clock::now();
    import(a);
    const auto oneUs = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
    return killLoop(
        folders, {setA}, {setB}, kills, random, [&] { import(a); },
        [&] {
            for (int i = 0;; ++i) {
                import(i % 2 == 0 ? b : a);
            }
        },
        static_cast<int>(3 * oneUs + 200),
        [&](Found files) {
            // The start hands over a progress the import switched in and never handed over.
            handOverSetProgress(LocalSessionStore{folders}, prefs);
            return files;
        },
        // The program restores at the hub on a thread of its own, which flushes itself.
        false);
}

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

// The field screen's window as far as its saves see it: an event loop on the main thread. What
// is posted to the window (the flush line's word on a write handed over) runs when the loop gets
// to it, as the window's event loop runs it; the thread waits for the next event when nothing
// is there, and never for the line itself.
class LoopFieldPorts : public QuietFieldPorts {
  public:
    void post(std::function<void()> f) override {
        FieldPorts::post(std::move(f));
        arrived();
    }
    // Runs the events as they come, in the order they came, until `done` holds; waits for the
    // next one when none is there.
    void runUntil(const std::function<bool()>& done) {
        for (;;) {
            const std::uint64_t seen = eventsSoFar();
            const bool ran = (deliverPosted() + runOneAnswer()) > 0;
            if (done()) {
                return;
            }
            if (!ran) {
                waitPast(seen);
            }
        }
    }

  protected:
    // Runs the answer of one piece of work aside that has finished, if there is one: 1, else 0.
    virtual std::size_t runOneAnswer() { return 0; }
    // Guards the count of events come, and what a subclass keeps of them.
    std::mutex mutex_;
    std::condition_variable events_;
    std::uint64_t arrivals_ = 0;

    void arrived() {
        {
            const std::lock_guard lock(mutex_);
            ++arrivals_;
        }
        events_.notify_all();
    }

  private:
    std::uint64_t eventsSoFar() {
        const std::lock_guard lock(mutex_);
        return arrivals_;
    }
    void waitPast(std::uint64_t seen) {
        std::unique_lock lock(mutex_);
        if (!events_.wait_for(lock, std::chrono::seconds(60), [&] { return arrivals_ != seen; })) {
            // Nothing more will come: the writer waits for an event nobody sends.
            std::fprintf(stderr, "the window waited 60 s for an event that never came\n");
            std::exit(1);
        }
    }
};

// The same with the work aside on a thread of its own each, its answer coming back to the main
// thread's loop.
class ThreadedFieldPorts : public LoopFieldPorts {
  public:
    void runAside(std::function<void()> work, std::function<void()> done) override {
        start(std::move(work), std::move(done));
    }
    void runInBackground(std::function<void()> work, std::function<void()> done) override {
        start(std::move(work), std::move(done));
    }
    // No work aside is out, nor an answer of one waiting to run.
    bool noWorkOut() {
        const std::lock_guard lock(mutex_);
        return outstanding_ == 0;
    }
    // Answers run so far.
    std::uint64_t answersRun() {
        const std::lock_guard lock(mutex_);
        return answered_;
    }
    // Runs the loop until the next piece of work aside has been answered; false when none is out.
    bool answerOne() {
        if (noWorkOut()) {
            return false;
        }
        const std::uint64_t before = answersRun();
        runUntil([&] { return answersRun() > before; });
        return true;
    }
    // Runs the loop until no work aside is out.
    void answerAll() {
        runUntil([this] { return noWorkOut(); });
    }

  protected:
    std::size_t runOneAnswer() override {
        std::function<void()> answer;
        {
            const std::lock_guard lock(mutex_);
            if (answers_.empty()) {
                return 0;
            }
            answer = std::move(answers_.front());
            answers_.pop_front();
        }
        answer();
        const std::lock_guard lock(mutex_);
        --outstanding_;
        ++answered_;
        return 1;
    }

  private:
    void start(std::function<void()> work, std::function<void()> done) {
        {
            const std::lock_guard lock(mutex_);
            ++outstanding_;
        }
        std::thread([this, work = std::move(work), done = std::move(done)]() mutable {
            work();
            {
                const std::lock_guard lock(mutex_);
                answers_.push_back(std::move(done));
                ++arrivals_;
            }
            events_.notify_all();
        }).detach();
    }

    std::deque<std::function<void()>> answers_;
    int outstanding_ = 0;
    std::uint64_t answered_ = 0;
};

Tally fileLoop(int kills, std::mt19937& random) {
    FakeAppServices fake;
    putShippedAssets(fake.assets);
    LoopFieldPorts ports;
    const fs::path pictureA = fake.folders.root() / "pictures" / "a.png";
    const fs::path pictureB = fake.folders.root() / "pictures" / "b.png";
    writeFileAtomically(pictureA, std::string(400 * 1024 + 1, 'a'));
    writeFileAtomically(pictureB, std::string(300 * 1024 + 7, 'b'));
    FieldLaunch launch;
    launch.scenarioId = "S01";
    FieldController c(fake.services(), ports, std::move(launch));
    c.start("en");
    // The two pictures decode to different sizes, so their sessions differ. The window's loop
    // runs until the writer has heard the disk's word on the map's set, as a user picks again
    // only once the pick is done.
    const auto pick = [&](const fs::path& picture) {
        fake.images.setSize(picture == pictureA ? 640 : 800, picture == pictureA ? 480 : 600);
        c.onFile();
        fake.fileDialogs.answerPick(readPickedFile(picture));
        ports.runUntil([&] { return c.saveWriter().idle(); });
    };
    // The first picks settle what the scenario notes at a map's first load.
    for (int i = 0; i < 3; ++i) {
        pick(pictureB);
        pick(pictureA);
    }
    pick(pictureB);
    const SetHashes setB = hashes(fake.folders);
    pick(pictureA);
    const SetHashes setA = hashes(fake.folders);
    const saved_set_kills::SavedFiles filesA = saved_set_kills::savedFiles(fake.folders);
    const auto start = std::chrono::steady_clock::now();
    pick(pictureA);
    const auto oneUs = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
    return killLoop(
        fake.folders, {setA}, {setB}, kills, random, [&] { saved_set_kills::putBack(filesA); },
        [&] {
            for (int i = 0;; ++i) {
                pick(i % 2 == 0 ? pictureB : pictureA);
            }
        },
        static_cast<int>(3 * oneUs + 200));
}

// Periodic saves of a long session written aside, with File → map asked while each is under
// way: the two pictures in turn.
Tally savesLoop(int kills, std::mt19937& random) {
    FakeAppServices fake;
    putShippedAssets(fake.assets);
    ThreadedFieldPorts ports;
    const fs::path pictureA = fake.folders.root() / "pictures" / "a.png";
    const fs::path pictureB = fake.folders.root() / "pictures" / "b.png";
    writeFileAtomically(pictureA, std::string(400 * 1024 + 1, 'a'));
    writeFileAtomically(pictureB, std::string(300 * 1024 + 7, 'b'));
    FieldLaunch launch;
    launch.scenarioId = "S01";
    FieldController c(fake.services(), ports, std::move(launch));
    c.start("en");
    ports.answerAll();
    for (int i = 0; i < 25'000; ++i) {
        TrackPoint fix;
        fix.lat = 59.9 + 1e-6 * i;
        fix.lon = 30.3;
        fix.t = Instant{} + std::chrono::seconds(1'700'000'000 + i);
        c.session().tracks.rawGps.push_back(fix);
    }
    const auto pick = [&](const fs::path& picture) {
        fake.images.setSize(picture == pictureA ? 640 : 800, picture == pictureA ? 480 : 600);
        c.onFile();
        fake.fileDialogs.answerPick(readPickedFile(picture));
    };
    // A periodic save; the map is picked once its session is taken and while it is written.
    // The loop then runs until the work aside is answered and the writer has heard the disk's
    // word on the map's set.
    const auto saveThenPick = [&](const fs::path& picture) {
        c.persistLocalSession();
        ports.answerOne();
        pick(picture);
        ports.runUntil([&] { return ports.noWorkOut() && c.saveWriter().idle(); });
    };
    for (int i = 0; i < 3; ++i) {
        saveThenPick(pictureB);
        saveThenPick(pictureA);
    }
    saveThenPick(pictureB);
    const SetHashes setB = hashes(fake.folders);
    saveThenPick(pictureA);
    const SetHashes setA = hashes(fake.folders);
    const saved_set_kills::SavedFiles filesA = saved_set_kills::savedFiles(fake.folders);
    const auto start = std::chrono::steady_clock::now();
    saveThenPick(pictureA);
    const auto oneUs = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
    return killLoop(
        fake.folders, {setA}, {setB}, kills, random, [&] { saved_set_kills::putBack(filesA); },
        [&] {
            for (int i = 0;; ++i) {
                saveThenPick(i % 2 == 0 ? pictureB : pictureA);
            }
        },
        static_cast<int>(3 * oneUs + 200));
}

// The field screen opened on a package handed in from the hub, and the window's close button
// pressed once the package is applied, before its set is written: two packages in turn.
Tally closeLoop(int kills, std::mt19937& random) {
    FakeAppServices fake;
    putShippedAssets(fake.assets);
    ThreadedFieldPorts ports;
    const std::string a = packageOf("S02", 'A', true);
    const std::string b = packageOf("S04", 'B', false);
    // With `forms`, the close waits for the package's set, and the set is noted as it lies
    // after it and after Exit's save (the scenario's refresh after the import changes the
    // session's work mode and stage, not its map or track).
    const auto openAndClose = [&](const std::string& package, int width,
                                  std::vector<SetHashes>* forms = nullptr) {
        fake.images.setSize(width, 480);
        FieldLaunch launch;
        launch.scenarioId = "S01";
        launch.importBytes = package;
        launch.importFileName = "handed.kvt";
        FieldController c(fake.services(), ports, std::move(launch));
        c.start("en");
        // Nothing more comes once no work aside is out and the writer has heard all it wrote.
        const auto still = [&] { return ports.noWorkOut() && c.saveWriter().idle(); };
        ports.runUntil([&] { return c.session().map.imageWidthPx == width || still(); });
        if (forms != nullptr) {
            ports.runUntil([&] { return c.saveWriter().idle(); });
            forms->push_back(hashes(fake.folders));
        }
        bool closing = false;
        c.onExitField(false, {}, [&closing](bool leaving) { closing = leaving; });
        ports.runUntil([&] { return closing || still(); });
        if (!closing) {
            std::fprintf(stderr, "the close did not go through\n");
            std::exit(1);
        }
        c.dispose();
        ports.answerAll();
        if (forms != nullptr) {
            forms->push_back(hashes(fake.folders));
        }
    };
    for (int i = 0; i < 2; ++i) {
        openAndClose(b, 800);
        openAndClose(a, 640);
    }
    std::vector<SetHashes> setB;
    openAndClose(b, 800, &setB);
    std::vector<SetHashes> setA;
    openAndClose(a, 640, &setA);
    const saved_set_kills::SavedFiles filesA = saved_set_kills::savedFiles(fake.folders);
    const auto start = std::chrono::steady_clock::now();
    openAndClose(a, 640);
    const auto oneUs = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
    return killLoop(
        fake.folders, {setA}, {setB}, kills, random, [&] { saved_set_kills::putBack(filesA); },
        [&] {
            for (int i = 0;; ++i) {
                openAndClose(i % 2 == 0 ? b : a, i % 2 == 0 ? 800 : 640);
            }
        },
        static_cast<int>(3 * oneUs + 200));
}

// The hub's window as far as its import sees it: the work aside runs on a thread of its own and
// its answer comes back on the main thread when that asks for it; the window's close waits for
// the work, as the hub screen does before it goes, and drops the answer nobody heard.
class ThreadedHubPorts : public HubPorts {
  public:
    ~ThreadedHubPorts() override { close(); }

    bool isShown() const override { return !closed_; }
    void changed() override {}
    void toast(const std::string&) override {}
    void openField(FieldLaunch, std::function<void()>) override {}
    void confirmReplaceSession(ReplaceSessionQuestion, std::function<void(bool)> done) override {
        done(true);
    }
    void debugLine(const std::string&) override {}
    void closeApp() override {}
    void runAside(std::function<void()> work, std::function<void()> done) override {
        workers_.emplace_back([this, work = std::move(work), done = std::move(done)]() mutable {
            work();
            std::lock_guard lock(mutex_);
            answers_.push_back(std::move(done));
            finished_.notify_all();
        });
    }
    // Runs the answers of the work out, waiting for each.
    void answerAll() {
        std::unique_lock lock(mutex_);
        while (heard_ < workers_.size()) {
            finished_.wait(lock, [this] { return !answers_.empty(); });
            std::function<void()> answer = std::move(answers_.front());
            answers_.pop_front();
            ++heard_;
            lock.unlock();
            answer();
            lock.lock();
        }
    }
    // The window's close: the work runs to its end, and its answers go unheard.
    void close() {
        closed_ = true;
        for (std::thread& w : workers_) {
            w.join();
        }
        workers_.clear();
        answers_.clear();
    }

  private:
    std::mutex mutex_;
    std::condition_variable finished_;
    std::vector<std::thread> workers_;
    std::deque<std::function<void()>> answers_;
    std::size_t heard_ = 0;
    bool closed_ = false;
};

// The program's services over the fakes, with the preferences in an INI file as the program
// keeps them.
AppServices servicesWith(FakeAppServices& fake, PreferencesStore& preferences) {
    AppServices s = fake.services();
    return AppServices{preferences,
                       s.secrets,
                       s.folders,
                       s.clock,
                       s.random,
                       s.assignmentContext,
                       s.assets,
                       s.fileDialogs,
                       s.images,
                       s.share,
                       s.urlLauncher,
                       s.timers,
                       s.backgroundWork,
                       s.runHttp,
                       s.makeHttpTransport,
                       s.scenarioRegistryCache,
                       s.scenarioCopyCache,
                       s.sessionLogStore};
}

// A package of `scenarioId` whose progress has `completed` done.
std::string progressPackage(const char* scenarioId, char mapByte, bool withTrack,
                            const std::vector<std::string>& completed) {
    Json json = Json::parse(readFileBytes(fs::path(KORVALT_SOURCE_DIR) / "testdata" / "kvt" /
                                          "session_snapshot_full.json")
                                .value());
    json["scenario"]["id"] = scenarioId;
    json["scenario"]["progress"]["scenarioId"] = scenarioId;
    json["scenario"]["progress"]["completedCubes"] = completed;
    json["scenario"]["progress"]["selectedCubeId"] = nullptr;
    if (!withTrack) {
        json["rawGpsPoints"] = Json::array();
    }
    return KvtExchange::pack(std::string(400 * 1024 + 5, mapByte), KvtSnapshot::fromJson(json));
}

// The hub started, a package imported at it and the window closed while the import runs: two
// packages in turn, the answer heard before the close for every other one.
Tally hubCloseLoop(int kills, std::mt19937& random) {
    FakeAppServices fake;
    putShippedAssets(fake.assets);
    QtPreferencesStore prefs(
        QString::fromStdString((fake.folders.root() / "settings" / "korvalt.ini").string()));
    const AppServices services = servicesWith(fake, prefs);
    // The two progresses differ in their cubes as well as their scenario.
    const std::string a = progressPackage("S03", 'A', true, {"CP01", "CP02"});
    const std::string b = progressPackage("S04", 'B', false, {"CF01"});
    const auto importAndClose = [&](const std::string& package, bool answerHeard) {
        ThreadedHubPorts ports;
        HubController hub(services, ports);
        hub.start();
        hub.restorePackageAside(package, {});
        if (answerHeard) {
            ports.answerAll();
        }
        ports.close();
    };
    const auto progressNow = [&] { return ScenarioPrefs(prefs).loadProgress(); };
    importAndClose(b, true);
    const SetHashes setB = hashes(fake.folders);
    const auto progressB = progressNow();
    importAndClose(a, true);
    const SetHashes setA = hashes(fake.folders);
    const auto progressA = progressNow();
    if (!progressA || !progressB || progressA == progressB || setA == setB) {
        std::fprintf(stderr, "the two imports did not make two sets with their progress\n");
        std::exit(1);
    }
    const auto start = std::chrono::steady_clock::now();
    importAndClose(a, false);
    const auto oneUs = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
    // The next start is the hub's own: what it hands over and continues.
    const auto startAgain = [&](Found files) {
        ThreadedHubPorts ports;
        HubController hub(services, ports);
        hub.start();
        const std::optional<ScenarioProgress>& shown = hub.progress();
        if (files == Found::first && shown == progressA && progressNow() == progressA) {
            return Found::first;
        }
        if (files == Found::second && shown == progressB && progressNow() == progressB) {
            return Found::second;
        }
        return Found::mixed;
    };
    return killLoop(
        fake.folders, {setA}, {setB}, kills, random, [&] { importAndClose(a, true); },
        [&] {
            for (int i = 0;; ++i) {
                importAndClose(i % 2 == 0 ? b : a, i % 4 >= 2);
            }
        },
        static_cast<int>(3 * oneUs + 200), startAgain);
}

}  // namespace
}  // namespace korvalt

int main(int argc, char** argv) {
    using namespace korvalt;
    const int kills = argc > 1 ? std::atoi(argv[1]) : 300;
    std::mt19937 random(argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 1u);
    // One writer alone: saved_set_kills KILLS SEED WRITER.
    const std::string only = argc > 3 ? argv[3] : "";
    try {
        if (!only.empty()) {
            const std::map<std::string, std::function<Tally(int, std::mt19937&)>> writers{
                {"hub", hubLoop},
                {"file", fileLoop},
                {"saves", savesLoop},
                {"close", closeLoop},
                {"hubclose", hubCloseLoop}};
            const auto it = writers.find(only);
            if (it == writers.end()) {
                std::fprintf(stderr, "no writer %s\n", only.c_str());
                return 2;
            }
            print(it->first.c_str(), it->second(kills, random));
            return 0;
        }
        print("hub", hubLoop(kills, random));
        print("file", fileLoop(kills, random));
        print("saves", savesLoop(kills, random));
        print("close", closeLoop(kills, random));
        print("hubclose", hubCloseLoop(kills, random));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
