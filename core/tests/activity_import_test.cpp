#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "activity_files/tests/fit_test_builder.h"
#include "base/atomic_file_writer.h"
#include "base/iso8601.h"
#include "base/json.h"
#include "base/seams/clock.h"
#include "core/import/activity_import.h"
#include "core/kvt/kvt_exchange.h"
#include "core/kvt/kvt_session_limits.h"
#include "core/kvt/kvt_snapshot_lists.h"
#include "core/tests/support/bare_kvt_snapshot.h"

namespace korvalt {
namespace {

using std::chrono::seconds;

const Instant kStart = parseIsoInstant("2024-05-01T10:00:00Z", FixedOffsetZone(seconds(0)));

std::vector<std::uint8_t> importBytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

std::string gpx(std::string_view points, std::string_view trackType = "") {
    return R"(<?xml version="1.0" encoding="UTF-8"?>)"
           R"(<gpx version="1.1" creator="test" xmlns="http://www.topografix.com/GPX/1/1" )"
           R"(xmlns:gpxtpx="http://www.garmin.com/xmlschemas/TrackPointExtension/v1"><trk>)" +
           std::string(trackType) + "<trkseg>" + std::string(points) + "</trkseg></trk></gpx>";
}

std::string trkpt(double lat, std::string_view time, std::string_view extra = "") {
    std::string out = "<trkpt lat=\"" + std::to_string(lat) + "\" lon=\"30.0\">";
    if (!time.empty()) {
        out += "<time>" + std::string(time) + "</time>";
    }
    return out + std::string(extra) + "</trkpt>";
}

std::string hr(int value) {
    return "<extensions><gpxtpx:TrackPointExtension><gpxtpx:hr>" + std::to_string(value) +
           "</gpxtpx:hr></gpxtpx:TrackPointExtension></extensions>";
}

std::vector<std::uint8_t> independentFit() {
    const auto text =
        readFileBytes(std::string(KORVALT_TESTDATA_DIR) + "/activity/fit/independent_run.fit");
    EXPECT_TRUE(text.has_value());
    return importBytesOf(text.value_or(""));
}

ActivityImportException importFailure(const std::vector<std::uint8_t>& bytes,
                                      std::optional<ActivityImportFormat> format = {}) {
    try {
        importGpxOrFit(bytes, format);
    } catch (const ActivityImportException& e) {
        return e;
    }
    ADD_FAILURE() << "expected an ActivityImportException";
    return ActivityImportException("none");
}

GeoPoint pointAt(int second, std::optional<double> ele = {}) {
    return GeoPoint{.lat = 60.0, .lon = 30.0, .elevation = ele, .time = kStart + seconds(second)};
}

TEST(ActivityImportTest, DetectsFitBySignatureAndGpxByItsRootNearTheStart) {
    std::vector<std::uint8_t> fit12(12, 0);
    fit12[8] = '.', fit12[9] = 'F', fit12[10] = 'I', fit12[11] = 'T';
    const std::string longProlog = "<?xml version=\"1.0\"?><!--" + std::string(520, 'x') + "-->";
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::optional<ActivityImportFormat> expected;
    };
    const Case cases[] = {
        {"twelve bytes with .FIT", fit12, ActivityImportFormat::fit},
        {"eleven bytes", {14, 16, 0, 0, 0, 0, 0, 0, '.', 'F', 'I'}, std::nullopt},
        {"lower-case .fit", importBytesOf("xxxxxxxx.fit<gpx>"), ActivityImportFormat::gpx},
        {"capital GPX root", importBytesOf("\xEF\xBB\xBF<?xml?>\xff\xfe<GPX version=\"1.1\">"),
         ActivityImportFormat::gpx},
        {"root after 512 bytes", importBytesOf(longProlog + "<gpx></gpx>"), std::nullopt},
        {"root ending at byte 512", importBytesOf(std::string(508, ' ') + "<gpx"),
         ActivityImportFormat::gpx},
        {"root cut at byte 512", importBytesOf(std::string(509, ' ') + "<gpx"), std::nullopt},
        {"plain text", importBytesOf("lat,lon,time"), std::nullopt},
        {"nothing", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detectActivityImportFormat(c.bytes), c.expected) << c.name;
    }
}

TEST(ActivityImportTest, FailuresCarryTheirFixedMessagesAndTheReaderErrors) {
    const auto undetected = importFailure(importBytesOf("lat,lon\n1,2\n"));
    EXPECT_EQ(undetected.message(), "Cannot detect GPX or FIT (need .FIT signature or <gpx> root)");
    EXPECT_TRUE(undetected.details().empty());
    EXPECT_EQ(undetected.toString(),
              "ActivityImportException: Cannot detect GPX or FIT (need .FIT signature or <gpx> "
              "root)");
    EXPECT_EQ(undetected.displayText(), undetected.toString());

    const auto badGpx = importFailure(importBytesOf("<gpx><trk><trkseg></trk></gpx>"));
    EXPECT_EQ(badGpx.message(), "Failed to parse GPX");
    ASSERT_EQ(badGpx.details().size(), 1u);
    EXPECT_FALSE(badGpx.details().front().empty());
    EXPECT_EQ(badGpx.displayText(), "Failed to parse GPX: " + badGpx.details().front());

    auto fit = independentFit();
    fit.back() ^= 0xFF;
    const auto badFit = importFailure(fit);
    EXPECT_EQ(badFit.message(), "Failed to parse FIT");
    ASSERT_EQ(badFit.details().size(), 1u);
    EXPECT_EQ(badFit.details().front().rfind("FIT trailer CRC 0x", 0), 0u);

    const auto noPoint = importFailure(importBytesOf(gpx("")));
    EXPECT_EQ(noPoint.message(), "Activity has no track points");
    EXPECT_TRUE(noPoint.details().empty());
    // Points whose only time is the reader's placeholder do not count, and the message says
    // what they lack, whichever way the file is read.
    const auto untimed = importFailure(importBytesOf(gpx(trkpt(60.0, "") + trkpt(60.1, "x"))));
    EXPECT_EQ(untimed.message(),
              "Activity has no timed track points: none of its 2 track points has a readable time");
    RawActivity raw;
    raw.points = {GeoPoint{.lat = 60.0, .lon = 30.0}};
    try {
        importedActivityFromRaw(raw, ActivityImportFormat::gpx);
        ADD_FAILURE() << "an untimed activity was imported";
    } catch (const ActivityImportException& e) {
        EXPECT_EQ(e.message(),
                  "Activity has no timed track points: none of its 1 track points has a readable "
                  "time");
    }

    // A format that is given is not detected again.
    EXPECT_EQ(importFailure(fit, ActivityImportFormat::gpx).message(), "Failed to parse GPX");
}

TEST(ActivityImportTest, ImportsTheIndependentFitFile) {
    const ImportedActivity a = importGpxOrFit(independentFit());
    EXPECT_EQ(a.format, ActivityImportFormat::fit);
    ASSERT_EQ(a.samples.size(), 60u);
    EXPECT_EQ(formatIsoUtc(a.samples.front().time), "2024-05-01T10:00:00.000Z");
    EXPECT_TRUE(a.channels.contains(MetricChannelId::hr));
    for (const auto& s : a.samples) {
        EXPECT_TRUE(s.hr.has_value());  // every second record carries one, within 5 s
    }
    EXPECT_EQ(*a.scalars.find(MetricChannelId::sport), MetricScalar{std::string("running")});
    EXPECT_EQ(*a.scalars.find(MetricChannelId::activityStart), MetricScalar{kStart});
    const auto track = a.trackPoints();
    ASSERT_EQ(track.size(), 60u);
    EXPECT_NEAR(track.front().lat, 59.9, 1e-6);
    EXPECT_EQ(track.back().t, kStart + seconds(59));
    EXPECT_FALSE(track.front().trustLevel.has_value());
    EXPECT_FALSE(track.front().accuracyM.has_value());
}

TEST(ActivityImportTest, PlaceholderTimesAreDroppedAndTheRestPutInTimeOrder) {
    const std::string points = trkpt(59.0, "", hr(90)) +  // no time: dropped with its sample
                               trkpt(60.2, "2024-05-01T10:00:20Z", hr(120)) +
                               trkpt(60.0, "2024-05-01T10:00:00Z", hr(100)) +
                               trkpt(60.1, "2024-05-01T10:00:10Z", hr(110));
    const ImportedActivity a =
        importGpxOrFit(importBytesOf(gpx(points)), ActivityImportFormat::gpx);
    ASSERT_EQ(a.samples.size(), 3u);
    EXPECT_EQ(*a.scalars.find(MetricChannelId::activityStart), MetricScalar{kStart});
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(a.samples[i].time, kStart + seconds(10 * i));
        EXPECT_DOUBLE_EQ(a.samples[i].lat, 60.0 + 0.1 * i);
        EXPECT_EQ(a.samples[i].hr, 100.0 + 10 * i);
    }
    const Json json = a.toSeriesBundle({MetricChannelId::hr}).toJson();
    EXPECT_EQ(json["t0"], "2024-05-01T10:00:00.000Z");
    EXPECT_EQ(json["tSec"], parseJson("[0.0, 10.0, 20.0]"));
    EXPECT_EQ(json["series"]["hr"], parseJson("[100.0, 110.0, 120.0]"));
}

