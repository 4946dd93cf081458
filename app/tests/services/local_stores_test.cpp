#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/services/exchange_folder_prefs.h"
#include "app/services/local_folders.h"
#include "app/services/local_session_store.h"
#include "app/services/track_store.h"
#include "base/atomic_file_writer.h"
#include "base/errors.h"
#include "base/iso8601.h"
#include "base/json.h"
#include "base/seams/clock.h"
#include "base/seams/folders.h"
#include "base/seams/preferences_store.h"

namespace korvalt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const FixedOffsetZone kStoresUtc(0s);

Json storesSnapshotJson() {
    return Json::parse(
        readFileBytes(std::string(KORVALT_TESTDATA_DIR) + "/kvt/session_snapshot_full.json")
            .value());
}

// A folder tree whose downloads folder is its own, so "current.jsonl" has a known home.
struct StoreFixture : ::testing::Test {
    TempFolders folders;
    LocalSessionStore session{folders, kStoresUtc};
    TrackStore tracks{folders, kStoresUtc};

    fs::path currentFile() const { return *folders.downloads() / "current.jsonl"; }
    fs::path legacyFile() const {
        return folders.documents() / "korvalt" / "tracks" / "current.jsonl";
    }
};

TEST_F(StoreFixture, SessionFilesPersistAndAnUnreadableSessionIsNone) {
    EXPECT_FALSE(session.loadSession().has_value());
    EXPECT_EQ(session.sessionFile(),
              folders.documents() / "korvalt" / "local_map" / "session.json");

    const KvtSnapshot snapshot = KvtSnapshot::fromJson(storesSnapshotJson(), kStoresUtc);
    session.saveSession(snapshot);
    // Only the session: no session with its map, but one to continue, and it reads back.
    EXPECT_FALSE(session.hasPersistedSession());
    EXPECT_TRUE(session.hasSessionToContinue());
    const auto loaded = session.loadSession();
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->toJson(), snapshot.toJson());
    // On one line: indentation would make a long session's text twice as long.
    EXPECT_EQ(readFileBytes(session.sessionFile()), dumpJsonLine(snapshot.toJson()));

    session.writeMapImage("JPEG");
    EXPECT_TRUE(session.hasPersistedSession());
    EXPECT_TRUE(session.hasSessionToContinue());

    Json later = storesSnapshotJson();
    later["kvtVersion"] = 3;
    const std::vector<std::string> unreadable{"{not json", "[1, 2]", "", later.dump(),
                                              R"({"kvtVersion": 2})"};
    for (const std::string& text : unreadable) {
        writeFileAtomically(session.sessionFile(), text);
        EXPECT_FALSE(session.loadSession().has_value()) << text;
    }

    session.clearSession();
    EXPECT_FALSE(fs::exists(session.sessionFile()));
    EXPECT_FALSE(fs::exists(session.mapImageFile()));
    // Again, with nothing left to delete.
    session.clearSession();
}

// A picked map is copied into the session through a small buffer: a file of several buffers'
// worth and a few bytes more arrives byte for byte; a source that cannot be read leaves the map
// that was there.
TEST_F(StoreFixture, AMapImageCopiedFromAFileArrivesWholeOrNotAtAll) {
    std::string bytes(std::size_t{5} * 512 * 1024 + 7, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>((i * 131) ^ (i >> 11));
    }
    const fs::path source = folders.documents() / "picked.png";
    writeFileAtomically(source, bytes);
    const auto copy = [&](const fs::path& from) {
        LocalSessionSwitch saved(session);
        saved.copyMapImageFrom(from);
        saved.commit();
    };
    copy(source);
    EXPECT_EQ(readFileBytes(session.mapImageFile()), bytes);

    EXPECT_THROW(copy(folders.documents() / "missing.png"), IoError);
    EXPECT_EQ(readFileBytes(session.mapImageFile()), bytes);
}

