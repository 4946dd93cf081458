/*
 * Builds small GeoJSON texts, runs them through GeojsonParser and checks the activity and the
 * diagnostics that come back. The helpers feature and collection assemble the text, parseGeojson
 * parses it, and codes reduces the diagnostics to a list that is compared in order. Times are
 * compared as UTC instants, with the epoch standing for a position that has no readable time. Many
 * cases compare whole message texts, so rewording a diagnostic in the parser breaks them.
 */
#include "activity_files/parse/geojson_parser.h"

#include <gtest/gtest.h>

#include "base/iso8601.h"

namespace korvalt {
namespace {

const Instant kEpoch = instantFromEpochMicros(0);

// Dereferences the parse result without checking it, so text has to be a readable timestamp.
Instant geojsonUtc(const char* text) {
    return *tryParseIsoInstantAssumeUtc(text);
}

// Each call uses a new parser, so no case can depend on what an earlier one parsed.
ActivityParseResult parseGeojson(const std::string& text) {
    return GeojsonParser{}.parse(text);
}

// Keeps the order of the diagnostics and any repeats, so comparing the list pins order and count
// as well as the codes.
std::vector<std::string> codes(const ActivityParseResult& r) {
    std::vector<std::string> out;
    for (const auto& d : r.diagnostics) {
        out.push_back(d.code);
    }
    return out;
}

// Only type is put in quotes; coordinates and properties are pasted in as raw JSON and must be
// valid by themselves. feature("Point", "[1,1]") gives a Feature whose geometry has type Point and
// coordinates [1,1], with an empty properties object.
std::string feature(const std::string& type, const std::string& coordinates,
                    const std::string& properties = "{}") {
    return R"({"type":"Feature","geometry":{"type":")" + type + R"(","coordinates":)" +
           coordinates + R"(},"properties":)" + properties + "}";
}

// The entries are raw JSON too, which lets a test pass "7" or "[]" as an entry that is no feature.
std::string collection(const std::vector<std::string>& features) {
    std::string out = R"({"type":"FeatureCollection","features":[)";
    for (std::size_t i = 0; i < features.size(); ++i) {
        // The comma goes before each entry but the first, so an empty list yields a valid empty
        // array.
        out += (i > 0 ? "," : "") + features[i];
    }
    return out + "]}";
}

// The middle position has no third element, so the same line covers points with and without
// elevation.
const std::string kLine = "[[24.9,60.1,10],[24.91,60.11],[24.92,60.12,12]]";

// One feature carries all kinds of properties at once, and each has its own destination: channels,
// sport, metadata, summary or device. The empty diagnostics list also shows that the unusable
// values among them are passed over silently.
TEST(GeojsonParserTest, LineStringWithTimesAndChannels) {
    const auto r = parseGeojson(feature(
        "LineString", kLine,
        R"({"coordTimes":["2024-05-01T10:00:00Z","2024-05-01T10:00:01Z","2024-05-01T10:00:02Z"],
            "coordinateProperties":{"channels":{"heart_rate":[120,125,130],"Cadence":[80,"x"]}},
            "activity_type":"Running","name":"Lunch run","total_calories":321,
            "device_manufacturer":"","avg_heart_rate":125,"laps":[1]})"));
    EXPECT_TRUE(r.diagnostics.empty());
    const auto& a = r.activity;
    ASSERT_EQ(a.points.size(), 3u);
    EXPECT_EQ(a.points[0].lon, 24.9);
    EXPECT_EQ(a.points[0].lat, 60.1);
    EXPECT_EQ(a.points[0].elevation, 10.0);
    EXPECT_FALSE(a.points[1].elevation.has_value());
    EXPECT_EQ(a.points[2].time, geojsonUtc("2024-05-01T10:00:02Z"));
    // Sample i takes the time of point i, so 125 at index 1 lands on 10:00:01.
    EXPECT_EQ(*a.channels.find(Channel::heartRate()),
              (std::vector<Sample>{{geojsonUtc("2024-05-01T10:00:00Z"), 120},
                                   {geojsonUtc("2024-05-01T10:00:01Z"), 125},
                                   {geojsonUtc("2024-05-01T10:00:02Z"), 130}}));
    // The key "Cadence" still reaches the cadence channel despite its capital. Of its two values
    // "x" is no number and is dropped, and the third point has no value at all, which leaves one
    // sample.
    EXPECT_EQ(a.channels.find(Channel::cadence())->size(), 1u);
    EXPECT_EQ(a.sport, Sport::running);
    // Only the name is left here: keys that went to sport, summary or device are not repeated, and
    // the laps array is not kept as metadata.
    EXPECT_EQ(a.metadata, (Json{{"name", "Lunch run"}}));
    ASSERT_TRUE(a.summary.has_value());
    EXPECT_EQ(a.summary->totalCalories, 321.0);
    // The average is given as 125 but reaches neither the summary nor the metadata.
    EXPECT_EQ(a.summary->avgHeartRate, std::nullopt);
    ASSERT_TRUE(a.device.has_value());
    // An empty manufacturer is kept as an empty string, and it is enough to make the device
    // present.
    EXPECT_EQ(a.device->manufacturer, "");
}

// The time of a position is looked up in three steps: its own entry in the times list, then the
// feature's timestamp, then the epoch.
TEST(GeojsonParserTest, PositionTimesFallBackToTheFeatureTimeThenTheEpoch) {
    const auto withTimestamp =
        parseGeojson(feature("LineString", kLine, R"({"timestamp":"2024-05-01T10:00:00+02:00"})"));
    for (const auto& p : withTimestamp.activity.points) {
        // The offset is applied: 10:00 at +02:00 is 08:00 UTC.
        EXPECT_EQ(p.time, geojsonUtc("2024-05-01T08:00:00Z"));
    }
    EXPECT_TRUE(withTimestamp.diagnostics.empty());

    const auto neither = parseGeojson(feature("LineString", kLine));
    for (const auto& p : neither.activity.points) {
        EXPECT_EQ(p.time, kEpoch);
    }
    // Having no time at all is normal for GeoJSON and gives no diagnostic, unlike a timestamp that
    // can't be read.
    EXPECT_TRUE(neither.diagnostics.empty());

    // Three positions meet two list entries. Index 0 has a good time, index 1 has "later", which
    // is unreadable, and index 2 is past the end of the list, so the last two take the feature's
    // 09:00.
    const auto mixed = parseGeojson(feature(
        "LineString", kLine,
        R"({"timestamp":"2024-05-01T09:00:00Z","coordinateProperties":{"times":["2024-05-01T10:00:00Z","later"]}})"));
    EXPECT_EQ(mixed.activity.points[0].time, geojsonUtc("2024-05-01T10:00:00Z"));
    EXPECT_EQ(mixed.activity.points[1].time, geojsonUtc("2024-05-01T09:00:00Z"));
    EXPECT_EQ(mixed.activity.points[2].time, geojsonUtc("2024-05-01T09:00:00Z"));

    // 30 February does not exist, so the timestamp is rejected rather than rolled over into March.
    // The warning comes once for the feature, not once for each of its three positions.
    const auto badTimestamp =
        parseGeojson(feature("LineString", kLine, R"({"timestamp":"2024-02-30T10:00:00Z"})"));
    EXPECT_EQ(badTimestamp.activity.points[0].time, kEpoch);
    EXPECT_EQ(codes(badTimestamp), std::vector<std::string>{"geojson.point.invalid_timestamp"});
}

// Seven positions go in and two points come out, but only four of the five dropped ones are
// reported: [24.9], which is too short, is skipped silently inside a line.
TEST(GeojsonParserTest, PositionsThatMakeNoPoint) {
    const auto r = parseGeojson(feature(
        "LineString",
        R"([[24.9],["east","north"],["8.5","47.3","NaN"],[200,10],[10,-90.5],[true,1],[1,2]])"));
    ASSERT_EQ(r.activity.points.size(), 2u);
    // Numbers written as strings are accepted as coordinates. The "NaN" elevation costs the point
    // only its elevation and gives no message.
    EXPECT_EQ(r.activity.points[0].lon, 8.5);
    EXPECT_EQ(r.activity.points[0].lat, 47.3);
    EXPECT_FALSE(r.activity.points[0].elevation.has_value());
    std::vector<std::string> messages;
    for (const auto& d : r.diagnostics) {
        EXPECT_EQ(d.code, "geojson.point.invalid_coordinate");
        messages.push_back(d.message);
    }
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "Coordinate longitude/latitude is not numeric; point skipped.",
                            "Coordinate longitude/latitude is out of range; point skipped.",
                            "Coordinate longitude/latitude is out of range; point skipped.",
                            "Coordinate longitude/latitude is not numeric; point skipped."}));
}

