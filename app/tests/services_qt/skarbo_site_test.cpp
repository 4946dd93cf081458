/*
 * Runs the catalogue client through Qt's network stack against a local server whose routes each
 * test sets up. The fixture owns the network manager, the server and the transport; await turns a
 * callback into a return value by spinning an event loop, which also lets the server answer on the
 * same thread. Tests then compare the result with what the server recorded.
 */
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTimer>
#include <optional>

#include "app/services/map_catalog/skarbo_client.h"
#include "app/services/qt/qt_http_transport.h"
#include "app/tests/support/fake_lk_server.h"

namespace korvalt::testing {
namespace {

using Reply = FakeLkServer::Reply;

// The catalogue client over the real transport against a small site on 127.0.0.1.
class SkarboSiteTest : public ::testing::Test {
  protected:
    SkarboSiteTest() : server(KORVALT_TESTDATA_DIR "/lk_server") {
        manager.setProxy(QNetworkProxy::NoProxy);
        EXPECT_TRUE(server.start());
    }

    template <class T, class Op>
    std::optional<T> await(Op op) {
        std::optional<T> out;
        QEventLoop loop;
        op([&](T value) {
            out = std::move(value);
            loop.quit();
        });
        // The callback may already have run inside op; quitting a loop that has not started does
        // nothing, so exec would then wait out the ten seconds. An empty result means that no
        // answer came in time.
        if (!out) {
            QTimer::singleShot(std::chrono::seconds(10), &loop, [&] { loop.quit(); });
            loop.exec();
        }
        return out;
    }

    // Tests call this as a temporary that is destroyed before await starts its loop, so a request
    // has to outlive its client.
    SkarboClient client(std::chrono::milliseconds page = std::chrono::seconds(8)) {
        return SkarboClient(
            transport, server.baseUrl(),
            SkarboClientLimits{page, std::chrono::seconds(60), 1 << 20, 1 << 20, {}});
    }

    QNetworkAccessManager manager;
    FakeLkServer server;
    QtHttpTransport transport{&manager};
};

TEST_F(SkarboSiteTest, ProbeTakesAnyAnswerOfTheHomePageOrTheParksScript) {
    // No page at "/": the 404 still shows the site is there.
    EXPECT_EQ(await<bool>([&](auto done) { client().probeAccess(done); }), true);

    server.addRoute("GET", "/", [](const auto&, const auto&) { return Reply::text(500, "x"); });
    server.addRoute("GET", "/js/maps-parks.js",
                    [](const auto&, const auto&) { return Reply::text(200, "var maps = [];"); });
    EXPECT_EQ(await<bool>([&](auto done) { client().probeAccess(done); }), true);

    // An injected reply is used only where a route matches, so this relies on the two routes added
    // above. Silence leaves the connection open, and the 300 ms page limit ends the wait.
    server.inject("GET", "/", Reply::silence());
    server.inject("GET", "/js/maps-parks.js", Reply::silence());
    EXPECT_EQ(
        await<bool>([&](auto done) { client(std::chrono::milliseconds(300)).probeAccess(done); }),
        false);
}

TEST_F(SkarboSiteTest, ReadsARegionAndDownloadsFromTheUrlWhenTheLinkIsGone) {
    server.addRoute("GET", "/js/maps-parks.js", [](const auto&, const auto&) {
        return Reply::text(200, R"(var maps = [{name: "Sosnovka", year: 2019,
            url: '/img/s.png', link: ['./img/gone.jpg']}];)",
                           "application/javascript");
    });
    server.addRoute("GET", "/img/s.png",
                    [](const auto&, const auto&) { return Reply::text(200, "PNG", "image/png"); });
    const auto maps = await<Result<std::vector<SkarboMapEntry>>>(
        [&](auto done) { client().fetchRegion(skarboRegions()[0], done); });
    ASSERT_TRUE(maps && maps->ok()) << (maps ? maps->errorText() : "no answer");
    ASSERT_EQ(maps->value().size(), 1u);
    EXPECT_EQ(maps->value()[0].label(), "Sosnovka (2019)");

    const auto image = await<Result<SkarboDownload>>(
        [&](auto done) { client().downloadMap(maps->value()[0], done); });
    ASSERT_TRUE(image && image->ok()) << (image ? image->errorText() : "no answer");
    EXPECT_EQ(image->value().bytes, "PNG");
    EXPECT_EQ(image->value().fileName, "s.png");
    ASSERT_GE(server.requests().size(), 2u);
    // The link has no route and gets a 404, so the last two requests are the link and then the
    // url.
    EXPECT_EQ(server.requests()[server.requests().size() - 2].rawPath, "/img/gone.jpg");
    EXPECT_EQ(server.requests().back().header("Accept"), "image/*,*/*");

    server.addRoute("GET", "/img/big.jpg", [](const auto&, const auto&) {
        // One byte over the client's limit: 1048577 against 1048576.
        return Reply::text(200, std::string((1 << 20) + 1, 'x'), "image/jpeg");
    });
    const auto big = await<Result<SkarboDownload>>([&](auto done) {
        client().downloadMap({"parks", "Big", std::nullopt, "/img/big.jpg", std::nullopt, {}},
                             done);
    });
    ASSERT_TRUE(big);
    EXPECT_EQ(big->errorText(), "Download failed: Image larger than 1 MB");
}

}  // namespace
}  // namespace korvalt::testing
