/*
 * Checks where a symbol's picture comes from: a shipped asset first, then one request to the
 * configured server, or the map icon when the symbol's flag is false. resolve() answers at once
 * with a status and, while a picture is loading, keeps the caller's callback until the transport
 * delivers. Results, failures included, are kept per server address for the life of the
 * IsomSymbolPictures object. Answers move only when a test calls deliverAll(), so the state before
 * and after delivery can be checked separately.
 */
#include "app/view_models/isom_symbol_pictures.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/seams/http_transport.h"
#include "base/seams/preferences_store.h"
#include "base/seams/random_source.h"
#include "base/seams/secret_store.h"

namespace korvalt {
namespace {

// A single dot inside a code is fine, as in 203.2, but two dots in a row, a slash, a space or a
// non-ASCII letter give no path.
TEST(IsomSymbolAssetPath, OnlyPlainCodesNameAShippedPicture) {
    const struct {
        std::string code;
        std::optional<std::string> path;
    } cases[] = {
        {"101", "assets/isom_clips/101.png"},
        {"203.2", "assets/isom_clips/203.2.png"},
        {"x_1-B", "assets/isom_clips/x_1-B.png"},
        {"a b/c", std::nullopt},
        {"../x", std::nullopt},
        {"..", std::nullopt},
        {".", std::nullopt},
        {"1..2", std::nullopt},
        {"sub/101", std::nullopt},
        {"я", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isomSymbolAssetPath(c.code), c.path) << c.code;
    }
    // Fetching has a looser rule of its own: "../x" passes here although it names no shipped
    // picture.
    EXPECT_FALSE(isFetchableIsomCode(".."));
    EXPECT_FALSE(isFetchableIsomCode("."));
    EXPECT_FALSE(isFetchableIsomCode(""));
    EXPECT_TRUE(isFetchableIsomCode("../x"));
}

// The run's pictures over a scripted server at "http://lk.test" and a decoder that takes any
// non-empty bytes.
class IsomSymbolPicturesTest : public ::testing::Test {
  protected:
    IsomSymbolPicturesTest() { prefs.setString("api_base_url", "http://lk.test"); }

    HttpResponse png(std::string body = "png-bytes") {
        HttpResponse r;
        r.status = 200;
        r.body = std::move(body);
        return r;
    }

    // Members are built in this order, and client, source and pictures are each made from members
    // above them, so keep the dependencies first.
    MemoryPreferencesStore prefs;
    MemorySecretStore secrets;
    FixedRandomSource random{3};
    FakeHttpTransport transport;
    ApiClient client{transport, prefs, secrets, random};
    ApiClientPictureSource source{client};
    MemoryAssetSource assets;
    FakeImageDecoder decoder{40, 40};
    IsomSymbolPictures pictures{assets, decoder, source};
};

TEST_F(IsomSymbolPicturesTest, OneRequestServesEveryWaiterAndTheRestOfTheRun) {
    // The scripted transport takes its answer when the request is sent.
    transport.enqueue(png());
    int ready = 0;
    for (int i = 0; i < 50; ++i) {
        // The first call sends the request; the other 49 join it and still see loading.
        EXPECT_EQ(pictures.resolve("101", true, [&] { ++ready; }).status,
                  IsomPictureStatus::loading);
    }
    EXPECT_EQ(transport.requests().size(), 1u);
    EXPECT_EQ(transport.lastRequest().url, "http://lk.test/isom/symbols/101/image");
    EXPECT_TRUE(transport.lastRequest().headers.empty());

    transport.deliverAll();
    EXPECT_EQ(ready, 50);
    // The picture is ready now, so it comes back directly and this callback is not run: ready
    // stays at 50. The width of 40 is the fake decoder's.
    const auto state = pictures.resolve("101", true, [&] { ++ready; });
    EXPECT_EQ(state.status, IsomPictureStatus::picture);
    EXPECT_EQ(state.image.width, 40);
    EXPECT_EQ(transport.requests().size(), 1u);
    EXPECT_EQ(ready, 50);
    // The shipped picture was looked for once, not on every rebuild.
    EXPECT_EQ(assets.readCount("assets/isom_clips/101.png"), 1);
}

TEST_F(IsomSymbolPicturesTest, FailuresAreKeptForTheRun) {
    const struct {
        const char* what;
        std::optional<HttpResponse> answer;  // none: 404
    } cases[] = {{"not found", std::nullopt}, {"not an image", png("")}};
    int n = 0;
    for (const auto& c : cases) {
        // Each case takes a new code, 300 then 301, so the second is not answered by the failure
        // kept for the first.
        const std::string code = "30" + std::to_string(n++);
        if (c.answer) {
            transport.enqueue(*c.answer);
        }
        pictures.resolve(code, true);
        transport.deliverAll();
        // Counted after the first delivery, so a retry by the second resolve() would show as one
        // request more.
        const auto sent = transport.requests().size();
        EXPECT_EQ(pictures.resolve(code, true).status, IsomPictureStatus::brokenImage) << c.what;
        EXPECT_EQ(transport.requests().size(), sent) << c.what;
    }
}

TEST_F(IsomSymbolPicturesTest, ShippedPicturesComeFirstAndOthersByTheirFlag) {
    assets.put("assets/isom_clips/101.png", "shipped");
    EXPECT_EQ(pictures.resolve("101", true).status, IsomPictureStatus::picture);
    // The flag is false, so a missing asset ends in the map icon and no request is sent.
    EXPECT_EQ(pictures.resolve("109", false).status, IsomPictureStatus::mapIcon);
    // "." and ".." would name the server's own folders: never asked.
    EXPECT_EQ(pictures.resolve("..", true).status, IsomPictureStatus::brokenImage);
    EXPECT_EQ(pictures.resolve(".", true).status, IsomPictureStatus::brokenImage);
    EXPECT_TRUE(transport.requests().empty());
    // One read each for 101 and 109; the two dot codes have no asset path and are never looked up.
    EXPECT_EQ(assets.totalReads(), 2);
}

TEST_F(IsomSymbolPicturesTest, AnotherServerAddressIsAnotherPicture) {
    transport.enqueue(png());
    pictures.resolve("101", true);
    transport.deliverAll();
    // The address is read again on each resolve(), so the picture already held for 101 no longer
    // matches and a second request goes out.
    prefs.setString("api_base_url", "http://other.test");
    EXPECT_EQ(pictures.resolve("101", true).status, IsomPictureStatus::loading);
    ASSERT_EQ(transport.requests().size(), 2u);
    EXPECT_EQ(transport.lastRequest().url, "http://other.test/isom/symbols/101/image");
}

TEST_F(IsomSymbolPicturesTest, AnAnswerAfterTheRunEndedIsDropped) {
    bool called = false;
    {
        transport.enqueue(png());
        // A local object is used instead of the fixture's, so that it is destroyed while its
        // request is still waiting for delivery.
        IsomSymbolPictures shortLived(assets, decoder, source);
        shortLived.resolve("101", true, [&] { called = true; });
    }
    transport.deliverAll();
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace korvalt