TEST(GeojsonParserTest, PointFeaturesAndPointCollections) {
    const auto single = parseGeojson(feature(
        "Point", "[24.9,60.1]",
        R"({"heart_rate":140,"total_steps":12,"avg_heart_rate":150,"note":"start","flag":true,"n":null})"));
    EXPECT_EQ(single.activity.points.size(), 1u);
    EXPECT_EQ(single.activity.channels.size(), 1u);
    EXPECT_EQ(single.activity.channels.find(Channel::heartRate())->front().value, 140.0);
    // A plain heart_rate on a Point becomes a channel sample and stays in the metadata as well.
    // The average and the null value are left out.
    EXPECT_EQ(single.activity.metadata,
              (Json{{"heart_rate", 140}, {"total_steps", 12}, {"note", "start"}, {"flag", true}}));

    // A collection holding just Points becomes one activity with a point for each feature, in file
    // order. The sport comes from the first feature, so walking wins over the later running.
    const auto three = parseGeojson(
        collection({feature("Point", "[1,1]",
                            R"({"timestamp":"2024-05-01T10:00:00Z","activity_type":"walking"})"),
                    feature("Point", "[2,2]", R"({"activity_type":"running","power":5})"),
                    feature("Point", "[3,3]")}));
    ASSERT_EQ(three.activity.points.size(), 3u);
    EXPECT_EQ(three.activity.points[0].time, geojsonUtc("2024-05-01T10:00:00Z"));
    EXPECT_EQ(three.activity.points[2].lon, 3.0);
    EXPECT_EQ(three.activity.sport, Sport::walking);
    // In contrast to the single Point above, power becomes a sample here without also showing up
    // in the metadata.
    EXPECT_TRUE(three.activity.metadata.empty());
    EXPECT_EQ(three.activity.channels.find(Channel::power())->size(), 1u);

    // A Point without coordinates and one with a single number share a code and differ in the
    // message. Once both are skipped nothing remains, so geojson.no_points closes the list.
    const auto noneUsable = parseGeojson(
        collection({R"({"type":"Feature","geometry":{"type":"Point"}})", feature("Point", "[1]")}));
    EXPECT_EQ(codes(noneUsable),
              (std::vector<std::string>{"geojson.point.invalid_coordinate",
                                        "geojson.point.invalid_coordinate", "geojson.no_points"}));
    EXPECT_EQ(noneUsable.diagnostics[0].message,
              "Feature geometry missing coordinates; point skipped.");
    EXPECT_EQ(noneUsable.diagnostics[1].message,
              "Coordinate has fewer than 2 elements; point skipped.");
    EXPECT_EQ(noneUsable.diagnostics[2].message,
              "No valid coordinates found in Point FeatureCollection");
}

