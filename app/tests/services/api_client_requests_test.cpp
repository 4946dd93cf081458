/*
 * Checks the requests the API client builds and how it reads the answers, with no network: the
 * test queues an answer on the fixture's transport, runs one operation through `call`, then looks
 * at the returned result and at `sent()`. The order matters, since the answer has to be queued
 * before the call that uses it. Bodies and URLs are compared as exact text, so a change in key
 * order, an extra key or a missing one fails a test. Failures are told apart by error type: a
 * refused status is an ApiException, an answer of the wrong shape a TypeError.
 */
#include <gtest/gtest.h>

#include "app/tests/services/api_client_fixture.h"

namespace korvalt::testing {
namespace {

using RequestTest = ApiClientFixture;

// Keeps the order of the parts and any repeated name, so one comparison with a list checks order,
// omissions and duplicates together.
std::vector<std::string> partNames(const HttpRequest& r) {
    std::vector<std::string> names;
    for (const auto& p : r.parts) {
        names.push_back(p.name);
    }
    return names;
}

TEST_F(RequestTest, UploadSendsFileFirstThenNonBlankTrimmedFieldsInOrder) {
    transport.enqueueJson(201, R"({"id": "p1", "createdAt": "2026-03-01T10:00:00Z"})");
    UploadKvtRequest up;
    // The length is given because the last byte is zero: a string made from the literal alone
    // would stop there and hold 4 bytes, and the test could not notice a body cut at a zero byte.
    up.bytes = std::string("PK\x03\x04\0", 5);
    up.fileName = "korvalt_2026-03-01T10-00-00.kvt";
    // Blanks around a value are cut, so this goes out as "windows". The title is only blanks and
    // the session log id is empty, so neither becomes a part, which leaves three text parts after
    // the file.
    up.osId = " windows ";
    up.title = "   ";
    up.sessionLogId = "";
    up.packageKind = "semi";
    up.assignmentId = "A7";
    const auto r = call<LkKvtItem>([&](auto done) { client.uploadKvt(up, done); });
    ASSERT_TRUE(r.ok()) << r.errorText();
    EXPECT_EQ(r.value().id, "p1");

    EXPECT_EQ(sent().method, "POST");
    EXPECT_EQ(sent().url, "http://lk.test/lk/kvt");
    EXPECT_EQ(partNames(sent()),
              (std::vector<std::string>{"file", "osId", "packageKind", "assignmentId"}));
    EXPECT_EQ(sent().parts[0].body, up.bytes);
    EXPECT_EQ(sent().parts[0].fileName, up.fileName);
    EXPECT_EQ(sent().parts[1].body, "windows");
    // Only the file part carries a file name; a text field has none.
    EXPECT_FALSE(sent().parts[1].fileName);
    EXPECT_EQ(sent().deadline, std::chrono::minutes(5));
    // The transport sets the multipart content type with its boundary.
    EXPECT_FALSE(findHttpHeader(sent().headers, "Content-Type"));
}

TEST_F(RequestTest, UploadErrorIsDetailed) {
    // The detail object serves twice: its code becomes the message, and the whole object stays
    // readable through detail(), here with the limit of 10.
    transport.enqueueJson(413, R"({"detail": {"code": "too_large", "limit": 10}})");
    const auto r = call<LkKvtItem>([&](auto done) { client.uploadKvt({}, done); });
    ASSERT_TRUE(r.errorAs<ApiException>());
    EXPECT_EQ(r.errorText(), "ApiException(413): too_large");
    EXPECT_EQ(r.errorAs<ApiException>()->detail().value()["limit"], 10);
}

TEST_F(RequestTest, SprintAndAssignmentBodies) {
    struct Case {
        // One signature lets operations with different arguments share the table; each lambda
        // fixes its own arguments and passes the callback on.
        std::function<void(ApiClient&, ResultCallback<Json>)> op;
        const char* path;
        const char* body;
    };
    // The first two rows expect the same body: an empty note and an absent one both leave the key
    // out, rather than sending "" or null.
    const Case cases[] = {
        {[](ApiClient& c, auto d) { c.skipSprintSlot("S", "L", "ill", std::string(), d); },
         "/me/sprints/S/slots/L/skip", R"({"reason":"ill"})"},
        {[](ApiClient& c, auto d) { c.skipSprintSlot("S", "L", "ill", std::nullopt, d); },
         "/me/sprints/S/slots/L/skip", R"({"reason":"ill"})"},
        {[](ApiClient& c, auto d) { c.skipSprintSlot("S", "L", "ill", "flu", d); },
         "/me/sprints/S/slots/L/skip", R"({"reason":"ill","note":"flu"})"},
        {[](ApiClient& c, auto d) {
             c.substituteSprintSlot("S", "L", {"CP01", "CQ02"}, d);
         },
         "/me/sprints/S/slots/L/substitute", R"({"cubeIds":["CP01","CQ02"]})"},
        {[](ApiClient& c, auto d) { c.rescheduleSprintSlot("S", "L", "2026-02-03", d); },
         "/me/sprints/S/slots/L/reschedule", R"({"date":"2026-02-03"})"},
        {[](ApiClient& c, auto d) { c.scoreSprintSession("S", "X", d); },
         "/me/sprints/S/sessions/X/score", R"({"success":true})"},
        {[](ApiClient& c, auto d) { c.submitAssignment("A", {"t1"}, "p9", false, d); },
         "/me/assignments/A/submit",
         R"({"taskIds":["t1"],"studentLkKvtId":"p9","shareToCoach":false})"},
        {[](ApiClient& c, auto d) {
             // The track's own id goes into the path, while the body holds only title and payload.
             // The id inside the payload is plain content and is passed through.
             c.upsertMemorialTrack({"m1", "Hill", Json::parse(R"({"id":"m1"})")}, d);
         },
         "/memorial-tracks/m1", R"({"title":"Hill","payload":{"id":"m1"}})"},
    };
    for (const auto& c : cases) {
        transport.enqueueJson(200, R"({"ok": true})");
        const auto r = call<Json>([&](auto done) { c.op(client, done); });
        ASSERT_TRUE(r.ok()) << c.path << ": " << r.errorText();
        EXPECT_EQ(r.value(), Json::parse(R"({"ok": true})"));
        EXPECT_EQ(sent().url, std::string("http://lk.test") + c.path);
        // Compared as text and not as parsed JSON, so the order of keys and the lack of spaces are
        // part of what is checked.
        EXPECT_EQ(sent().body, c.body) << c.path;
    }
}

TEST_F(RequestTest, IngestSendsOptionalKeysOnlyWhenGivenAndNeedsSessionId) {
    transport.enqueueJson(201, R"({"sessionId": "ss1"})");
    auto r = call<std::string>([&](auto done) {
        client.ingestSprintSession("S", "/tmp/a.kvt", std::nullopt, std::nullopt, done);
    });
    EXPECT_EQ(r.value(), "ss1");
    EXPECT_EQ(sent().body, R"({"kvtOrSessionRef":"/tmp/a.kvt"})");

    // The answer has "id" but no "sessionId". The status is accepted, yet the call fails with a
    // TypeError, because there is no session id to return.
    transport.enqueueJson(200, R"({"id": "ss1"})");
    r = call<std::string>([&](auto done) {
        client.ingestSprintSession("S", "ref", "slot", std::vector<std::string>{"CP01"}, done);
    });
    // The body can be checked although the call failed, since the request had gone out before the
    // answer was read.
    EXPECT_EQ(sent().body, R"({"kvtOrSessionRef":"ref","slotId":"slot","cubeIds":["CP01"]})");
    EXPECT_TRUE(r.errorAs<TypeError>()) << r.errorText();
}

TEST_F(RequestTest, SuccessCodesDifferByOperation) {
    // skip accepts 200 only, submit 200 or 201.
    transport.enqueueJson(201, R"({})");
    // 201 is a success in HTTP terms, but this operation counts it as a failure. The same status
    // and body pass for the submit call below.
    EXPECT_FALSE(call<Json>([&](auto d) { client.skipSprintSlot("S", "L", "r", {}, d); }).ok());
    transport.enqueueJson(201, R"({})");
    EXPECT_TRUE(call<Json>([&](auto d) { client.submitAssignment("A", {}, "p", true, d); }).ok());
}

TEST_F(RequestTest, SprintLookupsTakeFirstMatchInServerOrder) {
    // Two items are active, so the result shows which one wins: the search passes over 1 and 2 and
    // stops at 3, never reaching 4. The completed one is found at the first item.
    const char* list = R"({"items": [{"id": "1", "status": "completed"},
                                     {"id": "2", "status": "planned"},
                                     {"id": "3", "status": "active"},
                                     {"id": "4", "status": "active"}]})";
    transport.enqueueJson(200, list);
    auto r = call<std::optional<Json>>([&](auto done) { client.activeSprint(done); });
    // The outer value() opens the result, the inner one the optional sprint.
    EXPECT_EQ(r.value().value()["id"], "3");
    transport.enqueueJson(200, list);
    r = call<std::optional<Json>>([&](auto done) { client.latestCompletedSprint(done); });
    EXPECT_EQ(r.value().value()["id"], "1");

    // An answer without "items" counts as an empty list, so the lookup succeeds and holds no
    // sprint instead of failing.
    transport.enqueueJson(200, "{}");
    r = call<std::optional<Json>>([&](auto done) { client.activeSprint(done); });
    EXPECT_EQ(r.value(), std::nullopt);
    EXPECT_EQ(sent().url, "http://lk.test/me/sprints");
}

