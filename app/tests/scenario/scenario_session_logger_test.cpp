/*
 * Follows a session through the logger: beginSession deals with whatever run was left over and
 * starts a new one, the log calls add events, and endSession closes the run and archives it. After
 * each event the whole running log is written to the active file, which is what a later start
 * recovers from. The fixture joins a real store with a settable clock and scripted ids, so exact
 * times and ids can be expected. The tests compare the log in memory with both files, including
 * when a write fails or no session is running.
 */
#include "app/scenario/scenario_session_logger.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/tests/scenario/session_log_fixture.h"
#include "base/errors.h"

namespace korvalt {

// Reaches the running log in states the public calls never make.
struct ScenarioSessionLoggerTestPeer {
    // Needs a running session, since the pointer is followed unchecked. The reference is not
    // const, unlike what runningLog offers the tests, so a field can be set directly.
    static ScenarioSessionLog& running(ScenarioSessionLogger& logger) { return *logger.running_; }
};

namespace {

using session_log_test::ScriptedUuids;
using session_log_test::StoreFixture;
using session_log_test::utc;

// The spelling of the keys matters: there is a text for "cube.cp05" but none for "cube.CP05".
const ScenarioCopy kCopy({{"scenario.S01.title", "First steps"},
                          {"cube.cp05.title", "Set the course"},
                          {"cube.U13.title", "Replay"},
                          {"cube.U08.title", "Edit the course"}});

CubeDef loggerCube(std::string id, FieldStage stage) {
    CubeDef c;
    c.id = id;
    // The key keeps the capitals of the id, so "CP05" becomes "cube.CP05", for which kCopy has no
    // text. A test that wants the title sets i18nKey itself.
    c.i18nKey = "cube." + id;
    c.stage = stage;
    return c;
}

struct LoggerFixture : StoreFixture {
    FakeClock clock{utc("2024-05-01T12:00:00Z")};
    ScriptedUuids uuids;
    // Built from the store, clock and uuids, so it must stay declared after them: the base class
    // comes first, then the members in the order of declaration.
    ScenarioSessionLogger logger{store, clock, uuids};