TEST(GeojsonParserTest, TrackCollectionsKeepFurtherTracks) {
    // Next to a track, Points are counted and dropped with one message for the lot: two Points
    // give "2 standalone". The bare 7 is counted apart, as a malformed feature.
    const auto mixed = parseGeojson(collection(
        {feature("LineString", kLine), feature("Point", "[1,1]"), feature("Point", "[2,2]"), "7"}));
    EXPECT_EQ(mixed.activity.points.size(), 3u);
    EXPECT_EQ(codes(mixed), (std::vector<std::string>{"geojson.point_features_dropped",
                                                      "geojson.malformed_feature_dropped"}));
    EXPECT_EQ(mixed.diagnostics[0].message,
              "2 standalone Point feature(s) alongside track geometry are not representable here "
              "and were dropped.");
    EXPECT_EQ(mixed.diagnostics[1].message,
              "1 feature(s) were not a JSON object or had no valid geometry, and were dropped.");

    // The second line is not joined to the first: the main activity keeps its 3 points and the
    // other 2 go to an additional track.
    const auto two = parseGeojson(
        collection({feature("LineString", kLine), feature("LineString", "[[5,5],[6,6]]")}));
    EXPECT_EQ(two.activity.points.size(), 3u);
    ASSERT_EQ(two.activity.additionalTracks.size(), 1u);
    EXPECT_EQ(two.activity.additionalTracks[0].points.size(), 2u);

    // The first feature fills the main activity even when its geometry is unsupported. The usable
    // line is not moved up, so the main activity is empty and geojson.no_points is reported
    // although a further track has points.
    const auto unsupportedFirst = parseGeojson(
        collection({feature("Circle", "[[1,1]]"), feature("LineString", "[[5,5],[6,6]]")}));
    EXPECT_TRUE(unsupportedFirst.activity.points.empty());
    EXPECT_EQ(unsupportedFirst.activity.additionalTracks.size(), 1u);
    EXPECT_EQ(codes(unsupportedFirst),
              (std::vector<std::string>{"geojson.unsupported_geometry", "geojson.no_points"}));
    EXPECT_EQ(unsupportedFirst.diagnostics[0].message, "Unsupported geometry type: Circle");
    EXPECT_EQ(unsupportedFirst.diagnostics[1].message, "No valid coordinates found in geometry");
}

