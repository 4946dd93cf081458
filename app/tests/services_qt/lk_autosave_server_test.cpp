/*
 * Saves and flushes sessions through the autosave service, with a fake HTTP server on one side and
 * a queue in temporary folders on the other, and checks where each package ends up. Services and
 * queues are built anew for each use over the fixture's shared preferences, secrets, clock and
 * folders, so what one leaves on disk is what the next one finds. Answers arrive through
 * callbacks: a test hands out collectors, starts its operations, then runs the event loop until
 * the answers are in.
 */
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "app/scenario/scenario_session_log_store.h"
#include "app/services/account/lk_autosave_prefs.h"
#include "app/services/account/lk_autosave_service.h"
#include "app/tests/services_qt/lk_server_fixture.h"
#include "base/atomic_file_writer.h"
#include "base/iso8601.h"
#include "base/seams/clock.h"
#include "base/seams/folders.h"

namespace korvalt::testing {
namespace {

namespace fs = std::filesystem;

// Runs the event loop until every started operation has answered, for at most 10 s.
template <class T>
class Answers {
  public:
    // Each call raises the number of answers that wait() expects, so all collectors must be handed
    // out before waiting. The callback keeps a pointer to this object, which therefore has to
    // outlive the operations. Values are stored in the order they arrive, not the order the
    // operations were started.
    std::function<void(T)> collector() {
        ++expected_;
        return [this](T value) {
            values_.push_back(std::move(value));
            if (values_.size() == expected_) {
                loop_.quit();
            }
        };
    }
    const std::vector<T>& wait() {
        // Answers may already be complete here. A quit() before exec() has no effect, so entering
        // the loop then would only end with the timer.
        if (values_.size() < expected_) {
            // Ends the loop when an answer is missing, so the test fails at the count below and
            // does not hang. With loop_ as its context, the timer does nothing once this object is
            // gone.
            QTimer::singleShot(std::chrono::seconds(10), &loop_, [this] { loop_.quit(); });
            loop_.exec();
        }
        EXPECT_EQ(values_.size(), expected_) << "not every operation answered";
        return values_;
    }

  private:
    std::size_t expected_ = 0;
    std::vector<T> values_;
    QEventLoop loop_;
};

class LkAutosaveServerTest : public LkServerFixture {
  protected:
    // With the switch off a save is skipped before any upload, so every test starts with it on.
    LkAutosaveServerTest() { LkAutosavePrefs::setEnabled(prefs, true); }

    // Tests use the result as a temporary, which is gone before wait() runs the loop, so they also
    // rely on a started operation finishing without its service object. `deadlines` is read at
    // each call, which lets a derived fixture change it in its constructor.
    LkAutosaveService service(HttpTransport& over) {
        return LkAutosaveService(ApiClient(over, prefs, secrets, random, deadlines),
                                 LkAutosaveQueue(folders, clock, random), logStore, prefs, secrets,
                                 [](const std::string&) {});
    }

    // If no answer came, at(0) throws and ends the test.
    LkAutosaveResult save() {
        Answers<LkAutosaveResult> answers;
        service(transport).saveSession("S01_2026-03-05T07:08:09.kvt", "PK", "S01", "log-1", "S01",
                                       answers.collector());
        return answers.wait().at(0);
    }

    // The pointers lead into the server's own record of requests, so fetch them again after
    // clearRequests() or further traffic.
    std::vector<const FakeLkServer::Request*> uploads() const {
        std::vector<const FakeLkServer::Request*> out;
        for (const auto& r : server.requests()) {
            if (r.method == "POST" && r.rawPath == "/lk/kvt") {
                out.push_back(&r);
            }
        }
        return out;
    }