TEST_F(StoreFixture, TrackLinesRoundTripExactly) {
    const std::vector<TrackPoint> points{
        {59.5, 30.25, parseIsoInstant("2024-05-01T09:00:00Z", kStoresUtc), GpsTrustLevel::weak,
         4.5},
        {59.51, 30.26, parseIsoInstant("2024-05-01T09:00:01.250Z", kStoresUtc), std::nullopt,
         std::nullopt},
        {-1.0, 0.0, parseIsoInstant("2024-05-01T09:00:02Z", kStoresUtc), std::nullopt, 12.0},
    };
    tracks.replaceCurrent(points);
    const std::string expected =
        R"({"lat":59.5,"lon":30.25,"t":"2024-05-01T09:00:00.000Z","trustLevel":"weak","accuracyM":4.5})"
        "\n"
        R"({"lat":59.51,"lon":30.26,"t":"2024-05-01T09:00:01.250Z"})"
        "\n"
        R"({"lat":-1.0,"lon":0.0,"t":"2024-05-01T09:00:02.000Z","accuracyM":12.0})"
        "\n";
    EXPECT_EQ(readFileBytes(currentFile()), expected);

    const TrackFileContents loaded = tracks.loadCurrent();
    EXPECT_EQ(loaded.skippedLines, 0);
    ASSERT_EQ(loaded.points.size(), 3u);
    EXPECT_EQ(TrackStore::encodeLines(loaded.points), expected);

    tracks.replaceCurrent({});
    EXPECT_FALSE(fs::exists(currentFile()));
    EXPECT_TRUE(tracks.loadCurrent().points.empty());
}

// Lines are written without building JSON values; each must be the JSON writer's own text, for
// numbers of every form, and a value JSON cannot carry is still refused as the writer refuses it.
TEST(TrackLineTextTest, EachLineIsWhatTheJsonWriterWrites) {
    const Instant t = parseIsoInstant("2024-05-01T09:00:00.000123Z", kStoresUtc);
    const std::vector<TrackPoint> points{
        {60.0, -0.0, t, GpsTrustLevel::ok, 0.0},
        {1e-7, 123456789012345678.0, t, GpsTrustLevel::lost, 1e21},
        {-89.99999999999999, 179.99999999999997, t, GpsTrustLevel::bad, 3.141592653589793},
        {0.1 + 0.2, 1.0 / 3.0, t, std::nullopt, 5e-324},
        {-33.86785, 151.20732, Instant{}, std::nullopt, std::nullopt},
    };
    for (const TrackPoint& p : points) {
        std::string line;
        TrackStore::appendLine(line, p);
        EXPECT_EQ(line, dumpJsonLine(p.toJson()) + "\n");
    }
    std::string line;
    EXPECT_THROW(TrackStore::appendLine(line, {std::nan(""), 0.0, t, std::nullopt, std::nullopt}),
                 JsonValueError);
}