    const ScenarioSessionLog& running() {
        const ScenarioSessionLog* log = logger.runningLog();
        EXPECT_NE(log, nullptr);
        return *log;
    }
    // The running log's events after its sessionStart.
    std::vector<ScenarioLogEvent> laterEvents() {
        const auto& events = running().events;
        // Skipping one element relies on beginSession having put sessionStart first. The result is
        // a copy, so events logged later do not show up in it.
        return {events.begin() + 1, events.end()};
    }
};

// A run left behind by an earlier program start.
ScenarioSessionLog leftOverRun(bool ended) {
    ScenarioSessionLog log("old-run", utc("2024-04-30T09:00:00Z"), "S02", "windows", "gpsFact",
                           true);
    // Set even for the unfinished run, so that a recovery which closes it can be seen to turn the
    // flag back to false.
    log.scenarioCompleted = true;
    log.events.push_back({.atUtc = utc("2024-04-30T09:00:00Z"),
                          .kind = ScenarioLogEventKind::sessionStart,
                          .detail = "S02",
                          .osId = "windows"});
    if (ended) {
        log.endedAtUtc = utc("2024-04-30T10:00:00Z");
        log.events.push_back({.atUtc = utc("2024-04-30T10:00:00Z"),
                              .kind = ScenarioLogEventKind::sessionEnd,
                              .detail = "exit"});
    }
    return log;
}

TEST(ScenarioSessionLoggerTest, BeginRecoversWhatTheActiveFileHolds) {
    // The line expected for an unfinished run that recovery closes. It ends at the time the next
    // session begins, not at its last event, it no longer counts as completed, and it gains a
    // sessionEnd event with the detail "interrupted". That event has no work mode, although the
    // run began in gpsFact.
    const std::string closedLine = [] {
        ScenarioSessionLog closed = leftOverRun(false);
        closed.endedAtUtc = utc("2024-05-01T12:00:00Z");
        closed.scenarioCompleted = false;
        closed.events.push_back({.atUtc = utc("2024-05-01T12:00:00Z"),
                                 .kind = ScenarioLogEventKind::sessionEnd,
                                 .detail = "interrupted",
                                 .osId = "windows"});
        return dumpJsonLine(closed.toJson());
    }();
    // A run that already has an end must keep it: the time of 10:00, the detail "exit" and the
    // completed flag all stay.
    const std::string endedLine = dumpJsonLine(leftOverRun(true).toJson());
    struct Case {
        const char* name;
        // Puts the files in place before beginSession, which is where recovery takes place.
        std::function<void(StoreFixture&)> before;
        std::vector<std::string> archiveAfter;
    };
    const std::vector<Case> cases{
        {"no active file", [](StoreFixture&) {}, {}},
        {"unfinished run is closed as interrupted and archived",
         [](StoreFixture& f) { f.store.saveActive(leftOverRun(false)); },
         {closedLine}},
        {"unreadable text is overwritten",
         [](StoreFixture& f) { f.put(f.active(), "{\"id\":"); },
         {}},
        {"ended run missing from the archive is archived unchanged",
         [](StoreFixture& f) { f.store.saveActive(leftOverRun(true)); },
         {endedLine}},
        {"ended run already archived is not archived again",
         [](StoreFixture& f) {
             // Both files hold the run, the state between archiving it and removing the active
             // file. Archiving it again would give the archive two lines for one run.
             f.store.saveActive(leftOverRun(true));
             f.store.appendCompleted(leftOverRun(true));
         },
         {endedLine}},
        {"unfinished run already archived as interrupted is not archived again",
         [&](StoreFixture& f) {
             // Here the two files disagree: the active copy has no end, while the archived line is
             // already closed. The archive must still keep just one line for this id.
             f.store.saveActive(leftOverRun(false));
             f.put(f.archive(), closedLine + "\n");
         },
         {closedLine}},
    };
    for (const Case& c : cases) {
        LoggerFixture f;
        c.before(f);
        f.logger.beginSession(kCopy, WorkMode::mapPlan, false, "S01");
        EXPECT_EQ(f.archiveLines(), c.archiveAfter) << c.name;

        // Whatever was found, the active file must afterwards hold the new run and nothing of the
        // old one.
        const auto active = f.store.loadActive();
        ASSERT_TRUE(active) << c.name;
        EXPECT_EQ(*active, f.running()) << c.name;
        // The new run gets the first scripted id, which shows that recovering the old run used
        // none up.
        EXPECT_EQ(active->id(), ScriptedUuids::nth(1)) << c.name;
        EXPECT_EQ(active->startedAtUtc(), utc("2024-05-01T12:00:00Z"));
        EXPECT_EQ(active->initialMode(), "mapPlan");
        ASSERT_EQ(active->events.size(), 1u) << c.name;
        // Comparing the whole event also proves that the fields not named here, such as cubeId and
        // stage, were left unset.
        EXPECT_EQ(active->events[0], (ScenarioLogEvent{.atUtc = utc("2024-05-01T12:00:00Z"),
                                                       .kind = ScenarioLogEventKind::sessionStart,
                                                       .detail = "First steps",
                                                       .osId = "windows",
                                                       .workMode = "mapPlan"}))
            << c.name;
    }
}

TEST(ScenarioSessionLoggerTest, SecondBeginWithoutEndArchivesTheFirstRunAsInterrupted) {
    LoggerFixture f;
    // The copy is empty, so the start event falls back from the scenario's title to its key,
    // "scenario.S07".
    f.logger.beginSession(ScenarioCopy{}, std::nullopt, true, "S07");
    EXPECT_EQ(f.running().events[0].detail, "scenario.S07");
    EXPECT_FALSE(f.running().events[0].workMode);
    // Moves the clock so that the end of the first run, 12:05, differs from its start at 12:00.
    f.clock.advance(std::chrono::minutes{5});
    f.logger.beginSession(kCopy, std::nullopt, false, "S01");

    const auto archived = f.store.loadRecent();
    ASSERT_EQ(archived.size(), 1u);
    EXPECT_EQ(archived[0].id(), ScriptedUuids::nth(1));
    EXPECT_TRUE(archived[0].resumed());
    EXPECT_EQ(archived[0].endedAtUtc, utc("2024-05-01T12:05:00Z"));
    EXPECT_EQ(archived[0].events.back().detail, "interrupted");
    EXPECT_EQ(f.running().id(), ScriptedUuids::nth(2));
}

TEST(ScenarioSessionLoggerTest, CubeEnterIsLoggedOnlyWhenTheCubeChanges) {
    struct Case {
        std::vector<std::string> entered;
        std::size_t events;
    };
    // Only the cube entered last is compared. CP05 twice in a row gives one event, but CP05, CF01,
    // CP05 gives three, since coming back to a cube counts as a change.
    for (const Case& c : std::vector<Case>{{{"CP05", "CP05"}, 1}, {{"CP05", "CF01", "CP05"}, 3}}) {
        LoggerFixture f;
        f.logger.beginSession(kCopy, std::nullopt, false, "S01");
        for (const std::string& id : c.entered) {
            f.logger.logCubeEnter(loggerCube(id, FieldStage::course), kCopy);
        }
        EXPECT_EQ(f.laterEvents().size(), c.events);
    }

    LoggerFixture f;
    f.logger.beginSession(kCopy, std::nullopt, false, "S01");
    CubeDef titled = loggerCube("CP05", FieldStage::course);
    // With this key the title is found in kCopy. CQ02 below has no text, so its key is logged as
    // the title instead.
    titled.i18nKey = "cube.cp05";
    f.logger.logCubeEnter(titled, kCopy);
    f.logger.logCubeEnter(loggerCube("CQ02", FieldStage::play), kCopy);
    const auto events = f.laterEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, ScenarioLogEventKind::cubeEnter);
    EXPECT_EQ(events[0].cubeId, "CP05");
    EXPECT_EQ(events[0].cubeTitle, "Set the course");
    EXPECT_EQ(events[0].stage, "course");
    EXPECT_EQ(events[1].cubeTitle, "cube.CQ02");
    EXPECT_EQ(events[1].stage, "play");

