#include <filesystem>
#include <functional>
#include <string>

#include "app/services/local_session_store.h"
#include "app/tests/field/field_fixture.h"
#include "base/atomic_file_set.h"
#include "base/atomic_file_writer.h"
#include "base/json.h"
#include "base/seams/file_dialogs.h"
#include "core/kvt/kvt_exchange.h"

// Every write of the saved set (map image, session, current track) goes through one writer, one
// at a time in the order asked: with the work aside held, a save asked during an import, a map
// picked during a long save and a failed Exit save each leave the saved set whole and the work
// saved. Run on the window's thread, whose writes the flush line publishes and the writer hears of
// later, and with the test's thread flushing its own, as when the line has caught up before the
// work aside writes.

namespace korvalt::field_test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kMapA = "\x89PNG map A";
const std::string kMapB(70 * 1024, 'B');

class FieldSavesInOrderTest : public FieldFixture,
                              public ::testing::WithParamInterface<TestThread> {
  protected:
    FieldSavesInOrderTest() {
        runAs(GetParam());
        putStandardCatalogue();
    }

    // S01 on map A (640 x 480), saved with `fixes` fixes of the session (none in the track).
    FieldController& openOnMapA(std::size_t fixes = 0, std::string_view language = "en") {
        fake.images.setSize(640, 480);
        FieldController& c = open({.scenarioId = "S01"}, language);
        settleWrites();
        c.setBackgroundFile(writeImageFile(kMapA));
        runFrames();
        settleWrites();
        appendFixes(c.session().tracks.rawGps, fixes);
        c.persistLocalSession();
        settleWrites();
        return c;
    }

    // A package of map B with its course and two fixes; its map decodes to 800 x 600.
    static std::string packageB() {
        Json json = Json::parse(
            readFileBytes(fs::path(KORVALT_TESTDATA_DIR) / "kvt" / "session_snapshot_full.json")
                .value());
        json["scenario"]["id"] = "S01";
        return KvtExchange::pack(kMapB, KvtSnapshot::fromJson(json));
    }

    // The same session packed without its map: a GPS track of two fixes.
    static std::string gpsOnlyPackage() {
        Json json = Json::parse(
            readFileBytes(fs::path(KORVALT_TESTDATA_DIR) / "kvt" / "session_snapshot_full.json")
                .value());
        json["scenario"]["id"] = "S01";
        return KvtExchange::pack(std::nullopt, KvtSnapshot::fromJson(json));
    }

    // Which session each file of the saved set belongs to, "A" or "B", by the map's bytes, the
    // map size the session was taken at and, with `withTrack`, the number of fixes in the track;
    // "A" or "B" alone when all agree.
    std::string savedSet(bool withTrack = false) const {
        const LocalSessionStore store(fake.folders);
        const std::optional<std::string> map = readFileBytes(store.mapImageFile());
        std::string sides = !map ? "-" : *map == kMapA ? "A" : *map == kMapB ? "B" : "?";
        const Json session = Json::parse(sessionText().value_or("{}"));
        const int width = session.value("map", Json::object()).value("imageWidthPx", 0);
        sides += width == 640 ? "A" : width == 800 ? "B" : "?";
        if (withTrack) {
            const std::string track =
                readFileBytes(store.savedSetFiles().back()).value_or(std::string());
            const auto lines = std::count(track.begin(), track.end(), '\n');
            sides += lines == 0 ? "A" : lines == 2 ? "B" : "?";
        }
        if (sides.find_first_not_of('A') == std::string::npos) {
            return "A";
        }
        if (sides.find_first_not_of('B') == std::string::npos) {
            return "B";
        }
        return "mixed (map, session" + std::string(withTrack ? ", track" : "") + "): " + sides;
    }

    std::size_t savedFixes() const {
        return Json::parse(sessionText().value_or("{}"))
            .value("rawGpsPoints", Json::array())
            .size();
    }

    // One piece of the held work, with its answer, and then the line's word.
    void runOneHeld() {
        ASSERT_FALSE(ports.held.empty());
        ports.runNextHeld();
    }

    // Runs the held work a piece at a time until `reached` holds; false when it never does.
    bool runHeldUntil(const std::function<bool()>& reached) {
        while (!reached()) {
            if (ports.held.empty()) {
                return false;
            }
            runOneHeld();
        }
        return true;
    }
};

