#include <malloc.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <fstream>
#include <iostream>
#include <sstream>

#include "app/services/map_catalog/skarbo_client.h"
#include "app/tests/services_qt/lk_server_fixture.h"
#include "base/text.h"

namespace korvalt::testing {
namespace {

using Reply = FakeLkServer::Reply;
using Kind = HttpTransportError::Kind;

// The package and picture limits are far below the real ones (hundreds of MiB), so a test can
// send one byte over them cheaply; the JSON limit is the real one.
constexpr std::size_t kSmallCap = 64 * 1024;
// How every package begins: a ZIP archive's first local header.
const std::string kZipStart("PK\x03\x04", 4);

class HostileServerAnswersTest : public LkServerFixture {
  protected:
    HostileServerAnswersTest()
        : LkServerFixture(ApiDeadlines{std::chrono::seconds(20), std::chrono::seconds(20)},
                          ApiBodyLimits{std::size_t{16} << 20, kSmallCap, kSmallCap}) {}

    Result<std::string> download() {
        return call<std::string>([&](auto done) { client.downloadKvt("p1", done); });
    }
    Result<std::vector<LkKvtItem>> list() {
        return call<std::vector<LkKvtItem>>([&](auto done) { client.listKvt(done); });
    }

    static Reply bytes(std::string body) {
        return Reply::text(200, std::move(body), "application/octet-stream");
    }
    // `head`, then `size` blanks sent without a Content-Length, ended by closing the connection.
    static Reply streamed(std::string head, std::size_t size) {
        Reply r = Reply::text(200, std::move(head), "application/json");
        r.fillBytes = size;
        return r;
    }
    static Reply gzipped(std::string body) {
        Reply r = bytes(FakeLkServer::gzip(body));
        r.extraHeaders = {{"Content-Encoding", "gzip"}};
        return r;
    }
};

TEST_F(HostileServerAnswersTest, AnswersOverTheirLimitFailNamingItAndTheCallEnds) {
    const std::string json = "ApiException(0): Answer from server larger than 16 MB";
    const std::string small = "ApiException(0): Answer from server larger than 64 KB";
    Reply endless = Reply::text(200, R"({"items":[)", "application/json");
    endless.endless = true;
    struct Case {
        const char* what;
        const char* pattern;
        Reply reply;
        std::string expected;
    };
    const Case cases[] = {
        // 17 MiB of valid JSON: the object, then blanks.
        {"17 MiB JSON, length announced", "/lk/kvt",
         Reply::text(200, R"({"items":[]})" + std::string(std::size_t{17} << 20, ' ')), json},
        {"17 MiB JSON, streamed", "/lk/kvt", streamed(R"({"items":[]})", std::size_t{17} << 20),
         json},
        {"endless JSON", "/lk/kvt", endless, json},
        {"package one byte over", "/lk/kvt/{id}/download", bytes(std::string(kSmallCap + 1, 'k')),
         small},
        {"package streamed one byte over", "/lk/kvt/{id}/download", streamed("", kSmallCap + 1),
         small},
        // 1 KiB of gzip that would inflate to 8 MiB.
        {"gzip bomb", "/lk/kvt/{id}/download", gzipped(std::string(std::size_t{8} << 20, '\0')),
         small},
    };
    for (const auto& c : cases) {
        server.inject("GET", c.pattern, c.reply);
        QElapsedTimer clock;
        clock.start();
        const std::string text =
            std::string(c.pattern) == "/lk/kvt" ? list().errorText() : download().errorText();
        EXPECT_EQ(text, c.expected) << c.what;
        EXPECT_LT(clock.elapsed(), 10000) << c.what;
    }

    // A symbol picture has its own limit.
    server.inject("GET", "/isom/symbols/{code}/image", bytes(std::string(kSmallCap + 1, 'k')));
    EXPECT_EQ(call<std::string>([&](auto done) { client.symbolImage("101", done); }).errorText(),
              small);
}

TEST_F(HostileServerAnswersTest, AnswersUpToTheirLimitArriveUnchanged) {
    std::string package(kSmallCap, '\0');
    for (std::size_t i = 0; i < package.size(); ++i) {
        package[i] = static_cast<char>(i * 7 % 251);
    }
    package.replace(0, 4, kZipStart);
    for (const Reply& reply : {bytes(package), gzipped(package)}) {
        server.inject("GET", "/lk/kvt/{id}/download", reply);
        const auto r = download();
        ASSERT_TRUE(r.ok()) << r.errorText();
        EXPECT_EQ(r.value(), package);
    }
    EXPECT_EQ(lastRequest().header("Accept-Encoding"), "gzip");
    server.inject("GET", "/lk/kvt/{id}/download", streamed(kZipStart, kSmallCap - 4));
    EXPECT_EQ(download().value(), kZipStart + std::string(kSmallCap - 4, ' '));

    // Two gzip members in a row are one body.
    Reply twoMembers = gzipped(R"({"items":)");
    twoMembers.body += FakeLkServer::gzip("[]}");
    server.inject("GET", "/lk/kvt", twoMembers);
    const auto items = list();
    ASSERT_TRUE(items.ok()) << items.errorText();
    EXPECT_TRUE(items.value().empty());
}

TEST_F(HostileServerAnswersTest, AnswersThatBreakOffFailWithTheirOwnMessage) {
    FakeLkServer other(KORVALT_TESTDATA_DIR "/lk_server");
    ASSERT_TRUE(other.start());
    Reply cutShort = bytes(std::string(30000, 'k'));
    cutShort.declaredLength = 60000;
    Reply notGzip = bytes(std::string(4000, 'k'));
    notGzip.extraHeaders = {{"Content-Encoding", "gzip"}};
    Reply gzipEndsEarly = gzipped(std::string(20000, 'k'));
    gzipEndsEarly.body.resize(gzipEndsEarly.body.size() / 2);
    Reply brotli = bytes("compressed");
    brotli.extraHeaders = {{"Content-Encoding", "br"}};
    const std::string away = other.baseUrl() + "/lk/kvt/p1/download";
    struct Case {
        const char* what;
        Reply reply;
        Kind kind;
        std::string expected;
    };
    const Case cases[] = {
        {"cut short", cutShort, Kind::incomplete, "Answer cut short: 30000 of 60000 bytes arrived"},
        {"not gzip", notGzip, Kind::incomplete,
         "Answer could not be decoded (gzip): incorrect header check"},
        {"gzip ends early", gzipEndsEarly, Kind::incomplete,
         "Answer could not be decoded (gzip): the compressed data ends early"},
        {"unknown encoding", brotli, Kind::incomplete,
         "Answer in an unsupported content encoding: br"},
        {"redirect away", Reply::redirect(302, away), Kind::redirectRefused,
         "Redirect to another server refused: " + away},
    };
    for (const auto& c : cases) {
        server.inject("GET", "/lk/kvt/{id}/download", c.reply);
        const auto r = download();
        const auto failure = r.errorAs<HttpTransportError>();
        ASSERT_TRUE(failure) << c.what << ": " << r.errorText();
        EXPECT_EQ(failure->kind(), c.kind) << c.what;
        EXPECT_EQ(r.errorText(), c.expected) << c.what;
    }
    EXPECT_TRUE(other.requests().empty());

    // The symbol picture and the map catalogue's images fail the same way.
    server.inject("GET", "/isom/symbols/{code}/image", cutShort);
    EXPECT_EQ(call<std::string>([&](auto done) { client.symbolImage("101", done); }).errorText(),
              "Answer cut short: 30000 of 60000 bytes arrived");
    server.addRoute("GET", "/img/short.jpg", [&](const auto&, const auto&) { return cutShort; });
    server.addRoute("GET", "/img/away.jpg",
                    [&](const auto&, const auto&) { return Reply::redirect(302, away); });
    SkarboClient skarbo(transport, server.baseUrl());
    const struct {
        const char* image;
        std::string expected;
    } maps[] = {
        {"/img/short.jpg", "Download failed: Answer cut short: 30000 of 60000 bytes arrived"},
        {"/img/away.jpg", "Download failed: Redirect to another server refused: " + away},
    };
    for (const auto& m : maps) {
        const auto r = awaitResult<SkarboDownload>([&](auto done) {
            skarbo.downloadMap({"parks", "Map", std::nullopt, m.image, std::nullopt, {}}, done);
        });
        ASSERT_TRUE(r) << m.image;
        EXPECT_EQ(r->errorText(), m.expected);
    }
    EXPECT_TRUE(other.requests().empty());
}

TEST_F(HostileServerAnswersTest, AnErrorPageIsCutToItsFirstWordsAndKeepsItsStatus) {
    std::string page =
        "<html><head><style>body{color:red}</style><script>var x='<b>';</script>"
        "<title>502 Bad Gateway</title></head><body><h1>502 Bad Gateway</h1>";
    while (page.size() < 1'000'000) {
        page += "<p>The upstream server did not answer &amp; may be down.</p>\n";
    }
    page += "</body></html>";
    server.inject("GET", "/lk/kvt", Reply::text(502, page, "text/html; charset=utf-8"));
    const auto failure = list().errorAs<ApiException>();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->statusCode(), 502);
    EXPECT_EQ(utf8Length(failure->message()), 300u);
    EXPECT_TRUE(failure->message().starts_with(
        "502 Bad Gateway 502 Bad Gateway The upstream server did not answer & may be down. The"))
        << failure->message();
    EXPECT_TRUE(failure->message().ends_with("…"));
}

// A page or an empty answer given with 200 to a package download is no package: the download
// itself fails and says what came, rather than handing the bytes on as a package.
TEST_F(HostileServerAnswersTest, AnAnswerThatIsNoZipFailsThePackageDownloadNamingWhatCame) {
    const struct {
        const char* what;
        Reply reply;
        std::string expected;
    } cases[] = {
        {"an HTML page",
         Reply::text(200, "<!doctype html><title>Log in</title>", "text/html; charset=utf-8"),
         "Download is not a .kvt package: the server sent \"text/html\" instead of a ZIP archive"},
        {"an empty answer", bytes(""),
         "Download is not a .kvt package: the server sent an empty answer instead of a ZIP "
         "archive"},
    };
    for (const auto& c : cases) {
        server.inject("GET", "/lk/kvt/{id}/download", c.reply);
        const auto r = download();
        EXPECT_TRUE(r.errorAs<FormatError>()) << c.what;
        EXPECT_EQ(r.errorText(), c.expected) << c.what;
    }
}

// The peak of this process's resident memory since `resetPeakMemory`, and now, in bytes.
std::size_t memoryStatusBytes(const std::string& key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(key + ":")) {
            std::istringstream fields(line.substr(key.size() + 1));
            std::size_t kb = 0;
            fields >> kb;
            return kb * 1024;
        }
    }
    return 0;
}