TEST(GeojsonParserTest, PolygonsAndMultiLineStrings) {
    // Only the outer ring becomes points, including the closing position that repeats the first,
    // so 4 in all. The other two of the three rings are the holes counted in the message. The
    // single time belongs to the first point and the rest get the epoch.
    const auto polygon = parseGeojson(feature(
        "Polygon", "[[[1,1],[2,1],[2,2],[1,1]],[[1.2,1.2],[1.3,1.3]],[[1.5,1.5],[1.6,1.6]]]",
        R"({"coordTimes":["2024-05-01T10:00:00Z"]})"));
    EXPECT_EQ(polygon.activity.points.size(), 4u);
    EXPECT_EQ(polygon.activity.points[0].time, geojsonUtc("2024-05-01T10:00:00Z"));
    EXPECT_EQ(polygon.activity.points[1].time, kEpoch);
    EXPECT_EQ(codes(polygon), std::vector<std::string>{"geojson.polygon_holes_dropped"});
    EXPECT_EQ(polygon.diagnostics[0].message,
              "Polygon has 2 interior ring(s) (holes) that are not representable as an activity "
              "track.");

    // The lines are joined into one point list. The entry 5 is no line and adds nothing, so 2 + 0
    // + 1 points remain, and the last one takes its time and speed from the last inner list.
    const auto multi = parseGeojson(feature(
        "MultiLineString", "[[[1,1],[2,2]],5,[[3,3]]]",
        R"({"coordTimes":[["2024-05-01T10:00:00Z","2024-05-01T10:00:01Z"],null,["2024-05-01T10:00:05Z"]],
            "coordinateProperties":{"channels":{"speed":[[3.1,3.2],[],[3.5]]}}})"));
    ASSERT_EQ(multi.activity.points.size(), 3u);
    EXPECT_EQ(multi.activity.points[2].time, geojsonUtc("2024-05-01T10:00:05Z"));
    EXPECT_EQ(*multi.activity.channels.find(Channel::speed()),
              (std::vector<Sample>{{geojsonUtc("2024-05-01T10:00:00Z"), 3.1},
                                   {geojsonUtc("2024-05-01T10:00:01Z"), 3.2},
                                   {geojsonUtc("2024-05-01T10:00:05Z"), 3.5}}));
}

TEST(GeojsonParserTest, DocumentsThatAreNoFeature) {
    // Each text ends in an error and an empty activity. A missing type is reported as null, and an
    // empty coordinates array counts as missing. In the last case the stray "[]" keeps the
    // collection from being read as a pure Point collection, so its valid Point is lost too.
    const std::pair<std::string, const char*> cases[] = {
        {R"({"type":"LineString","coordinates":[[1,1]]})",
         "Expected GeoJSON Feature or FeatureCollection, got: LineString"},
        {R"({"features":[]})", "Expected GeoJSON Feature or FeatureCollection, got: null"},
        {"[1,2]", "GeoJSON must be a JSON object"},
        {R"({"type":"FeatureCollection","features":[]})", "FeatureCollection has no features"},
        {R"({"type":"Feature","geometry":null})", "Feature missing geometry"},
        {R"({"type":"Feature","geometry":{"type":"LineString","coordinates":[]}})",
         "Geometry missing coordinates"},
        {collection({feature("Point", "[1,1]"), "[]"}),
         "No track geometry found in FeatureCollection"},
    };
    for (const auto& [text, message] : cases) {
        const auto r = parseGeojson(text);
        EXPECT_EQ(r.activity, RawActivity{}) << text;
        ASSERT_FALSE(r.diagnostics.empty()) << text;
        // The error is looked for at the end of the list, which leaves room for other diagnostics
        // before it.
        EXPECT_EQ(r.diagnostics.back().message, message);
        EXPECT_EQ(r.diagnostics.back().severity, ParseSeverity::error);
    }
    const auto invalid = parseGeojson("{\"type\": ");
    ASSERT_EQ(codes(invalid), std::vector<std::string>{"geojson.parse_error"});
    // Just the prefix is compared, so the detail after it may vary.
    EXPECT_TRUE(invalid.diagnostics[0].message.starts_with("Failed to parse GeoJSON: "));
}

TEST(GeojsonParserTest, SportWordsAreLowerCasedButNotTrimmed) {
    // Values are raw JSON, so strings bring their own quotes and 7 stands for a value that is no
    // string. The leading space alone turns Running into unknown; the track type in GPX is trimmed
    // instead.
    const std::pair<const char*, Sport> cases[] = {
        {R"("Running")", Sport::running},
        {R"(" Running")", Sport::unknown},
        {R"("HIKING")", Sport::hiking},
        {"7", Sport::unknown},
    };
    for (const auto& [value, sport] : cases) {
        // The std::string wrapper is needed because two C strings can't be joined with +.
        const auto r = parseGeojson(
            feature("Point", "[1,1]", std::string(R"({"activity_type":)") + value + "}"));
        EXPECT_EQ(r.activity.sport, sport) << value;
    }
}

}  // namespace
}  // namespace korvalt