TEST(ActivityImportTest, ChannelsScalarsAndTotalsFromARawActivity) {
    RawActivity raw{.points = {pointAt(0, 100.0), pointAt(1), pointAt(2, 105.0), pointAt(3, 103.0),
                               pointAt(4, 103.0), pointAt(5, 110.0)},
                    .sport = Sport::cycling};
    // Cadence everywhere; heart rate only far from every point; an empty power list.
    for (int s = 0; s <= 5; ++s) {
        raw.channels.append(Channel::cadence(), Sample{kStart + seconds(s), 80.0 + s});
    }
    raw.channels.append(Channel::heartRate(), Sample{kStart + seconds(60), 150.0});
    raw.channels.indexOf(Channel::power());
    raw.channels.append(Channel("respiration"), Sample{kStart, 20.0});

    const ImportedActivity a = importedActivityFromRaw(raw, ActivityImportFormat::fit);
    using enum MetricChannelId;
    EXPECT_EQ(a.channels.items(), (std::vector{time, lat, lon, ele, cad, hr, sport, activityStart,
                                               totalAscent, totalDescent}));
    EXPECT_EQ(*a.scalars.find(totalAscent), MetricScalar{12.0});
    EXPECT_EQ(*a.scalars.find(totalDescent), MetricScalar{2.0});
    EXPECT_EQ(*a.scalars.find(sport), MetricScalar{std::string("cycling")});
    EXPECT_EQ(a.samples[3].cad, 83.0);
    for (const auto& s : a.samples) {
        EXPECT_FALSE(s.hr.has_value());
    }
    const auto bundle = a.toSeriesBundle({hr});
    EXPECT_EQ(*bundle.series().find(hr), std::vector<std::optional<double>>(6, std::nullopt));

    RawActivity single{.points = {pointAt(0, 250.0)}};
    const auto one = importedActivityFromRaw(single, ActivityImportFormat::gpx);
    EXPECT_EQ(*one.scalars.find(totalAscent), MetricScalar{0.0});
    EXPECT_EQ(*one.scalars.find(totalDescent), MetricScalar{0.0});
    EXPECT_FALSE(one.scalars.contains(sport));

    RawActivity flat{.points = {pointAt(0), pointAt(1)}};
    const auto none = importedActivityFromRaw(flat, ActivityImportFormat::gpx);
    EXPECT_EQ(none.channels.items(), (std::vector{time, lat, lon, activityStart}));
    EXPECT_FALSE(none.scalars.contains(totalAscent));
}

