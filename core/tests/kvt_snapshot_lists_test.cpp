#include "core/kvt/kvt_snapshot_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/atomic_file_writer.h"
#include "base/json_object_index.h"
#include "base/tests/std_hash_collisions.h"
#include "base/work_meter.h"
#include "core/import/metric_channel_catalog.h"
#include "core/kvt/kvt_snapshot.h"

namespace korvalt {
namespace {

const FixedOffsetZone kListsUtc{std::chrono::seconds{0}};

// What reading `text` gives: the snapshot's own text, or the error's kind and message.
std::string outcome(const std::function<KvtSnapshot()>& read) {
    try {
        return dumpJson(read().toJson());
    } catch (const TypeError& e) {
        return std::string("TypeError: ") + e.what();
    } catch (const FormatError& e) {
        return std::string("FormatError: ") + e.what();
    }
}

std::string readWhole(const std::string& text) {
    return outcome([&] { return KvtSnapshot::fromJson(parseJson(text), kListsUtc); });
}

std::string readTakingLists(const std::string& text) {
    return outcome([&] {
        KvtSnapshotLists lists;
        const Json json = parseKvtSnapshotJson(text, kListsUtc, lists);
        return KvtSnapshot::fromJson(json, kListsUtc, &lists);
    });
}

const char* kFix = R"({"lat": 59.93, "lon": 30.31, "t": "2024-05-01T09:00:00Z"})";
const char* kOtherFix = R"({"lat": 59.94, "lon": 30.32, "t": "2024-05-01T09:00:01Z"})";
const char* kPoint = R"({"x": 1, "y": 2, "tSec": 0})";

std::string session(const std::string& keys) {
    return R"({"exportedAt": "2024-05-01T10:00:00Z", )" + keys + "}";
}

std::string fixes(const std::string& items) {
    return R"("rawGpsPoints": [)" + items + "]";
}

std::string points(const char* mode, const std::string& items) {
    return R"("modes": {")" + std::string(mode) + R"(": {"track": {"points": [)" + items + "]}}}";
}

// The long lists taken while the text is parsed give the very snapshot, or the very error, that
// reading the parsed value whole gives: a list that stops reading part way leaves its first bad
// element where the reader meets it, a key given twice counts the last time, and lists of the
// same name elsewhere in the text are not touched.
TEST(KvtSnapshotListsTest, TakingTheListsWhileParsingReadsAsTheWholeValue) {
    const std::string fix = kFix;
    const std::string other = kOtherFix;
    const std::string point = kPoint;
    struct Case {
        const char* name;
        std::string text;
    };
    const std::vector<Case> cases{
        {"the full session",
         *readFileBytes(std::string(KORVALT_TESTDATA_DIR) + "/kvt/session_snapshot_full.json")},
        {"fixes and both tracks",
         session(
             fixes(fix + "," + other) + ", " + R"("modes": {"mapPlan": {"track": {"points": [)" +
             point + "," + point +
             R"(]}}, "gpsFact": {"params": {"distanceKm": 2}, "track": {"source": "gps", "points": [)" +
             point + "]}}}")},
        {"a fix without its time", session(fixes(fix + R"(, {"lat": 1, "lon": 2}, )" + other))},
        {"a fix that is no object", session(fixes(fix + ", 5, " + other))},
        {"a bad fix after a bad object", session(fixes(fix + R"(, {"lat": 1}, 7)"))},
        {"a bad fix and a bad landmark",
         session(R"("landmarks": [1], )" + fixes(fix + R"(, {"lat": "x"})"))},
        {"a track point without its time",
         session(points("gpsFact", point + R"(, {"x": 1, "y": 1})"))},
        {"fixes given twice", session(fixes(fix) + ", " + fixes(other + "," + fix))},
        {"fixes given, then not a list", session(fixes(fix) + R"(, "rawGpsPoints": {})")},
        {"a mode given again without points",
         session(R"("modes": {"gpsFact": {"track": {"points": [)" + point +
                 R"(]}}, "gpsFact": {"params": {"distanceKm": 3}}})")},
        {"first-format mode keys over taken points",
         session(
             R"("modes": {"mapPlan": {"track": {"points": [)" + point +
             R"(]}}, "own": {"track": {"source": "manualB", "points": []}}, "demo": {"track": {"points": [{"x": 5, "y": 6, "tSec": 1}]}}})")},
        {"lists of the same names deeper down",
         session(R"("assignment": {"rawGpsPoints": [)" + fix +
                 R"(]}, "cognitive": {"modes": {"gpsFact": {"track": {"points": [)" + point +
                 "]}}}}, " + fixes(other))},
    };
    for (const Case& c : cases) {
        const std::string whole = readWhole(c.text);
        EXPECT_EQ(readTakingLists(c.text), whole) << c.name;
    }
    // Taken out, not copied: the parsed value holds the lists empty.
    KvtSnapshotLists lists;
    const Json parsed = parseKvtSnapshotJson(cases[1].text, kListsUtc, lists);
    EXPECT_TRUE(parsed["rawGpsPoints"].empty());
    EXPECT_TRUE(parsed["modes"]["mapPlan"]["track"]["points"].empty());
    EXPECT_EQ(lists.rawGpsPoints.size(), 2u);
    EXPECT_EQ(lists.mapPlanTrack.size(), 2u);
    EXPECT_EQ(lists.gpsFactTrack.size(), 1u);
    // The cases read as they are meant to: the first two whole, the next ones failing.
    EXPECT_EQ(readWhole(cases[0].text).rfind("{", 0), 0u);
    EXPECT_EQ(readWhole(cases[1].text).rfind("{", 0), 0u);
    for (std::size_t i = 2; i < 7; ++i) {
        EXPECT_EQ(readWhole(cases[i].text).rfind("TypeError", 0), 0u) << cases[i].name;
    }
}

// Text that is not JSON fails as parseJson fails, and leaves no list taken.
TEST(KvtSnapshotListsTest, BrokenTextFailsAsParsingFails) {
    KvtSnapshotLists lists;
    const std::string text = session(fixes(std::string(kFix) + "," + kOtherFix)) + ",";
    EXPECT_THROW(parseKvtSnapshotJson(text, kListsUtc, lists), FormatError);
    EXPECT_TRUE(lists.rawGpsPoints.empty());
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    EXPECT_THROW(parseKvtSnapshotJson(deep, kListsUtc, lists), FormatError);
}

// The parse's work grows with the text whatever its lists hold and wherever a bad element sits:
// eight times the elements take eight times the steps, not sixty-four.
TEST(KvtSnapshotListsTest, WorkGrowsInProportionToTheText) {
    const auto repeat = [](std::size_t n, const std::function<std::string(std::size_t)>& item) {
        std::string out;
        for (std::size_t i = 0; i < n; ++i) {
            out += (i > 0 ? "," : "") + item(i);
        }
        return out;
    };
    const auto fixesWithBadAt = [&](double where) {
        return [&, where](std::size_t n) {
            const std::size_t bad = static_cast<std::size_t>(where * static_cast<double>(n - 1));
            return session(fixes(repeat(n, [&](std::size_t i) {
                return std::string(i == bad ? R"({"lat": 1, "lon": 2, "t": "yesterday"})" : kFix);
            })));
        };
    };
    struct Case {
        const char* name;
        std::function<std::string(std::size_t n)> text;
    };
    const std::vector<Case> cases{
        {"fixes",
         [&](std::size_t n) {
             return session(fixes(repeat(n, [](std::size_t) { return std::string(kFix); })));
         }},
        {"a bad fix first", fixesWithBadAt(0.0)},
        {"a bad fix in the middle", fixesWithBadAt(0.5)},
        {"a bad fix last", fixesWithBadAt(1.0)},
        {"a track with a bad point in the middle",
         [&](std::size_t n) {
             return session(points("mapPlan", repeat(n, [n](std::size_t i) {
                                       return std::string(i == n / 2 ? "7" : kPoint);
                                   })));
         }},
        {"the compass log",
         [&](std::size_t n) {
             return session(R"("compassDeviation": {"events": [)" +
                            repeat(n,
                                   [](std::size_t) {
                                       return std::string(
                                           R"({"t": "2024-05-01T09:00:00Z", "deg": 4})");
                                   }) +
                            "]}");
         }},
        {"a track under another mode key",
         [&](std::size_t n) {
             return session(
                 points("own", repeat(n, [](std::size_t) { return std::string(kPoint); })));
         }},
        {"an unknown key's list of objects",
         [&](std::size_t n) {
             return session(R"("elsewhere": [)" +
                            repeat(n, [](std::size_t) { return std::string("{}"); }) + "]");
         }},
        {"an object of many members, one given twice",
         [&](std::size_t n) {
             return session(R"("notes": {"k": 0, )" +
                            repeat(n,
                                   [](std::size_t i) {
                                       return "\"k" + std::to_string(i) + "\": {\"v\": 1}";
                                   }) +
                            R"(, "k": 1})");
         }},
    };
    const auto stepsFor = [](const std::string& text) {
        KvtSnapshotLists lists;
        parseKvtSnapshotJson(text, kListsUtc, lists);
        return lists.parseSteps;
    };
    for (const Case& c : cases) {
        const std::size_t small = stepsFor(c.text(500));
        const std::size_t large = stepsFor(c.text(4000));
        EXPECT_GT(small, 500u) << c.name;
        EXPECT_LE(large, small * 8 + small / 10)
            << c.name << ": " << small << " steps for 500, " << large << " for 4000";
    }
}

// A refusal names where in the session it stands, the same whether the long lists are taken
// while parsing or the value is read whole: an element of a list by its own index, a time that
// does not read and a value of the wrong kind with no key of its own by their paths.
TEST(KvtSnapshotListsTest, RefusalsNameTheirPlace) {
    const std::string fix = kFix;
    const std::string point = kPoint;
    struct Case {
        const char* name;
        std::string text;
        std::string outcome;
    };
    const std::vector<Case> cases{
        {"a fix's time",
         session(fixes(fix + R"(, {"lat": 1, "lon": 2, "t": "yesterday"}, )" + fix)),
         R"(FormatError: Invalid ISO-8601 date and time: "yesterday" at "rawGpsPoints[1].t")"},
        {"a fix that is no object, after a bad one",
         session(fixes(fix + R"(, {"lat": 1}, )" + fix + ", 7, 8")),
         R"(TypeError: Expected an object at "rawGpsPoints[3]" in a list of objects)"},
        {"a fix without its longitude", session(fixes(fix + "," + fix + R"(, {"lat": 1})")),
         R"(TypeError: Missing required key "rawGpsPoints[2].lon")"},
        {"a track point that is no object", session(points("gpsFact", point + ", 5")),
         R"(TypeError: Expected a JSON object holding "x" at "modes.gpsFact.track.points[1]")"},
        {"a track point of the wrong type",
         session(points("mapPlan", point + R"(, {"x": 1, "y": "2", "tSec": 3})")),
         R"(TypeError: Expected a number at "modes.mapPlan.track.points[1].y")"},
        {"a track that is no object", session(R"("modes": {"gpsFact": {"track": 4}})"),
         R"(TypeError: Expected an object at "modes.gpsFact.track")"},
        {"the first fix time", session(R"("gpsT0": "noon")"),
         R"(FormatError: Invalid ISO-8601 date and time: "noon" at "gpsT0")"},
        {"a switch time in a list", session(R"("sfSwitchTimesUtc": ["2024-05-01T09:00:00Z", "x"])"),
         R"(FormatError: Invalid ISO-8601 date and time: "x" at "sfSwitchTimesUtc[1]")"},
        {"a landmark find's time",
         session(
             R"("landmarkFindAttempts": [{"landmarkId": 1, "evaluatedLandmarkId": 1, "atUtc": "then", "stampGps": {"lat": 1, "lon": 2}}])"),
         R"(FormatError: Invalid ISO-8601 date and time: "then" at "landmarkFindAttempts[0].atUtc")"},
        {"the export time", R"({"exportedAt": "soon"})",
         R"(FormatError: Invalid ISO-8601 date and time: "soon" at "exportedAt")"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readTakingLists(c.text), c.outcome) << c.name;
        EXPECT_EQ(readWhole(c.text), c.outcome) << c.name;
    }
}

// A list that stopped reading is dropped as it is parsed, all but its first bad element: the
// parsed value holds it empty, and nothing of it is kept taken.
TEST(KvtSnapshotListsTest, AFaultyListKeepsOnlyItsFault) {
    const std::string fix = kFix;
    KvtSnapshotLists lists;
    const Json parsed = parseKvtSnapshotJson(
        session(fixes(fix + R"(, {"lat": 1}, )" + fix + ", " + fix)), kListsUtc, lists);
    EXPECT_TRUE(parsed["rawGpsPoints"].empty());
    EXPECT_TRUE(lists.rawGpsPoints.empty());
    ASSERT_TRUE(lists.rawGpsFault.has_value());
    EXPECT_EQ(lists.rawGpsFault->index, 1u);
    EXPECT_EQ(lists.rawGpsFault->element, Json::parse(R"({"lat": 1})"));
    EXPECT_FALSE(lists.rawGpsFault->firstNonObject.has_value());
    // The same list given again reads afresh.
    parseKvtSnapshotJson(session(fixes(R"({"lat": 1})") + ", " + fixes(fix)), kListsUtc, lists);
    EXPECT_FALSE(lists.rawGpsFault.has_value());
    EXPECT_EQ(lists.rawGpsPoints.size(), 1u);
}

// Work to read a session whose first test result's payload, an object read whole, holds a member
// for each of `names`: the parse's steps and every step work_meter counted on the way.
struct PayloadReadWork {
    std::size_t parseSteps = 0;
    std::uint64_t meterSteps = 0;
};

PayloadReadWork readPayloadOf(const std::vector<std::string>& names) {
    std::string members;
    for (const std::string& name : names) {
        members += (members.empty() ? "" : ", ") + Json(name).dump() + ": 1";
    }
    const std::string text = session(
        R"("cognitive": {"tests": [{"cubeId": "c1", "completedAt": "2024-05-01T09:30:00Z", )"
        R"("payload": {)" +
        members + "}}]}");
    PayloadReadWork work;
    const std::uint64_t before = work_meter::steps();
    KvtSnapshotLists lists;
    const KvtSnapshot snapshot =
        KvtSnapshot::fromJson(parseKvtSnapshotJson(text, kListsUtc, lists), kListsUtc, &lists);
    work.meterSteps = work_meter::steps() - before;
    work.parseSteps = lists.parseSteps;
    EXPECT_EQ(snapshot.cognitive.tests.at(0).payload.size(), names.size());
    EXPECT_TRUE(snapshot.cognitive.tests.at(0).payload.contains(names.back()));
    return work;
}

// A package from someone else may name the members of an object it keeps whole so that they
// share one std::hash value: they read in as many steps as ordinary names. The same names under
// an index hashed with std::hash fill one chain, and the steps show it.
TEST(KvtSnapshotListsTest, MembersNamedToCollideReadAsFastAsOrdinaryOnes) {
    if (!testing::stdHashIsLibstdcxx()) {
        GTEST_SKIP() << "std::hash is not libstdc++'s; the colliding names are made for it";
    }
    constexpr std::size_t kNames = 4000;
    const std::vector<std::string> colliding = testing::stdHashCollidingNames(kNames);
    const PayloadReadWork ordinary = readPayloadOf(testing::ordinaryNames(kNames));
    const PayloadReadWork named = readPayloadOf(colliding);
    EXPECT_LE(named.parseSteps, 2 * ordinary.parseSteps)
        << named.parseSteps << " parse steps for colliding names, " << ordinary.parseSteps
        << " for ordinary ones";
    EXPECT_LE(named.meterSteps, 2 * ordinary.meterSteps)
        << named.meterSteps << " steps for colliding names, " << ordinary.meterSteps
        << " for ordinary ones";

    JsonObjectIndex::setHashForNewIndexes(&testing::stdHash);
    const PayloadReadWork flooded = readPayloadOf(colliding);
    JsonObjectIndex::setHashForNewIndexes(nullptr);
    EXPECT_GT(flooded.parseSteps, 100 * ordinary.parseSteps);
    EXPECT_GT(flooded.meterSteps, 100 * ordinary.meterSteps);
}

}  // namespace
}  // namespace korvalt

