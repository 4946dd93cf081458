/*
 * Checks the Qt transport through ApiClient when the network misbehaves: silence, slow answers,
 * odd charsets, redirects, a closed port, and destruction with calls pending. Replies injected on
 * the list route decide the outcome, and the tests tell failures apart by type: ApiException,
 * FormatError or HttpTransportError. The deadlines are cut to fractions of a second to keep the
 * waits short.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "app/tests/services_qt/lk_server_fixture.h"

namespace korvalt::testing {
namespace {

// The first deadline, 200 ms, is the one listKvt runs into below.
class QtHttpTransportTest : public LkServerFixture {
  protected:
    QtHttpTransportTest()
        : LkServerFixture(
              ApiDeadlines{std::chrono::milliseconds(200), std::chrono::milliseconds(300)}) {}
};

TEST_F(QtHttpTransportTest, SilentRouteFailsAtTheDeadlineAsApiExceptionZero) {
    server.inject("GET", "/lk/kvt", FakeLkServer::Reply::silence());
    QElapsedTimer clock;
    clock.start();
    const auto r = call<std::vector<LkKvtItem>>([&](auto done) { client.listKvt(done); });
    // The upper limit stays well under the 10 s bound of call(), so the client's own deadline must
    // have ended the wait. The lower one shows it did wait, with some slack for timers that fire a
    // little early.
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_GE(clock.elapsed(), 150);
    ASSERT_TRUE(r.errorAs<ApiException>());
    EXPECT_EQ(r.errorText(), "ApiException(0): No answer from server within 200 ms");

    // A slow answer is cut off the same way; one inside the deadline arrives.
    auto slow = FakeLkServer::Reply::json(200, {{"items", Json::array()}});
    // 1000 ms is past the 200 ms deadline, while the 20 ms used further down is well inside it.
    slow.delay = std::chrono::milliseconds(1000);
    server.inject("GET", "/lk/kvt", slow);
    EXPECT_EQ(call<std::vector<LkKvtItem>>([&](auto done) { client.listKvt(done); })
                  .errorAs<ApiException>()
                  ->statusCode(),
              0);
    slow.delay = std::chrono::milliseconds(20);
    server.inject("GET", "/lk/kvt", slow);
    EXPECT_TRUE(call<std::vector<LkKvtItem>>([&](auto done) { client.listKvt(done); }).ok());
}

TEST_F(QtHttpTransportTest, BodiesAreDecodedByCharsetAndUnreadableOnesAreReadingErrors) {
    // In windows-1251 each byte is one letter, and the sequence is not valid UTF-8, so the right
    // title can only come from heeding the charset in the header.
    const std::string cp1251Title = "\xCF\xE0\xEA\xE5\xF2";  // "Пакет"
    server.inject("GET", "/lk/kvt",
                  FakeLkServer::Reply::text(
                      200,
                      R"({"items":[{"id":"1","createdAt":"2026-01-01T00:00:00Z","title":")" +
                          cp1251Title + "\"}]}",
                      "application/json; charset=windows-1251"));
    const auto ok = call<std::vector<LkKvtItem>>([&](auto done) { client.listKvt(done); });
    ASSERT_TRUE(ok.ok()) << ok.errorText();
    EXPECT_EQ(ok.value().at(0).title, "Пакет");

    // Both have status 200, so the server reported no error; it is the body that cannot be read,
    // once for its charset and once for being HTML.
    const FakeLkServer::Reply unreadable[] = {
        FakeLkServer::Reply::text(200, "{}", "application/json; charset=x-martian"),
        FakeLkServer::Reply::text(200, "<html>maintenance</html>", "text/html"),
    };
    for (const auto& reply : unreadable) {
        server.inject("GET", "/lk/kvt", reply);
        const auto r = call<std::vector<LkKvtItem>>([&](auto done) { client.listKvt(done); });
        ASSERT_FALSE(r.ok());
        // Hence no ApiException: a caller can tell a refusal by the server from an answer it could
        // not read.
        EXPECT_FALSE(r.errorAs<ApiException>()) << r.errorText();
        EXPECT_TRUE(r.errorAs<FormatError>()) << r.errorText();
    }
}

TEST_F(QtHttpTransportTest, RedirectsStayWithinTheOrigin) {
    // A second server on the same host has another port, which makes it another origin.
    FakeLkServer other(KORVALT_TESTDATA_DIR "/lk_server");
    ASSERT_TRUE(other.start());
    auto away = FakeLkServer::Reply::text(302, "");
    away.extraHeaders = {{"Location", other.baseUrl() + "/lk/kvt"}};
    server.inject("GET", "/lk/kvt", away);
    const auto r = call<std::vector<LkKvtItem>>([&](auto done) { client.listKvt(done); });
    EXPECT_FALSE(r.ok());
    // The loop passes too when no request got there; what matters is that none carried the token.
    for (const auto& request : other.requests()) {
        EXPECT_FALSE(request.header("Authorization")) << request.rawPath;
    }

    // Within the same server the redirect is followed with the credentials.
    auto home = FakeLkServer::Reply::text(307, "");
    home.extraHeaders = {{"Location", server.baseUrl() + "/lk/kvt-moved"}};
    server.inject("GET", "/lk/kvt", home);
    server.addRoute("GET", "/lk/kvt-moved", [](const auto&, const auto&) {
        return FakeLkServer::Reply::json(200, {{"items", Json::array()}});
    });
    const auto followed = call<std::vector<LkKvtItem>>([&](auto done) { client.listKvt(done); });
    EXPECT_TRUE(followed.ok()) << followed.errorText();
    // One call made two requests, and the last of them is the one to the new address.
    EXPECT_EQ(lastRequest().rawPath, "/lk/kvt-moved");
    EXPECT_EQ(lastRequest().header("Authorization"), "Bearer tok");
}

TEST_F(QtHttpTransportTest, UnreachableServerIsATransportError) {
    // Pick a port, then stop listening on it.
    {
        FakeLkServer gone(KORVALT_TESTDATA_DIR "/lk_server");
        ASSERT_TRUE(gone.start());
        // Replaces the fixture's address and outlives the block, so the next call heads for the
        // closed port.
        prefs.setString("api_base_url", gone.baseUrl());
    }
    const auto r = call<std::vector<LkKvtItem>>([&](auto done) { client.listKvt(done); });
    ASSERT_FALSE(r.ok());
    const auto failure = r.errorAs<HttpTransportError>();
    // Asserted before use, since the next line dereferences it.
    ASSERT_TRUE(failure) << r.errorText();
    EXPECT_EQ(failure->kind(), HttpTransportError::Kind::network);
}

TEST_F(QtHttpTransportTest, DestroyingTheTransportDropsPendingCallbacks) {
    // Silence keeps the first call pending until its transport is destroyed.
    server.inject("GET", "/lk/kvt", FakeLkServer::Reply::silence());
    bool called = false;
    {
        // Declared before the client that uses it, so the client is destroyed first.
        QtHttpTransport shortLived(&manager);
        ApiClient c(shortLived, prefs, secrets, random);
        c.listKvt([&](Result<std::vector<LkKvtItem>>) { called = true; });
        // Without a token the second call fails in the client itself; that failure is also
        // delivered later, not inside listKvt, and must be dropped as well.
        secrets.remove("lk_access_token");
        c.listKvt([&](Result<std::vector<LkKvtItem>>) { called = true; });  // queued failure
    }
    QEventLoop loop;
    // Runs the loop for 100 ms so that a callback still queued would get its chance to set the
    // flag.
    QTimer::singleShot(100, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace korvalt::testing