TEST(ActivityImportTest, UnknownSportFallsBackToTheTrimmedGpxTrackType) {
    struct Case {
        std::optional<std::string> type;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"  orienteering \t", "orienteering"},
        {"   ", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        RawActivity raw{.points = {pointAt(0)}, .gpxTrackType = c.type};
        const auto a = importedActivityFromRaw(raw, ActivityImportFormat::gpx);
        const MetricScalar* sport = a.scalars.find(MetricChannelId::sport);
        if (c.expected) {
            ASSERT_NE(sport, nullptr);
            EXPECT_EQ(*sport, MetricScalar{*c.expected});
            EXPECT_TRUE(a.channels.contains(MetricChannelId::sport));
        } else {
            EXPECT_EQ(sport, nullptr);
            EXPECT_FALSE(a.channels.contains(MetricChannelId::sport));
        }
    }
}

TEST(ActivityImportTest, SeriesBundleKeepsOnlyOfferedSampleChannels) {
    RawActivity raw{.points = {pointAt(0, 10.0),
                               GeoPoint{.lat = 60.5,
                                        .lon = 30.5,
                                        .time = kStart + std::chrono::microseconds(1'234'500)}},
                    .gpxTrackType = "run"};
    const auto a = importedActivityFromRaw(raw, ActivityImportFormat::gpx);
    using enum MetricChannelId;
    const Json json = a.toSeriesBundle({hr, lat, time, sport}).toJson();
    EXPECT_EQ(json["series"], parseJson(R"({"lat": [60.0, 60.5]})"));
    EXPECT_EQ(json["tSec"], parseJson("[0.0, 1.234]"));
    // Every scalar is a file hint, chosen or not.
    EXPECT_EQ(json["scalars"], parseJson(R"({"sport": "run",
        "activityStart": "2024-05-01T10:00:00.000Z", "totalAscent": 0.0, "totalDescent": 0.0})"));

    const ImportedActivity empty{};
    const FakeClock clock(kStart + seconds(99));
    const auto bundle = empty.toSeriesBundle({lat}, clock);
    EXPECT_EQ(bundle.t0(), kStart + seconds(99));
    EXPECT_TRUE(bundle.tSec().empty());
}

