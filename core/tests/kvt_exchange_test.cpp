/*
 * Tests the .kvt package, a zip archive holding session.json and, when there is one,
 * map_image.jpg. pack prunes the snapshot's layers to those with content behind them, writes the
 * session as JSON and compresses it, reporting progress to an optional callback that can give the
 * work up. unpack finds the entries, checks their number, size, encoding, version and JSON, and
 * strips the map content when no image came along. The tests feed it packages made by pack as well
 * as archives put together by hand, which can hold what pack would not write.
 */
#include "core/kvt/kvt_exchange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "base/atomic_file_writer.h"
#include "base/errors.h"
#include "core/kvt/zip_archive.h"
#include "core/tests/zip_test_support.h"

namespace korvalt {
namespace {

using namespace std::chrono_literals;
using testing::listZip;
using testing::makeZip;
using testing::RawZipEntry;
using testing::readZipEntry;
using testing::renameInZip;

const FixedOffsetZone kExchangeUtc(0s);

// A snapshot carrying every layer and every kind of content.
Json fullJson() {
    const auto text =
        readFileBytes(std::string(KORVALT_TESTDATA_DIR) + "/kvt/session_snapshot_full.json");
    return Json::parse(text.value());
}

KvtSnapshot fullSnapshot() {
    return KvtSnapshot::fromJson(fullJson(), kExchangeUtc);
}

// A fixed byte pattern, not a real picture: it starts 7, 138, 13 and runs through all 256 byte
// values every 256 bytes, zero included, so a path that treats the image as text would break the
// round trip.
std::string someImage(std::size_t size = 1024) {
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        out[i] = static_cast<char>((i * 131 + 7) % 256);
    }
    return out;
}

template <class Fn>
std::string formatErrorOf(Fn fn) {
    // Catches FormatError alone. Another exception type leaves the function and fails the test,
    // and no exception gives a marker text that no expected message equals.
    try {
        fn();
    } catch (const FormatError& e) {
        return e.what();
    }
    return "<no FormatError>";
}

// The content a package without its map image must not carry, and what it keeps.
void expectStrippedOfTheMap(const KvtSnapshot& s, const KvtSnapshot& original) {
    EXPECT_EQ(s.session.imageWidthPx, 0);
    EXPECT_EQ(s.session.imageHeightPx, 0);
    EXPECT_TRUE(s.controls.empty());
    EXPECT_TRUE(s.dualCourse.pixel.isEmpty());
    EXPECT_EQ(s.dualCourse.gps, original.effectiveDualCourse().gps);
    EXPECT_EQ(s.session.georeferenceActiveSet, std::nullopt);
    EXPECT_TRUE(s.session.georefEvents.empty());
    EXPECT_EQ(s.session.mapRotationDeg, 0.0);
    EXPECT_EQ(s.session.mapRotationPivot, std::nullopt);
    EXPECT_TRUE(s.session.gpsFitOverlay.isIdentity());
    EXPECT_TRUE(s.session.legComments.empty());
    EXPECT_EQ(s.mapFingerprint, std::nullopt);
    EXPECT_FALSE(s.layers.hasMap());
    EXPECT_FALSE(s.layers.hasPixel());
    EXPECT_FALSE(s.layers.hasGeoref());
}

TEST(KvtExchangeTest, PackThenUnpackGivesTheSameImageAndSnapshot) {
    const KvtSnapshot snapshot = fullSnapshot();
    const std::string image = someImage();
    const std::string package = KvtExchange::pack(image, snapshot);

    const auto listing = listZip(package);
    ASSERT_EQ(listing.size(), 2u);
    EXPECT_EQ(listing[0].name, "map_image.jpg");
    EXPECT_EQ(listing[1].name, "session.json");
    for (const auto& entry : listing) {
        EXPECT_EQ(entry.method, ZIP_CM_DEFLATE) << entry.name;
    }
    // Two-space indented JSON.
    EXPECT_EQ(readZipEntry(package, "session.json").substr(0, 19), "{\n  \"kvtVersion\": 2");

    const KvtUnpackResult result = KvtExchange::unpack(package, kExchangeUtc);
    EXPECT_EQ(result.imageBytes, image);
    EXPECT_EQ(result.snapshot.toJson(), snapshot.toJson());
}

// A session long enough that its text goes out in many pieces: 60,000 fixes a second apart.
KvtSnapshot longSnapshot() {
    KvtSnapshot s = fullSnapshot();
    auto& fixes = s.session.rawGpsPoints;
    // Copied before clear() empties the list, since the new points are timed from it.
    const Instant start = fixes.front().t;
    fixes.clear();
    for (int i = 0; i < 60'000; ++i) {
        fixes.push_back(TrackPoint{.lat = 59.9 + 1e-6 * i,
                                   .lon = 30.3 + 2e-6 * i,
                                   .t = start + std::chrono::seconds(i),
                                   .trustLevel = std::nullopt,
                                   .accuracyM = 4.5});
    }
    return s;
}

// A long pack tells how far it has come all along its text, the text's scan and its compression,
// never back, up to the end; the session it holds is the one packed without being told.
TEST(KvtExchangePackTest, APackTellsItsProgressThroughEachPartOfItsWork) {
    const std::string image = someImage();
    std::vector<double> told;
    const std::string package = KvtExchange::pack(image, longSnapshot(), [&](double done) {
        told.push_back(done);
        return true;
    });
    EXPECT_EQ(readZipEntry(package, "session.json"),
              readZipEntry(KvtExchange::pack(image, longSnapshot()), "session.json"));
    ASSERT_FALSE(told.empty());
    // Equal neighbours pass this check, so a repeated value is allowed and only a step back fails.
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end())) << "the progress moved back";
    EXPECT_EQ(told.back(), 1.0);
    // Told within each part, not only at its ends: the text, the scan, the compression.
    const auto toldWithin = [&](double from, double to) {
        // Both bounds are excluded, so the values 0.5 and 0.65 at the joins between parts count
        // for neither side, and a part that reports only its ends fails.
        return std::count_if(told.begin(), told.end(),
                             [&](double d) { return d > from && d < to; });
    };
    EXPECT_GE(toldWithin(0.0, 0.5), 3) << "the text's writing";
    EXPECT_GE(toldWithin(0.5, 0.65), 3) << "the text's scan";
    EXPECT_GE(toldWithin(0.65, 1.0), 3) << "the compression";
}

