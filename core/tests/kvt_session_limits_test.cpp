#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/atomic_file_writer.h"
#include "base/errors.h"
#include "core/kvt/kvt_exchange.h"
#include "core/kvt/kvt_session_scan.h"
#include "core/tests/zip_test_support.h"

namespace korvalt {
namespace {

using namespace std::chrono_literals;
using testing::makeZip;
using Limits = KvtSessionLimits;

const FixedOffsetZone kLimitsUtc(0s);

Json fullJson() {
    const auto text =
        readFileBytes(std::string(KORVALT_TESTDATA_DIR) + "/kvt/session_snapshot_full.json");
    return Json::parse(text.value());
}

std::string packageOf(const Json& session) {
    return makeZip({{"map_image.jpg", std::string(64, 'j')}, {"session.json", dumpJson(session)}});
}

std::string unpackErrorOf(const std::string& package) {
    try {
        KvtExchange::unpack(package, kLimitsUtc);
    } catch (const FormatError& e) {
        return e.what();
    }
    return "<accepted>";
}

// The session text with `count` copies of `item` as the list at `pointer`, joined as text: a
// list of half a million points takes a moment this way, where a JSON value of it takes seconds.
std::string withList(Json session, const char* pointer, const Json& item, std::size_t count) {
    const std::string marker = "\"@list@\"";
    session[Json::json_pointer(pointer)] = "@list@";
    const std::string text = dumpJsonLine(session);
    const std::string one = dumpJsonLine(item);
    const std::size_t at = text.find(marker);
    std::string out;
    out.reserve(text.size() + count * (one.size() + 1) + 2);
    out.append(text, 0, at);
    out += '[';
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            out += ',';
        }
        out += one;
    }
    out += ']';
    out.append(text, at + marker.size());
    return out;
}

std::string packageOfText(const std::string& session) {
    return makeZip({{"map_image.jpg", std::string(64, 'j')}, {"session.json", session}});
}

// One list of each kind the limits name, filled to `count` items.
struct ListCase {
    const char* name;
    // Where the list goes, as JSON pointer, and the message's path to it.
    const char* pointer;
    const char* path;
    const char* what;
    std::size_t limit;
    std::function<Json(const Json& full)> item;
};

const std::vector<ListCase>& listCases() {
    static const std::vector<ListCase> cases{
        {"FlatControls", "/controls", "controls", "controls", Limits::kMaxControls,
         [](const Json& full) { return full["controls"][0]; }},
        {"PixelSideControls", "/course/pixel/controls", "course.pixel.controls", "controls",
         Limits::kMaxControls, [](const Json& full) { return full["controls"][0]; }},
        {"LegTimings", "/modes/mapPlan/params/controls", "modes.mapPlan.params.controls", "legs",
         Limits::kMaxLegs,
         [](const Json& full) { return full["modes"]["mapPlan"]["params"]["controls"][0]; }},
        {"Landmarks", "/landmarks", "landmarks", "landmarks", Limits::kMaxLandmarks,
         [](const Json& full) { return full["landmarks"][0]; }},
        {"AnchorsOfAChangeEvent", "/georefEvents/0/activeKeys", "georefEvents[0].activeKeys",
         "anchors", Limits::kMaxAnchors, [](const Json&) { return Json("L7"); }},
        {"GpsFixes", "/rawGpsPoints", "rawGpsPoints", "track points", Limits::kMaxTrackPoints,
         [](const Json& full) { return full["rawGpsPoints"][1]; }},
        {"PixelTrack", "/modes/gpsFact/track/points", "modes.gpsFact.track.points", "track points",
         Limits::kMaxTrackPoints,
         [](const Json& full) { return full["modes"]["gpsFact"]["track"]["points"][0]; }},
        {"SeriesChannel", "/metricSeries/series/hr", "metricSeries.series.hr", "track points",
         Limits::kMaxTrackPoints, [](const Json&) { return Json(120.0); }},
        {"SwitchTimes", "/sfSwitchTimesUtc", "sfSwitchTimesUtc", "items", Limits::kMaxOtherItems,
         [](const Json&) { return Json("2024-05-01T09:00:00Z"); }},
    };
    return cases;
}

