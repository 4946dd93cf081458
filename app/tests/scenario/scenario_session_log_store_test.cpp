/*
 * Exercises the store that keeps the running session log in active.json and the finished ones as
 * lines of sessions.jsonl. Each test works on files of its own through a StoreFixture, which can
 * also plant raw bytes, read them back and make commits fail. Expected contents are rebuilt with
 * the serialisers the store's output is held to: dumpJson for the active file, dumpJsonLine for an
 * archive line. Reads must get past damaged content, while a failed write must throw and leave the
 * old bytes in place.
 */
#include "app/scenario/scenario_session_log_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/scenario/session_log_fixture.h"
#include "base/errors.h"
#include "base/flush_line.h"

namespace korvalt {
namespace {

using session_log_test::StoreFixture;
using session_log_test::utc;

// Everything but the id is fixed, so calling this twice with one id gives equal logs and the same
// JSON text. The tests rely on that to rebuild the line they expect in a file.
ScenarioSessionLog archivedLog(const std::string& id) {
    ScenarioSessionLog log(id, utc("2024-05-01T10:00:00Z"), "S01", "windows", "mapPlan", false);
    log.endedAtUtc = utc("2024-05-01T11:00:00Z");
    log.events.push_back({.atUtc = utc("2024-05-01T10:00:00Z"),
                          .kind = ScenarioLogEventKind::sessionStart,
                          .detail = "First steps",
                          .osId = "windows"});
    return log;
}

TEST(ScenarioSessionLogStoreTest, FilesLiveInTheLogFolderUnderDocuments) {
    StoreFixture f;
    const auto folder = f.folders.documents() / "korvalt" / "scenario_logs";
    EXPECT_EQ(f.active(), folder / "active.json");
    EXPECT_EQ(f.archive(), folder / "sessions.jsonl");
    // The folder must exist although nothing has been saved here.
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST(ScenarioSessionLogStoreTest, ActiveFileRoundTripsAndUnreadableContentReadsAsNone) {
    StoreFixture f;
    EXPECT_FALSE(f.store.loadActive());
    const ScenarioSessionLog log = archivedLog("a");
    f.store.saveActive(log);
    EXPECT_EQ(f.bytes(f.active()), dumpJson(log.toJson()));
    EXPECT_EQ(f.store.loadActive(), log);

    // In turn: no text, broken JSON, valid JSON that is no object, an object whose id has the
    // wrong type, and bytes that are not UTF-8. Each must read as no log and not throw.
    for (const char* content : {"", "{not json", "[1]", R"({"id": 5})", "\xff\xfe"}) {
        f.put(f.active(), content);
        EXPECT_FALSE(f.store.loadActive()) << content;
    }
    // The file still holds the last unreadable bytes, so clearing must not depend on parsing them.
    // The second call finds no file and must still succeed.
    f.store.clearActive();
    EXPECT_FALSE(std::filesystem::exists(f.active()));
    EXPECT_NO_THROW(f.store.clearActive());
}

TEST(ScenarioSessionLogStoreTest, LoadRecentGivesTheLast40ReadableLogsNewestFirst) {
    StoreFixture f;
    EXPECT_TRUE(f.store.loadRecent().empty());
    std::string text;
    // Three blank lines and three damaged ones. The last is valid JSON with an id, yet lacks too
    // much to be read as a log.
    const std::vector<std::string> noise{"",        "   ",   "\t\r",
                                         "{broken", "[1,2]", R"({"id":"x","scenarioId":"S01"})"};
    for (int i = 0; i < 45; ++i) {
        // Each log is followed by a noise line, so the limit has to count readable logs: the last
        // 40 lines of this text hold only 20 of them.
        text += dumpJsonLine(archivedLog("log-" + std::to_string(i)).toJson()) + "\n";
        text += noise[static_cast<std::size_t>(i) % noise.size()] + "\n";
    }
    f.put(f.archive(), text);
    const auto recent = f.store.loadRecent();
    ASSERT_EQ(recent.size(), 40u);
    // k = 0 expects log-44 and k = 39 expects log-5, so log-0 to log-4 are the ones dropped.
    for (std::size_t k = 0; k < recent.size(); ++k) {
        EXPECT_EQ(recent[k].id(), "log-" + std::to_string(44 - k));
    }
    EXPECT_EQ(recent.front(), archivedLog("log-44"));
}

TEST(ScenarioSessionLogStoreTest, AppendStartsANewLineAfterATornLastLine) {
    StoreFixture f;
    f.store.appendCompleted(archivedLog("a"));
    const std::string first = dumpJsonLine(archivedLog("a").toJson());
    EXPECT_EQ(f.bytes(f.archive()), first + "\n");

    // What a crash in the middle of an append leaves behind.
    f.put(f.archive(), first + "\n{\"id\":\"torn");
    // The torn text has no line end. Without a newline put in front, log b would be glued to it
    // and become unreadable too.
    f.store.appendCompleted(archivedLog("b"));
    EXPECT_EQ(f.archiveLines(),
              (std::vector<std::string>{first, "{\"id\":\"torn",
                                        dumpJsonLine(archivedLog("b").toJson())}));
    const auto recent = f.store.loadRecent();
    ASSERT_EQ(recent.size(), 2u);
    EXPECT_EQ(recent[0].id(), "b");
    EXPECT_EQ(recent[1].id(), "a");
    EXPECT_TRUE(f.store.archiveHolds("a"));
    EXPECT_TRUE(f.store.archiveHolds("b"));
    // The torn id does occur in the archive's bytes, but an unreadable line does not count as
    // holding a log.
    EXPECT_FALSE(f.store.archiveHolds("torn"));
}

TEST(ScenarioSessionLogStoreTest, PatchLkMetaRewritesOnlyTheMatchingLines) {
    // The before and after texts are the whole archive. An absent packageId means that the key is
    // left alone, not removed.
    struct Case {
        const char* name;
        std::string before;
        std::optional<std::string> packageId;
        bool pending;
        std::string after;
    };
    // The lines lack fields that loadRecent needs, so patching must not require a complete log. In
    // the first case lkPending changes where it stands and lkPackageId goes after events. Log b
    // keeps its odd spaces and 1.50, which parsing and dumping again would alter.
    const std::vector<Case> cases{
        {"blank lines go, broken and other lines stay byte for byte, a new key goes last",
         "\n{broken line \r\n"
         R"({"id":"a","scenarioId":"S01","lkPending":false,"events":[]})"
         "\n   \n"
         R"({ "id" : "b", "x" : 1.50 })",
         "P1", true,
         "{broken line \r\n"
         R"({"id":"a","scenarioId":"S01","lkPending":true,"events":[],"lkPackageId":"P1"})"
         "\n"
         R"({ "id" : "b", "x" : 1.50 })"
         "\n"},
        {"an existing package id keeps its place",
         R"({"id":"a","lkPackageId":"old","lkPending":true,"events":[]})"
         "\n",
         "new", false,
         R"({"id":"a","lkPackageId":"new","lkPending":false,"events":[]})"
         "\n"},
        {"every line with the id is patched",
         R"({"id":"a","lkPending":false})"
         "\n"
         R"({"id":"c","lkPending":false})"
         "\n"
         R"({"id":"a","lkPending":false})"
         "\n",
         "P2", false,
         R"({"id":"a","lkPending":false,"lkPackageId":"P2"})"
         "\n"
         R"({"id":"c","lkPending":false})"
         "\n"
         R"({"id":"a","lkPending":false,"lkPackageId":"P2"})"
         "\n"},
        {"no package id changes only the pending flag",
         R"({"id":"a","lkPackageId":"old","lkPending":false,"resumed":true})"
         "\n",
         std::nullopt, true,
         R"({"id":"a","lkPackageId":"old","lkPending":true,"resumed":true})"
         "\n"},
    };
    for (const Case& c : cases) {
        StoreFixture f;
        f.put(f.archive(), c.before);
        f.store.patchLkMeta("a", c.packageId, c.pending);
        EXPECT_EQ(f.bytes(f.archive()), c.after) << c.name;
    }

    StoreFixture f;
    // With no archive there is nothing to patch, and the call must not create the file.
    f.store.patchLkMeta("a", "P1", true);
    EXPECT_FALSE(std::filesystem::exists(f.archive()));
}

TEST(ScenarioSessionLogStoreTest, AFaultBeforeCommittingLeavesBothFilesAsTheyWere) {
    StoreFixture f;
    f.store.saveActive(archivedLog("running"));
    f.store.appendCompleted(archivedLog("a"));
    f.store.appendCompleted(archivedLog("b"));
    const auto activeBefore = f.bytes(f.active());
    const auto archiveBefore = f.bytes(f.archive());

    f.failCommits = true;
    EXPECT_THROW(f.store.saveActive(archivedLog("other")), IoError);
    EXPECT_THROW(f.store.appendCompleted(archivedLog("c")), IoError);
    EXPECT_THROW(f.store.patchLkMeta("a", "P1", true), IoError);
    EXPECT_EQ(f.bytes(f.active()), activeBefore);
    EXPECT_EQ(f.bytes(f.archive()), archiveBefore);

    // No temporary file is left beside them.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(f.store.folder())) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"active.json", "sessions.jsonl"}));

    // A first append that fails leaves no archive at all.
    StoreFixture empty;
    empty.failCommits = true;
    EXPECT_THROW(empty.store.appendCompleted(archivedLog("a")), IoError);
    EXPECT_FALSE(std::filesystem::exists(empty.archive()));
}

// On the window's thread the files are written by the flush line: a log ended there is in the
// archive for every reader at once and stays there once the line has published the patch asked
// before it, and the active log reads as gone.
TEST(ScenarioSessionLogStoreTest, ALogEndedWhileAPatchWaitsOnTheFlushLineIsKept) {
    StoreFixture f;
    f.store.appendCompleted(archivedLog("a"));
    {
        // While this lives the flush line writes nothing, so the checks in this block see work
        // that is still waiting. The block ends the hold before waitForFileWrites is called.
        const FlushLineHold hold;
        // The store calls need a thread marked by keepFlushesOffThisThread, and a separate one
        // leaves the test's own thread unmarked. Joining it makes sure that all four calls were
        // made before the reads.
        std::thread([&] {
            keepFlushesOffThisThread();
            f.store.saveActive(archivedLog("b"));
            // The patch is asked before b is appended. If it were published from the archive as it
            // stood then, it would wipe out b.
            f.store.patchLkMeta("a", "P1", false);
            f.store.appendCompleted(archivedLog("b"));
            f.store.clearActive();
        }).join();
        EXPECT_EQ(f.store.loadRecent().size(), 2u);
        EXPECT_TRUE(f.store.archiveHolds("b"));
        EXPECT_FALSE(f.store.loadActive());
    }
    waitForFileWrites();
    const std::vector<ScenarioSessionLog> logs = f.store.loadRecent();
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[0].id(), "b");
    EXPECT_EQ(logs[1].lkPackageId, "P1");
    EXPECT_FALSE(std::filesystem::exists(f.active()));
}

}  // namespace
}  // namespace korvalt