// Given up in any part of its work, a pack stops there: it throws KvtPackGivenUp and is told
// nothing more.
TEST(KvtExchangePackTest, APackGivenUpStopsInThePartItHasReached) {
    // One point in each part: 0.1 while the text is written, 0.55 during its scan and 0.8 in the
    // compression, by the shares 0 to 0.5, 0.5 to 0.65 and 0.65 to 1.
    for (const double at : {0.1, 0.55, 0.8}) {
        SCOPED_TRACE(at);
        int toldAfter = 0;
        bool givenUp = false;
        EXPECT_THROW(KvtExchange::pack(someImage(), longSnapshot(),
                                       [&](double done) {
                                           // The order matters: toldAfter is counted before
                                           // givenUp changes, so the call that gives up is not
                                           // counted and a further call is.
                                           toldAfter += givenUp ? 1 : 0;
                                           givenUp = givenUp || done >= at;
                                           return !givenUp;
                                       }),
                     KvtPackGivenUp);
        EXPECT_TRUE(givenUp);
        EXPECT_EQ(toldAfter, 0) << "the pack went on after it was given up";
    }
}

TEST(KvtExchangeTest, UnpackedLayersAreThePrunedSet) {
    Json j = fullJson();
    // The layer list still names cognitive while its content is gone, so pack has to drop the
    // name. The round trip shows a list cut down to the layers with content behind them.
    j.erase("cognitive");
    const KvtSnapshot snapshot = KvtSnapshot::fromJson(j, kExchangeUtc);
    ASSERT_TRUE(snapshot.layers.hasCognitive());
    const KvtUnpackResult result =
        KvtExchange::unpack(KvtExchange::pack(someImage(), snapshot), kExchangeUtc);
    EXPECT_EQ(result.snapshot.layers,
              (LayerManifest{KvtLayerId::gps, KvtLayerId::map, KvtLayerId::pixel,
                             KvtLayerId::courseMetrics, KvtLayerId::georef}));
}