    // A new run forgets the last entered cube.
    f.logger.beginSession(kCopy, std::nullopt, false, "S01");
    f.logger.logCubeEnter(loggerCube("CQ02", FieldStage::play), kCopy);
    EXPECT_EQ(f.laterEvents().size(), 1u);
}

TEST(ScenarioSessionLoggerTest, CompleteAndActionTitleCatalogueCubesByIdAndShortIdsByText) {
    struct Case {
        const char* cubeId;
        std::string title;
        std::optional<std::string> stage;
    };
    // Only an id is passed here, so title and stage must be worked out from it. CP05 and CQ03 get
    // the bare id and no stage. U13 and U08 have a text, while U17, U16 and SWITCH_GPS fall back
    // to their key but still get a stage. U18 shows that the short form alone is not enough: it is
    // treated like the first two.
    const std::vector<Case> cases{
        {"CP05", "CP05", std::nullopt},
        {"CQ03", "CQ03", std::nullopt},
        {"U13", "Replay", "play"},
        {"U08", "Edit the course", "course"},
        {"SWITCH_GPS", "cube.SWITCH_GPS", "mode"},
        {"U17", "cube.U17", "map"},
        {"U16", "cube.U16", "track"},
        {"U18", "U18", std::nullopt},
    };
    for (const Case& c : cases) {
        LoggerFixture f;
        f.logger.beginSession(kCopy, std::nullopt, false, "S01");
        f.logger.logCubeComplete(c.cubeId, kCopy);
        // Uses the same cube as the call before it, so both must arrive at the same title and
        // stage. The detail is stored as the text given.
        f.logger.logAction("corridor", kCopy, c.cubeId, R"({"score":3})");
        const auto events = f.laterEvents();
        ASSERT_EQ(events.size(), 2u);
        // The clock has not moved since the calls, so reading it now still gives the time of the
        // events.
        EXPECT_EQ(events[0], (ScenarioLogEvent{.atUtc = f.clock.nowUtc(),
                                               .kind = ScenarioLogEventKind::cubeComplete,
                                               .cubeId = c.cubeId,
                                               .cubeTitle = c.title,
                                               .stage = c.stage,
                                               .osId = "windows"}))
            << c.cubeId;
        EXPECT_EQ(events[1], (ScenarioLogEvent{.atUtc = f.clock.nowUtc(),
                                               .kind = ScenarioLogEventKind::action,
                                               .cubeId = c.cubeId,
                                               .cubeTitle = c.title,
                                               .stage = c.stage,
                                               .actionKey = "corridor",
                                               .detail = R"({"score":3})",
                                               .osId = "windows"}))
            << c.cubeId;
    }
}

TEST(ScenarioSessionLoggerTest, ModeChangeSetsTheFinalModeAndTheModeOfLaterEvents) {
    LoggerFixture f;
    f.logger.beginSession(kCopy, WorkMode::mapPlan, false, "S01");
    // Logged before the change, so this event must keep mapPlan. The modeChange event itself
    // already carries the new mode.
    f.logger.logCubeComplete("CP01", kCopy);
    f.logger.logModeChange(WorkMode::gpsFact);
    f.logger.logScenarioComplete();
    EXPECT_EQ(f.running().initialMode(), "mapPlan");
    EXPECT_EQ(f.running().finalMode, "gpsFact");
    EXPECT_TRUE(f.running().scenarioCompleted);
    const auto events = f.laterEvents();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].workMode, "mapPlan");
    EXPECT_EQ(events[1].kind, ScenarioLogEventKind::modeChange);
    EXPECT_EQ(events[1].detail, "gpsFact");
    EXPECT_EQ(events[1].workMode, "gpsFact");
    EXPECT_EQ(events[2].kind, ScenarioLogEventKind::scenarioComplete);
    EXPECT_EQ(events[2].workMode, "gpsFact");
    for (const auto& event : f.running().events) {
        EXPECT_EQ(event.osId, "windows");
    }
}

