/*
 * Builds small FIT files in memory, loads them through ActivityFiles::load and checks the decoded
 * activity together with its diagnostics. A definition fixes the fields of a local message number,
 * and data messages under that number follow it; a payload carries no field tags, so its values
 * have to come in the order and width of the definition in force. Times in the messages are
 * seconds since fitEpoch, which rawTime turns into the expected instants. Beyond single fields,
 * the tests cover what depends on several messages: accumulated distance, inferred times and the
 * removal of stray points.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "activity_files/api/activity_files_facade.h"
#include "activity_files/fit/fit_epoch.h"
#include "activity_files/fit/fit_sport.h"
#include "activity_files/tests/fit_test_builder.h"

namespace korvalt {
namespace {

using testing::FitPayload;
using testing::FitTestBuilder;
using namespace testing::fitbase;

constexpr int kRecord = 20;

// 2^31 semicircles make 180 degrees, so 90 gives 1073741824. The argument has to stay below 180,
// which itself would be 2147483648, one more than the type holds.
std::int32_t semicircles(double degrees) {
    return static_cast<std::int32_t>(std::llround(degrees / 180.0 * 2147483648.0));
}

Instant rawTime(std::int64_t seconds) {
    return fitEpoch() + std::chrono::seconds{seconds};
}

ActivityLoadResult load(const FitTestBuilder& b) {
    return ActivityFiles::load(b.build(), ActivityFileFormat::fit);
}

// An absent channel and one without samples both come back as an empty list; a test that needs
// absence asks find instead.
std::vector<double> valuesOf(const RawActivity& activity, std::string_view channel) {
    std::vector<double> out;
    if (const auto* samples = activity.channels.find(Channel(channel))) {
        for (const auto& s : *samples) {
            out.push_back(s.value);
        }
    }
    return out;
}

int countCode(const std::vector<ParseDiagnostic>& diagnostics, std::string_view code) {
    int n = 0;
    for (const auto& d : diagnostics) {
        n += d.code == code ? 1 : 0;
    }
    return n;
}

TEST(FitRecordDecodingTest, PositionsAltitudeAndSpeedFields) {
    FitTestBuilder b;
    // Record: timestamp, lat, lon, enhanced_altitude, speed, enhanced_speed, field 57.
    b.define(0, kRecord,
             {{253, 4, kUint32},
              {0, 4, kSint32},
              {1, 4, kSint32},
              {78, 4, kUint32},
              {6, 2, kUint16},
              {73, 4, kUint32},
              {57, 1, kUint8},
              {3, 1, kUint8}});
    const auto record = [](std::uint32_t ts, std::int32_t lat, std::uint32_t speed,
                           std::uint32_t enhancedSpeed) {
        return std::move(FitPayload()
                             .u32(ts)
                             .s32(lat)
                             .s32(semicircles(30.0))
                             .u32(12500)
                             .u16(speed)
                             .u32(enhancedSpeed)
                             .u8(12)
                             .u8(130));
    };
    // 0xFFFF marks the speed field as absent, so enhanced_speed supplies the value: 3500 mm/s
    // gives 3.5.
    b.data(0, record(1000, 1073741824, 0xFFFF, 3500));        // lat 90, enhanced speed 3.5
    // A latitude of 120 is out of range, which costs the point but not the channel samples. With
    // both speeds present the plain field is used: 2000 gives 2.0.
    b.data(0, record(1001, semicircles(120.0), 2000, 3500));  // no point, speed 2.0
    b.data(0, record(1002, 0x7FFFFFFF, 0xFFFF, 0xFFFFFFFF));  // no position, no speed
    const auto result = load(b);
    EXPECT_TRUE(result.diagnostics.empty());
    const auto& a = result.activity;
    ASSERT_EQ(a.points.size(), 1u);
    EXPECT_DOUBLE_EQ(a.points[0].lat, 90.0);
    EXPECT_NEAR(a.points[0].lon, 30.0, 1e-6);
    // Altitude is stored in fifths of a metre with an offset of 500: 12500 / 5 - 500 = 2000.
    EXPECT_EQ(a.points[0].elevation, 2000.0);
    EXPECT_EQ(valuesOf(a, "heart_rate"), (std::vector<double>{130, 130, 130}));
    EXPECT_EQ(valuesOf(a, "speed"), (std::vector<double>{3.5, 2.0}));
    // A field without a channel name of its own is filed under its number. Field 73 is not,
    // because it feeds the speed.
    EXPECT_EQ(valuesOf(a, "fit_field_57"), (std::vector<double>{12, 12, 12}));
    EXPECT_EQ(a.channels.find(Channel("fit_field_73")), nullptr);
}

TEST(FitRecordDecodingTest, CompressedSpeedAndDistanceAccumulateAcrossWraps) {
    FitTestBuilder b;
    b.define(0, kRecord, {{253, 4, kUint32}, {8, 3, kByte}});
    // Both halves have 12 bits and have to stay below 4096. The shift binds tighter than the or,
    // so speed takes bits 0 to 11 and distance bits 12 to 23, written lowest byte first.
    const auto packed = [](int speed12, int dist12) {
        const int j = speed12 | dist12 << 12;
        return std::vector<std::uint8_t>{static_cast<std::uint8_t>(j),
                                         static_cast<std::uint8_t>(j >> 8),
                                         static_cast<std::uint8_t>(j >> 16)};
    };
    // Distance counts sixteenths of a metre and starts from the first record: 4064 to 4080 is 16,
    // or 1 m, and 4080 to 16 wraps past 4096, which adds 32, or 2 m. Speed 0xFFF means no value;
    // 250 / 100 gives 2.5.
    b.data(0, FitPayload().u32(1000).raw(packed(0xFFF, 4064)));
    b.data(0, FitPayload().u32(1001).raw(packed(0xFFF, 4080)));
    b.data(0, FitPayload().u32(1002).raw(packed(250, 16)));
    const auto a = load(b).activity;
    EXPECT_EQ(valuesOf(a, "distance"), (std::vector<double>{0, 1, 3}));
    EXPECT_EQ(valuesOf(a, "speed"), (std::vector<double>{2.5}));
}

// The record's distance is in centimetres and its speed in millimetres per second; a field at its
// invalid value gives no sample.
TEST(FitRecordDecodingTest, DistanceIsInCentimetresAndSpeedInMillimetresPerSecond) {
    FitTestBuilder b;
    b.define(0, kRecord, {{253, 4, kUint32}, {5, 4, kUint32}, {6, 2, kUint16}});
    b.data(0, FitPayload().u32(1000).u32(123456).u16(3250));
    b.data(0, FitPayload().u32(1001).u32(0xFFFFFFFF).u16(0xFFFF));
    const auto a = load(b).activity;
    EXPECT_EQ(valuesOf(a, "distance"), (std::vector<double>{1234.56}));
    EXPECT_EQ(valuesOf(a, "speed"), (std::vector<double>{3.25}));
}

TEST(FitRecordDecodingTest, RecordTimestampsRecoverOrSkip) {
    struct Case {
        const char* what;
        double raw;
    };
    // C++ leaves the conversion of the first three to an integer undefined, and the fourth is
    // finite but still out of range. Each costs the whole record, its valid heart rate included.
    for (const Case c :
         {Case{"1e300", 1e300}, Case{"NaN", std::numeric_limits<double>::quiet_NaN()},
          Case{"infinity", std::numeric_limits<double>::infinity()},
          Case{"beyond the instant range", 9.0e12}}) {
        FitTestBuilder b;
        b.define(0, kRecord, {{253, 8, kFloat64}, {3, 1, kUint8}});
        b.data(0, FitPayload().f64(c.raw).u8(120));
        const auto result = load(b);
        EXPECT_EQ(countCode(result.diagnostics, "fit.record.missing_timestamp"), 1) << c.what;
        EXPECT_TRUE(result.activity.channels.empty()) << c.what;
    }
    // A record without timestamp after one with it reuses its local type's reference.
    FitTestBuilder b;
    b.define(0, kRecord, {{253, 4, kUint32}, {3, 1, kUint8}});
    b.define(1, kRecord, {{3, 1, kUint8}});
    b.data(0, FitPayload().u32(5000).u8(120));
    for (int i = 0; i < 7; ++i) {
        b.data(1, FitPayload().u8(121));
    }
    const auto result = load(b);
    // Seven records borrow the time, but the diagnostics stop at five. The samples do not, so 1 +
    // 7 = 8 remain, and the last still carries the time 5000.
    EXPECT_EQ(countCode(result.diagnostics, "fit.record.recovered_timestamp"), 5);
    const auto* hr = result.activity.channels.find(Channel::heartRate());
    ASSERT_NE(hr, nullptr);
    ASSERT_EQ(hr->size(), 8u);
    EXPECT_EQ(hr->back().time, rawTime(5000));
}

TEST(FitRecordDecodingTest, DeveloperFieldsTakeDescribedNamesScalesAndReplaceHeartRate) {
    FitTestBuilder b;
    // Each description gives developer index, field number, base type, name and scale, and comes
    // before the records whose fields it explains.
    b.define(1, 206,
             {{0, 1, kUint8}, {1, 1, kUint8}, {2, 1, kUint8}, {3, 16, kString}, {6, 1, kUint8}});
    b.data(1, FitPayload().u8(0).u8(1).u8(kUint16).text("Form Power", 16).u8(10));
    b.data(1, FitPayload().u8(0).u8(2).u8(kUint8).text("Heart Rate", 16).u8(1));
    // The second list holds developer fields as field number, size and developer index. Field 0 of
    // index 0 has no description and is expected as running_power; field 3 of index 1 has none
    // either and is named by its two numbers.
    b.define(0, kRecord, {{253, 4, kUint32}, {3, 1, kUint8}},
             {{0, 2, 0}, {1, 2, 0}, {2, 1, 0}, {3, 4, 1}});
    b.data(0, FitPayload().u32(1000).u8(120).u16(250).u16(735).u8(150).u32(77));
    const auto result = load(b);
    EXPECT_TRUE(result.diagnostics.empty());
    const auto& a = result.activity;
    std::vector<std::string> ids;
    for (const auto& entry : a.channels) {
        ids.push_back(entry.channel.id());
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"heart_rate", "running_power", "form_power",
                                             "fit_dev_1_3"}));
    // The described field replaces the native 120 rather than adding a second sample at the same
    // time.
    EXPECT_EQ(valuesOf(a, "heart_rate"), (std::vector<double>{150}));
    EXPECT_EQ(valuesOf(a, "running_power"), (std::vector<double>{250}));
    EXPECT_EQ(valuesOf(a, "form_power"), (std::vector<double>{73.5}));
    EXPECT_EQ(valuesOf(a, "fit_dev_1_3"), (std::vector<double>{77}));
}

TEST(FitMessageDecodingTest, DeviceCreatorSessionsAndSkippedMessages) {
    FitTestBuilder b;
    b.define(0, 0, {{1, 2, kUint16}, {2, 2, kUint16}, {3, 4, kUint32}});
    b.data(0, FitPayload().u16(1).u16(15).u32(42));
    b.define(1, 49, {{0, 2, kUint16}});
    b.data(1, FitPayload().u16(1234));
    // Local number 2 is redefined on each pass, and the definition last given applies. Message 12
    // comes twice and the numbers are out of order, yet the diagnostic lists each once, ascending.
    for (int global : {12, 207, 22, 12}) {
        b.define(2, global, {{0, 1, kUint8}}).data(2, FitPayload().u8(1));
    }
    b.define(3, 18, {{253, 4, kUint32}, {5, 1, kEnum}, {8, 4, kUint32}});
    // The timer field is in milliseconds, so 3600000 is 3600 s. The first session supplies the
    // sport and summary; the second goes to additionalSessions and brings the fit.multi_session
    // diagnostic.
    b.data(3, FitPayload().u32(2000).u8(1).u32(3600000));
    b.data(3, FitPayload().u32(3000).u8(2).u32(60000));
    b.define(4, kRecord, {{253, 4, kUint32}, {3, 1, kUint8}}).data(4, FitPayload().u32(1).u8(99));
    const auto result = load(b);
    const auto& a = result.activity;
    EXPECT_EQ(a.creator, "FIT Device Garmin p15 s42");
    ASSERT_TRUE(a.device.has_value());
    EXPECT_EQ(a.device->softwareVersion, "12.34");
    EXPECT_EQ(a.device->manufacturer, "Garmin");
    EXPECT_EQ(a.device->serialNumber, "42");
    EXPECT_EQ(a.sport, Sport::running);
    ASSERT_TRUE(a.summary.has_value());
    EXPECT_EQ(a.summary->totalTimerTime, std::chrono::seconds{3600});
    ASSERT_EQ(a.additionalSessions.size(), 1u);
    EXPECT_EQ(a.additionalSessions[0].sport, Sport::cycling);

    std::vector<std::string> codes;
    for (const auto& d : result.diagnostics) {
        codes.push_back(d.code);
    }
    EXPECT_EQ(codes, (std::vector<std::string>{"fit.message.vendor_skipped", "fit.multi_session"}));
    EXPECT_EQ(result.diagnostics[0].message,
              "Message global ID(s) [12, 22, 207] have no generic representation in this "
              "library and were not decoded.");

    EXPECT_EQ(fitManufacturerName(41), "manufacturer_41");
    EXPECT_EQ(fitManufacturerName(128), "iFit.com");
    EXPECT_EQ(fitManufacturerName(5759), "Actigraphcorp");
}

TEST(FitMessageDecodingTest, AFileIdAloneYieldsNoUsableData) {
    FitTestBuilder b;
    b.define(0, 0, {{1, 2, kUint16}}).data(0, FitPayload().u16(1));
    const auto result = load(b);
    ASSERT_EQ(result.diagnostics.size(), 1u);
    EXPECT_EQ(result.diagnostics[0].code, "fit.no_usable_data");
    EXPECT_EQ(result.diagnostics[0].severity, ParseSeverity::error);
    // The creator is filled in despite the error; product and serial number were not sent, so
    // their parts are missing.
    EXPECT_EQ(result.activity.creator, "FIT Device Garmin");

    FitTestBuilder definitionsOnly;
    definitionsOnly.define(0, 0, {{1, 2, kUint16}});
    EXPECT_TRUE(load(definitionsOnly).diagnostics.empty());
}

TEST(FitMessageDecodingTest, LapsInferOrClampTheirStartAndEventsLengthsSetsNeedTheirTimes) {
    constexpr std::uint32_t kNone = 0xFFFFFFFF;
    constexpr int kUint64 = 0x8F;
    FitTestBuilder b;
    b.define(0, 19, {{253, 4, kUint32}, {2, 4, kUint32}, {7, 4, kUint32}, {9, 4, kUint32}});
    b.define(1, kRecord, {{253, 4, kUint32}, {0, 4, kSint32}, {1, 4, kSint32}});
    b.define(2, 19, {{253, 4, kUint32}, {2, 4, kUint32}, {7, 8, kUint64}});
    // This message yields no lap and takes no number, so six messages make five laps.
    b.data(0, FitPayload().u32(1000).u32(kNone).u32(kNone).u32(kNone));  // no start, no point
    b.data(1, FitPayload().u32(1100).s32(semicircles(59.0)).s32(semicircles(30.0)));
    b.data(0, FitPayload().u32(1200).u32(kNone).u32(kNone).u32(kNone));  // starts at the point
    // The elapsed time decides the end: 1200 + 60 = 1260, although the timestamp says 1300.
    b.data(0, FitPayload().u32(1300).u32(1200).u32(60000).u32(50000));   // 60 s, 500 m
    b.data(0, FitPayload().u32(1400).u32(kNone).u32(kNone).u32(kNone));  // after the last lap
    // The end is kept and the start moved to it, which gives 1350 to 1350.
    b.data(0, FitPayload().u32(1350).u32(1400).u32(kNone).u32(kNone));   // ends before it starts
    // An elapsed time no instant can hold is absent: the timestamp ends the lap.
    b.data(2, FitPayload().u32(1600).u32(1500).u64(1'000'000'000'000'000'000ULL));

    b.define(3, 21, {{253, 4, kUint32}, {0, 1, kEnum}, {1, 1, kEnum}, {3, 4, kUint32}});
    b.data(3, FitPayload().u32(1100).u8(0).u8(0).u32(7));
    b.data(3, FitPayload().u32(1101).u8(255).u8(0).u32(7));  // no event number: dropped
    b.define(4, 101,
             {{253, 4, kUint32},
              {2, 4, kUint32},
              {3, 4, kUint32},
              {5, 2, kUint16},
              {6, 2, kUint16},
              {7, 1, kEnum},
              {12, 1, kEnum}});
    // Start and elapsed time are enough here: 2000 + 30 = 2030, though the timestamp is absent.
    // The second message has no start and is dropped. The speed 1250 is in millimetres per second,
    // so 1.25 is expected.
    b.data(4, FitPayload().u32(kNone).u32(2000).u32(30000).u16(18).u16(1250).u8(0).u8(1));
    b.data(4, FitPayload().u32(kNone).u32(kNone).u32(30000).u16(18).u16(1250).u8(0).u8(1));
    b.define(5, 225,
             {{254, 4, kUint32},
              {6, 4, kUint32},
              {0, 4, kUint32},
              {3, 2, kUint16},
              {4, 2, kUint16},
              {5, 1, kUint8},
              {7, 2, kUint16}});
    // For a set the timestamp is the end, and without a start the duration is counted back: 3000 -
    // 45 = 2955. The second message has a start and a duration but no timestamp, so no set comes
    // of it.
    b.data(5, FitPayload().u32(3000).u32(kNone).u32(45000).u16(10).u16(60).u8(1).u16(4));
    b.data(5, FitPayload().u32(kNone).u32(2900).u32(45000).u16(10).u16(60).u8(1).u16(4));

    const auto result = load(b);
    const auto& a = result.activity;
    struct ExpectedLap {
        const char* label;
        std::int64_t start;
        std::int64_t end;
    };
    const ExpectedLap expected[] = {{"Lap 1", 1100, 1200},
                                    {"Lap 2", 1200, 1260},
                                    {"Lap 3", 1260, 1400},
                                    {"Lap 4", 1350, 1350},
                                    {"Lap 5", 1500, 1600}};
    ASSERT_EQ(a.laps.size(), std::size(expected));
    for (std::size_t i = 0; i < a.laps.size(); ++i) {
        EXPECT_EQ(a.laps[i].label, expected[i].label);
        EXPECT_EQ(a.laps[i].startTime, rawTime(expected[i].start)) << expected[i].label;
        EXPECT_EQ(a.laps[i].endTime, rawTime(expected[i].end)) << expected[i].label;
    }
    EXPECT_EQ(a.laps[1].distanceMeters, 500.0);
    std::vector<std::string> messages;
    for (const auto& d : result.diagnostics) {
        messages.push_back(d.message);
    }
    // Laps are counted per kind of repair: the ones ending at 1200 and 1400 had their start
    // inferred, the one ending at 1350 was clamped. The dropped first message is not counted.
    EXPECT_EQ(messages,
              (std::vector<std::string>{
                  "2 lap(s) had no start_time or total_elapsed_time field; start was inferred "
                  "from the previous lap or the activity's first point.",
                  "1 lap(s) had a start time after their end time (corrupted or reordered lap "
                  "message); clamped to a zero-length lap."}));

    EXPECT_EQ(a.events, (std::vector<ActivityEvent>{{rawTime(1100), 0, 0, 7}}));
    EXPECT_EQ(a.lengths, (std::vector<SwimLength>{{rawTime(2000), rawTime(2030), 1, 18, 1.25, 0}}));
    EXPECT_EQ(a.sets, (std::vector<WorkoutSet>{{rawTime(2955), rawTime(3000), 1, 4, 10, 60.0}}));
}

// A FIT file of records with a timestamp and a position each.
ActivityLoadResult fileOfPoints(const std::vector<std::pair<std::uint32_t, double>>& points) {
    FitTestBuilder b;
    b.define(0, kRecord, {{253, 4, kUint32}, {0, 4, kSint32}, {1, 4, kSint32}});
    for (const auto& [ts, lat] : points) {
        b.data(0, FitPayload().u32(ts).s32(semicircles(lat)).s32(semicircles(30.0)));
    }
    return load(b);
}

TEST(FitPointCleanupTest, DropsShortRunsFarInTimeAndFarEndPoints) {
    const auto file = fileOfPoints;
    std::vector<std::pair<std::uint32_t, double>> main;
    for (int i = 0; i < 20; ++i) {
        main.emplace_back(200000 + i, 59.0 + i * 1e-4);
    }
    auto withEarly = main;
    for (int i = 0; i < 5; ++i) {
        withEarly.emplace_back(200000 - 30 * 3600 + i, 59.0);
    }
    const auto cleaned = file(withEarly);
    EXPECT_EQ(cleaned.activity.points.size(), 20u);
    ASSERT_EQ(cleaned.diagnostics.size(), 1u);
    EXPECT_EQ(cleaned.diagnostics[0].message,
              "Removed 5 outlier point(s) with invalid timestamps or coordinates.");

    // Two groups of 8 two days apart: only the later one stays.
    std::vector<std::pair<std::uint32_t, double>> groups;
    for (int i = 0; i < 8; ++i) {
        // The two groups alternate in the file, so they can only be told apart by time. They are
        // equally long, and the later wins.
        groups.emplace_back(400000 + 48 * 3600 + i, 59.0);
        groups.emplace_back(400000 + i, 59.0);
    }
    const auto later = file(groups);
    ASSERT_EQ(later.activity.points.size(), 8u);
    EXPECT_EQ(later.activity.points[0].time, rawTime(400000 + 48 * 3600));

    // A first point 150 km away goes; ten points over days stay as they are.
    auto farStart = main;
    farStart[0].second = 60.5;
    const auto trimmed = file(farStart);
    ASSERT_EQ(trimmed.activity.points.size(), 19u);
    EXPECT_EQ(trimmed.activity.points[0].time, rawTime(200001));
    std::vector<std::pair<std::uint32_t, double>> few;
    for (int i = 0; i < 10; ++i) {
        // Times fall from one point to the next, and the result still begins with the latest: so
        // few points are neither sorted nor filtered.
        few.emplace_back(500000 + (9 - i) * 30000, 59.0);
    }
    const auto untouched = file(few);
    ASSERT_EQ(untouched.activity.points.size(), 10u);
    EXPECT_EQ(untouched.activity.points[0].time, rawTime(500000 + 9 * 30000));
    EXPECT_TRUE(untouched.diagnostics.empty());
}

// Beside a main run of 20 points, an earlier run is kept when it has more than 10 points; a run
// starts after a gap of 25 whole hours.
TEST(FitPointCleanupTest, ARunOfElevenPointsIsKeptAndTwentyFiveHoursSplit) {
    struct Case {
        const char* what;
        int earlyCount;
        std::uint32_t gapSec;
        std::size_t kept;
    };
    // A gap of 25 * 3600 - 1 = 89999 s still joins the early run to the main one, which keeps 5 +
    // 20 = 25 points; one second more splits them and the 5 are lost.
    const Case cases[] = {
        {"11 points 30 h earlier are kept", 11, 30 * 3600, 31},
        {"10 points 30 h earlier are dropped", 10, 30 * 3600, 20},
        {"a gap of 24 h 59 min 59 s joins", 5, 25 * 3600 - 1, 25},
        {"a gap of 25 h splits", 5, 25 * 3600, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<std::uint32_t, double>> points;
        for (int i = 0; i < 20; ++i) {
            points.emplace_back(200000 + i, 59.0 + i * 1e-4);
        }
        for (int i = 0; i < c.earlyCount; ++i) {
            // Falls to 0 at the last early point, which puts that point exactly gapSec before the
            // first main point at 200000.
            const auto back = static_cast<std::uint32_t>(c.earlyCount - 1 - i);
            points.emplace_back(200000 - c.gapSec - back, 59.0);
        }
        const auto result = fileOfPoints(points);
        EXPECT_EQ(result.activity.points.size(), c.kept);
        EXPECT_EQ(countCode(result.diagnostics, "fit.points.filtered_outliers"),
                  c.kept < points.size() ? 1 : 0);
    }

    // The cleanup runs from 11 points on: a run and one point 30 h before it (listed last) lose
    // that point when they are 11, and come back as they are, in file order, when they are 10.
    for (const std::size_t total : {11u, 10u}) {
        SCOPED_TRACE(::testing::Message() << total << " points");
        std::vector<std::pair<std::uint32_t, double>> points;
        for (std::size_t i = 0; i + 1 < total; ++i) {
            points.emplace_back(200000 + i, 59.0 + static_cast<double>(i) * 1e-4);
        }
        points.emplace_back(200000 - 30 * 3600, 59.0);
        const auto result = fileOfPoints(points);
        const bool cleaned = total == 11;
        ASSERT_EQ(result.activity.points.size(), cleaned ? total - 1 : total);
        // The run has total - 1 points, so its last lies at 200009 when total is 11; without
        // cleanup the lone early point at 92000 is still last.
        EXPECT_EQ(result.activity.points.back().time,
                  rawTime(cleaned ? 200000 + total - 2 : 200000 - 30 * 3600));
        EXPECT_EQ(countCode(result.diagnostics, "fit.points.filtered_outliers"), cleaned ? 1 : 0);
    }
}

// Twelve points in runs of two or three, 30 h apart: the latest run is chosen, its ends 150 km from
// their neighbours. Three points lose both ends; with two the end test does not run.
TEST(FitPointCleanupTest, EndPointsAreTestedFromThreePointsOn) {
    for (const std::uint32_t run : {2u, 3u}) {
        SCOPED_TRACE(run);
        std::vector<std::pair<std::uint32_t, double>> points;
        for (std::uint32_t i = 0; i < 12; ++i) {
            // Twelve points give six runs of two or four runs of three, all equally long, and are
            // enough for the cleanup to run.
            const std::uint32_t group = i / run;
            const bool far = i % run != 1;  // 59.0 in the middle, 60.5 at the ends
            points.emplace_back(300000 + group * 30 * 3600 + i % run, far ? 60.5 : 59.0);
        }
        const auto result = fileOfPoints(points);
        ASSERT_EQ(result.activity.points.size(), run == 2 ? 2u : 1u);
        // The last point left is at offset 1 both times: the second of two, where both stay, or
        // the middle of three. The latest run starts at 300000 + 5 * 108000 = 840000 for pairs and
        // at 624000 for triples.
        EXPECT_EQ(result.activity.points.back().time,
                  rawTime(300000 + (12 / run - 1) * 30 * 3600 + 1));
    }
}

}  // namespace
}  // namespace korvalt