TEST(KvtExchangePackTest, FewerThanTwoGpsPointsWithoutSeriesDropTheGpsLayer) {
    KvtSnapshot lone = fullSnapshot();
    // One point makes no track, and with the series gone nothing else holds up the GPS layer. Its
    // fall takes the georeference and the compass deviation along.
    lone.session.rawGpsPoints.resize(1);
    lone.session.metricSeries = std::nullopt;
    const KvtSnapshot packed =
        KvtExchange::unpack(KvtExchange::pack(someImage(), lone), kExchangeUtc).snapshot;
    EXPECT_FALSE(packed.layers.hasGps());
    EXPECT_FALSE(packed.layers.hasGeoref());
    EXPECT_TRUE(packed.session.rawGpsPoints.empty());
    EXPECT_EQ(packed.session.compassDeviation, std::nullopt);
    EXPECT_EQ(packed.session.georeferenceActiveSet, std::nullopt);

    // The same single point, but with the metric series kept: the series alone is enough to keep
    // the layer, and the point stays with it.
    KvtSnapshot withSeries = fullSnapshot();
    withSeries.session.rawGpsPoints.resize(1);
    ASSERT_TRUE(withSeries.session.metricSeries.has_value());
    const KvtSnapshot kept =
        KvtExchange::unpack(KvtExchange::pack(someImage(), withSeries), kExchangeUtc).snapshot;
    EXPECT_TRUE(kept.layers.hasGps());
    EXPECT_EQ(kept.session.rawGpsPoints.size(), 1u);
    EXPECT_TRUE(kept.session.compassDeviation.has_value());
    EXPECT_TRUE(kept.session.metricSeries.has_value());
}

TEST(KvtExchangePackTest, AnActiveSetWithoutKeysDropsTheGeoreference) {
    KvtSnapshot snapshot = fullSnapshot();
    // The set itself stays present with its key list empty, which counts as no georeference.
    snapshot.session.georeferenceActiveSet->activeKeys.clear();
    const std::string package = KvtExchange::pack(someImage(), snapshot);
    // Reads the written text directly, so it shows that pack leaves these keys out and not merely
    // that unpack ignores them.
    const Json written = Json::parse(readZipEntry(package, "session.json"));
    for (const char* key : {"georeference", "georefEvents", "mapRotation", "gpsFitOverlay"}) {
        EXPECT_FALSE(written.contains(key)) << key;
    }
    const KvtSnapshot packed = KvtExchange::unpack(package, kExchangeUtc).snapshot;
    EXPECT_FALSE(packed.layers.hasGeoref());
    EXPECT_TRUE(packed.layers.hasMap());
    EXPECT_TRUE(packed.session.georefEvents.empty());
    EXPECT_TRUE(packed.session.gpsFitOverlay.isIdentity());
    EXPECT_EQ(packed.session.mapRotationDeg, 0.0);
}

TEST(KvtExchangePackTest, AMapLayerWithoutImageBytesWritesOnlyTheSession) {
    // No image and an image of zero bytes are treated alike: neither writes a map_image.jpg entry.
    // With and without the course metrics layer this makes four runs.
    for (const std::optional<std::string>& image :
         {std::optional<std::string>(), std::optional<std::string>("")}) {
        for (const bool courseMetrics : {true, false}) {
            KvtSnapshot snapshot = fullSnapshot();
            if (!courseMetrics) {
                snapshot.layers = snapshot.layers.without(KvtLayerId::courseMetrics);
            }
            const std::string package = KvtExchange::pack(image, snapshot);
            const auto listing = listZip(package);
            ASSERT_EQ(listing.size(), 1u);
            EXPECT_EQ(listing[0].name, "session.json");
            const Json written = Json::parse(readZipEntry(package, "session.json"));
            EXPECT_FALSE(written["map"].contains("imageFileName"));
            EXPECT_EQ(written["map"]["imageWidthPx"], 0);
            EXPECT_EQ(written["map"]["imageHeightPx"], 0);
            EXPECT_EQ(written["layers"]["included"],
                      courseMetrics ? Json::parse(R"(["gps", "course_metrics", "cognitive"])")
                                    : Json::parse(R"(["gps", "cognitive"])"));
            EXPECT_FALSE(written["course"].contains("pixel"));
            EXPECT_FALSE(written.contains("mapFingerprint"));
            EXPECT_EQ(written["modes"].empty(), !courseMetrics);

            const KvtUnpackResult result = KvtExchange::unpack(package, kExchangeUtc);
            EXPECT_EQ(result.imageBytes, std::nullopt);
            expectStrippedOfTheMap(result.snapshot, snapshot);
            EXPECT_EQ(result.snapshot.modes.empty(), !courseMetrics);
        }
    }
}