// The bound of a session's track holds for an activity, whichever way its file is read: by
// columns, or whole when its times go back. At the bound it imports; one point more and it is
// refused naming the bound. FIT files where either format would do: they read the fastest.
TEST(ActivityImportTest, AnActivityLongerThanASessionHoldsIsRefusedWhicheverWayItIsRead) {
    constexpr std::size_t kBound = KvtSessionLimits::kMaxTrackPoints;
    // The seconds of `count` points, the first two swapped when the times should go back.
    const auto secondsOf = [](std::size_t count, bool backwards) {
        std::vector<std::uint32_t> out(count);
        for (std::size_t i = 0; i < count; ++i) {
            out[i] = static_cast<std::uint32_t>(i);
        }
        if (backwards) {
            std::swap(out[0], out[1]);
        }
        return out;
    };
    const auto gpxOf = [](const std::vector<std::uint32_t>& at) {
        std::string points;
        points.reserve(at.size() * 80);
        for (std::uint32_t s : at) {
            points += trkpt(60.0, formatIsoUtc(kStart + std::chrono::seconds(s)));
        }
        return importBytesOf(gpx(points));
    };
    const auto fitOf = [](const std::vector<std::uint32_t>& at) {
        using namespace testing::fitbase;
        testing::FitTestBuilder b;
        b.define(0, 20, {{253, 4, kUint32}, {0, 4, kSint32}, {1, 4, kSint32}});
        for (std::uint32_t s : at) {
            b.data(0,
                   testing::FitPayload().u32(1'000'000'000 + s).s32(715'827'882).s32(357'913'941));
        }
        b.trailer(testing::FitTestBuilder::Crc::right);
        return b.build();
    };
    struct Case {
        const char* name;
        std::function<std::vector<std::uint8_t>(const std::vector<std::uint32_t>&)> file;
        bool backwards;
    };
    // Each way the bound is checked once: the GPX and FIT columns, and the whole read both share.
    const std::vector<Case> cases{
        {"GpxByColumns", gpxOf, false},
        {"FitByColumns", fitOf, false},
        {"FitReadWhole", fitOf, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto refused = importFailure(c.file(secondsOf(kBound + 1, c.backwards)));
        EXPECT_EQ(refused.displayText(), "ActivityImportException: Activity has " +
                                             std::to_string(kBound + 1) +
                                             " track points, more than the " +
                                             std::to_string(kBound) + " a session holds");
    }
    EXPECT_EQ(importGpxOrFit(fitOf(secondsOf(kBound, false))).samples.size(), kBound);
}

// Whatever time an activity brings in, the session it goes into is saved (on one line, as the
// saved session is, and in a package, indented) as text that reads back to the same fixes: a
// year before 0000 or past 9999 included, out to the last microseconds the type holds.
TEST(ActivityImportTest, FixesOfAnyYearAreSavedAsTimesThatReadBack) {
    const std::string points =
        trkpt(60.0, "-290308-12-21T19:59:05.224192Z") + trkpt(60.1, "-0001-06-01T10:00:00.5Z") +
        trkpt(60.2, "0000-01-01T00:00:00Z") + trkpt(60.3, "9999-12-31T23:59:59.999999Z") +
        trkpt(60.4, "+010000-01-01T00:00:00Z") + trkpt(60.5, "+294247-01-10T04:00:54.775807Z");
    const std::vector<TrackPoint> fixes = importGpxOrFit(importBytesOf(gpx(points))).trackPoints();
    ASSERT_EQ(fixes.size(), 6u);
    EXPECT_EQ(fixes.front().t, Instant::min());
    EXPECT_EQ(fixes.back().t, Instant::max());
    EXPECT_EQ(formatIsoUtc(fixes[1].t), "-000001-06-01T10:00:00.500Z");

    KvtSnapshot snapshot = testing::bareKvtSnapshot(kStart);
    snapshot.session.rawGpsPoints = fixes;
    snapshot.session.gpsT0 = fixes.front().t;
    const FixedOffsetZone zone(seconds(3600));
    KvtSnapshotLists lists;
    const Json saved = parseKvtSnapshotJson(snapshot.jsonText(-1), zone, lists);
    EXPECT_EQ(KvtSnapshot::fromJson(saved, zone, &lists).session.rawGpsPoints, fixes);
    const KvtSnapshot unpacked =
        KvtExchange::unpack(KvtExchange::pack(std::nullopt, snapshot), zone).snapshot;
    EXPECT_EQ(unpacked.session.rawGpsPoints, fixes);
    EXPECT_EQ(unpacked.session.gpsT0, Instant::min());
}

}  // namespace
}  // namespace korvalt
