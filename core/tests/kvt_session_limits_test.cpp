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
#include "core/models/pixel_track.h"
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
        {"GpsSideControls", "/course/gps/controls", "course.gps.controls", "controls",
         Limits::kMaxControls,
         [](const Json& full) { return full["course"]["gps"]["controls"][0]; }},
        {"PixelSideControls", "/course/pixel/controls", "course.pixel.controls", "controls",
         Limits::kMaxControls, [](const Json& full) { return full["controls"][0]; }},
        {"LegTimings", "/modes/mapPlan/params/controls", "modes.mapPlan.params.controls", "legs",
         Limits::kMaxLegs,
         [](const Json& full) { return full["modes"]["mapPlan"]["params"]["controls"][0]; }},
        {"Landmarks", "/landmarks", "landmarks", "landmarks", Limits::kMaxLandmarks,
         [](const Json& full) { return full["landmarks"][0]; }},
        {"AnchorsOfTheGeoreference", "/georeference/activeKeys", "georeference.activeKeys",
         "anchors", Limits::kMaxAnchors, [](const Json&) { return Json("L7"); }},
        {"AnchorsOfAChangeEvent", "/georefEvents/0/activeKeys", "georefEvents[0].activeKeys",
         "anchors", Limits::kMaxAnchors, [](const Json&) { return Json("L7"); }},
        {"GpsFixes", "/rawGpsPoints", "rawGpsPoints", "track points", Limits::kMaxTrackPoints,
         [](const Json& full) { return full["rawGpsPoints"][1]; }},
        {"PixelTrack", "/modes/gpsFact/track/points", "modes.gpsFact.track.points", "track points",
         Limits::kMaxTrackPoints,
         [](const Json& full) { return full["modes"]["gpsFact"]["track"]["points"][0]; }},
        {"SeriesTimes", "/metricSeries/tSec", "metricSeries.tSec", "track points",
         Limits::kMaxTrackPoints, [](const Json&) { return Json(1.5); }},
        {"SeriesChannel", "/metricSeries/series/hr", "metricSeries.series.hr", "track points",
         Limits::kMaxTrackPoints, [](const Json&) { return Json(120.0); }},
        {"CompassEvents", "/compassDeviation/events", "compassDeviation.events", "track points",
         Limits::kMaxTrackPoints,
         [](const Json& full) { return full["compassDeviation"]["events"][0]; }},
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