class KvtSessionListLimitTest : public ::testing::TestWithParam<ListCase> {};

// A list one past its bound is refused naming what it holds, the bound and where it is; a list
// at its bound still reads.
TEST_P(KvtSessionListLimitTest, OnePastTheBoundIsRefusedAndTheBoundItselfReads) {
    const ListCase& c = GetParam();
    const Json full = fullJson();
    const std::string over = withList(full, c.pointer, c.item(full), c.limit + 1);
    const std::string atLimit = withList(full, c.pointer, c.item(full), c.limit);
    const std::string refusal = "session.json in .kvt holds too many " + std::string(c.what) +
                                ": more than " + std::to_string(c.limit) + " at \"" + c.path + "\"";
    if (c.limit <= Limits::kMaxControls) {
        // Small bounds go all the way through the package reader.
        EXPECT_EQ(unpackErrorOf(packageOfText(over)), refusal);
        const KvtUnpackResult read = KvtExchange::unpack(packageOfText(atLimit), kLimitsUtc);
        EXPECT_EQ(read.snapshot.toJson()[Json::json_pointer(c.pointer)].size(), c.limit);
        return;
    }
    // Long lists are scanned only: building their records is the reader's work, not the bound's.
    std::istringstream overText(over);
    try {
        scanKvtSessionText(overText, "session.json in .kvt");
        ADD_FAILURE() << "no refusal";
    } catch (const FormatError& e) {
        EXPECT_EQ(e.what(), refusal);
    }
    std::istringstream text(atLimit);
    const KvtSessionScan scan = scanKvtSessionText(text, "session.json in .kvt");
    EXPECT_FALSE(scan.syntaxErrorAt);
    EXPECT_FALSE(scan.tooDeep);
}

INSTANTIATE_TEST_SUITE_P(Lists, KvtSessionListLimitTest, ::testing::ValuesIn(listCases()),
                         [](const ::testing::TestParamInfo<ListCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(KvtSessionLimitsTest, CoordinatesOffTheGlobeAreRefusedWhereverTheyStand) {
    struct Case {
        const char* pointer;
        double value;
        std::string message;
    };
    const std::vector<Case> refused{
        {"/controls/1/gps/lat", 90.5,
         "session.json in .kvt: latitude 90.5 at \"controls[1].gps.lat\" is outside \u00B190"},
        {"/start/gps/lat", -91.0,
         "session.json in .kvt: latitude -91.0 at \"start.gps.lat\" is outside \u00B190"},
        {"/rawGpsPoints/1/lon", -180.25,
         "session.json in .kvt: longitude -180.25 at \"rawGpsPoints[1].lon\" is outside "
         "\u00B1180"},
        {"/landmarks/0/gps/lon", 1e6,
         "session.json in .kvt: longitude 1000000.0 at \"landmarks[0].gps.lon\" is outside "
         "\u00B1180"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.pointer);
        Json session = fullJson();
        session[Json::json_pointer(c.pointer)] = c.value;
        EXPECT_EQ(unpackErrorOf(packageOf(session)), c.message);
    }
    // The poles and the date line are on the globe.
    Json edges = fullJson();
    edges["controls"][0]["gps"] = Json{{"lat", 90}, {"lon", -180}};
    edges["rawGpsPoints"][0]["lat"] = -90.0;
    edges["rawGpsPoints"][0]["lon"] = 180.0;
    const KvtUnpackResult read = KvtExchange::unpack(packageOf(edges), kLimitsUtc);
    EXPECT_EQ(read.snapshot.controls[0].gps.lat, 90.0);
    EXPECT_EQ(read.snapshot.session.rawGpsPoints[0].lon, 180.0);
}

}  // namespace
}  // namespace korvalt