namespace korvalt {
namespace {

std::string repeated(std::size_t n, const std::string& item) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += (i > 0 ? "," : "") + item;
    }
    return out;
}

const char* kCompassEvent = R"({"t": "2024-05-01T09:00:00Z", "deg": 4})";
const char* kFindAttempt =
    R"({"landmarkId": 1, "evaluatedLandmarkId": 2, "atUtc": "2024-05-01T09:00:00Z", "stampGps": {"lat": 1, "lon": 2}})";
const char* kGeorefEvent = R"({"atUtc": "2024-05-01T09:00:00Z", "activeKeys": ["s", "f"]})";

// A session holding every long list the readers take, each of `n` elements made by `item(kind)`,
// beside values nothing reads: a top-level key, a work mode key, a metric channel and a member
// next to a list.
std::string everyLongList(std::size_t n, const std::function<std::string(const char*)>& item) {
    const auto list = [&](const char* kind) { return "[" + repeated(n, item(kind)) + "]"; };
    std::string modes;
    for (const char* mode : {"mapPlan", "gpsFact", "demo", "own", "gps", "orienteering"}) {
        modes += std::string(modes.empty() ? "" : ", ") + "\"" + mode +
                 R"(": {"track": {"points": )" + list("point") + R"(, "drawnBy": )" +
                 list("other") + "}}";
    }
    return session(R"("rawGpsPoints": )" + list("fix") + R"(, "modes": {)" + modes +
                   R"(}, "compassDeviation": {"events": )" + list("compass") + R"(, "notes": )" +
                   list("other") + R"(}, "metricSeries": {"t0": "2024-05-01T09:00:00Z", "tSec": )" +
                   list("number") + R"(, "series": {"hr": )" + list("number") + R"(, "ele": )" +
                   list("number") + R"(, "breath": )" + list("other") +
                   R"(}}, "landmarkFindAttempts": )" + list("find") + R"(, "georefEvents": )" +
                   list("georef") + R"(, "elsewhere": )" + list("other"));
}

std::string goodElement(const char* kind) {
    const std::string k = kind;
    if (k == "fix") {
        return kFix;
    }
    if (k == "point") {
        return kPoint;
    }
    if (k == "compass") {
        return kCompassEvent;
    }
    if (k == "number") {
        return "7";
    }
    if (k == "find") {
        return kFindAttempt;
    }
    if (k == "georef") {
        return kGeorefEvent;
    }
    return R"({"a": [1, 2, {"b": null}]})";
}

// However long the lists, the parsed value holds at once as many values as with a few elements:
// each element is held alone while it is parsed and taken out when it ends, a list with a fault
// keeps only its first bad element, and what nothing reads is never built. A list held whole as
// JSON again would make the count grow with its length.
TEST(KvtSnapshotListsTest, LongListsAreNeverHeldAsJsonValues) {
    struct Case {
        const char* name;
        std::function<std::string(const char*)> item;
    };
    const std::vector<Case> cases{
        {"lists that read", goodElement},
        {"lists of empty objects", [](const char*) { return std::string("{}"); }},
        {"lists of numbers", [](const char*) { return std::string("0"); }},
    };
    const auto peakFor = [](const std::string& text) {
        KvtSnapshotLists lists;
        parseKvtSnapshotJson(text, kListsUtc, lists);
        return lists.peakHeldValues;
    };
    for (const Case& c : cases) {
        const std::size_t few = peakFor(everyLongList(20, c.item));
        const std::size_t many = peakFor(everyLongList(2000, c.item));
        EXPECT_EQ(many, few) << c.name;
        EXPECT_LT(few, 200u) << c.name;
    }

    // The lists that read are all there, taken out rather than dropped.
    const std::size_t n = 2000;
    KvtSnapshotLists lists;
    const Json json = parseKvtSnapshotJson(everyLongList(n, goodElement), kListsUtc, lists);
    const KvtSnapshot snapshot = KvtSnapshot::fromJson(json, kListsUtc, &lists);
    EXPECT_EQ(snapshot.session.rawGpsPoints.size(), n);
    EXPECT_EQ(snapshot.modes.find(WorkMode::mapPlan)->track.points.size(), n);
    EXPECT_EQ(snapshot.modes.find(WorkMode::gpsFact)->track.points.size(), n);
    ASSERT_TRUE(snapshot.session.compassDeviation.has_value());
    EXPECT_EQ(snapshot.session.compassDeviation->events.size(), n);
    ASSERT_TRUE(snapshot.session.metricSeries.has_value());
    EXPECT_EQ(snapshot.session.metricSeries->tSec().size(), n);
    EXPECT_EQ(snapshot.session.metricSeries->series().size(), 2u);
    for (const auto& [id, values] : snapshot.session.metricSeries->series()) {
        EXPECT_EQ(values.size(), n) << enumName(id);
    }
    EXPECT_EQ(snapshot.session.landmarkFindAttempts.size(), n);
    EXPECT_EQ(snapshot.session.georefEvents.size(), n);
    EXPECT_EQ(json.find("elsewhere"), json.end());
    EXPECT_EQ(json["modes"].find("orienteering"), json["modes"].end());
}

// Every list taken while parsing gives the very snapshot, or the very error, that reading the
// parsed value whole gives: its elements, its first bad one named by its own index and place, a
// key given twice counted the last time; and values nothing reads are dropped without changing
// what is read.
TEST(KvtSnapshotListsTest, EveryTakenListReadsAsTheWholeValue) {
    const std::string event = kCompassEvent;
    const std::string find = kFindAttempt;
    const std::string georef = kGeorefEvent;
    const std::string point = kPoint;
    const auto compass = [](const std::string& items, const std::string& more = "") {
        return session(R"("compassDeviation": {"thresholdDeg": 5, "events": [)" + items + "]" +
                       more + "}");
    };
    const auto metric = [](const std::string& members) {
        return session(R"("metricSeries": {"t0": "2024-05-01T09:00:00Z", )" + members + "}");
    };
    const auto finds = [](const std::string& items) {
        return session(R"("landmarkFindAttempts": [)" + items + "]");
    };
    const auto georefs = [](const std::string& items) {
        return session(R"("georefEvents": [)" + items + "]");
    };
    struct Case {
        const char* name;
        std::string text;
        // The start of what it reads to: "{" for a snapshot, else the error's kind and message.
        std::string outcome;
    };
    const std::vector<Case> cases{
        {"compass events", compass(event + "," + event), "{"},
        {"a compass event without its angle",
         compass(event + R"(, {"t": "2024-05-01T09:00:00Z"}, )" + event),
         R"(TypeError: Missing required key "compassDeviation.events[1].deg")"},
        {"a compass event that is no object, after a bad time",
         compass(event + R"(, {"t": "then", "deg": 1}, 5)"),
         R"(FormatError: Invalid ISO-8601 date and time: "then" at "compassDeviation.events[1].t")"},
        {"a compass threshold of the wrong type before a bad event",
         session(R"("compassDeviation": {"thresholdDeg": "x", "events": [5]})"), "TypeError"},
        {"compass events given twice",
         compass(event, R"(, "events": [)" + event + "," + event + "]"), "{"},
        {"a compass log given again as no object",
         session(R"("compassDeviation": {"events": [)" + event + R"(]}, "compassDeviation": 4)"),
         "{"},
        {"a compass log beside a key nothing reads", compass(event, R"(, "extra": [{}, 1])"), "{"},
        {"metric samples",
         metric(R"("tSec": [0, 1.5, 3], "series": {"hr": [120, null, 121], "cad": [1, 2, 3]})"),
         "{"},
        {"a metric time that is no number", metric(R"("tSec": [0, "1"])"),
         R"(TypeError: Expected a number at "metricSeries.tSec[1]")"},
        {"a metric value that is no number",
         metric(R"("tSec": [0, 1], "series": {"hr": [1, {}], "ele": [true]})"),
         R"(TypeError: Expected a number or null at "metricSeries.series.hr[1]")"},
        {"a metric series without its start", session(R"("metricSeries": {"tSec": [{}]})"),
         "TypeError"},
        {"a channel nothing knows and one that is no list",
         metric(R"("tSec": [0], "series": {"breath": [{}], "hr": 5})"), "{"},
        {"a metric series given twice",
         metric(R"("series": {"hr": [{}], "cad": [1], "hr": [2, 3]})"), "{"},
        {"landmark finds", finds(find + "," + find), "{"},
        {"a landmark find that is no object after a bad one", finds(find + R"(, {}, 3, 4)"),
         R"(TypeError: Expected an object at "landmarkFindAttempts[2]" in a list of objects)"},
        {"a landmark find without its stamp",
         finds(find +
               R"(, {"landmarkId": 1, "evaluatedLandmarkId": 2, "atUtc": "2024-05-01T09:00:00Z"})"),
         R"(TypeError: Missing required key "landmarkFindAttempts[1].stampGps")"},
        {"georeference changes", georefs(georef + "," + georef), "{"},
        {"a georeference change with a key that is no text",
         georefs(georef + R"(, {"atUtc": "2024-05-01T09:00:00Z", "activeKeys": [1]})"),
         "TypeError"},
        {"a georeference change that is no object", georefs(georef + ", []"),
         R"(TypeError: Expected an object at "georefEvents[1]" in a list of objects)"},
        {"first-format tracks",
         session(R"("modes": {"demo": {"track": {"points": [)" + point + "," + point +
                 R"(]}}, "own": {"track": {"points": []}}, "gps": {"track": {"points": [)" + point +
                 "]}}}"),
         "{"},
        {"a track's points given twice",
         session(R"("modes": {"gpsFact": {"track": {"points": [)" + point + "," + point +
                 R"(], "points": [{"x": 5, "y": 6, "tSec": 1}]}}})"),
         "{"},
        {"a first-format track point without its time",
         session(points("own", point + R"(, {"x": 1, "y": 1})")),
         R"(TypeError: Missing required key "modes.own.track.points[1].tSec")"},
        {"a mode nothing reads, with a bad point", session(points("orienteering", "5")), "{"},
        {"keys nothing reads at every level",
         session(R"("elsewhere": [{"lat": 100}], "modes": {"gpsFact": {"track": {"points": [)" +
                 point + R"(], "drawnBy": {}}, "note": 1}}, "elsewhere": 2)"),
         "{"},
        {"a top level that is a list", R"([{"exportedAt": "2024-05-01T10:00:00Z"}, [{}], 1])",
         "TypeError: Expected a JSON object for a session snapshot"},
    };
    for (const Case& c : cases) {
        const std::string whole = readWhole(c.text);
        EXPECT_EQ(readTakingLists(c.text), whole) << c.name;
        EXPECT_EQ(whole.substr(0, c.outcome.size()), c.outcome) << c.name;
    }
    // A track's points given twice are the last copy alone: joined, the map would draw a line
    // jumping back to the start.
    const auto twice = std::find_if(cases.begin(), cases.end(), [](const Case& c) {
        return std::string_view(c.name) == "a track's points given twice";
    });
    ASSERT_NE(twice, cases.end());
    KvtSnapshotLists lists;
    parseKvtSnapshotJson(twice->text, kListsUtc, lists);
    ASSERT_EQ(lists.gpsFactTrack.size(), 1u) << "both copies of the points were read";
    EXPECT_EQ(lists.gpsFactTrack[0], (PixelTrackPoint{5, 6, 1}));
}

// `count` good numbers, then `bad`.
std::string numbersThen(std::size_t count, const std::string& bad) {
    std::string out = "[";
    for (std::size_t i = 0; i < count; ++i) {
        out += std::to_string(i) + ", ";
    }
    return out + bad + "]";
}

std::string sessionWithProgress(const std::string& keys) {
    return session(R"("scenario": {"id": "s1", "progress": {"scenarioId": "s1", )" + keys + "}}");
}

// A bad element of a list in a session is named by its whole place, from the top of the session
// down to its own index, whether the long lists are taken out while the text is parsed or the
// value is read whole: whoever made the package finds it by that.
TEST(KvtSnapshotListsTest, ABadElementIsNamedByItsWholePlace) {
    struct Case {
        std::string text;
        std::string message;
    };
    std::vector<Case> cases{
        {session(R"("metricSeries": {"t0": "2024-05-01T09:00:00Z", "tSec": )" +
                 numbersThen(12, "\"13\"") + "}"),
         R"(Expected a number at "metricSeries.tSec[12]")"},
        {session(R"("sfSwitchTimesUtc": ["2024-05-01T09:00:00Z", 5])"),
         R"(Expected date-time text at "sfSwitchTimesUtc[1]")"},
        {session(R"("georeference": {"activeKeys": ["a", "b", 3]})"),
         R"(Expected text at "georeference.activeKeys[2]")"},
        {session(R"("georefEvents": [{"atUtc": "2024-05-01T09:00:00Z"}, )"
                 R"({"atUtc": "2024-05-01T09:00:00Z", "activeKeys": ["a", {}]}])"),
         R"(Expected text at "georefEvents[1].activeKeys[1]")"},
        {sessionWithProgress(R"("parallelPicks": {"p1": "c1", "p2": 7})"),
         R"(Expected text at "scenario.progress.parallelPicks.p2")"},
    };
    for (const char* set : {"completedCubes", "skippedOptional", "deferredCubes", "postponedCubes",
                            "reopenedCubes"}) {
        cases.push_back({sessionWithProgress("\"" + std::string(set) + R"(": ["c1", "c2", null])"),
                         "Expected text at \"scenario.progress." + std::string(set) + "[2]\""});
    }
    // Every channel a series may stand under.
    for (const std::string_view channel : EnumTraits<MetricChannelId>::names) {
        cases.push_back(
            {session(R"("metricSeries": {"t0": "2024-05-01T09:00:00Z", "tSec": [0], )"
                     R"("series": {")" +
                     std::string(channel) + "\": " + numbersThen(2, "null, true") + "}}"),
             "Expected a number or null at \"metricSeries.series." + std::string(channel) +
                 "[3]\""});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(readWhole(c.text), "TypeError: " + c.message);
        EXPECT_EQ(readTakingLists(c.text), "TypeError: " + c.message);
    }
}

}  // namespace
}  // namespace korvalt
