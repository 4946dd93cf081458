/*
 * Checks the client's access probe, region catalog and image download against answers queued in a
 * fake transport. A test enqueues outcomes in the order the client will ask for them, then calls a
 * fixture helper, which starts the callback-style call, delivers the answers and hands back the
 * result. Tests then look at both that result and the requests the transport recorded. Requests
 * pile up on the shared transport, so tests that loop over cases assign a fresh one before each
 * case. The last two tests call the address and decoding functions directly, with no client.
 */
#include <gtest/gtest.h>

#include <optional>

#include "app/services/map_catalog/skarbo_client.h"
#include "base/errors.h"
#include "base/seams/http_transport.h"

namespace korvalt::testing {
namespace {

constexpr const char* kOrigin = "http://maps.test";

// The body is empty unless given, and a download counts an empty body as a failure even with
// status 200.
HttpOutcome answer(int status, std::string body = {}) {
    return HttpResponse{status, "", {}, std::move(body)};
}

HttpOutcome timeout() {
    return HttpTransportError(HttpTransportError::Kind::timeout, "Deadline passed");
}

class SkarboClientTest : public ::testing::Test {
  protected:
    // Turns a callback call into a plain return value: op starts the request, deliverAll() lets
    // the queued answers reach the callback, and the callback fills out. Delivery has to happen
    // before the return, because the callback writes to a local by reference. T appears only in
    // the result, so callers must name it.
    template <class T, class Op>
    std::optional<T> run(Op op) {
        std::optional<T> out;
        op([&out](T r) { out = std::move(r); });
        transport.deliverAll();
        EXPECT_TRUE(out) << "never answered";
        return out;
    }

    bool probe() {
        return run<bool>([&](auto done) { client.probeAccess(done); }).value_or(false);
    }

    Result<std::vector<SkarboMapEntry>> fetch(const SkarboRegion& region) {
        return *run<Result<std::vector<SkarboMapEntry>>>(
            [&](auto done) { client.fetchRegion(region, done); });
    }

    Result<SkarboDownload> download(const SkarboMapEntry& entry) {
        return *run<Result<SkarboDownload>>([&](auto done) { client.downloadMap(entry, done); });
    }

