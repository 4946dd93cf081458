/*
 * Drives ApiClient through the real Qt transport against a local fake server, checking both what
 * was sent and what came back. A test starts an operation with the fixture's call(), which blocks
 * until the answer arrives, then looks at the Result and at the server's record of requests. The
 * fixture starts logged in, so tests that need another state change prefs or secrets first.
 * lastRequest() moves on with the next request, so it has to be checked before another call is
 * made.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "app/tests/services_qt/lk_server_fixture.h"

namespace korvalt::testing {
namespace {

using LkServerClientTest = LkServerFixture;

// Keeps the order and any repeats, so comparing the result pins the exact form, with no part
// extra.
std::vector<std::string> partNames(const FakeLkServer::Request& r) {
    std::vector<std::string> names;
    for (const auto& p : r.parts) {
        names.push_back(p.name);
    }
    return names;
}

TEST_F(LkServerClientTest, LoginByCodeThenAuthorisedCalls) {
    // The fixture starts with the token "tok"; with that gone, the token found after confirmEmail
    // can only come from this login.
    secrets.remove("lk_access_token");
    const auto code = call<std::optional<std::string>>(
        [&](auto done) { client.requestEmailCode(" a@b.c ", done); });
    ASSERT_TRUE(code.ok()) << code.errorText();
    ASSERT_TRUE(code.value());
    EXPECT_EQ(code.value(), server.loginCode("a@b.c"));

    const auto login = call<LoginResult>(
        [&](auto done) { client.confirmEmail(" a@b.c ", " " + *code.value() + " ", done); });
    ASSERT_TRUE(login.ok()) << login.errorText();
    // Read only after confirmEmail, because the id in the body must be the one kept in prefs.
    const std::string deviceId = *prefs.getString("kvt_auth_device_id");
    // The body is compared as text, so the order of keys counts too, and both the address and the
    // code must arrive trimmed.
    EXPECT_EQ(lastRequest().body, R"({"email":"a@b.c","token":")" + *code.value() +
                                      R"(","deviceId":")" + deviceId + "\"}");
    EXPECT_EQ(lastRequest().header("Content-Type"), "application/json");
    EXPECT_FALSE(lastRequest().header("Authorization"));
    EXPECT_EQ(prefs.getString("lk_user_email"), login.value().userId);
    EXPECT_EQ(secrets.get("lk_access_token"), login.value().accessToken);
    // The token belongs in the secret store alone; a copy in prefs would be a leak into plain
    // settings.
    EXPECT_FALSE(prefs.contains("lk_access_token"));

    // No token is passed here: the client has to pick up the one the login has just stored.
    const auto list = call<std::vector<LkKvtItem>>([&](auto done) { client.listKvt(done); });
    ASSERT_TRUE(list.ok()) << list.errorText();
    EXPECT_EQ(lastRequest().header("Authorization"), "Bearer " + login.value().accessToken);
    EXPECT_EQ(lastRequest().header("Accept"), "application/json");

    // A wrong code is refused with the server's text and leaves the login as it was.
    const auto wrong =
        call<LoginResult>([&](auto done) { client.confirmEmail("a@b.c", "000000", done); });
    EXPECT_EQ(wrong.errorText(), "ApiException(400): Invalid or expired code");
    EXPECT_EQ(secrets.get("lk_access_token"), login.value().accessToken);
}

TEST_F(LkServerClientTest, StoredAddressIsCleanedAndNoTokenSendsNothing) {
    // Spaces and trailing slashes must go before the path is joined on. If the three slashes
    // stayed, the server would see "////lk/kvt" instead of "/lk/kvt".
    prefs.setString("api_base_url", "  " + server.baseUrl() + "///  ");
    ASSERT_TRUE(call<std::vector<LkKvtItem>>([&](auto done) { client.listKvt(done); }).ok());
    EXPECT_EQ(lastRequest().method, "GET");
    EXPECT_EQ(lastRequest().rawPath, "/lk/kvt");

    // Forgets the earlier list request, so that an empty record below proves nothing was sent.
    server.clearRequests();
    // An empty token counts as not being logged in: the client answers 401 in its own words
    // without going to the network.
    secrets.set("lk_access_token", "");
    const auto r = call<std::vector<LkKvtItem>>([&](auto done) { client.listKvt(done); });
    EXPECT_EQ(r.errorText(), "ApiException(401): Not logged in");
    EXPECT_TRUE(server.requests().empty());

    // A token that is merely wrong does get sent, so this 401 carries the server's text instead.
    secrets.set("lk_access_token", "stale");
    const auto stale = call<std::vector<LkKvtItem>>([&](auto done) { client.listKvt(done); });
    EXPECT_EQ(stale.errorText(), "ApiException(401): Invalid or missing token");
}

TEST_F(LkServerClientTest, UploadListAndDownloadAPackage) {
    UploadKvtRequest up;
    // The explicit length carries the bytes past the zero in the middle, where a C string would
    // end. Eleven characters plus the literal's closing zero give the 12 expected in sizeBytes.
    up.bytes = std::string("PK\x03\x04\0\xFF data", 12);
    up.fileName = "korvalt_2026-12-14T10-00-00.kvt";
    up.osId = "windows";
    // A title of spaces counts as none: no "title" part is sent, and displayTitle() falls back to
    // the file name.
    up.title = "   ";
    up.packageKind = " semi ";
    up.assignmentId = "as-1";
    const auto item = call<LkKvtItem>([&](auto done) { client.uploadKvt(up, done); });
    ASSERT_TRUE(item.ok()) << item.errorText();

    // This refers into the server's record, so it is used up before the next call adds a request.
    const auto& sent = lastRequest();
    EXPECT_EQ(partNames(sent),
              (std::vector<std::string>{"file", "osId", "packageKind", "assignmentId"}));
    EXPECT_EQ(sent.parts[0].fileName, up.fileName);
    EXPECT_EQ(sent.parts[0].body, up.bytes);
    EXPECT_EQ(sent.field("packageKind"), "semi");
    EXPECT_EQ(item.value().displayTitle(), up.fileName);
    EXPECT_EQ(item.value().packageKind, "semi");
    EXPECT_EQ(item.value().sizeBytes, 12);

    const auto list = call<std::vector<LkKvtItem>>([&](auto done) { client.listKvt(done); });
    ASSERT_EQ(list.value().size(), 1u);
    const auto bytes =
        call<std::string>([&](auto done) { client.downloadKvt(item.value().id, done); });
    EXPECT_EQ(bytes.value(), up.bytes);

    // The id must stay one path segment: a bare slash would split it and a bare question mark
    // would start a query, hence %2F and %3F.
    const auto missing = call<std::string>([&](auto done) { client.downloadKvt("x/y?z", done); });
    EXPECT_EQ(lastRequest().rawPath, "/lk/kvt/x%2Fy%3Fz/download");
    EXPECT_EQ(missing.errorText(), "ApiException(404): Package not found");
}

TEST_F(LkServerClientTest, CopiedTaskPackageDownloadsAsTheFixture) {
    // The answer is the id of the copy, which downloadKvt then takes like that of an uploaded
    // package.
    const auto id =
        call<std::string>([&](auto done) { client.copyAssignmentTaskToLk("as-1", "t-1", done); });
    ASSERT_TRUE(id.ok()) << id.errorText();
    EXPECT_EQ(lastRequest().body, "{}");
    const auto bytes = call<std::string>([&](auto done) { client.downloadKvt(id.value(), done); });
    // This file lies in the folder the fixture gives the server, so equal bytes mean the package
    // came through unaltered.
    QFile fixture(KORVALT_TESTDATA_DIR "/lk_server/task_material.kvt");
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    EXPECT_EQ(bytes.value(), fixture.readAll().toStdString());
}

TEST_F(LkServerClientTest, CoachAndCatalogueAnswersFromFixtures) {
    const auto sprint = call<std::optional<Json>>([&](auto done) { client.activeSprint(done); });
    // The first value() opens the Result, the second the optional inside it.
    EXPECT_EQ(sprint.value().value()["id"], "sp-2");
    const auto progress = call<Json>([&](auto done) { client.sprintProgress("sp-2", done); });
    EXPECT_EQ(progress.value()["slots"].size(), 3u);
    const auto assignment = call<Json>([&](auto done) { client.getMyAssignment("as-1", done); });
    EXPECT_EQ(assignment.value()["groupId"], "G7");
    const auto symbols =
        call<std::vector<IsomSymbolInfo>>([&](auto done) { client.listIsomSymbols(done); });
    ASSERT_EQ(symbols.value().size(), 3u);
    // The symbol list is asked for without the token, even though one is stored.
    EXPECT_FALSE(lastRequest().header("Authorization"));
    // The empty last text adds no key: the body holds the reason alone.
    const auto skip = call<Json>(
        [&](auto done) { client.skipSprintSlot("sp-2", "sl-3", "ill", std::string(), done); });
    EXPECT_EQ(lastRequest().body, R"({"reason":"ill"})");
    EXPECT_EQ(skip.value()["action"], "skip");
}

TEST_F(LkServerClientTest, ComparePackKeepsTheServersOrderAndReadsLeniently) {
    const auto pack = call<std::vector<CompareParticipant>>(
        [&](auto done) { client.competitionComparePack("race 1/b", done); });
    ASSERT_TRUE(pack.ok()) << pack.errorText();
    // In a path a space becomes %20, not a plus sign, and the slash inside the id becomes %2F.
    EXPECT_EQ(lastRequest().rawPath, "/competitions/race%201%2Fb/compare-pack");
    EXPECT_TRUE(lastRequest().header("Authorization"));
    const auto& p = pack.value();
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].id, "p-me");
    EXPECT_TRUE(p[0].isMe);
    EXPECT_FALSE(p[1].isMe);
    // Milliseconds must survive: 1063 ms would be 1 s if the time were cut to whole seconds.
    EXPECT_EQ(p[1].finishAt, std::chrono::milliseconds(1063));
    EXPECT_EQ(p[1].splits.size(), 3u);
    EXPECT_EQ(p[1].trackPoints.size(), 2u);
    // 36120 s is 10 h 2 min.
    EXPECT_EQ(p[2].startClock, std::chrono::seconds(36120));
    // A participant without a finish stays in the list with an empty finishAt; it does not fail
    // the whole pack.
    EXPECT_FALSE(p[2].finishAt);
}

TEST_F(LkServerClientTest, ErrorMessagesThroughTheWire) {
    struct Case {
        const char* body;
        const char* contentType;
        const char* message;
    };
    // In "detail", a message wins over a code, a plain string is taken as it is, and an object
    // with neither is written out whole. HTML loses its tags and &nbsp; becomes a space. When no
    // text is left, the standard phrase for status 500 stands in.
    const Case cases[] = {
        {R"({"detail":{"code":"c"}})", "application/json", "c"},
        {R"({"detail":{"message":"m","code":"c"}})", "application/json", "m"},
        {R"({"detail":"t"})", "application/json", "t"},
        {R"({"detail":{"x":1,"y":[1,2]}})", "application/json", "{x: 1, y: [1, 2]}"},
        {R"({"error":"e"})", "application/json", "e"},
        {"<html><body><h1>Bad&nbsp;Gateway</h1>\n<p>nginx</p></body></html>", "text/html",
         "Bad Gateway nginx"},
        {"<html></html>", "text/html", "Internal Server Error"},
        {"", "", "Internal Server Error"},
    };
    for (const auto& c : cases) {
        server.inject("GET", "/lk/kvt", FakeLkServer::Reply::text(500, c.body, c.contentType));
        const auto r = call<std::vector<LkKvtItem>>([&](auto done) { client.listKvt(done); });
        // The body is printed on failure to tell which row broke.
        EXPECT_EQ(r.errorText(), std::string("ApiException(500): ") + c.message) << c.body;
    }
}

TEST_F(LkServerClientTest, AMemorialOverlappingAnotherIsRefusedUntilOverwriteIsAsked) {
    UpsertMemorialRequest first;
    first.id = "m1";
    first.name = "Old Oak";
    first.lat = 59.0;
    first.lon = 30.0;
    // The length is given because these are raw bytes: two escapes and four letters make 6,
    // without the closing zero.
    first.photo = std::string("\xFF\xD8jpeg", 6);
    const auto stored =
        call<MemorialPlaceDto>([&](auto done) { client.upsertMemorial(first, done); });
    ASSERT_TRUE(stored.ok()) << stored.errorText();
    EXPECT_TRUE(stored.value().hasPhoto);
    // A whole number keeps its decimal part on the wire: "59.0", not "59".
    EXPECT_EQ(lastRequest().field("lat"), "59.0");

    // The same name 11 m away is taken for the same place.
    UpsertMemorialRequest second = first;
    second.id = "m2";
    // A degree of latitude is about 111 km, so 0.0001 of it is about 11 m.
    second.lat = 59.0001;
    second.photo.reset();
    const auto refused =
        call<MemorialPlaceDto>([&](auto done) { client.upsertMemorial(second, done); });
    // The type is asserted first, since the checks below dereference the typed error.
    ASSERT_TRUE(refused.errorAs<MemorialOverlapException>()) << refused.errorText();
    EXPECT_EQ(refused.errorText(), "MemorialOverlapException(m1)");
    EXPECT_EQ(refused.errorAs<MemorialOverlapException>()->overlap()->name, "Old Oak");

    // Only this flag differs from the refused request, so it alone turns the refusal into a
    // success.
    second.overwriteIfOverlap = true;
    ASSERT_TRUE(
        call<MemorialPlaceDto>([&](auto done) { client.upsertMemorial(second, done); }).ok());
    const auto list =
        call<std::vector<MemorialPlaceDto>>([&](auto done) { client.listMemorials(done); });
    ASSERT_TRUE(list.ok()) << list.errorText();
    // One entry, not two: the overwrite put m2 in the place of m1.
    ASSERT_EQ(list.value().size(), 1u);
    EXPECT_EQ(list.value()[0].id, "m2");
}

TEST_F(LkServerClientTest, ParsesAProtocolOrReportsWhyNot) {
    // The same request is sent twice, so the differing outcomes come from the server's answer
    // alone.
    const ParseProtocolRequest request{"sportident_html", "https://example.org/r.html",
                                       "Anna Petrova", std::string("W21")};
    const auto parsed =
        call<ProtocolParseAnswer>([&](auto done) { client.parseProtocol(request, done); });
    ASSERT_TRUE(parsed.ok()) << parsed.errorText();
    EXPECT_EQ(parsed.value().competitionId, "comp-42");
    EXPECT_EQ(parsed.value().result.controls.size(), 2u);
    // 1190 s is 19 min 50 s.
    EXPECT_EQ(parsed.value().result.finishAt, Duration(std::chrono::seconds(1190)));

    // A 422 with this code must surface as a ProtocolParseException, with "kind" turned into its
    // enum value, and not as a bare status error.
    server.inject(
        "POST", "/me/protocols/parse",
        FakeLkServer::Reply::json(422, Json::parse(R"({"detail": {"code": "protocol_parse_failed",
                                                      "kind": "athleteNotFound"}})")));
    const auto failed =
        call<ProtocolParseAnswer>([&](auto done) { client.parseProtocol(request, done); });
    ASSERT_TRUE(failed.errorAs<ProtocolParseException>()) << failed.errorText();
    EXPECT_EQ(failed.errorAs<ProtocolParseException>()->kind(), ProtocolParseFail::athleteNotFound);
}

}  // namespace
}  // namespace korvalt::testing