TEST(ScenarioSessionLoggerTest, EndSessionClosesArchivesAndRemovesTheActiveFile) {
    struct Case {
        bool completed;
        const char* detail;
    };
    for (const Case& c : {Case{false, "exit"}, Case{true, "completed"}}) {
        LoggerFixture f;
        f.logger.beginSession(kCopy, WorkMode::mapPlan, false, "S01");
        // Sets the flag to true in both cases. With completed false, endSession therefore has to
        // overwrite it and not just leave it alone.
        f.logger.logScenarioComplete();
        // Puts a package id in the log so that its removal can be seen. Unlike the final mode, an
        // absent packageId is not skipped: it clears what was there.
        ScenarioSessionLoggerTestPeer::running(f.logger).lkPackageId = "earlier";
        f.clock.advance(std::chrono::minutes{30});
        f.logger.endSession({.completedCubes = std::vector<std::string>{"CP01", "CP02"},
                             .finalMode = WorkMode::gpsFact,
                             .packageId = std::nullopt,
                             .pending = true,
                             .completed = c.completed,
                             .selectedCubeId = "CP02"});
        EXPECT_EQ(f.logger.runningLog(), nullptr);
        EXPECT_FALSE(std::filesystem::exists(f.active()));
        const auto archived = f.store.loadRecent();
        ASSERT_EQ(archived.size(), 1u);
        const ScenarioSessionLog& log = archived[0];
        EXPECT_EQ(log.scenarioCompleted, c.completed);
        EXPECT_EQ(log.endedAtUtc, utc("2024-05-01T12:30:00Z"));
        EXPECT_EQ(log.finalMode, "gpsFact");
        EXPECT_EQ(log.completedCubes, (std::vector<std::string>{"CP01", "CP02"}));
        EXPECT_EQ(log.selectedCubeId, "CP02");
        EXPECT_FALSE(log.lkPackageId);
        EXPECT_TRUE(log.lkPending);
        EXPECT_EQ(log.events.back(), (ScenarioLogEvent{.atUtc = utc("2024-05-01T12:30:00Z"),
                                                       .kind = ScenarioLogEventKind::sessionEnd,
                                                       .detail = c.detail,
                                                       .osId = "windows",
                                                       .workMode = "gpsFact"}));
    }

    // Absent values keep what the log holds; a package id is recorded.
    LoggerFixture f;
    f.logger.beginSession(kCopy, WorkMode::mapPlan, false, "S01");
    // No final mode is given and none was set by a mode change, so it stays unset and is not
    // filled in from the initial mode. The sessionEnd event still carries the current mode,
    // mapPlan.
    f.logger.endSession({.packageId = "P7"});
    const auto archived = f.store.loadRecent();
    ASSERT_EQ(archived.size(), 1u);
    EXPECT_EQ(archived[0].finalMode, std::nullopt);
    EXPECT_TRUE(archived[0].completedCubes.empty());
    EXPECT_EQ(archived[0].lkPackageId, "P7");
    EXPECT_FALSE(archived[0].lkPending);
    EXPECT_EQ(archived[0].events.back().workMode, "mapPlan");
}