bool resetPeakMemory() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return clear.good();
}

// Downloads with the real package limit (321 MiB), the resident memory of the whole process
// measured: an answer of 1 GiB without a length stops at the limit, and one of announced length
// within it is held once, never while it grows by doubling or is copied on its way.
class PackageDownloadMemoryTest : public LkServerFixture {
  protected:
    static constexpr std::size_t kMiB = std::size_t{1} << 20;

    // The peak resident memory above what the process held before, and the download's result.
    std::pair<std::size_t, Result<std::string>> measure(const Reply& reply) {
        server.inject("GET", "/lk/kvt/{id}/download", reply);
        EXPECT_TRUE(resetPeakMemory());
        const std::size_t before = memoryStatusBytes("VmRSS");
        auto result = awaitResult<std::string>([&](auto done) { client.downloadKvt("p1", done); },
                                               std::chrono::minutes(2));
        const std::size_t peak = memoryStatusBytes("VmHWM");
        EXPECT_TRUE(result.has_value()) << "no answer";
        return {peak > before ? peak - before : 0,
                result ? std::move(*result)
                       : Result<std::string>::failure(std::runtime_error("no answer"))};
    }
};

TEST_F(PackageDownloadMemoryTest, APackageDownloadNeverHoldsMoreThanItsLimitAndOneBuffer) {
    const std::size_t cap = ApiBodyLimits{}.package;
    ASSERT_EQ(cap, 321 * kMiB);
    if (!resetPeakMemory()) {
        GTEST_SKIP() << "the peak resident memory cannot be reset here";
    }
    // The allocator keeps freed blocks of other threads for reuse by a threshold that moves
    // with the blocks freed before, so what it keeps would depend on how the threads were
    // scheduled. Fixed thresholds give big blocks back at once: the peak is what is held.
    ASSERT_EQ(::mallopt(M_MMAP_THRESHOLD, 128 * 1024), 1);
    ASSERT_EQ(::mallopt(M_TRIM_THRESHOLD, 128 * 1024), 1);
    const std::string zipStart("PK\x03\x04", 4);

    Reply gib = Reply::text(200, zipStart, "application/octet-stream");
    gib.fillBytes = 1024 * kMiB - zipStart.size();
    auto [gibPeak, gibResult] = measure(gib);
    EXPECT_EQ(gibResult.errorText(), "ApiException(0): Answer from server larger than 321 MB");
    RecordProperty("peak_mib_1gib_unannounced", std::to_string(gibPeak / kMiB));
    EXPECT_LT(gibPeak, cap + 16 * kMiB) << gibPeak / kMiB << " MiB";

    Reply within = gib;
    within.fillBytes = 300 * kMiB - zipStart.size();
    within.declaredLength = 300 * kMiB;
    auto [withinPeak, withinResult] = measure(within);
    ASSERT_TRUE(withinResult.ok()) << withinResult.errorText();
    EXPECT_EQ(withinResult.value().size(), 300 * kMiB);
    EXPECT_TRUE(withinResult.value().starts_with(zipStart));
    RecordProperty("peak_mib_300mib_announced", std::to_string(withinPeak / kMiB));
    EXPECT_LT(withinPeak, 300 * kMiB + 16 * kMiB) << withinPeak / kMiB << " MiB";
    std::cout << "peak above the start: 1 GiB unannounced " << gibPeak / kMiB
              << " MiB, 300 MiB announced " << withinPeak / kMiB << " MiB\n";
}

}  // namespace
}  // namespace korvalt::testing