// Folder names before the last slash are ignored, and the bare folder entry is passed over. The
// width of 1024 shows that the image was found, as without it the map content would be stripped
// and the width be 0.
TEST(KvtExchangeUnpackTest, EntriesAreFoundByTheirLastNameComponent) {
    const std::string session =
        readZipEntry(KvtExchange::pack(someImage(), fullSnapshot()), "session.json");
    const KvtUnpackResult atRoot = KvtExchange::unpack(
        makeZip({{"map_image.jpg", someImage()}, {"session.json", session}}), kExchangeUtc);
    const KvtUnpackResult inFolder =
        KvtExchange::unpack(makeZip({{"folder/", ""},
                                     {"folder/map_image.jpg", someImage()},
                                     {"folder/session.json", session, true}}),
                            kExchangeUtc);
    EXPECT_EQ(inFolder.imageBytes, atRoot.imageBytes);
    EXPECT_EQ(inFolder.snapshot.toJson(), atRoot.snapshot.toJson());
    EXPECT_EQ(inFolder.snapshot.session.imageWidthPx, 1024);
}

TEST(KvtExchangeUnpackTest, TwoSessionEntriesAreRefused) {
    // The two sessions differ in distance, so choosing either one silently would lose the other.
    // The message names both entries by their full paths.
    Json first = fullJson();
    first["distanceKm"] = 1.5;
    Json second = fullJson();
    second["distanceKm"] = 2.5;
    const std::string image = someImage();
    const std::string twoFolders = makeZip({{"a/session.json", dumpJson(first)},
                                            {"map_image.jpg", image},
                                            {"b/session.json", dumpJson(second)}});
    EXPECT_EQ(formatErrorOf([&] { KvtExchange::unpack(twoFolders, kExchangeUtc); }),
              ".kvt holds two session.json entries: \"a/session.json\" and \"b/session.json\"");
    // Two entries of exactly the same name.
    const std::string sameName = renameInZip(twoFolders, "b/session.json", "a/session.json");
    // Confirms that the third entry really was renamed; otherwise the next check would only test
    // the case above again.
    ASSERT_EQ(ZipReader(sameName).entry(2).name, "a/session.json");
    EXPECT_EQ(formatErrorOf([&] { KvtExchange::unpack(sameName, kExchangeUtc); }),
              ".kvt holds two session.json entries: \"a/session.json\" and \"a/session.json\"");
}

TEST(KvtExchangeUnpackTest, AMissingOrEmptyImageStripsTheMapContent) {
    const KvtSnapshot original = fullSnapshot();
    const std::string session = dumpJson(original.toJson());
    for (const bool emptyImage : {false, true}) {
        // Built by hand from a session that still has its map content, because pack would strip
        // that itself and leave unpack nothing to do.
        std::vector<RawZipEntry> entries{{"session.json", session}};
        if (emptyImage) {
            entries.push_back({"map_image.jpg", ""});
        }
        const KvtUnpackResult result = KvtExchange::unpack(makeZip(entries), kExchangeUtc);
        // An empty image entry comes back as an empty string and a missing one as no value, though
        // both strip the map.
        EXPECT_EQ(result.imageBytes, emptyImage ? std::optional<std::string>("") : std::nullopt);
        const KvtSnapshot& s = result.snapshot;
        expectStrippedOfTheMap(s, original);
        // Timing, tracks, the flat start and finish, GPS data and the rest survive.
        EXPECT_EQ(s.modes.size(), 2u);
        EXPECT_EQ(s.modes.find(WorkMode::gpsFact)->track.points.size(), 2u);
        EXPECT_EQ(s.start, original.start);
        EXPECT_EQ(s.finish, original.finish);
        EXPECT_EQ(s.session.rawGpsPoints.size(), original.session.rawGpsPoints.size());
        EXPECT_FALSE(s.cognitive.isEmpty());
        EXPECT_TRUE(s.layers.hasGps());
        EXPECT_TRUE(s.layers.hasCognitive());
        EXPECT_EQ(s.exportedAt, original.exportedAt);
    }
}

