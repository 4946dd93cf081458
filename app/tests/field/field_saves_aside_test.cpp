#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "app/services/local_session_store.h"
#include "app/tests/field/field_fixture.h"
#include "base/atomic_file_set.h"
#include "base/atomic_file_writer.h"
#include "base/json.h"
#include "base/pending_files.h"
#include "base/seams/file_dialogs.h"

// A long session takes the window longer than a frame to serialise: its saves are taken on the
// window's thread and written aside, one at a time, and Exit leaves only once its save is
// written. Run on the window's thread, whose writes the flush line publishes and the writer hears
// of later, and with the test's thread flushing its own, as when the line has caught up before
// the work aside writes.

namespace korvalt::field_test {
namespace {

using namespace std::chrono_literals;

class FieldSavesAsideTest : public FieldFixture, public ::testing::WithParamInterface<TestThread> {
  protected:
    FieldSavesAsideTest() {
        runAs(GetParam());
        putStandardCatalogue();
    }

    // A map and more fixes than a save writes on the window's thread.
    FieldController& openLong(std::size_t fixes = 30'000) {
        FieldController& c = open({.scenarioId = "S01"});
        settleWrites();
        c.setBackgroundFile(writeImageFile());
        runFrames();
        settleWrites();
        appendFixes(c.session().tracks.rawGps, fixes);
        return c;
    }

    // One turn's work handed aside, with its answer, and then the line's word.
    void runOneHeld() {
        ASSERT_FALSE(ports.held.empty());
        ports.runNextHeld();
    }