TEST(ScenarioSessionLoggerTest, CallsWhileIdleChangeNothing) {
    LoggerFixture f;
    // Run twice: before the first session, when neither file exists, and again after a session has
    // ended, when there is an archive that could be damaged.
    const auto idleCalls = [&] {
        f.logger.logCubeEnter(loggerCube("CP01", FieldStage::map), kCopy);
        f.logger.logCubeComplete("CP01", kCopy);
        f.logger.logAction("homeRun", kCopy, "CP12", "{}");
        f.logger.logModeChange(WorkMode::gpsFact);
        f.logger.logScenarioComplete();
        f.logger.endSession({.completed = true});
    };
    idleCalls();
    EXPECT_EQ(f.logger.runningLog(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(f.active()));
    EXPECT_FALSE(std::filesystem::exists(f.archive()));

    f.logger.beginSession(kCopy, std::nullopt, false, "S01");
    f.logger.endSession({});
    // Taken after the session has ended, so a second endSession that appended a line, or a late
    // event that changed the archived run, would show up as different bytes.
    const auto archiveBefore = f.bytes(f.archive());
    idleCalls();
    EXPECT_EQ(f.bytes(f.archive()), archiveBefore);
    EXPECT_FALSE(std::filesystem::exists(f.active()));

    // The ignored mode change did not become the current mode.
    f.logger.beginSession(kCopy, std::nullopt, false, "S01");
    EXPECT_FALSE(f.running().events[0].workMode);
}

TEST(ScenarioSessionLoggerTest, ActiveFileFollowsEveryEventAndSurvivesFailedRewrites) {
    LoggerFixture f;
    f.logger.beginSession(kCopy, WorkMode::mapPlan, false, "S01");
    for (int i = 0; i < 200; ++i) {
        // Steps of one microsecond give each event its own time, from .000001 to .000200, so the
        // active file has to keep all six digits to read back equal.
        f.clock.advance(std::chrono::microseconds{1});
        f.logger.logAction("marking", kCopy, "CP16", "{\"i\":" + std::to_string(i) + "}");
    }
    // The file must match the complete log byte for byte after 200 events, each of which caused a
    // rewrite.
    EXPECT_EQ(f.bytes(f.active()), dumpJson(f.running().toJson()));
    EXPECT_EQ(f.store.loadActive(), f.running());

    // A failed rewrite is not reported and leaves the file whole; the next one catches up.
    const auto before = f.bytes(f.active());
    f.failCommits = true;
    // The call does not throw and the event stays in the running log, so for now memory is one
    // event ahead of the file.
    f.logger.logCubeComplete("CP16", kCopy);
    EXPECT_EQ(f.bytes(f.active()), before);
    f.failCommits = false;
    // The whole log is written each time, so this one successful rewrite brings in the missed
    // cubeComplete as well.
    f.logger.logScenarioComplete();
    EXPECT_EQ(f.store.loadActive(), f.running());
}

TEST(ScenarioSessionLoggerTest, FileSystemErrorsOfBeginAndEndReachTheCallerNamingTheFile) {
    {
        LoggerFixture f;
        // A file where the log folder must go.
        f.put(f.folders.documents() / "korvalt", "");
        // Caught by hand because the message is checked too. FAIL covers the case where nothing is
        // thrown.
        try {
            f.logger.beginSession(kCopy, std::nullopt, false, "S01");
            FAIL() << "begin succeeded";
        } catch (const IoError& e) {
            EXPECT_NE(std::string(e.what()).find("scenario_logs"), std::string::npos) << e.what();
        }
    }
    {
        LoggerFixture f;
        f.logger.beginSession(kCopy, std::nullopt, false, "S01");
        f.failCommits = true;
        // Limits the failure to the archive. The active file can still be rewritten with the end
        // of the run, and the recovery below depends on that.
        f.failOnly = "sessions.jsonl";
        try {
            f.logger.endSession({});
            FAIL() << "end succeeded";
        } catch (const IoError& e) {
            EXPECT_NE(std::string(e.what()).find("sessions.jsonl"), std::string::npos) << e.what();
        }
        // The session is over in memory even though archiving failed. Calling endSession again
        // would be ignored as idle, so the run can only reach the archive through the next
        // beginSession.
        EXPECT_EQ(f.logger.runningLog(), nullptr);
        // The ended run stays in the active file: the next start archives it.
        f.failCommits = false;
        ASSERT_FALSE(std::filesystem::exists(f.archive()));
        const auto left = f.store.loadActive();
        ASSERT_TRUE(left);
        // The end was written to the active file before the archive was tried.
        EXPECT_TRUE(left->endedAtUtc);
        f.logger.beginSession(kCopy, std::nullopt, false, "S01");
        const auto archived = f.store.loadRecent();
        ASSERT_EQ(archived.size(), 1u);
        // Archived exactly as it was left: a run that has its end is not closed a second time as
        // interrupted.
        EXPECT_EQ(archived[0], *left);
    }
}

}  // namespace
}  // namespace korvalt
