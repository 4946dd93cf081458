/*
 * Drives the autosave service through a scripted HTTP transport, a temporary folder tree and an
 * in-memory login, and checks where each package ends up: on the server, in the on-disk queue,
 * dropped or refused. A test scripts the server's answers first, then starts a save or a flush,
 * then delivers the transport, which lets the callbacks run. The helpers build a new service for
 * each call, so whatever carries over lies in the shared folders, preferences, secrets and
 * transport, or outlives the service object. Debug lines, the queue's index and the session-log
 * archive are compared as exact text or JSON.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <utility>

#include "app/scenario/scenario_session_log_store.h"
#include "app/services/account/lk_autosave_prefs.h"
#include "app/services/account/lk_autosave_service.h"
#include "base/atomic_file_writer.h"
#include "base/flush_line.h"
#include "base/iso8601.h"
#include "base/seams/clock.h"
#include "base/seams/folders.h"
#include "base/seams/http_transport.h"
#include "base/seams/preferences_store.h"
#include "base/seams/random_source.h"
#include "base/seams/secret_store.h"

namespace korvalt::testing {
namespace {

namespace fs = std::filesystem;

// The id is pasted into the JSON unescaped, so it must hold no quotes or backslashes. It comes
// back as the packageId of an upload and as lkPackageId in the archive.
HttpOutcome stored(const std::string& id) {
    return HttpResponse{201,
                        "Created",
                        {{"Content-Type", "application/json"}},
                        R"({"id":")" + id + R"(","createdAt":"2026-03-05T07:08:09Z"})"};
}

// The reason phrase is left empty, so the text in "ApiException(500): server down" can come only
// from the body's detail.
HttpOutcome refused(int status) {
    return HttpResponse{
        status, "", {{"Content-Type", "application/json"}}, R"({"detail":"server down"})"};
}

// For the "file" part this gives the file name rather than the content, which tests read through
// parts[0].body instead. nullopt means the part was not sent at all, which differs from a part
// sent empty.
std::optional<std::string> formField(const HttpRequest& request, std::string_view name) {
    for (const auto& part : request.parts) {
        if (part.name == name) {
            return part.fileName && name == "file" ? *part.fileName : part.body;
        }
    }
    return std::nullopt;
}

// The disk refusing the flush of the package "b.kvt" as it comes into the queue.
int refuseQueuedB(AtomicWriteFault point, const fs::path& target) {
    // Only the package's temporary ".next" file matches, so index.json and the other packages are
    // written normally. Returning 0 lets the write go on; EIO is the code the test later expects
    // in notQueued.
    return point == AtomicWriteFault::flush && target.filename().string().ends_with("_b.kvt.next")
               ? EIO
               : 0;
}

// A logged-in user with the autosave on, a scripted server and the session-log archive.
class LkAutosaveServiceTest : public ::testing::Test {
  protected:
    // Address, token and switch are all in place, so each test has to take away only the one
    // condition it is about.
    LkAutosaveServiceTest() {
        prefs.setString("api_base_url", "http://lk.test");
        secrets.set("lk_access_token", "tok");
        LkAutosavePrefs::setEnabled(prefs, true);
    }

    // Returned by value and used as a temporary: in save() and flush() it is gone before the
    // transport delivers, so an answer must not depend on that object still living.
    LkAutosaveService service() {
        return LkAutosaveService(ApiClient(transport, prefs, secrets, random),
                                 LkAutosaveQueue(folders, clock, random), logStore, prefs, secrets,
                                 [this](const std::string& line) { debugLines.push_back(line); });
    }

    // Server answers must be scripted before the call. The package content is "PK:" plus the name,
    // and the scenario id and the title are both "S01".
    LkAutosaveResult save(const std::string& fileName, const std::optional<std::string>& logId) {
        std::optional<LkAutosaveResult> out;
        service().saveSession(fileName, "PK:" + fileName, "S01", logId, "S01",
                              [&](LkAutosaveResult r) { out = r; });
        transport.deliverAll();
        EXPECT_TRUE(out);
        return out.value_or(LkAutosaveResult{});
    }

    // The counts stand for failed, left in the queue and sent: {1, 2, 1} is one failure, two
    // packages left, one sent. The fallback of -1 matches no real count, so a flush that never
    // answers also fails the caller's comparison.
    LkAutosaveFlushResult flush() {
        std::optional<LkAutosaveFlushResult> out;
        service().flushQueue([&](LkAutosaveFlushResult r) { out = r; });
        transport.deliverAll();
        EXPECT_TRUE(out);
        return out.value_or(LkAutosaveFlushResult{-1, -1, -1});
    }

    // Three queued packages, the first two naming session logs in the archive.
    std::vector<LkAutosaveQueueItem> queueThree() {
        // The stream is a temporary, closed at the end of the statement, so the lines are on disk
        // before a flush reads them. Binary mode keeps "\n" from turning into "\r\n" on Windows.
        std::ofstream(logStore.archivePath(), std::ios::binary)
            << R"({"id":"log-1","lkPending":true})"
               "\n"
            << R"({"id":"log-2","lkPending":true})"
               "\n";
        LkAutosaveQueue q(folders, clock, random);
        // The three differ on purpose: only the first has a title, the second's name lacks ".kvt",
        // and the third has neither scenario nor log.
        q.enqueue("PK-1", "S01", "log-1", "one.kvt", "first");
        q.enqueue("PK-2", "S01", "log-2", "two", std::nullopt);
        q.enqueue("PK-3", std::nullopt, std::nullopt, "three.kvt", std::nullopt);
        return q.list();
    }

    // Gives the lines without their line ends, and an empty list if the archive cannot be opened.
    std::vector<std::string> archiveLines() const {
        std::vector<std::string> lines;
        std::ifstream in(logStore.archivePath());
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    // Must stay above logStore, which is built from it: members are initialized in the order they
    // are declared.
    TempFolders folders;
    FakeClock clock{*tryParseIsoInstantAssumeUtc("2026-03-05T07:08:09Z")};
    FixedRandomSource random{5};
    MemoryPreferencesStore prefs;
    MemorySecretStore secrets;
    FakeHttpTransport transport;
    // Looked up at each commit, so a test can set it after the fixture is built. While empty it
    // does nothing; if it throws, the commit of the archive fails.
    std::function<void(const fs::path&)> beforeCommit;
    ScenarioSessionLogStore logStore{folders, [this](const fs::path& p) {
                                         if (beforeCommit) {
                                             beforeCommit(p);
                                         }
                                     }};
    std::vector<std::string> debugLines;
};

// Three saves in a row over the same folders: one accepted, one that times out and is queued, and
// one that can be neither sent nor queued.
TEST_F(LkAutosaveServiceTest, SaveSessionSendsThePackageWithItsFieldsAndQueuesWhatFails) {
    transport.enqueue(stored("kvt-7"));
    const auto up = save("S01_2026-03-05T07:08:09.kvt", "log-1");
    EXPECT_EQ(up.outcome, LkAutosaveOutcome::uploaded);
    EXPECT_EQ(up.packageId, "kvt-7");
    const HttpRequest& sent = transport.lastRequest();
    EXPECT_EQ(sent.url, "http://lk.test/lk/kvt");
    EXPECT_EQ(formField(sent, "file"), "S01_2026-03-05T07:08:09.kvt");
    EXPECT_EQ(formField(sent, "osId"), "windows");
    EXPECT_EQ(formField(sent, "title"), "S01");
    EXPECT_EQ(formField(sent, "sessionLogId"), "log-1");
    // Values that a session save does not supply are left out of the form, not sent as empty
    // parts.
    EXPECT_FALSE(formField(sent, "packageKind"));
    EXPECT_FALSE(formField(sent, "assignmentId"));

    // A time-out is a failure like any other: the package waits in the queue.
    transport.enqueue(HttpTransportError(HttpTransportError::Kind::timeout, "Deadline passed"));
    const auto late = save("late.kvt", std::nullopt);
    EXPECT_EQ(late.outcome, LkAutosaveOutcome::queuedOffline);
    // Status 0 stands for no HTTP answer at all, and the service's own wording replaces the
    // transport's "Deadline passed".
    EXPECT_EQ(late.message, "ApiException(0): No answer from server within 5 min");
    ASSERT_EQ(debugLines.size(), 1u);
    EXPECT_EQ(debugLines[0],
              "LkAutosave upload failed → queue: ApiException(0): No answer from server within "
              "5 min");
    const auto queued = LkAutosaveQueue(folders, clock, random).list();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].scenarioId, "S01");
    EXPECT_FALSE(queued[0].sessionLogId);

    // When the queue cannot take it either, the result says why.
    const fs::path dir = LkAutosaveQueue(folders, clock, random).location();
    // A regular file now sits where the folder belongs, so the queue cannot create it. The 503 is
    // needed to send the package down that path, since an accepted upload never touches the queue.
    fs::remove_all(dir);
    std::ofstream(dir) << "in the way";
    transport.enqueue(refused(503));
    const auto lost = save("b.kvt", std::nullopt);
    EXPECT_EQ(lost.outcome, LkAutosaveOutcome::failed);
    // rfind with position 0 tests for a prefix; the rest of the message is left open.
    EXPECT_EQ(lost.message.value_or("").rfind("Cannot create the upload queue folder", 0), 0u);
}

// The queue is worked in order, and a server failure ends the run, leaving the failed item and
// those behind it for the next flush.
TEST_F(LkAutosaveServiceTest, FlushStopsAtTheFirstFailureAndResumesThereNextTime) {
    const auto items = queueThree();
    transport.enqueue(stored("kvt-1"));
    transport.enqueue(refused(500));
    // Of three packages the first is sent, the second fails and the third is not tried, so two are
    // left. The request count of 2 confirms that the third never went out.
    EXPECT_EQ(flush(), (LkAutosaveFlushResult{1, 2, 1}));
    ASSERT_EQ(transport.requests().size(), 2u);
    EXPECT_EQ(formField(transport.requests()[0], "file"), items[0].filename);
    EXPECT_EQ(formField(transport.requests()[0], "title"), "first");
    EXPECT_EQ(formField(transport.requests()[0], "osId"), "windows");
    EXPECT_EQ(formField(transport.requests()[0], "sessionLogId"), "log-1");
    EXPECT_EQ(transport.requests()[0].parts[0].body, "PK-1");
    // Only the log whose package was accepted is rewritten; the second keeps its pending line
    // exactly as it was.
    EXPECT_EQ(archiveLines(),
              (std::vector<std::string>{R"({"id":"log-1","lkPending":false,"lkPackageId":"kvt-1"})",
                                        R"({"id":"log-2","lkPending":true})"}));
    EXPECT_EQ(debugLines, (std::vector<std::string>{"LkAutosave flush item " + items[1].id +
                                                    ": ApiException(500): server down"}));

    // The next flush starts at the second item; a name without ".kvt" gets it for the upload.
    transport.enqueue(stored("kvt-2"));
    transport.enqueue(stored("kvt-3"));
    // The transport keeps every request of the test, so the new ones are found from this offset:
    // with two sent earlier, they are at indexes 2 and 3.
    const std::size_t before = transport.requests().size();
    EXPECT_EQ(flush(), (LkAutosaveFlushResult{0, 0, 2}));
    ASSERT_EQ(transport.requests().size(), before + 2);
    EXPECT_EQ(formField(transport.requests()[before], "file"), items[1].filename + ".kvt");
    EXPECT_EQ(formField(transport.requests()[before + 1], "file"), items[2].filename);
    EXPECT_FALSE(formField(transport.requests()[before + 1], "sessionLogId"));
    EXPECT_EQ(archiveLines()[1], R"({"id":"log-2","lkPending":false,"lkPackageId":"kvt-2"})");
}

// Two unrelated mishaps in one flush: the second item's package file is gone, and the archive
// refuses to be rewritten.
TEST_F(LkAutosaveServiceTest, MissingPackageIsDroppedAndAnUnmarkableLogDoesNotUndoTheUpload) {
    const auto items = queueThree();
    LkAutosaveQueue q(folders, clock, random);
    fs::remove(q.folder() / items[1].filename);
    // Thrown before the archive's commit, so marking log-1 fails after its package has already
    // reached the server.
    beforeCommit = [](const fs::path&) { throw IoError("disk full"); };
    transport.enqueue(stored("kvt-1"));
    transport.enqueue(stored("kvt-3"));

    // The dropped item counts neither as failed nor as left, and the first still counts as sent.
    // If the marking error undid the upload, the same package would be sent again on the next
    // flush.
    EXPECT_EQ(flush(), (LkAutosaveFlushResult{0, 0, 2}));
    ASSERT_EQ(transport.requests().size(), 2u);
    EXPECT_EQ(transport.requests()[1].parts[0].body, "PK-3");
    // One line in all: the dropped package adds none of its own.
    ASSERT_EQ(debugLines.size(), 1u);
    EXPECT_EQ(debugLines[0],
              "LkAutosave flush item " + items[0].id + ": session log not marked: disk full");
    EXPECT_EQ(archiveLines()[0], R"({"id":"log-1","lkPending":true})");
}

// Unlike a server failure, an unreadable item does not end the run: the packages behind it are
// still sent.
TEST_F(LkAutosaveServiceTest, AnItemTheQueueWillNotReadStaysQueuedAndIsReportedOnEveryFlush) {
    const auto items = queueThree();
    LkAutosaveQueue q(folders, clock, random);
    const fs::path dir = q.folder();
    // An index from elsewhere naming a file outside the folder, and a package name that is a
    // folder, between the readable packages.
    Json index = parseJson(*readFileBytes(dir / "index.json"));
    // With the second insertion below the order becomes first, outside, folder, second, third, so
    // both unreadable items stand ahead of packages that must still go out.
    index.insert(index.begin() + 1, Json{{"id", "outside"},
                                         {"filename", "../victim.kvt"},
                                         {"createdAtUtc", "2026-03-05T07:00:00Z"}});
    fs::create_directories(dir / "a-folder.kvt");
    index.insert(index.begin() + 2, Json{{"id", "folder"},
                                         {"filename", "a-folder.kvt"},
                                         {"createdAtUtc", "2026-03-05T07:00:00Z"}});
    writeFileAtomically(dir / "index.json", dumpJson(index));
    // The file really exists, so the item is kept because of its name and not dropped as a missing
    // package.
    std::ofstream(dir.parent_path() / "victim.kvt") << "precious";

    for (int round = 0; round < 2; ++round) {
        const std::size_t sentBefore = transport.requests().size();
        debugLines.clear();
        for (int i = 0; i < 3; ++i) {
            transport.enqueue(stored("kvt-" + std::to_string(round) + std::to_string(i)));
        }
        // The fourth count is the unreadable items. Round 0 gives {0, 2, 3, 2}; round 1 has
        // nothing left to send and gives {0, 2, 0, 2}, with both items reported again.
        EXPECT_EQ(flush(), (LkAutosaveFlushResult{0, 2, round == 0 ? 3 : 0, 2})) << round;
        EXPECT_EQ(transport.requests().size(), sentBefore + (round == 0 ? 3u : 0u));
        EXPECT_EQ(debugLines, (std::vector<std::string>{
                                  "LkAutosave flush item outside: kept in the queue, the queue "
                                  "will not open a package file named \"../victim.kvt\"",
                                  "LkAutosave flush item folder: kept in the queue, cannot read "
                                  "its package file \"a-folder.kvt\""}))
            << round;
        std::vector<std::string> left;
        for (const auto& item : LkAutosaveQueue(folders, clock, random).list()) {
            left.push_back(item.id);
        }
        EXPECT_EQ(left, (std::vector<std::string>{"outside", "folder"})) << round;
    }
    // The third request of round 0 carries the last package, which proves the run got past both
    // unreadable items.
    EXPECT_EQ(formField(transport.requests()[2], "file"), items[2].filename);
    EXPECT_EQ(readFileBytes(dir.parent_path() / "victim.kvt"), "precious");
    EXPECT_TRUE(fs::is_directory(dir / "a-folder.kvt"));
}

// Each condition is tested alone: the switch goes back on before the login is taken away.
TEST_F(LkAutosaveServiceTest, WithTheSwitchOffOrNoLoginNothingIsSent) {
    queueThree();
    LkAutosavePrefs::setEnabled(prefs, false);
    EXPECT_EQ(save("a.kvt", "log-9").outcome, LkAutosaveOutcome::skippedDisabled);
    EXPECT_EQ(flush(), (LkAutosaveFlushResult{0, 3, 0}));

    LkAutosavePrefs::setEnabled(prefs, true);
    secrets.set("lk_access_token", "");
    EXPECT_EQ(save("a.kvt", "log-9").outcome, LkAutosaveOutcome::skippedNoAuth);
    EXPECT_EQ(flush(), (LkAutosaveFlushResult{0, 3, 0}));
    EXPECT_TRUE(transport.requests().empty());
    // Still the three from the start: a skipped save is not put in the queue, and a skipped flush
    // takes nothing out.
    EXPECT_EQ(LkAutosaveQueue(folders, clock, random).pendingCount(), 3u);
}

TEST_F(LkAutosaveServiceTest, OverlappingFlushesShareOneRunAndAnEnqueueDuringItIsKept) {
    queueThree();
    transport.enqueue(stored("kvt-1"));
    transport.enqueue(stored("kvt-2"));
    transport.enqueue(stored("kvt-3"));
    std::vector<LkAutosaveFlushResult> results;
    const auto collect = [&](LkAutosaveFlushResult r) { results.push_back(r); };
    // Two separate service objects, both asked before anything is delivered, so the run they share
    // cannot belong to either object.
    service().flushQueue(collect);
    service().flushQueue(collect);
    // While the run is between uploads (marking the first log), a package is queued and a
    // third flush is asked for.
    bool once = false;
    // The guard matters because marking the second log commits as well; without it another package
    // would be queued and a fourth answer collected.
    beforeCommit = [&](const fs::path&) {
        if (!once) {
            once = true;
            LkAutosaveQueue(folders, clock, random)
                .enqueue("PK-4", std::nullopt, std::nullopt, "four.kvt", std::nullopt);
            service().flushQueue(collect);
        }
    };
    transport.deliverAll();

    ASSERT_EQ(results.size(), 3u);
    // Three sent and one left: the package queued during the run is counted but waits, and the two
    // later callers get the first one's result.
    EXPECT_EQ(results[0], (LkAutosaveFlushResult{0, 1, 3}));
    EXPECT_EQ(results[1], results[0]);
    EXPECT_EQ(results[2], results[0]);
    EXPECT_EQ(transport.requests().size(), 3u);  // each package once
    const auto left = LkAutosaveQueue(folders, clock, random).list();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(left[0].filename.ends_with("_four.kvt"));

    // Once the run is over, a new flush starts a new one.
    transport.enqueue(stored("kvt-4"));
    EXPECT_EQ(flush(), (LkAutosaveFlushResult{0, 0, 1}));
}

// A run that can no longer finish must not count as still going, or the next flush would join it
// and never be answered.
TEST_F(LkAutosaveServiceTest, AFlightWhoseTransportWentAwayDoesNotBlockTheNextFlush) {
    queueThree();
    {
        FakeHttpTransport gone;
        LkAutosaveService(ApiClient(gone, prefs, secrets, random),
                          LkAutosaveQueue(folders, clock, random), logStore, prefs, secrets,
                          [](const std::string&) {})
            .flushQueue([](LkAutosaveFlushResult) { ADD_FAILURE() << "answered"; });
        // The transport goes before it ran anything: the run is dropped unanswered.
    }
    transport.enqueue(stored("kvt-1"));
    transport.enqueue(stored("kvt-2"));
    transport.enqueue(stored("kvt-3"));
    // All three go out, so the dropped run took nothing from the queue.
    EXPECT_EQ(flush(), (LkAutosaveFlushResult{0, 0, 3}));
}

// On the window's thread the queue's writes go to the flush line, and the service answers once
// it has heard their outcome there. A package the disk refuses is a failure that says why, not a
// package queued; and an index written behind it meanwhile from what this process read (the
// first package sent and taken out of the queue) names it no longer once the refusal is heard.
TEST_F(LkAutosaveServiceTest, APackageTheDiskRefusesIsNotQueuedAndTheIndexNamesItNoLonger) {
    LkAutosaveQueue q(folders, clock, random);
    // Queued before the window's scope begins, so this package is already written when the other
    // is refused.
    const auto a = q.enqueue("PK-a", "S01", std::nullopt, "a.kvt", std::nullopt);
    // The outcome heard as the window hears the line: once it has run.
    std::vector<std::function<void()>> toHear;
    // Splits the outcome in two: the commit's callback only stores it, and the service hears it
    // when the test runs toHear. The shared pointer keeps the stored outcome alive after this
    // function returns. If the commit throws, the failure is heard at once, and the return keeps
    // it from being heard twice.
    const QueueHearing hearing = [&](const QueueWriteCommit& commit, QueueWriteHeard heard) {
        auto told = std::make_shared<std::optional<WriteFailure>>();
        try {
            commit([told](const std::optional<WriteFailure>& failure) { *told = failure; });
        } catch (const std::exception& e) {
            heard(writeFailureOf(e));
            return;
        }
        toHear.push_back([told, heard] { heard(*told); });
    };
    std::optional<LkAutosaveResult> result;
    {
        const FlushesKeptOff window;
        setAtomicWriteFaultHook(&refuseQueuedB);
        {
            // While held, the line runs no writes, so the refused upload, the new package and the
            // removal below all pile up behind each other before the disk has refused anything.
            const FlushLineHold hold;
            transport.enqueue(refused(503));
            LkAutosaveService(
                ApiClient(transport, prefs, secrets, random),
                LkAutosaveQueue(folders, clock, random), logStore, prefs, secrets,
                [this](const std::string& line) { debugLines.push_back(line); }, hearing)
                .saveSession("b.kvt", "PK-b", "S01", std::nullopt, "S01",
                             [&](LkAutosaveResult r) { result = r; });
            transport.deliverAll();
            // Both packages count already, although the second has not reached the disk.
            EXPECT_EQ(q.pendingCount(), 2u);
            q.remove(a.id);
        }
        waitForFileWrites();
        // Cleared once the refused write is over, so that the hook does not reach later writes or
        // other tests.
        setAtomicWriteFaultHook(nullptr);
        EXPECT_FALSE(result) << "answered before the line's outcome was heard";
        // exchange empties the list before the loop, so an outcome that queues another hearing
        // cannot disturb the iteration.
        for (const auto& hear : std::exchange(toHear, {})) {
            hear();
        }
        // Hearing the refusal can set off another index write; it must land before the files are
        // read below.
        waitForFileWrites();
    }
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, LkAutosaveOutcome::failed);
    ASSERT_TRUE(result->notQueued);
    EXPECT_EQ(result->notQueued->code, EIO);
    EXPECT_TRUE(result->message.value_or("").starts_with("Cannot flush ")) << *result->message;
    EXPECT_TRUE(q.list().empty()) << "the index names a package the disk refused";
    // Read from the file itself, so the check does not rest on what this process remembers of the
    // queue.
    EXPECT_EQ(parseJson(*readFileBytes(q.location() / "index.json")), Json::array());
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(q.location())) {
        files.push_back(entry.path().filename().string());
    }
    // Neither the removed package nor the refused one's temporary file may stay behind.
    EXPECT_EQ(files, std::vector<std::string>{"index.json"});
}

}  // namespace
}  // namespace korvalt::testing
