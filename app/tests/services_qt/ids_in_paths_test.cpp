/*
 * Runs ApiClient operations against the fake server and checks what becomes of an id that a caller
 * puts into a request path. A table pairs each operation with the path its request must have, and
 * the test goes through that table with ids holding dots, slashes, query marks and blanks. The
 * operations answer with different types, so an adapter turns each answer into a plain success or
 * the original error. The test then compares the raw path that the server recorded, or, for a
 * refused id, checks the error and that nothing was sent.
 */
#include <gtest/gtest.h>

#include <functional>

#include "app/tests/services_qt/lk_server_fixture.h"

namespace korvalt::testing {
namespace {

using Done = std::function<void(Result<bool>)>;

// Reduces any operation's answer to whether it succeeded, so one table holds every call.
template <class T>
ResultCallback<T> answered(Done done) {
    // The error is passed on as it came, so errorAs<ArgumentError>() still finds its type in the
    // Result<bool>. `done` is captured by copy because the answer may come after the starting call
    // has returned.
    return [done](Result<T> r) {
        done(r.ok() ? Result<bool>::success(true) : Result<bool>::failure(r.error()));
    };
}

// One operation with one place for an id. The path needs "{}" exactly once: the test replaces the
// first one only, and without any the replace would throw std::out_of_range.
struct PathCall {
    const char* name;
    std::string path;  // "{}" stands where the id goes
    std::function<void(ApiClient&, const std::string&, Done)> start;
};

// An operation with two ids in its path has two rows, each varying one id and keeping the other
// fixed, so a failure names the position that was not encoded.
std::vector<PathCall> callsWithAnIdInThePath() {
    // The rows outlive this function, so the lambdas that need the list capture it by copy.
    const std::vector<std::string> cubes = {"c1"};
    return {
        {"downloadKvt", "/lk/kvt/{}/download",
         [](ApiClient& c, const std::string& id, Done d) {
             // The answer type has to be named, since it cannot be deduced from a Done.
             c.downloadKvt(id, answered<std::string>(d));
         }},
        {"symbolImage", "/isom/symbols/{}/image",
         [](ApiClient& c, const std::string& id, Done d) {
             c.symbolImage(id, answered<std::string>(d));
         }},
        {"getMyAssignment", "/me/assignments/{}",
         [](ApiClient& c, const std::string& id, Done d) {
             c.getMyAssignment(id, answered<Json>(d));
         }},
        {"submitAssignment", "/me/assignments/{}/submit",
         [](ApiClient& c, const std::string& id, Done d) {
             c.submitAssignment(id, {"t1"}, "p1", true, answered<Json>(d));
         }},
        {"copyAssignmentTaskToLk (assignment)", "/me/assignments/{}/tasks/t1/copy-to-lk",
         [](ApiClient& c, const std::string& id, Done d) {
             c.copyAssignmentTaskToLk(id, "t1", answered<std::string>(d));
         }},
        {"copyAssignmentTaskToLk (task)", "/me/assignments/a1/tasks/{}/copy-to-lk",
         [](ApiClient& c, const std::string& id, Done d) {
             c.copyAssignmentTaskToLk("a1", id, answered<std::string>(d));
         }},
        {"sprintProgress", "/me/sprints/{}/progress",
         [](ApiClient& c, const std::string& id, Done d) {
             c.sprintProgress(id, answered<Json>(d));
         }},
        {"sprintRetestEligibility", "/me/sprints/{}/retest-eligibility",
         [](ApiClient& c, const std::string& id, Done d) {
             c.sprintRetestEligibility(id, answered<Json>(d));
         }},
        {"substituteSprintSlot (sprint)", "/me/sprints/{}/slots/l1/substitute",
         [cubes](ApiClient& c, const std::string& id, Done d) {
             c.substituteSprintSlot(id, "l1", cubes, answered<Json>(d));
         }},
        {"substituteSprintSlot (slot)", "/me/sprints/s1/slots/{}/substitute",
         [cubes](ApiClient& c, const std::string& id, Done d) {
             c.substituteSprintSlot("s1", id, cubes, answered<Json>(d));
         }},
        {"rescheduleSprintSlot (sprint)", "/me/sprints/{}/slots/l1/reschedule",
         [](ApiClient& c, const std::string& id, Done d) {
             c.rescheduleSprintSlot(id, "l1", "2026-01-02", answered<Json>(d));
         }},
        {"rescheduleSprintSlot (slot)", "/me/sprints/s1/slots/{}/reschedule",
         [](ApiClient& c, const std::string& id, Done d) {
             c.rescheduleSprintSlot("s1", id, "2026-01-02", answered<Json>(d));
         }},
        {"skipSprintSlot (sprint)", "/me/sprints/{}/slots/l1/skip",
         [](ApiClient& c, const std::string& id, Done d) {
             c.skipSprintSlot(id, "l1", "ill", std::nullopt, answered<Json>(d));
         }},
        {"skipSprintSlot (slot)", "/me/sprints/s1/slots/{}/skip",
         [](ApiClient& c, const std::string& id, Done d) {
             c.skipSprintSlot("s1", id, "ill", std::nullopt, answered<Json>(d));
         }},
        {"ingestSprintSession", "/me/sprints/{}/sessions",
         [](ApiClient& c, const std::string& id, Done d) {
             c.ingestSprintSession(id, "p1", std::nullopt, std::nullopt, answered<std::string>(d));
         }},
        {"scoreSprintSession (sprint)", "/me/sprints/{}/sessions/x1/score",
         [](ApiClient& c, const std::string& id, Done d) {
             c.scoreSprintSession(id, "x1", answered<Json>(d));
         }},
        {"scoreSprintSession (session)", "/me/sprints/s1/sessions/{}/score",
         [](ApiClient& c, const std::string& id, Done d) {
             c.scoreSprintSession("s1", id, answered<Json>(d));
         }},
        {"competitionComparePack", "/competitions/{}/compare-pack",
         [](ApiClient& c, const std::string& id, Done d) {
             c.competitionComparePack(id, answered<std::vector<CompareParticipant>>(d));
         }},
        {"upsertMemorialTrack", "/memorial-tracks/{}",
         [](ApiClient& c, const std::string& id, Done d) {
             // Here the id travels as the first value of a record, not as an argument of its own,
             // yet it ends up in the path all the same.
             c.upsertMemorialTrack({id, "T", Json::object()}, answered<Json>(d));
         }},
    };
}

using IdsInPathsTest = LkServerFixture;

// What reaches the server is checked, not the address the client built: Qt's URL handling
// decodes "%2E" and collapses dot segments, which would send the token to a shorter path.
TEST_F(IdsInPathsTest, TheServerSeesTheEncodedIdOrNoRequestNeverAShorterPath) {
    // Sent bare, "a/b" would become two path segments and "a?b#c" would end the path after "a", so
    // both must arrive percent-encoded within one segment.
    const struct {
        std::string id;
        std::optional<std::string> encoded;  // none: refused before sending
    } ids[] = {
        {".", std::nullopt},    {"..", std::nullopt}, {"a/b", "a%2Fb"},
        {"a?b#c", "a%3Fb%23c"}, {"a b", "a%20b"},
    };
    for (const auto& call : callsWithAnIdInThePath()) {
        for (const auto& id : ids) {
            // Cleared for each id, so the counts below belong to this call alone.
            server.clearRequests();
            const auto r =
                awaitResult<bool>([&](Done done) { call.start(client, id.id, std::move(done)); });
            // This holds for refused ids too: a refusal must still answer through the callback and
            // not leave the caller waiting.
            ASSERT_TRUE(r) << call.name << " " << id.id;
            if (!id.encoded) {
                EXPECT_TRUE(server.requests().empty()) << call.name << " " << id.id;
                EXPECT_TRUE(r->errorAs<ArgumentError>()) << call.name << " " << id.id;
                EXPECT_EQ(r->errorText(),
                          "The id \"" + id.id + "\" cannot be part of a server address")
                    << call.name;
                // With nothing sent, there is no path to compare.
                continue;
            }
            std::string expected = call.path;
            // For example, "/me/sprints/s1/slots/{}/skip" with the id "a/b" becomes
            // "/me/sprints/s1/slots/a%2Fb/skip".
            expected.replace(expected.find("{}"), 2, *id.encoded);
            // The assertion guards the index in the next check. Whether the operation itself
            // succeeded is not tested, as only the path matters here.
            ASSERT_EQ(server.requests().size(), 1u) << call.name << " " << id.id;
            EXPECT_EQ(server.requests()[0].rawPath, expected) << call.name << " " << id.id;
        }
    }
}

}  // namespace
}  // namespace korvalt::testing