    ApiDeadlines deadlines;
    TempFolders folders;
    // One second later than the time in the saved file's name, so the index check can tell the
    // clock's time from the name's.
    FakeClock clock{*tryParseIsoInstantAssumeUtc("2026-03-05T07:08:10Z")};
    ScenarioSessionLogStore logStore{folders};
};

TEST_F(LkAutosaveServerTest, SaveSessionOutcomes) {
    const fs::path queueDir = LkAutosaveQueue(folders, clock, random).location();
    struct Case {
        const char* what;
        std::function<void()> arrange;
        LkAutosaveOutcome outcome;
        std::optional<std::string> packageId;
        std::optional<std::string> message;
        std::size_t uploadsSeen;
    };
    const std::vector<Case> cases = {
        {"switch off", [&] { LkAutosavePrefs::setEnabled(prefs, false); },
         LkAutosaveOutcome::skippedDisabled, std::nullopt, std::nullopt, 0},
        {"no login", [&] { secrets.remove("lk_access_token"); }, LkAutosaveOutcome::skippedNoAuth,
         std::nullopt, std::nullopt, 0},
        {"stored", [] {}, LkAutosaveOutcome::uploaded, "kvt-1", std::nullopt, 1},
        {"server down",
         [&] {
             server.inject("POST", "/lk/kvt", FakeLkServer::Reply::json(503, {{"detail", "down"}}));
         },
         LkAutosaveOutcome::queuedOffline, std::nullopt, "ApiException(503): down", 1},
        {"server down, queue unwritable",
         [&] {
             server.inject("POST", "/lk/kvt", FakeLkServer::Reply::json(503, {{"detail", "down"}}));
             // Puts a plain file where the queue folder belongs, so the folder cannot be created.
             // The loop does not undo this, which is why this case stands last.
             fs::remove_all(queueDir);
             fs::create_directories(queueDir.parent_path());
             std::ofstream(queueDir) << "in the way";
         },
         LkAutosaveOutcome::failed, std::nullopt,
         "Cannot create the upload queue folder " + queueDir.string(), 1},
    };
    for (const auto& c : cases) {
        // Login, switch and server are put back to normal before arrange() runs, so each case
        // changes only what it names.
        LkAutosavePrefs::setEnabled(prefs, true);
        secrets.set("lk_access_token", "tok");
        server.clearInjection("POST", "/lk/kvt");
        server.clearRequests();
        c.arrange();
        const auto r = save();
        EXPECT_EQ(r.outcome, c.outcome) << c.what;
        EXPECT_EQ(r.packageId, c.packageId) << c.what;
        // The enqueue's own error follows the folder's name.
        EXPECT_EQ(r.message.value_or("").substr(0, c.message.value_or("").size()),
                  c.message.value_or(""))
            << c.what;
        // An expected message of none compares an empty prefix, which matches anything, so an
        // unwanted message is caught only here.
        EXPECT_EQ(r.message.has_value(), c.message.has_value()) << c.what;
        // An upload answered with 503 still counts, as it reached the server.
        EXPECT_EQ(uploads().size(), c.uploadsSeen) << c.what;
        if (c.outcome == LkAutosaveOutcome::uploaded) {
            const auto* sent = uploads().at(0);
            EXPECT_EQ(sent->field("osId"), "windows");
            EXPECT_EQ(sent->field("title"), "S01");
            EXPECT_EQ(sent->field("sessionLogId"), "log-1");
            // A direct upload keeps the colons of the name, unlike the queued file below.
            EXPECT_EQ(sent->parts.at(0).fileName, "S01_2026-03-05T07:08:09.kvt");
        }
        if (c.outcome == LkAutosaveOutcome::queuedOffline) {
            // Only one case ends in the queue, so the index holds a single entry.
            const Json index = parseJson(*readFileBytes(queueDir / "index.json"));
            ASSERT_EQ(index.size(), 1u);
            std::vector<std::string> keys;
            for (const auto& [key, value] : index[0].items()) {
                keys.push_back(key);
            }
            // Compared as a vector, so the order of the keys in the file counts too.
            EXPECT_EQ(keys, (std::vector<std::string>{"id", "filename", "createdAtUtc", "title",
                                                      "sessionLogId", "osId", "scenarioId"}));
            const std::string id = index[0]["id"];
            // The stored name is the id, an underscore and the given name with "07:08:09" turned
            // into "07_08_09", since Windows allows no colons in file names.
            EXPECT_EQ(index[0]["filename"], id + "_S01_2026-03-05T07_08_09.kvt");
            EXPECT_EQ(index[0]["createdAtUtc"], "2026-03-05T07:08:10.000Z");
            EXPECT_EQ(readFileBytes(queueDir / (id + "_S01_2026-03-05T07_08_09.kvt")), "PK");
        }
    }
}

TEST_F(LkAutosaveServerTest, FlushesStartedTogetherUploadEachPackageOnce) {
    LkAutosaveQueue queue(folders, clock, random);
    for (const char* name : {"a.kvt", "b.kvt", "c.kvt"}) {
        // The same string serves as name and content, so the bodies compared below tell which
        // package was sent.
        queue.enqueue(name, std::nullopt, std::nullopt, name, std::nullopt);
    }
    QtHttpTransport other{&manager};
    Answers<LkAutosaveFlushResult> answers;
    service(transport).flushQueue(answers.collector());
    // Both flushes are started before the loop runs, so they overlap on the same queue through two
    // transports.
    service(other).flushQueue(answers.collector());
    const auto& results = answers.wait();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0], (LkAutosaveFlushResult{0, 0, 3}));
    // The second flush reports the same result as the first, although only three uploads reach the
    // server in all.
    EXPECT_EQ(results[1], results[0]);
    const auto sent = uploads();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0]->parts.at(0).body, "a.kvt");
    EXPECT_EQ(sent[2]->parts.at(0).body, "c.kvt");
}