// The session and its track written together take each fix's text from one making: both files
// hold byte for byte what saveSession and replaceTrack write alone, with the fixes the
// snapshot's own or read where their owner keeps them, over many of the pieces the writers hand
// on; without fixes the track goes; a fix JSON cannot carry leaves both files as they were.
TEST_F(StoreFixture, ASessionSavedWithItsTrackHoldsWhatEachWriterWritesAlone) {
    const Instant t = parseIsoInstant("2024-05-01T09:00:00.000123Z", kStoresUtc);
    std::vector<TrackPoint> many{
        {60.0, -0.0, t, GpsTrustLevel::ok, 0.0},
        {1e-7, 123456789012345678.0, t, GpsTrustLevel::lost, 1e21},
        {0.1 + 0.2, 1.0 / 3.0, t, std::nullopt, 5e-324},
        {-33.86785, 151.20732, Instant{}, std::nullopt, std::nullopt},
    };
    for (int i = 0; i < 20'000; ++i) {
        many.push_back({59.9 + 1e-6 * i, 30.3 - 1e-6 * i, t + std::chrono::seconds(i), std::nullopt,
                        i % 3 == 0 ? std::optional<double>(0.5 * i) : std::nullopt});
    }
    const KvtSnapshot base = KvtSnapshot::fromJson(storesSnapshotJson(), kStoresUtc);
    const std::vector<TrackPoint> stale{{1.0, 2.0, t, std::nullopt, std::nullopt}};
    struct Written {
        std::optional<std::string> session;
        std::optional<std::string> track;
    };
    const auto written = [&](const KvtSnapshot& snapshot, bool together) {
        tracks.replaceCurrent(stale);
        LocalSessionSwitch saved(session);
        if (together) {
            saved.saveSessionWithTrack(snapshot);
        } else {
            saved.replaceTrack(snapshot.session.rawGpsPoints);
            saved.saveSession(snapshot);
        }
        saved.commit();
        return Written{readFileBytes(session.sessionFile()), readFileBytes(currentFile())};
    };
    const struct {
        const char* name;
        std::vector<TrackPoint> fixes;
        bool inPlace;
    } cases[] = {{"its own fixes", many, false},
                 {"fixes read in place", many, true},
                 {"no fixes", {}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KvtSnapshot own = base;
        own.session.rawGpsPoints = c.fixes;
        const Written alone = written(own, false);
        KvtSnapshot snapshot = own;
        if (c.inPlace) {
            snapshot.session.rawGpsPoints.clear();
            snapshot.fixesInPlace = &c.fixes;
        }
        const Written both = written(snapshot, true);
        ASSERT_TRUE(both.session.has_value());
        EXPECT_EQ(both.session, alone.session);
        EXPECT_EQ(both.track, alone.track);
        if (c.fixes.empty()) {
            EXPECT_FALSE(both.track.has_value()) << "the older track stayed";
        } else {
            ASSERT_TRUE(both.track.has_value());
            EXPECT_EQ(std::count(both.track->begin(), both.track->end(), '\n'),
                      std::ptrdiff_t(c.fixes.size()));
        }
    }

    const Written before{readFileBytes(session.sessionFile()), readFileBytes(currentFile())};
    KvtSnapshot unwritable = base;
    unwritable.session.rawGpsPoints = many;
    unwritable.session.rawGpsPoints[7'000].lon = std::nan("");
    {
        LocalSessionSwitch saved(session);
        EXPECT_THROW(saved.saveSessionWithTrack(unwritable), JsonValueError);
    }
    EXPECT_EQ(readFileBytes(session.sessionFile()), before.session);
    EXPECT_EQ(readFileBytes(currentFile()), before.track);
}

TEST_F(StoreFixture, BlankLinesAreIgnoredAndBrokenLinesSkippedAndCounted) {
    const std::string good = R"({"lat":1.0,"lon":2.0,"t":"2024-05-01T09:00:00Z"})";
    writeFileAtomically(currentFile(), "   \n" + good + "\n\t \n\n" + good + "\n" +
                                           R"({"lat":1.0,"lon":2.0,"t":"2024-05)");
    TrackFileContents loaded = tracks.loadCurrent();
    EXPECT_EQ(loaded.points.size(), 2u);
    EXPECT_EQ(loaded.skippedLines, 1);

    // Not an object, a point without "t", a text where a number belongs.
    writeFileAtomically(currentFile(), good + "\n[1]\n{\"lat\":1,\"lon\":2}\n" +
                                           R"({"lat":"1","lon":2,"t":"2024-05-01T09:00:00Z"})" +
                                           "\r\n" + good + "\r\n");
    loaded = tracks.loadCurrent();
    EXPECT_EQ(loaded.points.size(), 2u);
    EXPECT_EQ(loaded.skippedLines, 3);
}

TEST_F(StoreFixture, TheOlderTrackMovesInOnceAndAClearedTrackStaysCleared) {
    const std::string legacyLine = R"({"lat":5.0,"lon":6.0,"t":"2024-05-01T09:00:00Z"})"
                                   "\n";
    writeFileAtomically(legacyFile(), legacyLine);
    writeFileAtomically(currentFile(), "");

    TrackFileContents loaded = tracks.loadCurrent();
    ASSERT_EQ(loaded.points.size(), 1u);
    EXPECT_EQ(loaded.points[0].lat, 5.0);
    EXPECT_EQ(readFileBytes(currentFile()), legacyLine);
    EXPECT_FALSE(fs::exists(legacyFile()));
    EXPECT_EQ(readFileBytes(fs::path(legacyFile()).concat(".migrated")), legacyLine);

    tracks.replaceCurrent({});
    EXPECT_TRUE(tracks.loadCurrent().points.empty());
    EXPECT_TRUE(tracks.loadCurrent().points.empty());
    EXPECT_FALSE(fs::exists(currentFile()));
}

TEST(LocalFoldersTest, ExportFileNameIsTheUtcSecondWithoutColons) {
    FakeClock clock(parseIsoInstant("2026-03-05T07:08:09.5Z", kStoresUtc));
    EXPECT_EQ(kvtExportFileName(clock), "korvalt_2026-03-05T07-08-09.kvt");
    clock.setNow(parseIsoInstant("2026-12-31T23:59:59Z", kStoresUtc));
    EXPECT_EQ(kvtExportFileName(clock), "korvalt_2026-12-31T23-59-59.kvt");
}

TEST(LocalFoldersTest, DownloadsAndExchangeFoldersFallBack) {
    TempFolders withDownloads;
    MemoryPreferencesStore prefs;
    const fs::path downloads = *withDownloads.downloads();
    EXPECT_EQ(resolveExchangeDirectory(prefs, withDownloads), downloads);

    saveExchangeFolderPath(prefs, "   ");
    EXPECT_EQ(resolveExchangeDirectory(prefs, withDownloads), downloads);

    // A folder under a regular file can never be made.
    writeFileAtomically(withDownloads.root() / "plain", "x");
    saveExchangeFolderPath(prefs, withDownloads.root() / "plain" / "sub");
    EXPECT_EQ(resolveExchangeDirectory(prefs, withDownloads), downloads);

    const fs::path chosen = withDownloads.root() / "a" / "b" / "exchange";
    saveExchangeFolderPath(prefs, chosen);
    EXPECT_EQ(resolveExchangeDirectory(prefs, withDownloads), chosen);
    EXPECT_TRUE(fs::is_directory(chosen));

    TempFolders withoutDownloads(false);
    EXPECT_EQ(resolveDownloadsDirectory(withoutDownloads), withoutDownloads.documents());
}

// The import dialog's start: each row creates some folders and names the expected one.
TEST(LocalFoldersTest, ImportStartFolderFollowsItsOrder) {
    struct Case {
        const char* what;
        std::vector<const char*> made;  // relative to the root; the working folder is "work"
        bool exchangeChosen;
        const char* expected;  // relative to the root; nullptr: the downloads folder
    };
    const std::vector<Case> cases{
        {"working folder first",
         {"work/kvt_exports", "kvt_exports", "../kvt_exports"},
         true,
         "work/kvt_exports"},
        {"two levels up before one", {"kvt_exports", "../kvt_exports"}, true, "../kvt_exports"},
        {"one level up", {"kvt_exports"}, true, "kvt_exports"},
        {"then the exchange folder", {}, true, "exchange"},
        {"else the downloads folder", {}, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolders folders;
        // Two levels up from "work" is the root's parent, shared by every test: use a nested
        // working folder instead so each case owns its whole tree.
        struct Nested final : Folders {
            const TempFolders& base;
            explicit Nested(const TempFolders& b) : base(b) {}
            fs::path documents() const override { return base.documents(); }
            std::optional<fs::path> downloads() const override { return base.downloads(); }
            fs::path temporary() const override { return base.temporary(); }
            fs::path workingFolder() const override { return base.root() / "up" / "work"; }
            fs::path home() const override { return base.home(); }
            std::optional<fs::path> pictures() const override { return base.pictures(); }
        } nested(folders);
        const fs::path root = folders.root() / "up";
        for (const char* made : c.made) {
            fs::create_directories((root / made).lexically_normal());
        }
        MemoryPreferencesStore prefs;
        if (c.exchangeChosen) {
            saveExchangeFolderPath(prefs, root / "exchange");
        }
        const auto start = resolveImportInitialDirectory(prefs, nested);
        ASSERT_TRUE(start.has_value());
        const fs::path expected =
            c.expected ? (root / c.expected).lexically_normal() : *folders.downloads();
        EXPECT_EQ(*start, expected);
    }
}

}  // namespace
}  // namespace korvalt
