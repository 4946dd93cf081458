/*
 * Feeds small TCX documents, put together from strings, to TcxParser and checks the activity and
 * the diagnostics that come back. The builders nest: trackpoint goes into tcxTrack, that into lap,
 * that into activity, and tcx wraps the result in the root element. parseTcx runs the parser,
 * while tcxCodes and samples reduce its result to values that fit in one comparison. Diagnostics
 * are compared as ordered lists, so a change in the order of reporting fails a test just as a lost
 * or extra diagnostic does.
 */
#include "activity_files/parse/tcx_parser.h"

#include <gtest/gtest.h>

#include "base/iso8601.h"

namespace korvalt {
namespace {

// The optional is dereferenced unchecked, so the text must be one that parses.
Instant tcxUtc(const char* text) {
    return *tryParseIsoInstantAssumeUtc(text);
}

// The root declares the ns3 prefix, so bodies can use ns3:TPX and ns3:LX without declaring it. The
// tail lands after Activities but still inside the root, which is where the Author element goes.
std::string tcx(const std::string& activities, const std::string& tail = "") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<TrainingCenterDatabase "
           "xmlns=\"http://www.garmin.com/xmlschemas/TrainingCenterDatabase/v2\" "
           "xmlns:ns3=\"http://www.garmin.com/xmlschemas/ActivityExtension/v2\"><Activities>" +
           activities + "</Activities>" + tail + "</TrainingCenterDatabase>";
}

// Both arguments are spliced in unescaped, so they must already be well-formed XML.
std::string activity(const std::string& sport, const std::string& body) {
    return "<Activity Sport=\"" + sport + "\"><Id>2024-05-01T10:00:00Z</Id>" + body + "</Activity>";
}

// An empty start leaves the StartTime attribute out altogether instead of writing an empty one.
std::string lap(const std::string& body, const std::string& start = "2024-05-01T10:00:00Z") {
    const std::string attribute = start.empty() ? "" : " StartTime=\"" + start + "\"";
    return "<Lap" + attribute + ">" + body + "</Lap>";
}

// The second is padded to two digits, so 5 gives 2024-05-01T10:00:05Z; it must stay within 0 to 59
// to name a valid time. Pass false for position when the point should have none, or when the body
// brings a Position of its own.
std::string trackpoint(int second, const std::string& body, bool position = true) {
    char time[40];
    std::snprintf(time, sizeof time, "2024-05-01T10:00:%02dZ", second);
    std::string out = std::string("<Trackpoint><Time>") + time + "</Time>";
    if (position) {
        out +=
            "<Position><LatitudeDegrees>60.1</LatitudeDegrees>"
            "<LongitudeDegrees>24.9</LongitudeDegrees></Position>";
    }
    return out + body + "</Trackpoint>";
}

std::string tcxTrack(const std::string& points) {
    return "<Track>" + points + "</Track>";
}

std::string hr(int bpm) {
    return "<HeartRateBpm><Value>" + std::to_string(bpm) + "</Value></HeartRateBpm>";
}

ActivityParseResult parseTcx(const std::string& text) {
    return TcxParser{}.parse(text);
}

// Keeps the order of reporting and any repeated codes.
std::vector<std::string> tcxCodes(const ActivityParseResult& r) {
    std::vector<std::string> out;
    for (const auto& d : r.diagnostics) {
        out.push_back(d.code);
    }
    return out;
}

// A channel that is absent reads as an empty list. The fallback is static because a reference is
// returned, and a found list belongs to the result, so the result has to outlive the reference.
const std::vector<Sample>& samples(const ActivityParseResult& r, const char* channel) {
    static const std::vector<Sample> none;
    const auto* found = r.activity.channels.find(Channel(channel));
    return found ? *found : none;
}

TEST(TcxParserTest, ReadsOneLapOfTwoTrackpoints) {
    const auto r = parseTcx(tcx(activity(
        "Running",
        lap("<TotalTimeSeconds>5</TotalTimeSeconds><DistanceMeters>15.5</DistanceMeters>"
            "<MaximumSpeed>4</MaximumSpeed><Calories>3</Calories>"
            "<AverageHeartRateBpm><Value>121</Value></AverageHeartRateBpm>"
            "<MaximumHeartRateBpm><Value>125</Value></MaximumHeartRateBpm>"
            "<Intensity>Active</Intensity><TriggerMethod></TriggerMethod>" +
            tcxTrack(trackpoint(1, "<AltitudeMeters>12.5</AltitudeMeters>" + hr(120)) +
                     trackpoint(5, "<AltitudeMeters>13</AltitudeMeters>" + hr(125))) +
            "<Extensions><ns3:LX><ns3:AvgSpeed>3.1</ns3:AvgSpeed><ns3:AvgWatts>x</ns3:AvgWatts>"
            "</ns3:LX><ns3:LX><ns3:AvgSpeed>9</ns3:AvgSpeed><ns3:AvgWatts>200</ns3:AvgWatts>"
            "</ns3:LX></Extensions>"))));
    // Neither the empty TriggerMethod nor the AvgWatts of "x" counts as worth a diagnostic.
    EXPECT_TRUE(r.diagnostics.empty());
    const auto& a = r.activity;
    EXPECT_EQ(a.sport, Sport::running);
    ASSERT_EQ(a.points.size(), 2u);
    EXPECT_EQ(a.points[0].elevation, 12.5);
    EXPECT_EQ(a.points[1].time, tcxUtc("2024-05-01T10:00:05Z"));
    EXPECT_EQ(samples(r, "heart_rate"),
              (std::vector<Sample>{{tcxUtc("2024-05-01T10:00:01Z"), 120},
                                   {tcxUtc("2024-05-01T10:00:05Z"), 125}}));
    // Altitude goes into the elevation of the points and makes no channel, so heart_rate stands
    // alone.
    EXPECT_EQ(a.channels.size(), 1u);
    ASSERT_EQ(a.laps.size(), 1u);
    const Lap& l = a.laps[0];
    EXPECT_EQ(l.label, "Lap 1");
    EXPECT_EQ(l.startTime, tcxUtc("2024-05-01T10:00:00Z"));
    // The last trackpoint and StartTime plus the 5 seconds of TotalTimeSeconds both give 10:00:05
    // here. The laps of the next test carry no total time and show that trackpoints are enough.
    EXPECT_EQ(l.endTime, tcxUtc("2024-05-01T10:00:05Z"));
    EXPECT_EQ(l.distanceMeters, 15.5);
    EXPECT_EQ(l.maxSpeed, 4.0);
    EXPECT_EQ(l.totalCalories, 3.0);
    EXPECT_EQ(l.avgHeartRate, 121.0);
    EXPECT_EQ(l.maxHeartRate, 125.0);
    EXPECT_EQ(l.intensity, "Active");
    EXPECT_FALSE(l.triggerMethod.has_value());  // an empty text is no text
    EXPECT_EQ(l.avgSpeed, 3.1);                 // the first number over the LX elements
    // Each field is searched by itself: the first LX has "x" for watts, so the search goes on to
    // the second and finds 200, although the speed came from the first.
    EXPECT_EQ(l.avgPower, 200.0);
}

// Four Lap elements go in and two laps come out, each with times that its own trackpoints bear
// out.
TEST(TcxParserTest, LapTimesComeFromValidTrackpoints) {
    const auto r = parseTcx(tcx(activity(
        "Biking",
        lap(tcxTrack(trackpoint(3, "") + trackpoint(4, "")), "") +         // no StartTime
            lap(tcxTrack("<Trackpoint><Time>soon</Time></Trackpoint>")) +  // no valid time: dropped
            lap(tcxTrack(trackpoint(7, "")), "2024-05-01T10:00:30Z") +     // start after the end
            lap("<DistanceMeters>1</DistanceMeters>"))));                  // no track
    ASSERT_EQ(r.activity.laps.size(), 2u);
    EXPECT_EQ(r.activity.laps[0].startTime, tcxUtc("2024-05-01T10:00:03Z"));
    // Labels count the laps that are kept, so the third Lap element becomes "Lap 2".
    EXPECT_EQ(r.activity.laps[1].label, "Lap 2");
    // The StartTime of 10:00:30 lies after the only trackpoint, at 10:00:07, so the trackpoint's
    // time takes its place and the lap does not start after its end.
    EXPECT_EQ(r.activity.laps[1].startTime, tcxUtc("2024-05-01T10:00:07Z"));
    // The lap dropped for want of a valid time adds no code of its own, only that of its
    // trackpoint. The missing and the late StartTime are made good without a diagnostic.
    EXPECT_EQ(tcxCodes(r),
              (std::vector<std::string>{"tcx.trackpoint.invalid_time", "tcx.lap.missing_track"}));
    EXPECT_EQ(r.diagnostics[0].message, "Invalid Time \"soon\"; trackpoint skipped.");
    // The last member carries the raw text that could not be read.
    EXPECT_EQ(r.diagnostics[0].node,
              (ParseNodeReference{"tcx.activities.activity.lap.track.trackpoint", {}, "soon"}));
    EXPECT_EQ(r.diagnostics[1].message, "Lap missing Track element; skipped.");
}

TEST(TcxParserTest, TrackpointsWithoutUsablePositionStillGiveSamples) {
    // The longitude stays valid, so only the latitude can be the cause of a refusal.
    const auto bad = [](const std::string& lat) {
        return "<Position><LatitudeDegrees>" + lat +
               "</LatitudeDegrees><LongitudeDegrees>24.9</LongitudeDegrees></Position>";
    };
    const auto r = parseTcx(
        tcx(activity("Running", lap(tcxTrack(trackpoint(1, "") + trackpoint(5, hr(130), false) +
                                             trackpoint(6, bad("NaN") + hr(131), false) +
                                             trackpoint(7, bad("95"), false) + "<Trackpoint/>")))));
    // Of the five trackpoints only the first has a position that can be used: the others have
    // none, a latitude of NaN, one of 95, which is beyond 90 degrees, and no content at all.
    EXPECT_EQ(r.activity.points.size(), 1u);
    // The heart rates at seconds 5 and 6 are kept although neither trackpoint gives a GPS point.
    EXPECT_EQ(samples(r, "heart_rate").size(), 2u);
    // The trackpoint at second 7 gives no GPS point either, yet it ends the lap: lap times follow
    // the valid trackpoint times, not the points that were kept.
    EXPECT_EQ(r.activity.laps.at(0).endTime, tcxUtc("2024-05-01T10:00:07Z"));
    // An absent, a non-finite and an out-of-range latitude share one code. The empty Trackpoint is
    // reported for its time alone, not for its coordinates as well.
    EXPECT_EQ(tcxCodes(r),
              (std::vector<std::string>{
                  "tcx.trackpoint.missing_coordinates", "tcx.trackpoint.missing_coordinates",
                  "tcx.trackpoint.missing_coordinates", "tcx.trackpoint.missing_time"}));
    EXPECT_EQ(r.diagnostics[0].message,
              "Trackpoint at 2024-05-01 10:00:05.000Z missing coordinates; GPS point skipped.");
    // The same instant is written with a space in the message and with a T in the node, and both
    // forms are pinned here.
    EXPECT_EQ(r.diagnostics[0].node->description, "2024-05-01T10:00:05.000Z");
    EXPECT_EQ(r.diagnostics[3].message, "Trackpoint without Time skipped.");
}

TEST(TcxParserTest, ReadsTrackpointChannelsAndWarnsOnUnreadableValues) {
    // The ns3 prefix resolves through the declaration that tcx puts on the root.
    const auto tpx = [](const std::string& inner) {
        return "<Extensions><ns3:TPX>" + inner + "</ns3:TPX></Extensions>";
    };
    const auto r = parseTcx(tcx(activity(
        "Running",
        lap(tcxTrack(
            trackpoint(1, "<Cadence>80</Cadence><DistanceMeters>10</DistanceMeters>" +
                              tpx("<ns3:RunCadence>85</ns3:RunCadence><ns3:Speed>3.5</ns3:Speed>"
                                  "<ns3:Watts>250</ns3:Watts><ns3:Watts>bad</ns3:Watts>")) +
            trackpoint(2, tpx("<ns3:RunCadence>86</ns3:RunCadence>")) +
            trackpoint(3, "<AltitudeMeters>high</AltitudeMeters><Cadence>NaN</Cadence>" + hr(0) +
                              "<HeartRateBpm><Value>x</Value></HeartRateBpm>" +
                              "<DistanceMeters>far</DistanceMeters>" +
                              tpx("<ns3:RunCadence>87</ns3:RunCadence>")))))));
    // Cadence comes before RunCadence, so the first trackpoint gives 80 and not 85. The second has
    // only RunCadence, 86. In the third, Cadence is NaN, which is reported, and RunCadence still
    // supplies 87.
    EXPECT_EQ(samples(r, "cadence"), (std::vector<Sample>{{tcxUtc("2024-05-01T10:00:01Z"), 80},
                                                          {tcxUtc("2024-05-01T10:00:02Z"), 86},
                                                          {tcxUtc("2024-05-01T10:00:03Z"), 87}}));
    EXPECT_EQ(samples(r, "speed").size(), 1u);
    // The second Watts, "bad", gives neither a sample nor a diagnostic, since the first one was
    // readable.
    EXPECT_EQ(samples(r, "power").size(), 1u);
    EXPECT_EQ(samples(r, "distance").size(), 1u);
    // Zero is kept as a reading, and the unreadable second value is never reported.
    EXPECT_EQ(samples(r, "heart_rate").size(), 1u);  // the first HeartRateBpm only
    std::vector<std::string> ids;
    for (const auto& e : r.activity.channels) {
        ids.push_back(e.channel.id());
    }
    // This is not the order of appearance: heart_rate leads the list although the document first
    // has one in its third trackpoint, after the four other channels.
    EXPECT_EQ(ids,
              (std::vector<std::string>{"heart_rate", "cadence", "distance", "speed", "power"}));
    // An unreadable altitude costs the point its elevation only; the point itself stays.
    EXPECT_FALSE(r.activity.points[2].elevation.has_value());
    EXPECT_EQ(tcxCodes(r), (std::vector<std::string>{"tcx.trackpoint.invalid_altitude",
                                                     "tcx.trackpoint.invalid_cadence",
                                                     "tcx.trackpoint.invalid_distance"}));
    EXPECT_EQ(r.diagnostics[0].message,
              "Invalid AltitudeMeters \"high\" at 2024-05-01 10:00:03.000Z; using null.");
    EXPECT_EQ(r.diagnostics[1].message, "Invalid Cadence \"NaN\" at 2024-05-01 10:00:03.000Z.");
    EXPECT_EQ(r.diagnostics[1].node->path, "tcx.activities.activity.lap.track.trackpoint.Cadence");

    // Needs a document of its own, because the heart rate that counts in the third trackpoint
    // above is a valid 0.
    const auto nanHeartRate = parseTcx(tcx(
        activity("Running",
                 lap(tcxTrack(trackpoint(1, "<HeartRateBpm><Value>NaN</Value></HeartRateBpm>"))))));
    // The code spells heartrate as one word, unlike the channel id heart_rate.
    EXPECT_EQ(tcxCodes(nanHeartRate), std::vector<std::string>{"tcx.trackpoint.invalid_heartrate"});
    EXPECT_EQ(nanHeartRate.diagnostics[0].message,
              "Invalid HeartRate \"NaN\" at 2024-05-01 10:00:01.000Z.");
}

TEST(TcxParserTest, MergesActivitiesAndTakesDocumentData) {
    const std::string creator =
        "<Creator><Name> Forerunner 965 </Name><UnitId>3999</UnitId><ProductID>4315</ProductID>"
        "<Version><VersionMajor>3</VersionMajor><VersionMinor>10</VersionMinor>"
        "<BuildMajor>0</BuildMajor><BuildMinor>2</BuildMinor></Version></Creator>";
    // The first activity has empty Notes, its own Extensions, a track with Extensions and the
    // Creator; the second adds only the notes with text. This shows which activity each merged
    // value is taken from.
    const auto r = parseTcx(tcx(
        activity("Biking", "<Notes></Notes><Extensions><x:a xmlns:x=\"u\">1</x:a></Extensions>" +
                               lap(tcxTrack(trackpoint(1, "") + "<Extensions><t/></Extensions>")) +
                               creator) +
            activity("Running", "<Notes> Easy </Notes>" + lap(tcxTrack(trackpoint(9, "")))),
        "<Author><Name>Garmin Connect</Name></Author>"));
    // The sport of the first activity stands for the merged one.
    EXPECT_EQ(r.activity.sport, Sport::cycling);
    EXPECT_EQ(r.activity.points.size(), 2u);
    ASSERT_EQ(r.activity.laps.size(), 2u);
    // Lap numbers run on across the activities instead of starting again at 1.
    EXPECT_EQ(r.activity.laps[1].label, "Lap 2");
    // Empty notes do not count as found, so the text comes from the second activity, with the
    // spaces around it trimmed.
    EXPECT_EQ(r.activity.tcxNotes, "Easy");
    EXPECT_EQ(r.activity.tcxAuthor, "Garmin Connect");
    // The one Name element fills both the creator and the product name of the device.
    EXPECT_EQ(r.activity.creator, "Forerunner 965");
    ASSERT_TRUE(r.activity.device.has_value());
    EXPECT_EQ(r.activity.device->productName, "Forerunner 965");
    EXPECT_EQ(r.activity.device->product, "4315");
    EXPECT_EQ(r.activity.device->serialNumber, "3999");
    // The version pair and the build pair are each joined by a dot and then to each other by a
    // plus: 3 and 10, 0 and 2 give "3.10+0.2".
    EXPECT_EQ(r.activity.device->softwareVersion, "3.10+0.2");
    // The model has no TCX fields for these: extensions of an activity land in the GPX metadata
    // list and those of a track in the GPX track list.
    ASSERT_EQ(r.activity.gpxMetadataExtensions.size(), 1u);
    EXPECT_EQ(r.activity.gpxMetadataExtensions[0].prefix, "x");
    ASSERT_EQ(r.activity.gpxTrackExtensions.size(), 1u);
    EXPECT_EQ(r.activity.gpxTrackExtensions[0].name, "t");
    EXPECT_EQ(tcxCodes(r), std::vector<std::string>{"tcx.multi_activity"});
    EXPECT_EQ(r.diagnostics[0].message,
              "Multi-activity TCX file detected (2 activities); merged into one activity with "
              "sport-specific laps (re-split by sport on encode).");
    // A merge is reported as information, so it does not make the load count as failed.
    EXPECT_EQ(r.diagnostics[0].severity, ParseSeverity::info);
}

TEST(TcxParserTest, SportWordsAndSoftwareVersions) {
    // Case and surrounding spaces do not matter. A word that is not recognised, or an empty one,
    // gives unknown, which is kept apart from the explicit "Other".
    const std::pair<const char*, Sport> sports[] = {
        {"Running", Sport::running}, {" biking ", Sport::cycling}, {"Swim", Sport::swimming},
        {"Hiking", Sport::unknown},  {"", Sport::unknown},         {"Other", Sport::other},
    };
    for (const auto& [word, sport] : sports) {
        EXPECT_EQ(parseTcx(tcx(activity(word, ""))).activity.sport, sport) << word;
    }
    // A missing part takes its separator with it: a build alone has no leading plus, and a minor
    // version of 10 with a minor build of 2 gives "10+2".
    const std::pair<const char*, std::optional<std::string>> versions[] = {
        {"<VersionMajor>3</VersionMajor>", "3"},
        {"<BuildMajor>0</BuildMajor><BuildMinor>2</BuildMinor>", "0.2"},
        {"<VersionMinor>10</VersionMinor><BuildMinor>2</BuildMinor>", "10+2"},
        {"", std::nullopt},
    };
    for (const auto& [version, expected] : versions) {
        const auto r = parseTcx(tcx(activity(
            "Running", std::string("<Creator><Version>") + version + "</Version></Creator>")));
        // No device and a device without a version both read as nullopt here, so the empty case
        // accepts either.
        EXPECT_EQ(r.activity.device ? r.activity.device->softwareVersion : std::nullopt, expected)
            << version;
    }
}

TEST(TcxParserTest, RefusedLapsAndUnfoundActivities) {
    // A date without a time is no instant. Unlike a lap without StartTime, which falls back on its
    // trackpoints, a lap with an unreadable one is refused whole, its points included.
    const auto invalidStart =
        parseTcx(tcx(activity("Running", lap(tcxTrack(trackpoint(1, "")), "2024-05-01"))));
    EXPECT_TRUE(invalidStart.activity.points.empty());
    EXPECT_TRUE(invalidStart.activity.laps.empty());
    ASSERT_EQ(invalidStart.diagnostics.size(), 1u);
    EXPECT_EQ(invalidStart.diagnostics[0].code, "tcx.lap.invalid_start_time");
    EXPECT_EQ(invalidStart.diagnostics[0].message,
              "Invalid Lap StartTime \"2024-05-01\"; lap ignored.");

    // A time without a zone is taken as UTC and is no reason for a refusal.
    const auto zoneless =
        parseTcx(tcx(activity("Running", lap(tcxTrack(trackpoint(1, "")), "2024-05-01T10:00:00"))));
    EXPECT_EQ(zoneless.activity.laps.at(0).startTime, tcxUtc("2024-05-01T10:00:00Z"));

    // Elements of the base schema are looked up by their unprefixed names, so a prefixed root
    // hides even the plain lap inside it. Finding no activity is not an error: the result is empty
    // and has no diagnostics.
    const auto prefixed = parseTcx(
        "<tc:TrainingCenterDatabase xmlns:tc=\"u\"><tc:Activities><tc:Activity Sport=\"Running\">" +
        lap(tcxTrack(trackpoint(1, ""))) +
        "</tc:Activity></tc:Activities></tc:TrainingCenterDatabase>");
    EXPECT_EQ(prefixed.activity, RawActivity{});
    EXPECT_TRUE(prefixed.diagnostics.empty());
}

TEST(TcxParserTest, BrokenXmlGivesOneErrorAndDeepNestingIsCut) {
    // Stray text and a second root give the XML error code, while a mismatched end tag and
    // elements left open give the format error code.
    const std::pair<std::string, const char*> broken[] = {
        {"this is not XML", "tcx.parse.xml_error"},
        {tcx("") + "<second/>", "tcx.parse.xml_error"},
        {"<TrainingCenterDatabase><Activities></TrainingCenterDatabase>", "tcx.parse.format_error"},
        {"<TrainingCenterDatabase><Activities>", "tcx.parse.format_error"},
    };
    for (const auto& [text, code] : broken) {
        const auto r = parseTcx(text);
        EXPECT_EQ(r.activity, RawActivity{}) << text;
        ASSERT_EQ(tcxCodes(r), std::vector<std::string>{code}) << text;
        EXPECT_EQ(r.diagnostics[0].node->path, "tcx.document");
        // Only the start of the message is compared, and it has to agree with the code.
        EXPECT_TRUE(r.diagnostics[0].message.starts_with(std::string(code) == "tcx.parse.xml_error"
                                                             ? "Malformed TCX XML: "
                                                             : "Failed to parse TCX payload: "));
    }

    // Nests 10000 elements, deep enough that a walk recursing once per level without a limit could
    // run out of stack.
    std::string deep;
    for (int i = 0; i < 10000; ++i) {
        deep += "<e>";
    }
    for (int i = 0; i < 10000; ++i) {
        deep += "</e>";
    }
    // The nesting is used twice: under Extensions, where it is turned into a tree of nodes, and
    // inside Cadence, where a value is looked for.
    const auto r = parseTcx(tcx(
        activity("Running", "<Extensions>" + deep + "</Extensions>" +
                                lap(tcxTrack(trackpoint(1, "<Cadence>" + deep + "</Cadence>"))))));
    ASSERT_EQ(r.activity.gpxMetadataExtensions.size(), 1u);
    const GpxExtensionNode* node = &r.activity.gpxMetadataExtensions[0];
    // Counting starts at 1 for the top extension node, so the 256 levels that are kept include it.
    int depth = 1;
    while (!node->children.empty()) {
        node = &node->children[0];
        ++depth;
    }
    EXPECT_EQ(depth, 256);
    // The nested Cadence does not cost the trackpoint its GPS point.
    EXPECT_EQ(r.activity.points.size(), 1u);
}

}  // namespace
}  // namespace korvalt