    // Declared before client, which is constructed from it; members are initialised in declaration
    // order. Tests assign over this object instead of making another, so the client keeps talking
    // to the transport they inspect.
    FakeHttpTransport transport;
    // The origin gets a trailing slash on purpose: the expected addresses have a single slash
    // after the host. The tests below pin the limits as 8 s for the probe and catalog, 60 s for an
    // image, 64 bytes for a catalog and 16 for an image.
    SkarboClient client{
        transport, std::string(kOrigin) + "/",
        SkarboClientLimits{std::chrono::seconds(8), std::chrono::seconds(60), 64, 16, {}}};
};

TEST_F(SkarboClientTest, ProbeAsksTheHomePageThenTheParksScript) {
    struct Case {
        HttpOutcome home;
        // Without a value, the home page alone must settle the probe and no second request may go
        // out.
        std::optional<HttpOutcome> script;
        bool reachable;
    };
    // The statuses sit around the accepted ranges. The home page passes at 200 and 404 but not at
    // 199 or 500; the script, asked only after that, passes at 399 but not at 404. A timeout
    // counts like a refused status, so {timeout, 302} is still reachable.
    const std::vector<Case> cases = {
        {answer(200), std::nullopt, true}, {answer(404), std::nullopt, true},
        {answer(500), answer(200), true},  {answer(500), answer(399), true},
        {answer(199), answer(404), false}, {timeout(), answer(302), true},
        {timeout(), timeout(), false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        transport = FakeHttpTransport();
        transport.enqueue(cases[i].home);
        if (cases[i].script) {
            transport.enqueue(*cases[i].script);
        }
        EXPECT_EQ(probe(), cases[i].reachable) << "case " << i;
        // Has to be fatal: the checks below index the recorded requests and would read past the
        // end if one were missing.
        ASSERT_EQ(transport.requests().size(), cases[i].script ? 2u : 1u) << "case " << i;
        const HttpRequest& home = transport.requests()[0];
        EXPECT_EQ(home.url, "http://maps.test/");
        EXPECT_EQ(home.headers, (HttpHeaders{{"Accept", "text/html,*/*"}}));
        EXPECT_EQ(home.deadline, std::chrono::seconds(8));
        if (cases[i].script) {
            EXPECT_EQ(transport.requests()[1].url, "http://maps.test/js/maps-parks.js");
            EXPECT_EQ(transport.requests()[1].headers, (HttpHeaders{{"Accept", "*/*"}}));
        }
    }
}

TEST_F(SkarboClientTest, FetchRegionScansTheScriptOrSaysWhyNot) {
    // Picked by position, so this depends on the order of the region table; the regionKey check
    // below fails if the order changes.
    const SkarboRegion& moscow = skarboRegions()[3];
    transport.enqueue(answer(200, R"(maps = [{name: "Park", url: 'p.jpg'}])"));
    const auto ok = fetch(moscow);
    ASSERT_TRUE(ok.ok()) << ok.errorText();
    ASSERT_EQ(ok.value().size(), 1u);
    EXPECT_EQ(ok.value()[0].regionKey, "moscow");
    EXPECT_EQ(transport.lastRequest().url, "http://maps.test/js/maps-moscow.js");
    EXPECT_EQ(transport.lastRequest().headers, (HttpHeaders{{"Accept", "*/*"}}));
    EXPECT_EQ(transport.lastRequest().deadline, std::chrono::seconds(8));

    const SkarboRegion& parks = skarboRegions()[0];
    // A refused status names the script file, so the message tells which region failed.
    transport.enqueue(answer(500));
    EXPECT_EQ(fetch(parks).errorText(), "Catalog HTTP 500 for maps-parks.js");
    EXPECT_TRUE(fetch(parks).errorAs<SkarboException>());  // unscripted: 404

    // 0xC3 opens a two-byte UTF-8 sequence and 0x28 cannot continue it. The body is well under 64
    // bytes, so it is the encoding that fails and not the size.
    transport.enqueue(answer(200, "{name: \"\xC3\x28\", url: 'x'}"));
    const auto bad = fetch(parks);
    EXPECT_TRUE(bad.errorAs<FormatError>());
    EXPECT_EQ(bad.errorText(), "Catalog script is not valid UTF-8");

    // One byte over the 64-byte catalog bound.
    transport.enqueue(answer(200, std::string(65, ' ')));
    const auto large = fetch(parks);
    EXPECT_EQ(large.errorText(), "Catalog too large for maps-parks.js");
    // A size refusal, which screens tell in their own language.
    ASSERT_TRUE(large.errorAs<SizeBoundError>());
    EXPECT_EQ(large.errorAs<SizeBoundError>()->part(), kSkarboCatalogPart);
    EXPECT_EQ(large.errorAs<SizeBoundError>()->bound(), 64u);

    transport.enqueue(timeout());
    // A transport failure of a catalog request keeps its own type and kind, unlike in a download,
    // where it becomes text inside a SkarboException.
    EXPECT_EQ(fetch(parks).errorAs<HttpTransportError>()->kind(),
              HttpTransportError::Kind::timeout);

    // A script without entries is a success with an empty list, not an error.
    transport.enqueue(answer(200, "// nothing here"));
    EXPECT_TRUE(fetch(parks).value().empty());
}

TEST_F(SkarboClientTest, DownloadTriesTheLinkThenTheUrlAndReportsTheLastFailure) {
    // The url comes before the link in the initialiser, but the client asks for the link first:
    // request 0 goes to /img/b.jpg and request 1 to /maps/s.png.
    SkarboMapEntry e{"parks", "Sosnovka", 2019, "/maps/s.png", "./img/b.jpg", {}};
    struct Case {
        const char* what;
        std::vector<HttpOutcome> answers;
        std::string expected;  // the file name, or the failure
    };
    const std::vector<Case> cases = {
        {"link works", {answer(200, "IMG")}, "b.jpg"},
        {"link 404, url 200", {answer(404), answer(200, "IMG")}, "s.png"},
        {"both fail", {answer(500), timeout()}, "Download failed: Deadline passed"},
        {"url refused", {timeout(), answer(403)}, "Download failed: Download HTTP 403"},
        {"empty", {answer(404), answer(200)}, "Download failed: Empty image"},
        // Only the last failure is told: an oversized link followed by a refused url.
        {"too large, then refused",
         {answer(200, std::string(17, 'x')), answer(403)},
         "Download failed: Download HTTP 403"},
    };
    for (const auto& c : cases) {
        transport = FakeHttpTransport();
        for (const auto& a : c.answers) {
            transport.enqueue(a);
        }
        const auto r = download(e);
        if (r.ok()) {
            // The name comes from the address that answered, so it also shows which of the two was
            // used.
            EXPECT_EQ(r.value().fileName, c.expected) << c.what;
            EXPECT_EQ(r.value().bytes, "IMG") << c.what;
            EXPECT_EQ(r.value().entry, e) << c.what;
        } else {
            EXPECT_EQ(r.errorText(), c.expected) << c.what;
            EXPECT_TRUE(r.errorAs<SkarboException>()) << c.what;
        }
        ASSERT_GE(transport.requests().size(), 1u);
        EXPECT_EQ(transport.requests()[0].url, "http://maps.test/img/b.jpg") << c.what;
        EXPECT_EQ(transport.requests()[0].headers, (HttpHeaders{{"Accept", "image/*,*/*"}}));
        EXPECT_EQ(transport.requests()[0].deadline, std::chrono::seconds(60));
        if (transport.requests().size() > 1) {
            EXPECT_EQ(transport.requests()[1].url, "http://maps.test/maps/s.png") << c.what;
        }
    }

    transport = FakeHttpTransport();
    // With neither a url nor a link, the download fails before any request, and its text has no
    // "Download failed" prefix.
    const SkarboMapEntry none{"parks", "Bare", std::nullopt, std::nullopt, std::nullopt, {}};
    EXPECT_EQ(download(none).errorText(), "No image URL for «Bare»");
    EXPECT_TRUE(transport.requests().empty());
}

// An image over the bound is a SizeBoundError naming the image and the bound, so that the screen
// can tell it in its language; the transport stops reading at the bound, so its size is unknown.
TEST_F(SkarboClientTest, AnImageOverTheBoundIsASizeRefusal) {
    // Only the url is set, so one answer is enough and its refusal is the last failure. With a
    // second address to try, a later failure would replace the size error.
    const SkarboMapEntry e{"parks", "Big", std::nullopt, "/maps/big.jpg", std::nullopt, {}};
    const struct {
        const char* what;
        HttpOutcome answer;
    } cases[] = {
        {"a body over the bound", answer(200, std::string(17, 'x'))},
        {"cut by the transport",
         HttpTransportError(HttpTransportError::Kind::tooLarge, "too large")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        transport = FakeHttpTransport();
        transport.enqueue(c.answer);
        const auto r = download(e);
        const auto tooLarge = r.errorAs<SizeBoundError>();
        ASSERT_TRUE(tooLarge) << r.errorText();
        EXPECT_EQ(tooLarge->part(), kSkarboImagePart);
        // Holds for the first case too: 17 bytes arrived, yet the error gives no size, so both
        // cases look the same to a caller.
        EXPECT_EQ(tooLarge->bytes(), std::nullopt);
        EXPECT_EQ(tooLarge->bound(), 16u);
        EXPECT_EQ(r.errorText(), "Download failed: Image larger than 16 B");
    }
}

TEST_F(SkarboClientTest, AddressesOfOtherSchemesAreNeverFetched) {
    // The blanks around the ftp link do not turn it into a relative path on the origin.
    const SkarboMapEntry e{
        "parks", "F", std::nullopt, "file:///etc/passwd", " ftp://maps.test/m.jpg ", {}};
    const auto r = download(e);
    EXPECT_EQ(r.errorText(), "Download failed: Unsupported URL scheme");
    // The error text tells only the last failure, that of the url; the empty request list shows
    // that the link was refused as well.
    EXPECT_TRUE(transport.requests().empty());
}

TEST_F(SkarboClientTest, FileNameComesFromTheLastPathSegmentCutToASafeName) {
    // An empty last segment, or one of dots alone, gives the default name. The query and fragment
    // are cut, and percent escapes are not decoded: "..%2F" loses its percent sign and its two
    // dots become one, leaving ".2F". Spaces, brackets and Cyrillic letters are dropped, so
    // "Карта.png" shrinks to ".png", which is kept.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"https://cdn.test/maps/img/", "skarbo_map.jpg"},
        {"https://cdn.test", "skarbo_map.jpg"},
        {"https://cdn.test/a/m.jpg?size=big#top", "m.jpg"},
        {"https://cdn.test/a/..%2F..%2Fevil.jpg", ".2F.2Fevil.jpg"},
        {"https://cdn.test/a/my map (1).JPG", "mymap1.JPG"},
        {"https://cdn.test/a/...", "skarbo_map.jpg"},
        {"https://cdn.test/a/Карта.png", ".png"},
    };
    for (const auto& [address, name] : cases) {
        transport = FakeHttpTransport();
        transport.enqueue(answer(200, "IMG"));
        const auto r = download({"parks", "N", std::nullopt, address, std::nullopt, {}});
        ASSERT_TRUE(r.ok()) << address << ": " << r.errorText();
        EXPECT_EQ(r.value().fileName, name) << address;
    }
}

TEST(SkarboUriTest, RelativeTextsResolveOnTheOrigin) {
    const std::string origin = "https://maps.test";
    EXPECT_EQ(resolveSkarboUri(origin, "./img/m.jpg"), "https://maps.test/img/m.jpg");
    EXPECT_EQ(resolveSkarboUri(origin, "/img/m.jpg"), "https://maps.test/img/m.jpg");
    EXPECT_EQ(resolveSkarboUri(origin, "  img/m.jpg "), "https://maps.test/img/m.jpg");
    EXPECT_EQ(resolveSkarboUri(origin, "http://x.test/m.jpg"), "http://x.test/m.jpg");
    EXPECT_EQ(resolveSkarboUri(origin, "https://x.test/m.jpg"), "https://x.test/m.jpg");
    // Two leading slashes do not switch the host: the text is appended whole to the origin like
    // any other path.
    EXPECT_EQ(resolveSkarboUri(origin, "//x.test/m.jpg"), "https://maps.test//x.test/m.jpg");
}

TEST(SkarboUriTest, CatalogBytesMustBeUtf8) {
    EXPECT_EQ(decodeSkarboCatalogBytes("Парк"), "Парк");
    // The byte 0xFF occurs nowhere in valid UTF-8. Called directly, the decoder throws;
    // fetchRegion hands the same error type back inside its Result.
    EXPECT_THROW(decodeSkarboCatalogBytes("\xFF"), FormatError);
}

}  // namespace
}  // namespace korvalt::testing