// The controls known by their GPS positions alone are read into the flat list of controls and
// into the GPS side of the course: each of those with them is one course list, held to the
// bound of one, whichever of the two comes first in the text; the pixel side is not joined.
TEST(KvtSessionLimitsTest, ControlsKnownByGpsAloneCountWithTheCoursesListsTheyJoin) {
    const Json full = fullJson();
    const Json placed = full["controls"][0];
    Json held = placed;
    held.erase("pixel");
    const auto repeated = [](const Json& item, std::size_t n) {
        Json list = Json::array();
        for (std::size_t i = 0; i < n; ++i) {
            list.push_back(item);
        }
        return list;
    };
    struct Case {
        const char* name;
        const char* pointer;
        std::size_t placedCount;
        std::size_t heldCount;
        // Whether "gpsOnlyControls" comes before the other list in the text.
        bool heldFirst;
        std::string refusal;
    };
    const std::string tooMany = "session.json in .kvt holds too many controls: more than " +
                                std::to_string(Limits::kMaxControls);
    const std::vector<Case> cases{
        {"flat at the bound", "/controls", 600, 400, false, ""},
        {"flat one past", "/controls", 600, 401, false,
         tooMany + " at \"gpsOnlyControls\" with those at \"controls\""},
        {"flat one past, held first", "/controls", 601, 400, true,
         tooMany + " at \"controls\" with those at \"gpsOnlyControls\""},
        {"GPS side one past", "/course/gps/controls", 600, 401, false,
         tooMany + " at \"gpsOnlyControls\" with those at \"course.gps.controls\""},
        {"pixel side apart", "/course/pixel/controls", 600, 998, false, ""},
        {"held alone one past", "/controls", 0, Limits::kMaxControls + 1, false,
         tooMany + " at \"gpsOnlyControls\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json session = full;
        session["controls"] = repeated(placed, 2);
        session["course"]["gps"]["controls"] = repeated(placed, 2);
        session[Json::json_pointer(c.pointer)] = repeated(placed, c.placedCount);
        std::string text;
        if (c.heldFirst) {
            Json first = Json::object();
            first["gpsOnlyControls"] = repeated(held, c.heldCount);
            for (const auto& [key, value] : session.items()) {
                first[key] = value;
            }
            text = dumpJsonLine(first);
        } else {
            session["gpsOnlyControls"] = repeated(held, c.heldCount);
            text = dumpJsonLine(session);
        }
        if (c.refusal.empty()) {
            const KvtUnpackResult read = KvtExchange::unpack(packageOfText(text), kLimitsUtc);
            EXPECT_EQ(read.snapshot.dualCourse.gps.controls.size(),
                      session["course"]["gps"]["controls"].size() + c.heldCount);
        } else {
            const std::string error = unpackErrorOf(packageOfText(text));
            EXPECT_EQ(error.substr(0, c.refusal.size()), c.refusal) << error;
        }
    }
}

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

// A text is bounded in bytes, whether it is a value or the name of a member, and wherever it
// stands; a text at the bound reads.
TEST(KvtSessionLimitsTest, TextsLongerThanTheBoundAreRefusedWhereverTheyStand) {
    struct Case {
        const char* name;
        // The session with a text of `bytes` bytes in place.
        std::function<void(Json&, const std::string& text)> put;
        // Where the refusal says the text stands.
        std::string where;
    };
    const std::vector<Case> cases{
        {"LegComment", [](Json& j, const std::string& t) { j["legComments"]["12"] = t; },
         "at \"legComments.12\""},
        {"LandmarkHint", [](Json& j, const std::string& t) { j["landmarks"][0]["hintText"] = t; },
         "at \"landmarks[0].hintText\""},
        {"TextInAList", [](Json& j, const std::string& t) { j["sfSwitchTimesUtc"][1] = t; },
         "at \"sfSwitchTimesUtc[1]\""},
        // A member's name is told as a key, with the object that holds it.
        {"MemberName", [](Json& j, const std::string& t) { j["unreadNotes"][t] = 1; },
         "key: more than 16 KiB in the object at \"unreadNotes\""},
        {"MemberNameAtTheTop", [](Json& j, const std::string& t) { j[t] = 1; },
         "key: more than 16 KiB in the top-level object"},
    };
    // Two-byte letters, so that the bound is seen to count bytes, not letters.
    const auto textOf = [](std::size_t bytes) {
        std::string out;
        for (std::size_t i = 0; i + 2 <= bytes; i += 2) {
            out += "\u0451";
        }
        return bytes % 2 == 0 ? out : out + "a";
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json over = fullJson();
        c.put(over, textOf(Limits::kMaxTextBytes + 1));
        const std::string said =
            c.where.rfind("key", 0) == 0 ? c.where : "text: more than 16 KiB " + c.where;
        EXPECT_EQ(unpackErrorOf(packageOf(over)), "session.json in .kvt holds too long a " + said);
    }
    // At the bound, a leg comment reads whole; the other texts are not the reader's to keep.
    Json atBound = fullJson();
    atBound["legComments"]["12"] = textOf(Limits::kMaxTextBytes);
    atBound["unreadNotes"][textOf(Limits::kMaxTextBytes)] = textOf(Limits::kMaxTextBytes);
    const KvtUnpackResult read = KvtExchange::unpack(packageOf(atBound), kLimitsUtc);
    EXPECT_EQ(read.snapshot.session.legComments.at(12), textOf(Limits::kMaxTextBytes));
}

// Every value counts, also those under keys the reader does not know: a session of tiny values
// at the bound is scanned through, one value more is refused where it stands.
TEST(KvtSessionLimitsTest, ValuesBeyondTheBoundAreRefusedAlsoWhereNothingIsRead) {
    const Json full = fullJson();
    std::function<std::size_t(const Json&)> count = [&](const Json& j) {
        std::size_t n = 1;
        if (j.is_structured()) {
            for (const Json& child : j) {
                n += count(child);
            }
        }
        return n;
    };
    // The session's own values, then under "unreadNotes" a list of lists of zeros that takes it
    // to the bound: the outer list, and one inner list per kMaxOtherItems zeros.
    const std::size_t room = Limits::kMaxValues - count(full) - 1;
    const std::size_t lists = (room + Limits::kMaxOtherItems) / (Limits::kMaxOtherItems + 1);
    const std::size_t zeros = room - lists;
    ASSERT_LE(zeros, lists * Limits::kMaxOtherItems);
    ASSERT_GT(zeros, (lists - 1) * Limits::kMaxOtherItems);  // no list is left empty
    std::string notes = "[";
    for (std::size_t i = 0; i < zeros; ++i) {
        notes += i % Limits::kMaxOtherItems == 0 ? (i == 0 ? "[0" : "],[0") : ",0";
    }
    notes += "]]";
    const std::string text = dumpJsonLine(full);
    const std::string atBound = text.substr(0, text.size() - 1) + ",\"unreadNotes\":" + notes + "}";
    std::istringstream atBoundText(atBound);
    const KvtSessionScan scan = scanKvtSessionText(atBoundText, "session.json in .kvt");
    EXPECT_FALSE(scan.syntaxErrorAt);

    std::istringstream overText(atBound.substr(0, atBound.size() - 1) + ",\"oneMore\":null}");
    try {
        scanKvtSessionText(overText, "session.json in .kvt");
        ADD_FAILURE() << "no refusal";
    } catch (const FormatError& e) {
        EXPECT_EQ(std::string(e.what()), "session.json in .kvt holds too many values: more than " +
                                             std::to_string(Limits::kMaxValues) +
                                             " at \"oneMore\"");
    }
}

// The bounds sit far above a real run: 50,000 fixes, nearly fourteen hours at one a second,
// with their pixel track and a metric channel beside each fix, pack and read back whole. Fails
// when a bound is set below what such a run holds, which the tests above, taking each bound
// from its own constant, would not notice.
TEST(KvtSessionLimitsTest, AFourteenHourRunPacksAndReadsBackWhole) {
    constexpr std::size_t kFixes = 50'000;
    KvtSnapshot snapshot = KvtSnapshot::fromJson(fullJson(), kLimitsUtc);
    auto& fixes = snapshot.session.rawGpsPoints;
    std::vector<PixelTrackPoint> pixels;
    std::vector<double> seconds;
    std::vector<double> rate;
    const Instant start = fixes.front().t;
    for (std::size_t i = fixes.size(); i < kFixes; ++i) {
        const double t = double(i);
        fixes.push_back(TrackPoint{.lat = 59.93 + 1e-6 * t,
                                   .lon = 30.31 - 1e-6 * t,
                                   .t = start + std::chrono::seconds(i),
                                   .trustLevel = std::nullopt,
                                   .accuracyM = 4.0});
    }
    for (std::size_t i = 0; i < kFixes; ++i) {
        const double t = double(i);
        pixels.push_back({100.0 + 0.01 * t, 900.0 - 0.01 * t, t});
        seconds.push_back(t);
        rate.push_back(120.0 + double(i % 40));
    }
    snapshot.modes.find(WorkMode::gpsFact)->track.points = std::move(pixels);
    MetricSeriesMap series;
    series.set(MetricChannelId::hr, MetricSeries(std::move(rate), {}));
    snapshot.session.metricSeries =
        MetricSeriesBundle(start, std::move(seconds), std::move(series));

    const KvtUnpackResult read =
        KvtExchange::unpack(KvtExchange::pack(std::string(64, 'j'), snapshot), kLimitsUtc);
    EXPECT_EQ(read.snapshot.session.rawGpsPoints.size(), kFixes);
    EXPECT_EQ(read.snapshot.modes.find(WorkMode::gpsFact)->track.points.size(), kFixes);
    EXPECT_EQ(read.snapshot.session.metricSeries->tSec().size(), kFixes);
    EXPECT_EQ(read.snapshot.toJson(), snapshot.toJson());
}

// An id holding a control character is refused where it stands, whatever the id; other texts
// may hold them (a tab or a line break in a comment).
TEST(KvtSessionLimitsTest, IdsWithControlCharactersAreRefusedWhereTheyStand) {
    struct Case {
        const char* name;
        std::function<void(Json&)> change;
        const char* refusal;
    };
    const std::vector<Case> cases{
        {"NulInTheScenarioId",
         [](Json& j) {
             j["scenario"]["id"] = std::string(
                 "S0\0"
                 "3",
                 4);
         },
         R"(session.json in .kvt holds a control character in an id at "scenario.id")"},
        {"EscapeInTheProgressScenarioId",
         [](Json& j) { j["scenario"]["progress"]["scenarioId"] = "S03\x1b"; },
         R"(session.json in .kvt holds a control character in an id at "scenario.progress.scenarioId")"},
        {"DeleteInACubeIdInAList",
         [](Json& j) {
             j["cognitive"]["results"] = Json::array({{{"cubeId", "C\x7f"}}});
         },
         R"(session.json in .kvt holds a control character in an id at "cognitive.results[0].cubeId")"},
        {"TabInAComment", [](Json& j) { j["legComments"]["3"] = "left\tthen right\n"; },
         "<accepted>"},
        {"LetterIdsAndNumericIds", [](Json& j) { j["scenario"]["id"] = "\u0421-03 \u00e9"; },
         "<accepted>"},
    };
    for (const Case& c : cases) {
        Json session = fullJson();
        c.change(session);
        EXPECT_EQ(unpackErrorOf(packageOf(session)), c.refusal) << c.name;
    }
}

}  // namespace
}  // namespace korvalt