// After a package is applied and before its saved set is written (its copy slices, its write
// aside), a minimise or the window's close button saved "session.json" alone: the package's
// course over the old map. Now each waits for the set, and a screen that goes meanwhile
// finishes the set before its own last save.
TEST_P(FieldSavesInOrderTest, ASaveAskedDuringAnImportLandsAfterItsSet) {
    struct Case {
        const char* name;
        std::function<void(FieldController&)> ask;
        // The screen goes with the answers of its work aside never heard, as the window does
        // when it closes at once.
        bool screenGoesAtOnce = false;
    };
    const Case cases[] = {
        {"minimise", [](FieldController& c) { c.onLifecycle(FieldLifecycle::hidden); }},
        {"close button", [](FieldController& c) { c.onExitField(false); }},
        {"close button, the screen going at once", [](FieldController& c) { c.onExitField(false); },
         true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        renewPorts();
        FieldController& c = openOnMapA();
        ASSERT_EQ(savedSet(true), "A");
        ports.holdAside = true;
        fake.images.setSize(800, 600);
        c.importFromBytes(packageB(), "b.kvt");
        ASSERT_TRUE(runHeldUntil([&] { return c.session().map.imageWidthPx == 800; }));
        ASSERT_FALSE(ports.held.empty()) << "the package's set was written with its apply";

        k.ask(c);
        EXPECT_EQ(savedSet(true), "A") << "a save landed before the package's set";
        if (k.screenGoesAtOnce) {
            // The screen waits for what runs aside, and drops the answers.
            ports.runHeldDroppingAnswers();
        } else {
            ports.runHeld();
            EXPECT_EQ(savedSet(true), "B");
        }
        endTheScreen();
        EXPECT_EQ(savedSet(true), "B");
        EXPECT_EQ(Json::parse(sessionText().value_or("{}"))["start"]["pixel"]["y"], 840.0);
    }
}

// File → map while a periodic save of a long session is written aside: the old session landed
// after the new map's set (the old course over the new map until the next save). Now the map
// waits for the save asked before it; after every step the saved set is wholly one or the other.
TEST_P(FieldSavesInOrderTest, AMapPickedWhileALongSaveIsWrittenAsideLandsAfterIt) {
    FieldController& c = openOnMapA(30'000);
    MapEntity start;
    start.pixel = Pixel{100, 100};
    c.session().course.course.start = start;
    static_cast<MapPointerHost&>(c).changed();
    ASSERT_EQ(savedSet(), "A");
    ports.holdAside = true;
    advance(15s);
    // The session is taken a slice a turn; then its write waits aside.
    runOneHeld();
    ASSERT_EQ(ports.held.size(), 1u);
    EXPECT_FALSE(ports.held.front().covered);

    fake.images.setSize(800, 600);
    c.onFile();
    fake.fileDialogs.answerPick(readPickedFile(writeImageFile(kMapB)));
    EXPECT_EQ(savedSet(), "A");
    while (!ports.held.empty()) {
        runOneHeld();
        ASSERT_TRUE(savedSet() == "A" || savedSet() == "B") << savedSet();
    }
    EXPECT_EQ(ports.lastToast(), "Map loaded from file");
    EXPECT_EQ(savedSet(), "B");
    EXPECT_FALSE(Json::parse(sessionText().value_or("{}")).contains("start"));
    EXPECT_EQ(savedFixes(), 30'000u);
}

// File → map and then a package asked for while a periodic save of a long session is written
// aside wait their turn; the screen going then (the cube browser's Back) dropped both without a
// word. Now each is carried out as the screen goes, in its order, and saved with it.
TEST_P(FieldSavesInOrderTest, AMapAndAPackageWaitingWhenTheScreenGoesAreBothSaved) {
    FieldController& c = openOnMapA(30'000);
    ports.holdAside = true;
    advance(15s);
    runOneHeld();  // the periodic save is taken; its write waits aside
    ASSERT_EQ(ports.held.size(), 1u);
    fake.images.setSize(800, 600);
    c.onFile();
    fake.fileDialogs.answerPick(readPickedFile(writeImageFile(kMapB)));
    c.importFromBytes(gpsOnlyPackage(), "run.kvt");
    ASSERT_EQ(ports.held.size(), 1u) << "the map or the package did not wait for the save";
    EXPECT_EQ(savedSet(), "A");

    // The screen waits for its work aside, and drops the answers.
    ports.runHeldDroppingAnswers();
    endTheScreen();
    EXPECT_EQ(savedSet(true), "B") << "the map picked was not saved with its session";
    EXPECT_EQ(savedFixes(), 2u) << "the package's run was not saved";
    EXPECT_FALSE(fs::exists(LocalSessionStore(fake.folders).switchJournalFile()));
}

// Exit pressed while File → map waits behind a periodic save of a long session: its save waits
// for the map's turn, and Exit finishes once it is written, the saved set wholly the new map's.
TEST_P(FieldSavesInOrderTest, ExitAfterAMapWaitingBehindALongSaveFinishesWithTheNewMap) {
    FieldController& c = openOnMapA(30'000);
    ports.holdAside = true;
    advance(15s);
    runOneHeld();  // the periodic save is taken; its write waits aside
    fake.images.setSize(800, 600);
    c.onFile();
    fake.fileDialogs.answerPick(readPickedFile(writeImageFile(kMapB)));
    bool finished = false;
    c.onExitField(false, [&] { finished = true; });
    while (!ports.held.empty()) {
        runOneHeld();
        ASSERT_TRUE(savedSet() == "A" || savedSet() == "B") << savedSet();
    }
    runFrames();
    EXPECT_TRUE(finished) << "Exit did nothing once the saves before it were written";
    EXPECT_EQ(savedSet(), "B");
    EXPECT_EQ(savedFixes(), 30'000u);
}

// Exit counted any save that finished meanwhile: when its own write failed after a periodic save
// had finished, the screen left and its end skipped the last save. Now Exit's own outcome counts:
// the failure is told in the screen's language, naming what failed, and Exit asks; staying keeps
// the screen, and either way the screen's end saves the last change.
TEST_P(FieldSavesInOrderTest, AFailedExitSaveIsToldAndTheLastChangeIsStillSaved) {
    struct Case {
        const char* name;
        const char* language;
        bool leaveAnyway;
        const char* told;
        const char* title;
        const char* stay;
        const char* leave;
    };
    const Case cases[] = {
        {"stays", "en", false, "Session not saved: ", "Session not saved", "Stay",
         "Leave without saving"},
        {"leaves unsaved", "en", true, "Session not saved: ", "Session not saved", "Stay",
         "Leave without saving"},
        {"stays, in Russian", "ru", false, "Сессия не сохранена: ", "Сессия не сохранена",
         "Остаться", "Выйти без сохранения"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        renewPorts();
        FieldController& c = openOnMapA(30'000, k.language);
        ports.holdAside = true;
        advance(15s);
        runOneHeld();  // the periodic save is taken; its write waits aside
        // The last change, after the periodic save was taken.
        c.session().tracks.rawGps.push_back(c.session().tracks.rawGps.back());
        static_cast<MapPointerHost&>(c).changed();
        bool finished = false;
        c.onExitField(false, [&] { finished = true; });
        runOneHeld();  // the periodic save is written
        // Exit's own write finds no room: its file cannot be replaced.
        fs::remove(sessionFile());
        fs::create_directories(sessionFile() / "in the way");
        ports.runHeld();

        EXPECT_FALSE(finished) << "Exit went on after its save failed";
        ASSERT_FALSE(ports.toasts.empty());
        EXPECT_TRUE(ports.toasts.back().starts_with(k.told)) << ports.toasts.back();
        EXPECT_NE(ports.toasts.back().find("session.json"), std::string::npos)
            << "the message does not name what failed: " << ports.toasts.back();
        ASSERT_EQ(ports.confirms.size(), 1u);
        EXPECT_EQ(ports.confirms[0].title, k.title);
        EXPECT_EQ(ports.confirms[0].cancelLabel, k.stay);
        EXPECT_EQ(ports.confirms[0].confirmLabel, k.leave);

        fs::remove_all(sessionFile());
        ports.confirmAnswers[0](k.leaveAnyway);
        EXPECT_EQ(finished, k.leaveAnyway);
        endTheScreen();
        EXPECT_EQ(savedFixes(), 30'001u) << "the last change was lost";
    }
}

// A save asked while Exit's save was written aside (a periodic save, the window hidden as the
// screen goes) waited its turn and then took and wrote the session again, though Exit's save
// already held it as it was; the screen, going meanwhile, wrote it once more on the window's
// thread (a second's frozen window for the longest session). Once Exit has saved with nothing
// changed since, that save writes nothing.
TEST_P(FieldSavesInOrderTest, ASaveAskedDuringExitsSaveWritesNothingMore) {
    FieldController& c = openOnMapA(30'000);
    ports.holdAside = true;
    bool finished = false;
    c.onExitField(false, [&] {
        finished = true;
        // Exit has saved: any later write of the session replaces this.
        writeFileAtomically(sessionFile(), "as Exit left it");
    });
    runOneHeld();  // Exit's save is taken; its write waits aside
    c.persistLocalSession();
    ports.runHeld();
    ASSERT_TRUE(finished);
    endTheScreen();
    EXPECT_TRUE(sessionText() == "as Exit left it") << "the session was written again after Exit";
}

// The screen going without Exit (the program ended another way) wrote the session once more on
// the window's thread though a save since its last change held it as it was: for a long session,
// as long a freeze as the save. Any save that holds it now spares that write; a change since
// still gets it.
TEST_P(FieldSavesInOrderTest, TheScreensEndWritesTheSessionOnlyWhenNoSaveHoldsItAsItIs) {
    for (const bool changedSince : {false, true}) {
        SCOPED_TRACE(changedSince ? "changed after the save" : "unchanged since the save");
        FieldController& c = openOnMapA(30'000);
        ports.holdAside = true;
        const int before = c.sessionSaves();
        c.persistLocalSession();
        ports.runHeld();
        ASSERT_GT(c.sessionSaves(), before);
        // Any later write of the session replaces this.
        writeFileAtomically(sessionFile(), "as the save left it");
        if (changedSince) {
            c.session().tracks.rawGps.pop_back();
            c.refreshScenarioUi();
        }
        endTheScreen();
        if (changedSince) {
            EXPECT_EQ(savedFixes(), 29'999u) << "the last change was not saved at the screen's end";
        } else {
            EXPECT_TRUE(sessionText() == "as the save left it")
                << "the screen's end wrote again a session a save held as it was";
        }
    }
}

// A package's set that cannot be switched in leaves the old set whole; the package's map is kept
// and written, as one set with the session and the track, by the next save.
TEST_P(FieldSavesInOrderTest, ASetThatFailedIsWrittenWholeByTheNextSave) {
    FieldController& c = openOnMapA();
    const fs::path trap = stagedFilePath(sessionFile()) / "in the way";
    fs::create_directories(trap);
    fake.images.setSize(800, 600);
    c.importFromBytes(packageB(), "b.kvt");
    settleWrites();
    ASSERT_EQ(c.session().map.imageWidthPx, 800);
    EXPECT_EQ(savedSet(true), "A");
    EXPECT_NE(
        std::find_if(ports.toasts.begin(), ports.toasts.end(),
                     [](const std::string& t) { return t.starts_with("Session not saved: "); }),
        ports.toasts.end());

    // Still failing: said once, and the old set stays whole.
    const std::size_t told = ports.toasts.size();
    advance(15s);
    settleWrites();
    EXPECT_EQ(savedSet(true), "A");
    EXPECT_EQ(ports.toasts.size(), told);
    // Meanwhile the session goes out with its own map, not the one still in the file.
    EXPECT_EQ(KvtExchange::unpack(c.packKvtBytes()).imageBytes, kMapB);

    fs::remove_all(trap.parent_path());
    advance(15s);
    settleWrites();
    EXPECT_EQ(savedSet(true), "B");
}

// A package without its map, into a screen without one, is saved with its track as one set,
// without a map. A set that failed (a full disk) is written again by the next save, its track
// with it, though that save does not ask for the track: the saved track never stays behind the
// screen's, for a crash or Continue to lose.
TEST_P(FieldSavesInOrderTest, AGpsOnlyTrackThatFailedIsWrittenByTheNextSave) {
    FieldController& c = open({.scenarioId = "S01"});
    settleWrites();
    const fs::path trackFile = LocalSessionStore(fake.folders).savedSetFiles().back();
    const auto savedLines = [&] {
        const std::string track = readFileBytes(trackFile).value_or(std::string());
        return std::count(track.begin(), track.end(), '\n');
    };
    const fs::path trap = stagedFilePath(trackFile) / "in the way";
    fs::create_directories(trap);
    c.importFromBytes(gpsOnlyPackage(), "run.kvt");
    settleWrites();
    ASSERT_FALSE(c.mapLoaded());
    ASSERT_EQ(c.session().tracks.rawGps.size(), 2u);
    ASSERT_EQ(savedLines(), 0);
    EXPECT_NE(
        std::find_if(ports.toasts.begin(), ports.toasts.end(),
                     [](const std::string& t) { return t.starts_with("Session not saved: "); }),
        ports.toasts.end());

    EXPECT_FALSE(fs::exists(sessionFile())) << "a part of the set that failed was written";

    // The next save (the window minimised) asks for the session alone.
    fs::remove_all(trap.parent_path());
    c.onLifecycle(FieldLifecycle::hidden);
    settleWrites();
    EXPECT_EQ(savedLines(), 2) << "the track that failed was not written by the next save";
    const std::optional<KvtSnapshot> saved = LocalSessionStore(fake.folders).loadSession();
    ASSERT_TRUE(saved) << "the session without its map was not saved with its track";
    EXPECT_EQ(saved->session.rawGpsPoints.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(BothWays, FieldSavesInOrderTest,
                         ::testing::Values(TestThread::window, TestThread::flushesItsOwn),
                         testThreadName);

}  // namespace
}  // namespace korvalt::field_test