TEST_F(LkAutosaveServerTest, APackageNamedAfterADottedScenarioIsQueuedSentOnceAndLeavesNothing) {
    const fs::path queueDir = LkAutosaveQueue(folders, clock, random).location();
    const auto filesInQueue = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(queueDir)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    };
    // The failed upload is what brings the package into the queue.
    server.inject("POST", "/lk/kvt", FakeLkServer::Reply::json(503, {{"detail", "down"}}));
    Answers<LkAutosaveResult> saved;
    service(transport).saveSession("S01..x_2026-03-05T07:08:09.kvt", "PK-dots", "S01..x", "log-1",
                                   "S01..x", saved.collector());
    ASSERT_EQ(saved.wait().at(0).outcome, LkAutosaveOutcome::queuedOffline);
    const auto queued = LkAutosaveQueue(folders, clock, random).list();
    ASSERT_EQ(queued.size(), 1u);
    // The double dot of "S01..x" shrinks to one in the file name, while the scenario id below
    // keeps both.
    EXPECT_EQ(queued[0].filename, queued[0].id + "_S01.x_2026-03-05T07_08_09.kvt");
    EXPECT_EQ(queued[0].scenarioId, "S01..x");

    server.clearInjection("POST", "/lk/kvt");
    // Drops the failed attempt, so the single upload counted below is the flush's own.
    server.clearRequests();
    Answers<LkAutosaveFlushResult> flushed;
    service(transport).flushQueue(flushed.collector());
    EXPECT_EQ(flushed.wait().at(0), (LkAutosaveFlushResult{0, 0, 1}));
    ASSERT_EQ(uploads().size(), 1u);
    EXPECT_EQ(uploads()[0]->parts.at(0).body, "PK-dots");
    // A flushed package goes out under its queue name, id prefix included.
    EXPECT_EQ(uploads()[0]->parts.at(0).fileName, queued[0].filename);
    EXPECT_EQ(filesInQueue(), std::vector<std::string>{"index.json"});

    // A package file no entry names (an older version's, killed between its package and its
    // index): the next queue takes it in and the flush after sends it.
    const std::string stray = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee_S02_2026.kvt";
    // Written straight into the folder, past the queue, so the index has no entry for it.
    writeFileAtomically(queueDir / stray, "PK-stray");
    server.clearRequests();
    Answers<LkAutosaveFlushResult> again;
    service(transport).flushQueue(again.collector());
    EXPECT_EQ(again.wait().at(0), (LkAutosaveFlushResult{0, 0, 1}));
    ASSERT_EQ(uploads().size(), 1u);
    EXPECT_EQ(uploads()[0]->parts.at(0).body, "PK-stray");
    EXPECT_EQ(uploads()[0]->parts.at(0).fileName, stray);
    EXPECT_EQ(filesInQueue(), std::vector<std::string>{"index.json"});
}

class LkAutosaveStallTest : public LkAutosaveServerTest {
  protected:
    // Far below the 10 s that Answers::wait() allows, so the transfer deadline ends the upload
    // first.
    LkAutosaveStallTest() { deadlines.transfer = std::chrono::milliseconds(300); }
};

TEST_F(LkAutosaveStallTest, AStalledUploadIsQueued) {
    server.inject("POST", "/lk/kvt", FakeLkServer::Reply::silence());
    const auto r = save();
    EXPECT_EQ(r.outcome, LkAutosaveOutcome::queuedOffline);
    EXPECT_EQ(r.message, "ApiException(0): No answer from server within 300 ms");
    // A queue built afresh counts the entry, so it was written to disk.
    EXPECT_EQ(LkAutosaveQueue(folders, clock, random).pendingCount(), 1u);
}

}  // namespace
}  // namespace korvalt::testing
