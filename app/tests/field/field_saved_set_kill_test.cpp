// The field screen's writes of the saved set, killed (kill -9) at every step: File → map over a
// session with a course, File → map while a periodic save of a long session is written aside,
// a package's import followed by the window's close button, and an activity imported before any
// map over the saved session (its set removes the old map). Once the stores open again, the
// saved set is wholly the old one or wholly the new one, and no file of the switch is left.
// The child's main thread is the window's, whose writes the flush line makes (so a kill lands on
// the line's steps too), and, as before, one that flushes its own writes.

#include <functional>
#include <string>
#include <vector>

#include "app/tests/field/field_fixture.h"
#include "app/tests/support/saved_set_kills.h"
#include "base/seams/file_dialogs.h"
#include "core/kvt/kvt_exchange.h"

namespace korvalt::field_test {
namespace {

namespace fs = std::filesystem;
namespace kills = saved_set_kills;

class FieldSavedSetKillTest : public FieldFixture,
                              public ::testing::WithParamInterface<TestThread> {
  protected:
    FieldSavedSetKillTest() {
        runAs(GetParam());
        putStandardCatalogue();
    }

    kills::SavedFiles saved() const { return kills::savedFiles(fake.folders); }

    // S01 on a map of several writer pieces, so that kills land between them too, with a course
    // and `fixes` fixes, saved.
    FieldController& openOnOldMap(std::size_t fixes) {
        FieldController& c = open({.scenarioId = "S01"});
        settleWrites();
        c.setBackgroundFile(writeImageFile(std::string(150 * 1024 + 1, 'A')));
        MapEntity start;
        start.pixel = Pixel{120, 80};
        c.session().course.course.start = start;
        c.session().scenario.stage = FieldStage::track;
        appendFixes(c.session().tracks.rawGps, fixes);
        c.onLifecycle(FieldLifecycle::paused);
        settleWrites();
        return c;
    }

    void pickNewMap() {
        fake.images.setSize(800, 600);
        controller->onFile();
        fake.fileDialogs.answerPick(readPickedFile(newPicture_));
    }

    // A package of another map with its course and two fixes.
    static std::string package() {
        Json json = Json::parse(
            readFileBytes(fs::path(KORVALT_TESTDATA_DIR) / "kvt" / "session_snapshot_full.json")
                .value());
        json["scenario"]["id"] = "S01";
        return KvtExchange::pack(std::string(130 * 1024 + 9, 'P'), KvtSnapshot::fromJson(json));
    }

    // The files put back as the test left them before the program starts.
    static void putBack(const kills::SavedFiles& files) {
        elsewhere([&] { kills::putBack(files); });
    }

    fs::path newPicture_ = [this] {
        const fs::path file = fake.folders.root() / "picked" / "other.png";
        elsewhere([&] { writeFileAtomically(file, std::string(130 * 1024 + 9, 'B')); });
        return file;
    }();
};

TEST_P(FieldSavedSetKillTest, AKilledWriteLeavesTheOldSetOrTheNewWholly) {
    struct Case {
        const char* name;
        // Fixes of the saved session: above 20,000 its saves are written aside.
        std::size_t fixes;
        // The writes, in the child; true when they did what they should.
        std::function<bool()> write;
        // Every step is killed at, or every so many of a long write's and then each of the last
        // ones (the kill loop of bench/saved_set_kills kills at random moments hundreds of
        // times).
        int stride = 1;
    };
    const Case cases[] = {
        {"File → map", 0,
         [this] {
             pickNewMap();
             settleWrites();
             return ports.lastToast() == "Map loaded from file";
         }},
        {"a periodic save of a long session, then File → map", 20'500,
         [this] {
             ports.holdAside = true;
             controller->persistLocalSession();
             // Taken; its write waits aside while the map is picked.
             ports.runNextHeld();
             pickNewMap();
             ports.runHeld();
             settleWrites();
             return ports.lastToast() == "Map loaded from file";
         },
         8},
        {"an import, then the close button", 0,
         [this] {
             FieldController& c = *controller;
             ports.holdAside = true;
             fake.images.setSize(800, 600);
             c.importFromBytes(package(), "new.kvt");
             // Applied; its set is still to be written.
             while (c.session().map.imageWidthPx != 800 && !ports.held.empty()) {
                 ports.runNextHeld();
             }
             c.onExitField(false);
             ports.runHeld();
             endTheScreen();
             return true;
         },
         2},
        {"an activity imported before any map, over the session on its map", 0,
         [this] {
             endTheScreen();
             FieldController& c =
                 open({.scenarioId = "S01", .importBytes = gpxOf(30), .importFileName = "run.gpx"});
             settleWrites();
             return !c.mapLoaded() && c.session().tracks.rawGps.size() == 30;
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        renewPorts();
        fake.images.setSize(640, 480);
        openOnOldMap(k.fixes);
        const kills::SavedFiles oldSet = saved();
        ASSERT_NE(oldSet.begin()->second, std::nullopt);
        ASSERT_EQ(kills::runKilledAt(1'000'000, k.write), kills::ChildEnd::finished);
        const kills::SavedFiles newSet = saved();
        ASSERT_NE(newSet, oldSet);
        putBack(oldSet);

        int killed = 0;
        int oldKept = 0;
        int stride = k.stride;
        int lastKilledAt = 0;
        for (int killAt = 1; killAt < 1000; killAt += stride) {
            ASSERT_EQ(saved(), oldSet);
            const kills::ChildEnd end = kills::runKilledAt(killAt, k.write);
            ASSERT_NE(end, kills::ChildEnd::failed) << "killed at step " << killAt;
            if (end == kills::ChildEnd::finished) {
                if (stride == 1) {
                    break;
                }
                // The last stride stepped over the end of the write, where the switch and the
                // moves into place lie: those steps are killed at one by one.
                stride = 1;
                killAt = lastKilledAt;
                putBack(oldSet);
                continue;
            }
            lastKilledAt = killAt;
            ++killed;
            // The next start: the stores open, and what they leave to the flush line is done.
            LocalSessionStore{fake.folders};
            settleWrites();
            const kills::SavedFiles now = saved();
            if (now != oldSet && now != newSet) {
                std::string which;
                for (const auto& [file, bytes] : now) {
                    which += " " + file.filename().string() + " of " +
                             (bytes == newSet.at(file)   ? "new"
                              : bytes == oldSet.at(file) ? "old"
                                                         : "neither");
                }
                FAIL() << "killed at step " << killAt << ":" << which;
            }
            ASSERT_EQ(kills::leftovers(fake.folders), std::vector<std::string>{})
                << "killed at step " << killAt;
            oldKept += now == oldSet ? 1 : 0;
            putBack(oldSet);
        }
        // Kills landed on both sides of the switch.
        EXPECT_GT(killed, 8);
        EXPECT_GT(oldKept, 0);
        EXPECT_LT(oldKept, killed);
        endTheScreen();
    }
}

INSTANTIATE_TEST_SUITE_P(BothWays, FieldSavedSetKillTest,
                         ::testing::Values(TestThread::window, TestThread::flushesItsOwn),
                         testThreadName);

}  // namespace
}  // namespace korvalt::field_test
