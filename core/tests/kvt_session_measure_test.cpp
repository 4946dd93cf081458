#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/atomic_file_writer.h"
#include "base/json.h"
#include "base/local_zone.h"
#include "base/tests/json_value_tally.h"
#include "core/import/metric_series_bundle.h"
#include "core/kvt/kvt_session_limits.h"
#include "core/kvt/kvt_session_measure.h"
#include "core/kvt/kvt_snapshot.h"
#include "core/models/track_point.h"

namespace korvalt {
namespace {

using namespace std::chrono_literals;

KvtSnapshot measureFixture() {
    const auto text =
        readFileBytes(std::string(KORVALT_TESTDATA_DIR) + "/kvt/session_snapshot_full.json");
    return KvtSnapshot::fromJson(Json::parse(text.value()), FixedOffsetZone(0s));
}

// Numbers whose printed forms differ in length and in form: integral, exponents both ways, the
// sign of zero, the least and the greatest.
constexpr double kOddNumbers[] = {
    0.0,  -0.0,  1.0, 59.93, 1.0 / 3.0, 1e-7, 5e-324, 1e21, 1e15, -1e-300, 123456789012345678.0,
    4.35, 1e308, 0.1, -30.25};

double odd(std::size_t i) {
    return kOddNumbers[i % std::size(kOddNumbers)];
}

// Every collection of the fixture filled with what is costly to count right: odd numbers in
// each long list, text to escape and beyond ASCII, fixes with and without their optional members,
// instants with microseconds and before 1970, and channels with missing and non-finite values
// (written as null).
KvtSnapshot trickySession() {
    KvtSnapshot s = measureFixture();
    s.session.legComments[1] = R"(a "quoted": [leg], {x} \ 1, true, null)";
    s.session.legComments[2] = "";
    s.session.legComments[3] = "\u041A\u041F 3 \u2014 \t tab\nline \x01\x1F\x7F";
    s.session.landmarks.front().hintText = "\xF0\x9F\x8F\x83 \"hint\"\n";
    // Controls known by their GPS positions alone, written apart from the course's lists.
    for (int i = 0; i < 3; ++i) {
        s.controls.push_back({.seq = 3 + i,
                              .gps = {59.9 + odd(i) * 1e-9, 30.3},
                              .pixel = std::nullopt,
                              .kpNumber = 40 + i,
                              .labelAngleRad = odd(i + 6),
                              .punchAt = Instant{} - std::chrono::microseconds(i * 1'000'007)});
    }
    for (std::size_t i = 0; i < 3000; ++i) {
        const Instant t = i % 5 == 0 ? Instant{} - std::chrono::microseconds(i * 1'000'001)
                                     : Instant(std::chrono::seconds(1'700'000'000) +
                                               std::chrono::microseconds(i * 1'001));
        s.session.rawGpsPoints.push_back(
            {59.9 + odd(i) * 1e-9, odd(i + 3), t,
             i % 2 == 0 ? std::optional(GpsTrustLevel::ok) : std::nullopt,
             i % 3 == 0 ? std::optional(odd(i + 7)) : std::nullopt});
    }
    for (KvtModeData* mode : {s.modes.find(WorkMode::mapPlan), s.modes.find(WorkMode::gpsFact)}) {
        for (std::size_t i = 0; i < 500; ++i) {
            mode->track.points.push_back({odd(i), odd(i + 1), odd(i + 2)});
        }
    }
    std::vector<double> tSec;
    std::vector<std::optional<double>> hr;
    std::vector<std::optional<double>> ele;
    for (std::size_t i = 0; i < 700; ++i) {
        tSec.push_back(odd(i));
        hr.push_back(i % 4 == 0 ? std::nullopt : std::optional(odd(i + 5)));
        ele.push_back(i % 9 == 0 ? std::numeric_limits<double>::quiet_NaN() : odd(i + 2));
    }
    MetricSeriesMap series;
    series.set(MetricChannelId::hr, MetricSeries(hr));
    series.set(MetricChannelId::ele, MetricSeries(ele));
    MetricScalarMap scalars;
    scalars.set(MetricChannelId::sport, MetricScalar(std::string("orienteering \u00e9")));
    s.session.metricSeries =
        MetricSeriesBundle(Instant(std::chrono::seconds(1'700'000'000)), std::move(tSec),
                           std::move(series), std::move(scalars));
    return s;
}

// The fixture with every list and collection empty, and no series samples.
KvtSnapshot emptyListsSession() {
    KvtSnapshot s = measureFixture();
    s.controls.clear();
    s.session.rawGpsPoints.clear();
    for (const auto& [mode, data] : s.modes) {
        s.modes.find(mode)->track.points.clear();
    }
    s.session.metricSeries = MetricSeriesBundle(Instant{}, {});
    s.session.landmarks.clear();
    s.session.landmarkFindAttempts.clear();
    s.session.sfSwitchTimesUtc.clear();
    s.session.georefEvents.clear();
    s.session.legComments.clear();
    return s;
}

// The measure is the text the writer writes on one line, counted: its bytes, and its values as
// the reader counts them, whatever the strings hold (quotes, colons, brackets, escapes, text
// beyond ASCII), whatever the numbers print as, and with every collection filled or empty.
TEST(KvtSessionMeasureTest, CountsTheOneLineTextAsTheReaderWould) {
    const struct {
        const char* name;
        KvtSnapshot snapshot;
    } sessions[] = {
        {"fixture", measureFixture()},
        {"tricky", trickySession()},
        {"empty lists", emptyListsSession()},
    };
    for (const auto& [name, snapshot] : sessions) {
        SCOPED_TRACE(name);
        const std::string text = snapshot.jsonText(-1);
        EXPECT_EQ(text.find("gpsOnlyControls") != std::string::npos, std::string(name) == "tricky");
        testing::JsonValueTally reader;
        ASSERT_TRUE(Json::sax_parse(text, &reader));
        const KvtSessionMeasure measure = measureKvtSessionText(snapshot);
        EXPECT_EQ(measure.bytes, text.size());
        EXPECT_EQ(measure.values, reader.values);
    }
}

// A number the text cannot carry is refused as the writer refuses it, naming where it stands.
TEST(KvtSessionMeasureTest, RefusesWhatTheWriterRefuses) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        std::function<void(KvtSnapshot&)> spoil;
    } cases[] = {
        {"a fix", [&](KvtSnapshot& s) { s.session.rawGpsPoints.back().accuracyM = nan; }},
        {"a pixel track",
         [&](KvtSnapshot& s) { s.modes.find(WorkMode::gpsFact)->track.points.front().y = nan; }},
        {"beside the lists", [&](KvtSnapshot& s) { s.session.distanceKm = nan; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KvtSnapshot snapshot = trickySession();
        c.spoil(snapshot);
        std::string refusal;
        try {
            snapshot.writeJson(-1, [](std::string_view) {});
        } catch (const JsonValueError& e) {
            refusal = e.what();
        }
        ASSERT_FALSE(refusal.empty());
        try {
            (void)measureKvtSessionText(snapshot);
            ADD_FAILURE() << "measured: " << refusal;
        } catch (const JsonValueError& e) {
            EXPECT_EQ(std::string(e.what()), refusal);
        }
    }
}

TEST(KvtSessionMeasureTest, NamesTheBoundPassedBytesFirst) {
    using Limits = KvtSessionLimits;
    struct Case {
        std::uint64_t bytes;
        std::size_t values;
        std::optional<KvtSessionBound> passed;
    };
    const std::vector<Case> cases{
        {Limits::kMaxSessionBytes, Limits::kMaxValues, std::nullopt},
        {Limits::kMaxSessionBytes + 1, Limits::kMaxValues, KvtSessionBound::bytes},
        {Limits::kMaxSessionBytes, Limits::kMaxValues + 1, KvtSessionBound::values},
        {Limits::kMaxSessionBytes + 1, Limits::kMaxValues + 1, KvtSessionBound::bytes},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kvtSessionBoundPassed({c.bytes, c.values}), c.passed)
            << c.bytes << " bytes, " << c.values << " values";
    }
}

}  // namespace
}  // namespace korvalt