TEST(KvtExchangeUnpackTest, BadPackagesFailWithTheirMessage) {
    // Replaces one key of the full session, or removes it when given a discarded Json value, a
    // state that no ordinary value has.
    const auto sessionWith = [](const char* key, const Json& value) {
        Json j = fullJson();
        if (value.is_discarded()) {
            j.erase(key);
        } else {
            j[key] = value;
        }
        return makeZip({{"session.json", dumpJson(j)}});
    };
    const Json removed(Json::value_t::discarded);
    EXPECT_EQ(formatErrorOf([] {
                  KvtExchange::unpack(makeZip({{"map_image.jpg", "x"}}));
              }),
              "Missing session.json in .kvt");
    EXPECT_EQ(formatErrorOf([&] { KvtExchange::unpack(sessionWith("kvtVersion", 3)); }),
              "Unsupported .kvt version 3 (expected 1 or 2)");
    // A missing version reads as 0 and is refused like an unsupported one; it is not taken for
    // version 1.
    EXPECT_EQ(formatErrorOf([&] { KvtExchange::unpack(sessionWith("kvtVersion", removed)); }),
              "Unsupported .kvt version 0 (expected 1 or 2)");
    EXPECT_NE(formatErrorOf([] { KvtExchange::unpack(std::string(500, 'x')); }),
              "<no FormatError>");
    EXPECT_EQ(formatErrorOf([] {
                  // Columns count from 1: the text has six characters, so its unexpected end is at
                  // column 7.
                  KvtExchange::unpack(makeZip({{"session.json", "{\"a\": "}}));
              }),
              "Invalid JSON in session.json in .kvt at line 1, column 7");
    EXPECT_EQ(formatErrorOf([] {
                  KvtExchange::unpack(makeZip(
                      {{"session.json", "{\n  \"kvtVersion\": 2,\n  \"controls\": [1,, 2]\n}"}}));
              }),
              "Invalid JSON in session.json in .kvt at line 3, column 18");
    EXPECT_EQ(formatErrorOf([] {
                  // 0xC3 opens a two-byte UTF-8 sequence, but a quote follows instead of the
                  // second byte.
                  KvtExchange::unpack(makeZip({{"session.json", "{\"kvtVersion\": \"\xC3\"}"}}));
              }),
              "session.json in .kvt is not valid UTF-8");

    // A version of the wrong JSON type raises TypeError, not FormatError: the string "2" and the
    // floating-point 2.0 are both refused, though their value looks right.
    EXPECT_THROW(KvtExchange::unpack(sessionWith("kvtVersion", "2")), TypeError);
    EXPECT_THROW(KvtExchange::unpack(sessionWith("kvtVersion", 2.0)), TypeError);
    EXPECT_THROW(KvtExchange::unpack(makeZip({{"session.json", "[1, 2]"}})), TypeError);
    // Failures of the snapshot reader pass through.
    EXPECT_THROW(KvtExchange::unpack(sessionWith("exportedAt", removed)), TypeError);
}

TEST(KvtExchangeUnpackTest, OversizedPackagesAreRefusedWithoutInflatingPastTheBound) {
    // 64 MiB and one byte of blanks deflate to about 64 KiB.
    const std::string blanks(KvtExchange::kMaxSessionBytes + 1, ' ');
    const std::string bomb = makeZip({{"session.json", blanks}});
    // Makes sure the package itself stays under 1 MiB, so it is the size of the session once
    // inflated that gets refused. The reported size is rounded up: one byte over 64 MB shows as
    // 64.1, not 64.0.
    ASSERT_LT(bomb.size(), 1u << 20);
    EXPECT_EQ(formatErrorOf([&] { KvtExchange::unpack(bomb); }),
              "session.json in .kvt declares 64.1 MB, more than 64 MB");
    // Declared a size within the bound, it is stopped as it inflates past it.
    EXPECT_EQ(formatErrorOf([&] {
                  // The declared 1024 bytes pass the check on the declared size, so the limit has
                  // to be applied again while inflating. The true size is not known at that point,
                  // and the message gives none.
                  KvtExchange::unpack(testing::declareSizeInZip(bomb, "session.json", 1024));
              }),
              "session.json in .kvt exceeds 64 MB");

    // A thousand entries are the most a package may hold: one more and it is refused before any
    // is read.
    std::vector<RawZipEntry> many;
    // 999 fillers and the session make exactly 1000 entries, which still unpack; the extra one
    // inserted later makes 1001. The fillers have names that unpack passes over.
    for (int i = 0; i < 999; ++i) {
        many.push_back({"e" + std::to_string(i) + ".txt", "x"});
    }
    many.push_back({"session.json", dumpJson(fullJson())});
    ASSERT_EQ(many.size(), 1000u);
    const KvtUnpackResult atTheCap = KvtExchange::unpack(makeZip(many), kExchangeUtc);
    EXPECT_EQ(atTheCap.snapshot.scenarioId, fullSnapshot().scenarioId);
    many.insert(many.begin(), RawZipEntry{"extra.txt", "x"});
    EXPECT_EQ(formatErrorOf([&] { KvtExchange::unpack(makeZip(many)); }),
              ".kvt holds 1001 entries, more than 1000");
}

}  // namespace
}  // namespace korvalt