TEST_F(RequestTest, AssignmentListCopiesObjectsAndCopyNeedsPackageId) {
    transport.enqueueJson(200, R"({"items": [{"id": "a", "tasks": [1]}]})");
    const auto list = call<std::vector<Json>>([&](auto done) { client.listMyAssignments(done); });
    ASSERT_EQ(list.value().size(), 1u);
    EXPECT_EQ(list.value()[0]["tasks"], Json::parse("[1]"));

    // One item that is not an object fails the whole list; it is not skipped.
    transport.enqueueJson(200, R"({"items": [1]})");
    EXPECT_TRUE(call<std::vector<Json>>([&](auto done) {
                    client.listMyAssignments(done);
                }).errorAs<TypeError>());

    // Without "packageId" in the answer the copy has no id to hand back, so even an accepted 201
    // ends in a TypeError.
    transport.enqueueJson(201, R"({"id": "x"})");
    EXPECT_TRUE(call<std::string>([&](auto done) {
                    client.copyAssignmentTaskToLk("a", "t", done);
                }).errorAs<TypeError>());
}

TEST_F(RequestTest, PayloadThatJsonCannotCarryFailsThroughTheCallback) {
    Json payload = Json::object();
    // JSON has no notation for NaN, so the value can be held in memory but not written into a
    // body.
    payload["x"] = std::nan("");
    const auto r = call<Json>([&](auto done) {
        client.upsertMemorialTrack({"m", "t", payload}, done);
    });
    EXPECT_TRUE(r.errorAs<JsonValueError>());
    // The failure comes while the body is being made, so no request reaches the transport, and the
    // caller still hears of it through the callback.
    EXPECT_TRUE(transport.requests().empty());
}

}  // namespace
}  // namespace korvalt::testing