    std::size_t savedFixes() const {
        const std::optional<std::string> text = sessionText();
        if (!text) {
            return 0;
        }
        return Json::parse(*text)["rawGpsPoints"].size();
    }
};

TEST_P(FieldSavesAsideTest, ALongSessionIsWrittenAsideAndSavesAskedMeanwhileFoldIntoOne) {
    FieldController& c = openLong();
    std::filesystem::remove(sessionFile());
    const int before = c.sessionSaves();
    ports.holdAside = true;

    advance(15s);
    ASSERT_EQ(ports.held.size(), 1u);
    EXPECT_FALSE(ports.held.front().covered) << "a periodic save must not stop the input";
    // Read as this process reads it: a write handed to the flush line counts.
    EXPECT_FALSE(fileExists(sessionFile())) << "written on the window's thread";

    // Asked while the first is written: folded into one further save, after it.
    advance(15s);
    c.onLifecycle(FieldLifecycle::paused);
    EXPECT_EQ(ports.held.size(), 1u);

    // A fix added after the first save was taken reaches the file with the folded one.
    c.session().tracks.rawGps.push_back(c.session().tracks.rawGps.back());
    ports.runHeld();
    EXPECT_EQ(c.sessionSaves() - before, 2);
    EXPECT_EQ(savedFixes(), 30'001u);
}

// Under the busy cover nothing changes by the user's hand: the periodic saves that fall due
// meanwhile are one save once the cover goes, and the placement marks do not blink (each blink
// repaints the stage beneath the cover).
TEST_P(FieldSavesAsideTest, UnderTheCoverTheSavesDueAndTheBlinkWaitForTheCoverToGo) {
    FieldController& c = openLong();
    const int before = c.sessionSaves();
    int blinks = 0;
    c.setBlinkListener([&] { ++blinks; });
    c.setCovered(true);
    advance(31s);
    EXPECT_EQ(c.sessionSaves(), before) << "a periodic save was written under the cover";
    EXPECT_EQ(blinks, 0) << "the marks blinked under the cover";
    c.setCovered(false);
    EXPECT_EQ(c.sessionSaves() - before, 1) << "the saves due under the cover, once it went";
    advance(1s);
    EXPECT_GT(blinks, 0) << "the marks did not blink again once the cover went";
    EXPECT_EQ(c.sessionSaves() - before, 1);
    // The save due was written: a later cover under which none fell due ends without one.
    c.setCovered(true);
    advance(1s);
    c.setCovered(false);
    EXPECT_EQ(c.sessionSaves() - before, 1)
        << "a cover with no save due under it wrote the session at its end";
}

// A save written under the cover after a periodic one fell due (the covered work's own, as an
// open writes the session it restored) holds all the user had changed: the periodic one is
// dropped when the cover goes rather than written again just as the screen comes back, and the
// periodic saves go on after it.
TEST_P(FieldSavesAsideTest, APeriodicSaveDueUnderTheCoverIsDroppedOnceTheCoveredWorkSaved) {
    FieldController& c = openLong();
    const int before = c.sessionSaves();
    c.setCovered(true);
    advance(16s);
    ASSERT_EQ(c.sessionSaves(), before) << "a periodic save was written under the cover";
    c.saveWriter().save({.covered = true});
    ASSERT_EQ(c.sessionSaves() - before, 1) << "the covered work's save was not written";
    c.setCovered(false);
    EXPECT_EQ(c.sessionSaves() - before, 1)
        << "the periodic save due under the cover was written after the covered work's";
    advance(15s);
    EXPECT_EQ(c.sessionSaves() - before, 2) << "no periodic save once the cover went";
}

// A periodic save that falls due under a cover is written when that cover goes, unless a save
// was written after it fell due (the covered work's own), however many ticks fall under the
// cover; each cover starts afresh, whatever became of the save due under an earlier one.
TEST_P(FieldSavesAsideTest, APeriodicSaveDueUnderACoverIsWrittenAtItsEndUnlessOneWasWrittenSince) {
    // 'c' the cover comes, 't' a periodic save falls due (15 s), 's' the covered work saves,
    // 'u' the cover goes.
    const struct {
        const char* name;
        std::string_view steps;
        // Written as the last cover goes.
        int savesAtTheEnd;
    } cases[] = {
        {"due, then the covered work saved", "ctsu", 0},
        {"due, the covered work saved, due again", "ctstu", 0},
        {"the covered work saved before any fell due", "cstu", 1},
        {"due under a cover that ended with it written, then under the next", "ctuctu", 1},
        {"due under a cover that ended with it dropped, then under the next", "ctsuctu", 1},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        endTheScreen();
        FieldController& c = open({.scenarioId = "S01"});
        settleWrites();
        c.setBackgroundFile(writeImageFile());
        runFrames();
        settleWrites();
        int before = c.sessionSaves();
        int writtenAtTheEnd = -1;
        for (const char step : test.steps) {
            switch (step) {
                case 'c':
                    c.setCovered(true);
                    break;
                case 't':
                    advance(15s);
                    settleWrites();
                    ASSERT_EQ(c.sessionSaves(), before) << "a periodic save under the cover";
                    break;
                case 's':
                    c.saveWriter().save({.covered = true});
                    settleWrites();
                    ASSERT_EQ(c.sessionSaves() - before, 1) << "the covered work's save";
                    before = c.sessionSaves();
                    break;
                default:
                    c.setCovered(false);
                    settleWrites();
                    writtenAtTheEnd = c.sessionSaves() - before;
                    before = c.sessionSaves();
            }
        }
        EXPECT_EQ(writtenAtTheEnd, test.savesAtTheEnd) << "saves written as the last cover went";
    }
}

TEST_P(FieldSavesAsideTest, ExitFinishesOnceItsSaveIsWrittenAndTheEndSavesOnlyAChangeSinceThen) {
    for (const bool changedAfterExit : {false, true}) {
        SCOPED_TRACE(changedAfterExit ? "changed after Exit's save" : "unchanged");
        renewPorts();
        FieldController& c = openLong();
        ports.holdAside = true;
        // As the window's close finishes the screen: it stays shown until the window goes.
        bool finished = false;
        c.onExitField(false, [&] { finished = true; });
        ASSERT_EQ(ports.held.size(), 1u);
        EXPECT_TRUE(ports.held.front().covered) << "Exit's save must hold the input";
        EXPECT_FALSE(finished) << "finished before the session was written";
        ports.runHeld();
        EXPECT_TRUE(finished);
        EXPECT_EQ(savedFixes(), 30'000u);

        std::filesystem::remove(sessionFile());
        if (changedAfterExit) {
            // As a gesture on the map changes the session: every change is shown.
            c.session().tracks.rawGps.pop_back();
            static_cast<MapPointerHost&>(c).changed();
        }
        endTheScreen();
        EXPECT_TRUE(ports.held.empty());
        EXPECT_EQ(savedFixes(), changedAfterExit ? 29'999u : 0u);
    }
}

// Behind Exit's cover a long track is copied a slice a turn; one changed meanwhile is taken
// whole as it is at the end, never from the stale slices.
TEST_P(FieldSavesAsideTest, ExitCopiesALongTrackInSlicesAndTakesOneChangedMeanwhileWhole) {
    FieldController& c = openLong(150'000);
    ports.holdAside = true;
    bool finished = false;
    c.onExitField(false, [&] { finished = true; });
    runOneHeld();
    ASSERT_EQ(ports.held.size(), 1u) << "the second slice waits for a turn of its own";
    EXPECT_TRUE(ports.held.front().covered);
    // A fix of the slice already copied.
    c.session().tracks.rawGps.front().lat = 10.0;
    ports.runHeld();
    EXPECT_TRUE(finished);
    const Json saved = Json::parse(sessionText().value_or("{}"));
    ASSERT_EQ(saved["rawGpsPoints"].size(), 150'000u);
    EXPECT_EQ(saved["rawGpsPoints"].front()["lat"].get<double>(), 10.0);
}

// A periodic save of a long session copies it a slice a turn with the input live: the fixes,
// then the track. A change made between the slices (every change is shown) is saved whole,
// never mixed with the slices taken before it, even when the fixes were all taken already and
// their ends still match.
TEST_P(FieldSavesAsideTest, APeriodicSaveCopiesALongSessionInSlicesAndKeepsAChangeMadeBetween) {
    for (const bool changedBetween : {false, true}) {
        SCOPED_TRACE(changedBetween ? "changed between the slices" : "unchanged");
        renewPorts();
        FieldController& c = openLong(150'000);
        PixelTrack track{PixelTrackSource::gps, {}};
        for (int i = 0; i < 100'000; ++i) {
            track.points.push_back({double(i % 640), double(i % 480), double(i)});
        }
        c.session().tracks.modeTracks[WorkMode::gpsFact] = std::move(track);
        ports.holdAside = true;
        advance(15s);
        for (const char* slice : {"first", "second", "third"}) {
            ASSERT_EQ(ports.held.size(), 1u) << "the " << slice << " slice waits for its turn";
            EXPECT_FALSE(ports.held.front().covered) << "a periodic save must not stop the input";
            if (std::string_view(slice) == "third") {
                break;
            }
            runOneHeld();
        }
        // The fixes are all taken; the track is half taken.
        if (changedBetween) {
            c.session().tracks.rawGps[10].lat = 10.0;
            static_cast<MapPointerHost&>(c).changed();
        }
        ports.runHeld();
        const Json saved = Json::parse(sessionText().value_or("{}"));
        ASSERT_EQ(saved["rawGpsPoints"].size(), 150'000u);
        EXPECT_EQ(saved["rawGpsPoints"][10]["lat"].get<double>(),
                  changedBetween ? 10.0 : 59.9 + 1e-6 * 10);
        EXPECT_EQ(saved["rawGpsPoints"].back()["lat"].get<double>(), 59.9 + 1e-6 * 149'999);
    }
}

// The threads that begin a write of the session's file (alone or staged in a set), from the
// atomic writers' step hook while it is installed.
struct SessionFileWriters {
    static inline std::mutex mutex;
    static inline std::vector<std::thread::id> threads;

    static void install() {
        std::lock_guard lock(mutex);
        threads.clear();
        setAtomicWriteStepHook(&SessionFileWriters::hook);
    }
    static void hook(AtomicWriteStep step, const std::filesystem::path& target) {
        if (step == AtomicWriteStep::created &&
            target.filename().string().find("session.json") != std::string::npos) {
            std::lock_guard lock(mutex);
            threads.push_back(std::this_thread::get_id());
        }
    }
    static std::vector<std::thread::id> seen() {
        std::lock_guard lock(mutex);
        return threads;
    }
};

// File → map over a long session: the pick's turn shows the new map, but the session under it
// is taken a slice a turn behind the cover and written aside with the map as one set, never in
// that turn nor on the window's thread, and the map's message waits for the set. The screen
// going before the set is written writes it as it ends.
TEST_P(FieldSavesAsideTest, AMapPickedOverALongSessionIsSavedWithItInSlicesAside) {
    for (const bool screenGoes : {false, true}) {
        SCOPED_TRACE(screenGoes ? "the screen goes before the set is written" : "written aside");
        renewPorts();
        // Two slices' worth.
        FieldController& c = openLong(FieldController::kFixesPerStep + 10'000);
        const int before = c.sessionSaves();
        const std::filesystem::path picked = fake.folders.root() / "picked" / "new map.png";
        elsewhere([&] { writeFileAtomically(picked, "\x89PNG the new map"); });
        fake.images.setSize(800, 600);
        ports.holdAside = true;
        ports.workOnItsOwnThread = true;
        SessionFileWriters::install();
        c.onFile();
        ASSERT_TRUE(fake.fileDialogs.answerPick(readPickedFile(picked)));

        EXPECT_EQ(c.session().map.imageWidthPx, 800) << "the new map is not shown";
        EXPECT_EQ(c.sessionSaves(), before)
            << "the session under the new map was written in the pick's turn";
        EXPECT_TRUE(SessionFileWriters::seen().empty())
            << "the session's file was written in the pick's turn";
        EXPECT_NE(ports.lastToast(), "Map loaded from file") << "told before its set was written";
        ASSERT_FALSE(ports.held.empty()) << "nothing of the save was left for later turns";
        if (screenGoes) {
            endTheScreen();
        } else {
            // A slice a turn, then the write.
            int turns = 0;
            while (!ports.held.empty()) {
                EXPECT_TRUE(ports.held.front().covered)
                    << "turn " << turns << " left the input live";
                ports.runNextHeld();
                ++turns;
            }
            EXPECT_GE(turns, 3) << "the session was taken in fewer turns than its slices";
            EXPECT_EQ(c.sessionSaves() - before, 1);
            EXPECT_EQ(ports.lastToast(), "Map loaded from file");
            for (const std::thread::id writer : SessionFileWriters::seen()) {
                EXPECT_NE(writer, std::this_thread::get_id())
                    << "the session's file was written on the window's thread";
            }
        }
        setAtomicWriteStepHook(nullptr);
        EXPECT_EQ(readFileBytes(LocalSessionStore(fake.folders).mapImageFile()),
                  "\x89PNG the new map");
        const Json saved = Json::parse(sessionText().value_or("{}"));
        EXPECT_EQ(saved.value("map", Json::object()).value("imageWidthPx", 0), 800);
        EXPECT_EQ(saved.value("rawGpsPoints", Json::array()).size(),
                  FieldController::kFixesPerStep + 10'000);
        endTheScreen();
    }
}

// A long session's set under a new map that cannot be switched in leaves the old set whole and
// says so; the new map stays shown, and the next save writes it with the session as one set.
TEST_P(FieldSavesAsideTest, AMapOverALongSessionWhoseSetFailsIsWrittenByTheNextSave) {
    FieldController& c = openLong();
    const LocalSessionStore store(fake.folders);
    const std::optional<std::string> oldMap = readFileBytes(store.mapImageFile());
    const std::filesystem::path trap = stagedFilePath(sessionFile()) / "in the way";
    std::filesystem::create_directories(trap);
    const std::filesystem::path picked = fake.folders.root() / "picked" / "new map.png";
    elsewhere([&] { writeFileAtomically(picked, "\x89PNG the new map"); });
    fake.images.setSize(800, 600);
    c.onFile();
    ASSERT_TRUE(fake.fileDialogs.answerPick(readPickedFile(picked)));
    EXPECT_EQ(c.session().map.imageWidthPx, 800) << "the new map went with the failed set";
    EXPECT_TRUE(std::any_of(ports.toasts.begin(), ports.toasts.end(), [](const std::string& t) {
        return t.starts_with("Session not saved: ");
    })) << "the failed set was not told";
    EXPECT_EQ(readFileBytes(store.mapImageFile()), oldMap);
    EXPECT_EQ(savedFixes(), 0u) << "the session was written over the old map";

    std::filesystem::remove_all(trap.parent_path());
    advance(15s);
    EXPECT_EQ(readFileBytes(store.mapImageFile()), "\x89PNG the new map");
    EXPECT_EQ(savedFixes(), 30'000u);
}

// The screen waits for what runs aside before the controller goes and drops the answers: the
// saves still waiting are written as it ends.
TEST_P(FieldSavesAsideTest, TheEndWritesTheSavesStillWaiting) {
    FieldController& c = openLong();
    ports.holdAside = true;
    advance(15s);
    ASSERT_EQ(ports.held.size(), 1u);
    ports.runHeldDroppingAnswers();  // written aside; its answer never comes
    std::filesystem::remove(sessionFile());
    c.session().tracks.rawGps.pop_back();
    endTheScreen();
    EXPECT_EQ(savedFixes(), 29'999u);
}

INSTANTIATE_TEST_SUITE_P(BothWays, FieldSavesAsideTest,
                         ::testing::Values(TestThread::window, TestThread::flushesItsOwn),
                         testThreadName);

}  // namespace
}  // namespace korvalt::field_test
