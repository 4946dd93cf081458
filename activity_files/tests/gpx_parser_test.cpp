/*
 * Feeds GPX texts to GpxParser and checks the activity, the order of its diagnostics and the node
 * each of them refers to. The helpers nest like the format itself: timed fills a trkpt, which goes
 * into a segment, a track and finally the gpx root. Faults in single values cost a point, an
 * elevation or a sample and leave the rest intact, while broken XML empties the whole activity.
 * The last test goes through the ActivityFiles facade with a file from the test data instead of a
 * text built here.
 */
#include "activity_files/parse/gpx_parser.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "activity_files/api/activity_files_facade.h"
#include "activity_files/tests/test_bytes.h"
#include "base/iso8601.h"

namespace korvalt {
namespace {

const Instant kGpxEpoch = instantFromEpochMicros(0);

// As the result is dereferenced unchecked, text must be a readable timestamp.
Instant gpxUtc(const char* text) {
    return *tryParseIsoInstantAssumeUtc(text);
}

// The root declares the gpxtpx prefix, so bodies can use it freely. Its creator, "Test", is what
// the test for further tracks expects to find again.
std::string gpx(const std::string& body) {
    return "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"Test\" "
           "xmlns=\"http://www.topografix.com/GPX/1/1\" "
           "xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v1\">" +
           body + "</gpx>";
}

// The head, such as a name or type element, is placed before the segments.
std::string track(const std::string& segments, const std::string& head = "") {
    return "<trk>" + head + segments + "</trk>";
}

std::string segment(const std::string& points) {
    return "<trkseg>" + points + "</trkseg>";
}

// Coordinates are passed as text so that tests can write values like "abc", "NaN" or "1e-7" that a
// number parameter would lose or reformat.
std::string trkpt(const std::string& lat, const std::string& lon, const std::string& inner) {
    return "<trkpt lat=\"" + lat + "\" lon=\"" + lon + "\">" + inner + "</trkpt>";
}

// The second is padded to two digits but not checked, so it has to lie between 0 and 59 to give a
// real time. Whatever is passed in more follows the time element inside the same point.
std::string timed(int second, const std::string& more = "") {
    // The finished time is 20 characters long plus the terminator, so 32 is enough.
    char time[32];
    std::snprintf(time, sizeof time, "2024-05-01T10:00:%02dZ", second);
    return std::string("<time>") + time + "</time>" + more;
}

ActivityParseResult parseGpx(const std::string& text) {
    return GpxParser{}.parse(text);
}

std::vector<std::string> gpxCodes(const ActivityParseResult& r) {
    std::vector<std::string> out;
    for (const auto& d : r.diagnostics) {
        out.push_back(d.code);
    }
    return out;
}

// Two numberings are in play: the node index counts from 0 and the message from 1. Both restart
// with each segment and count the good points too. The NaN point is second in its segment, hence
// node index 1 and "index 2", although it is the fourth point of the track.
TEST(GpxParserTest, SkipsTrackPointsWithoutUsableCoordinatesCountingPerSegment) {
    const auto r =
        parseGpx(gpx(track(segment(trkpt("abc", "30", timed(0)) + trkpt("59", "30", timed(1))) +
                           segment(trkpt("59", "30", timed(2)) + trkpt("NaN", "30", timed(3)) +
                                   trkpt("91", "30", timed(4)) + trkpt("59", "-180.5", timed(5)) +
                                   "<trkpt lon=\"30\">" + timed(6) + "</trkpt>"))));
    EXPECT_EQ(r.activity.points.size(), 2u);
    const std::pair<int, const char*> expected[] = {
        {0, "Skipping GPX trackpoint missing coordinates (index 1)."},
        {1, "Skipping GPX trackpoint missing coordinates (index 2)."},
        {2, "Skipping GPX trackpoint missing coordinates (index 3)."},
        {3, "Skipping GPX trackpoint missing coordinates (index 4)."},
        {4, "Skipping GPX trackpoint missing coordinates (index 5)."},
    };
    ASSERT_EQ(r.diagnostics.size(), std::size(expected));
    for (std::size_t i = 0; i < r.diagnostics.size(); ++i) {
        // The loop runs over the diagnostics and indexes expected with the same i, which is why
        // the sizes are asserted to be equal first.
        const auto& d = r.diagnostics[i];
        EXPECT_EQ(d.severity, ParseSeverity::warning);
        EXPECT_EQ(d.code, "gpx.trackpoint.missing_coordinates");
        EXPECT_EQ(d.message, expected[i].second);
        EXPECT_EQ(d.node, (ParseNodeReference{"gpx.trk.trkseg.trkpt", expected[i].first, {}}));
    }
}

// A point with valid coordinates is never lost here for want of a time. An absent time element
// counts as missing, while an empty one and an offset without minutes, "+02", count as invalid.
TEST(GpxParserTest, PointsWithoutReadableTimeKeepTheEpoch) {
    const auto r = parseGpx(
        gpx(track(segment(trkpt("59", "30.5",
                                "<extensions><gpxtpx:TrackPointExtension><gpxtpx:hr>120</gpxtpx:hr>"
                                "</gpxtpx:TrackPointExtension></extensions>") +
                          trkpt("59.5", "1e-7", "<time>2024-05-01T12:00:00+02</time>") +
                          trkpt("-0.25", "30", "<time></time>")))));
    ASSERT_EQ(r.activity.points.size(), 3u);
    for (const auto& p : r.activity.points) {
        EXPECT_EQ(p.time, kGpxEpoch);
    }
    // The sample takes over the fallback time of its point, so the heart rate survives even
    // without a time.
    EXPECT_EQ(r.activity.channels.find(Channel::heartRate())->front(), (Sample{kGpxEpoch, 120}));
    ASSERT_EQ(r.diagnostics.size(), 3u);
    EXPECT_EQ(r.diagnostics[0].code, "gpx.trackpoint.missing_timestamp");
    // The message prints the parsed numbers, not the source text: "59" appears as 59.0, while 30.5
    // stays as it is.
    EXPECT_EQ(r.diagnostics[0].message,
              "Trackpoint at 59.0,30.5 has no <time>; point kept with epoch fallback time.");
    EXPECT_EQ(r.diagnostics[1].code, "gpx.trackpoint.invalid_timestamp");
    EXPECT_EQ(r.diagnostics[1].message,
              "Invalid timestamp \"2024-05-01T12:00:00+02\" at 59.5,1e-7; point kept with epoch "
              "fallback time.");
    EXPECT_EQ(r.diagnostics[1].node->index, 1);
    EXPECT_EQ(r.diagnostics[2].message,
              "Invalid timestamp \"\" at -0.25,30.0; point kept with epoch fallback time.");
    // Out of order on purpose: the reader keeps file order.
    EXPECT_EQ(r.activity.startTime(), kGpxEpoch);
}

TEST(GpxParserTest, ReadsElevationAndWarnsOnlyForTrackPoints) {
    // Four elevations are unusual: the waypoint's empty one is dropped silently, the spaces around
    // 12.5 are ignored, and the empty and infinite ones on track points lose their value with a
    // warning. That leaves two diagnostics.
    const auto r = parseGpx(gpx("<wpt lat=\"1\" lon=\"2\"><ele></ele></wpt>" +
                                track(segment(trkpt("1", "2", timed(5, "<ele> 12.5 </ele>")) +
                                              trkpt("1", "2", timed(6, "<ele></ele>")) +
                                              trkpt("1", "2", timed(7, "<ele>Infinity</ele>"))))));
    ASSERT_EQ(r.activity.points.size(), 3u);
    EXPECT_EQ(r.activity.points[0].elevation, 12.5);
    EXPECT_FALSE(r.activity.points[1].elevation.has_value());
    EXPECT_FALSE(r.activity.points[2].elevation.has_value());
    ASSERT_EQ(r.activity.gpxWaypoints.size(), 1u);
    EXPECT_FALSE(r.activity.gpxWaypoints[0].elevation.has_value());
    ASSERT_EQ(r.diagnostics.size(), 2u);
    const auto& d = r.diagnostics[0];
    EXPECT_EQ(d.code, "gpx.trackpoint.invalid_elevation");
    // The message writes the time with a space between date and time, whereas the node reference
    // below uses the ISO form with a T.
    EXPECT_EQ(d.message, "Invalid elevation \"\" at 2024-05-01 10:00:06.000Z; treating as null.");
    EXPECT_EQ(d.node, (ParseNodeReference{"gpx.trk.trkseg.trkpt", 1, "2024-05-01T10:00:06.000Z"}));
    EXPECT_EQ(r.diagnostics[1].message,
              "Invalid elevation \"Infinity\" at 2024-05-01 10:00:07.000Z; treating as null.");
}

// Values inside TrackPointExtension become channel samples; other extension elements stay with the
// point as nodes. The second point holds only values that can't be used.
TEST(GpxParserTest, TrackPointExtensionValuesBecomeChannels) {
    const auto r = parseGpx(gpx(track(
        segment(trkpt("1", "2",
                      timed(0,
                            "<extensions><gpxtpx:TrackPointExtension><gpxtpx:hr>120</gpxtpx:hr>"
                            "<gpxtpx:cad>80</gpxtpx:cad><gpxtpx:HR>7</gpxtpx:HR>"
                            "<gpxtpx:atemp>21.5</gpxtpx:atemp></gpxtpx:TrackPointExtension>"
                            "<power>250</power></extensions>")) +
                trkpt("1", "2",
                      timed(1,
                            "<extensions><gpxtpx:TrackPointExtension><gpxtpx:hr>12a</gpxtpx:hr>"
                            "<gpxtpx:cad></gpxtpx:cad><gpxtpx:wtemp>NaN</gpxtpx:wtemp>"
                            "</gpxtpx:TrackPointExtension></extensions>"))))));
    const auto& channels = r.activity.channels;
    std::vector<std::string> ids;
    for (const auto& e : channels) {
        ids.push_back(e.channel.id());
    }
    // The ids come in the order in which the values are first met. The short names hr, cad and
    // atemp map to known channels, but that mapping is case-sensitive: HR is not taken for the
    // heart rate and gets a channel of its own, with the lower-case id "hr".
    EXPECT_EQ(ids, (std::vector<std::string>{"heart_rate", "cadence", "hr", "temperature"}));
    EXPECT_EQ(*channels.find(Channel::heartRate()),
              (std::vector<Sample>{{gpxUtc("2024-05-01T10:00:00Z"), 120}}));
    // Power stands outside TrackPointExtension, so it makes no channel and is kept as an extension
    // node instead.
    EXPECT_EQ(channels.find(Channel::power()), nullptr);
    const auto& first = r.activity.points[0];
    ASSERT_EQ(first.gpxExtensions().size(), 1u);
    EXPECT_EQ(first.gpxExtensions()[0].name, "power");
    EXPECT_EQ(first.gpxExtensions()[0].text, "250");
    // The TrackPointExtension element is used up by the channels and not stored a second time,
    // even when none of its values could be read.
    EXPECT_TRUE(r.activity.points[1].gpxExtensions().empty());

    // Three values of the second point give no sample but only two are reported: "12a" and "NaN"
    // are, the empty cadence is skipped without a word.
    EXPECT_EQ(gpxCodes(r), (std::vector<std::string>{"gpx.extension.invalid_number",
                                                     "gpx.extension.invalid_number"}));
    EXPECT_EQ(r.diagnostics[0].message,
              "Unparsable extension value \"12a\" for hr at 2024-05-01 10:00:01.000Z.");
    EXPECT_EQ(r.diagnostics[0].node,
              (ParseNodeReference{"gpx.trk.trkseg.trkpt.extensions.hr", 1, {}}));
    EXPECT_EQ(r.diagnostics[1].node->path, "gpx.trk.trkseg.trkpt.extensions.wtemp");
}

// The first segment is out of time order on purpose, with seconds 2, 1, 3, so that a lap's start
// can be told apart from its first point.
TEST(GpxParserTest, SegmentsBecomeLapsAndSegmentStarts) {
    const auto three = trkpt("59", "30", timed(2)) + trkpt("59.001", "30", timed(1)) +
                       trkpt("59.002", "30", timed(3));
    const auto two = trkpt("59", "30", timed(10)) + trkpt("59", "30.001", timed(11));
    const auto r = parseGpx(gpx(track(segment(three) + segment("") + segment(two))));
    // Each entry is the index of a segment's first point in the joined list: the first segment has
    // 3 points, so the next starts at 3. The empty segment adds no entry and no lap, and it uses
    // up no number either, so the third one in the file is labelled "Segment 2".
    EXPECT_EQ(r.activity.gpxTrackSegments, (std::vector<int>{0, 3}));
    ASSERT_EQ(r.activity.laps.size(), 2u);
    EXPECT_EQ(r.activity.laps[0].label, "Segment 1");
    EXPECT_EQ(r.activity.laps[0].startTime, gpxUtc("2024-05-01T10:00:01Z"));  // earliest, not first
    EXPECT_EQ(r.activity.laps[0].endTime, gpxUtc("2024-05-01T10:00:03Z"));
    // Distance follows file order, not time. Each step of 0.001 degrees of latitude is about
    // 111.19 m, so two steps give 222.39 m; ordered by time the path would double back and come to
    // about 333.6 m.
    EXPECT_NEAR(*r.activity.laps[0].distanceMeters, 222.39, 0.01);
    EXPECT_EQ(r.activity.laps[1].label, "Segment 2");

    const auto single = parseGpx(gpx(track(segment(three))));
    // With a single segment the list of starts stays empty instead of holding just 0, but the lap
    // is still made.
    EXPECT_TRUE(single.activity.gpxTrackSegments.empty());
    EXPECT_EQ(single.activity.laps.size(), 1u);
}

TEST(GpxParserTest, FurtherTracksBecomeAdditionalActivities) {
    const auto r = parseGpx(
        gpx("<metadata><name>Doc</name></metadata>" +
            track(segment(trkpt("abc", "1", timed(0)) + trkpt("1", "1", timed(1))),
                  "<name>First</name>") +
            "<wpt lat=\"1\" lon=\"1\"><time>yesterday</time></wpt>" +
            track(segment(trkpt("2", "2", timed(2))), "<name>Second</name><type> Bike </type>")));
    // The first track has no type, so the main sport comes from the second track's "Bike". Only
    // the sport is borrowed: gpxTrackType of the main activity stays unset.
    EXPECT_EQ(r.activity.sport, Sport::cycling);
    EXPECT_EQ(r.activity.gpxTrackName, "First");
    EXPECT_FALSE(r.activity.gpxTrackType.has_value());
    ASSERT_EQ(r.activity.additionalTracks.size(), 1u);
    const auto& second = r.activity.additionalTracks[0];
    // The type is stored trimmed, without the spaces it has in the text.
    EXPECT_EQ(second.gpxTrackType, "Bike");
    EXPECT_EQ(second.sport, Sport::cycling);
    EXPECT_EQ(second.points.size(), 1u);
    // Creator and document name belong to the whole file and are repeated on the further track,
    // while waypoints are not.
    EXPECT_EQ(second.creator, "Test");
    EXPECT_EQ(second.gpxMetadataName, "Doc");
    EXPECT_TRUE(second.gpxWaypoints.empty());
    // The order is not that of the file: the waypoint stands before the second track, yet its
    // warning follows the one about several tracks.
    EXPECT_EQ(gpxCodes(r),
              (std::vector<std::string>{"gpx.trackpoint.missing_coordinates", "gpx.multi_track",
                                        "gpx.wpt.invalid_timestamp"}));
    EXPECT_EQ(r.diagnostics[1].severity, ParseSeverity::info);
    EXPECT_EQ(r.diagnostics[1].message,
              "Multi-track GPX file (2 tracks); additional tracks preserved in "
              "RawActivity.additionalTracks.");
    EXPECT_EQ(r.diagnostics[2].message,
              "Invalid timestamp \"yesterday\" on <wpt>; point kept with epoch fallback time.");
}

TEST(GpxParserTest, SportWordsOfTheTrackType) {
    // Words are matched trimmed and without regard to case. MTB is not among the known words and
    // gives unknown, which is distinct from the word "other".
    const std::pair<const char*, Sport> cases[] = {
        {"running", Sport::running}, {"BIKING", Sport::cycling}, {" Hiking ", Sport::hiking},
        {"MTB", Sport::unknown},     {"other", Sport::other},    {"walking", Sport::walking},
    };
    for (const auto& [type, sport] : cases) {
        // The segment is empty, which shows that the sport needs no points.
        const auto r = parseGpx(gpx(track(segment(""), std::string("<type>") + type + "</type>")));
        EXPECT_EQ(r.activity.sport, sport) << type;
    }
    // An unrecognised type is still kept as text, so it is not lost when the sport is unknown.
    EXPECT_EQ(parseGpx(gpx(track("", "<type>MTB</type>"))).activity.gpxTrackType, "MTB");
}

TEST(GpxParserTest, ReadsDocumentTextsWaypointsAndRoutes) {
    // GPX 1.0 puts the name and description directly under the root instead of in a metadata
    // element. This root doesn't declare the gpxtpx prefix either, and the elements using it are
    // read all the same.
    const auto r = parseGpx(
        "<gpx version=\"1.0\" creator=\"Old\"><name>Ten</name><desc>Old style</desc>"
        "<extensions><x:club xmlns:x=\"u\" x:id=\"7\" b=\"2\">Orient<x:sub>a</x:sub>eering"
        "<![CDATA[ignored]]></x:club></extensions>"
        "<wpt lat=\"60\" lon=\"25\"><ele>5</ele><name>Control "
        "31</name><sym>Flag</sym><sym>Pin</sym>"
        "<extensions><gpxtpx:TrackPointExtension><gpxtpx:hr>99</gpxtpx:hr>"
        "</gpxtpx:TrackPointExtension></extensions></wpt>"
        "<wpt lat=\"x\" lon=\"25\"/><wpt lat=\"95\" lon=\"25\"/>"
        "<rte><name>Leg 1</name><number>3</number><desc> </desc><extensions><a/></extensions>"
        "<rtept lat=\"60\" lon=\"25\"><time>2024-05-01T10:00:00+03:00</time></rtept>"
        "<rtept lat=\"60\" lon=\"250\"/><rtept lat=\"61\" lon=\"25\"><time>bad</time></rtept>"
        "</rte></gpx>");
    EXPECT_EQ(r.activity.creator, "Old");
    EXPECT_EQ(r.activity.gpxMetadataName, "Ten");
    EXPECT_EQ(r.activity.gpxMetadataDescription, "Old style");
    ASSERT_EQ(r.activity.gpxMetadataExtensions.size(), 1u);
    const auto& club = r.activity.gpxMetadataExtensions[0];
    EXPECT_EQ(club.name, "club");
    EXPECT_EQ(club.prefix, "x");
    // Attributes keep their order and their prefixes, and the namespace declaration is listed
    // among them like any other.
    EXPECT_EQ(club.attributes, (TextAttributes{{"xmlns:x", "u"}, {"x:id", "7"}, {"b", "2"}}));
    EXPECT_EQ(club.text, "Orienteering");  // own text only; character data is not text here
    ASSERT_EQ(club.children.size(), 1u);
    EXPECT_EQ(club.children[0].text, "a");

    // Of three waypoints, the one with latitude "x" and the one at 95 are dropped. Unlike track
    // points they leave no diagnostic.
    ASSERT_EQ(r.activity.gpxWaypoints.size(), 1u);
    const auto& wpt = r.activity.gpxWaypoints[0];
    EXPECT_EQ(wpt.elevation, 5.0);
    // The waypoint has no time element and silently gets the epoch; only a time that can't be read
    // is reported.
    EXPECT_EQ(wpt.time, kGpxEpoch);
    // When an element is repeated the last one counts, so Pin replaces Flag. The elevation has its
    // own field and is not listed here.
    EXPECT_EQ(wpt.gpxAttributes(), (TextAttributes{{"name", "Control 31"}, {"sym", "Pin"}}));
    ASSERT_EQ(wpt.gpxExtensions().size(), 1u);  // no channels from waypoints
    EXPECT_EQ(wpt.gpxExtensions()[0].name, "TrackPointExtension");
    EXPECT_TRUE(r.activity.channels.empty());

    ASSERT_EQ(r.activity.gpxRoutes.size(), 1u);
    const auto& route = r.activity.gpxRoutes[0];
    EXPECT_EQ(route.name, "Leg 1");
    // The name has its own field and the blank description is left out, so just the number
    // remains.
    EXPECT_EQ(route.attributes, (TextAttributes{{"number", "3"}}));
    // The point at longitude 250 is dropped silently. The one with the bad time is kept, and it
    // accounts for the sole diagnostic of this document.
    ASSERT_EQ(route.points.size(), 2u);
    // 10:00 at +03:00 is 07:00 UTC.
    EXPECT_EQ(route.points[0].time, gpxUtc("2024-05-01T07:00:00Z"));
    EXPECT_EQ(gpxCodes(r), std::vector<std::string>{"gpx.rtept.invalid_timestamp"});
    EXPECT_EQ(r.diagnostics[0].message,
              "Invalid timestamp \"bad\" on <rtept>; point kept with epoch fallback time.");
    // Neither an index nor a time is set in the reference for a route point, unlike the index
    // given for track points.
    EXPECT_EQ(r.diagnostics[0].node, (ParseNodeReference{"gpx.rte.rtept", {}, {}}));
}

TEST(GpxParserTest, MetadataTextsReplaceTheRootOnesEvenWhenBlank) {
    const auto r = parseGpx(
        "<gpx><name>Root</name><desc>Root desc</desc>"
        "<metadata><name> </name><extensions><m/></extensions></metadata>"
        "<extensions><r/></extensions></gpx>");
    // The blank metadata name is trimmed to an empty string and still displaces "Root". The
    // description is absent from the metadata, so the root's one stays.
    EXPECT_EQ(r.activity.gpxMetadataName, "");
    EXPECT_EQ(r.activity.gpxMetadataDescription, "Root desc");
    // Extensions are added together rather than replaced, with those of the metadata first.
    ASSERT_EQ(r.activity.gpxMetadataExtensions.size(), 2u);
    EXPECT_EQ(r.activity.gpxMetadataExtensions[0].name, "m");
    EXPECT_EQ(r.activity.gpxMetadataExtensions[1].name, "r");
    // A file without any track, route or waypoint is accepted without a diagnostic, and with no
    // points there is no start time.
    EXPECT_TRUE(r.diagnostics.empty());
    EXPECT_FALSE(r.activity.startTime().has_value());
}

TEST(GpxParserTest, BrokenXmlGivesOneErrorAndAnEmptyActivity) {
    // Valid by itself; the cases that append to it show that content after the root discards the
    // track already read.
    const std::string good = gpx(track(segment(trkpt("1", "2", timed(0)))));
    // Two codes are told apart. Text that is cut off inside a tag, has no root, or continues after
    // the root is an xml_error. Complete tags that don't pair up, whether closed wrongly or never
    // closed, are a format_error.
    const std::pair<std::string, const char*> cases[] = {
        {"<gpx><trk", "gpx.parse.xml_error"},
        {"not xml at all", "gpx.parse.xml_error"},
        {"", "gpx.parse.xml_error"},
        {good + "<gpx/>", "gpx.parse.xml_error"},
        {good + "trailing text", "gpx.parse.xml_error"},
        {"<gpx><trk></trkseg></gpx>", "gpx.parse.format_error"},
        {"<gpx><trk><trkseg>", "gpx.parse.format_error"},
    };
    for (const auto& [text, code] : cases) {
        const auto r = parseGpx(text);
        EXPECT_EQ(r.activity, RawActivity{}) << text;
        ASSERT_EQ(r.diagnostics.size(), 1u) << text;
        const auto& d = r.diagnostics[0];
        EXPECT_EQ(d.severity, ParseSeverity::error);
        EXPECT_EQ(d.code, code) << text;
        EXPECT_EQ(d.node->path, "gpx.document");
        // The code is wrapped in std::string so that == compares the characters; on two C strings
        // it would compare addresses.
        EXPECT_TRUE(d.message.starts_with(std::string(code) == "gpx.parse.xml_error"
                                              ? "Malformed GPX XML: "
                                              : "Failed to parse GPX payload: "))
            << d.message;
    }
}

// Character references, hexadecimal and decimal, read as the characters they name wherever a name
// or description stands: "K&#xF6;ln" is "Köln".
TEST(GpxParserTest, CharacterReferencesReadAsTheirCharacters) {
    // Both notations name the same character: F6 in hexadecimal is 15 * 16 + 6 = 246, so the name
    // and the description start alike.
    const auto r = parseGpx(
        gpx("<metadata><name>K&#xF6;ln</name><desc>K&#246;ln &#x2014; Deutz</desc></metadata>"
            "<wpt lat=\"50.9\" lon=\"6.9\"><name>Dom &#X41;&#xe4;&#XC4;</name>"
            "<desc>&#x1F9ED; &#65;&#x42;</desc></wpt>" +
            track(segment(trkpt("50.9", "6.9", timed(0))),
                  "<name>&#x4B;&#x00f6;ln</name><desc>Rh&#xE9;nanie &#38; &#x26;</desc>")));
    EXPECT_EQ(r.activity.gpxMetadataName, "K\u00F6ln");
    EXPECT_EQ(r.activity.gpxMetadataDescription, "K\u00F6ln \u2014 Deutz");
    EXPECT_EQ(r.activity.gpxTrackName, "K\u00F6ln");
    // Decimal 38 and hexadecimal 26 (2 * 16 + 6) are both the ampersand.
    EXPECT_EQ(r.activity.gpxTrackDescription, "Rh\u00E9nanie & &");
    ASSERT_EQ(r.activity.gpxWaypoints.size(), 1u);
    EXPECT_EQ(*findTextAttribute(r.activity.gpxWaypoints[0].gpxAttributes(), "name"),
              "Dom &#X41;\u00E4&#XC4;");  // only a small x marks a hexadecimal reference
    // The first character lies above FFFF, so it doesn't fit into 16 bits and needs four bytes in
    // UTF-8. After it, decimal 65 is A and hexadecimal 42, which is 66, is B.
    EXPECT_EQ(*findTextAttribute(r.activity.gpxWaypoints[0].gpxAttributes(), "desc"),
              "\U0001F9ED AB");
}

TEST(GpxParserTest, EntitiesAreNotExpandedAndDeepNestingIsCut) {
    const auto r = parseGpx(
        "<!DOCTYPE gpx [<!ENTITY x SYSTEM \"file:///etc/passwd\"><!ENTITY y \"boom\">]>"
        "<gpx><metadata><name>&x;&y;</name></metadata></gpx>");
    // The references stay in the name exactly as written, so neither the external file nor the
    // text "boom" gets into the result.
    EXPECT_EQ(r.activity.gpxMetadataName, "&x;&y;");

    // The only text sits inside 10000 nested elements, far below the depth that is kept.
    std::string deep;
    for (int i = 0; i < 10000; ++i) {
        deep += "<e>";
    }
    deep += "bottom";
    for (int i = 0; i < 10000; ++i) {
        deep += "</e>";
    }
    // The same nesting is used twice, once as a point's extensions and once inside the track name,
    // since the two end up in different places: a node tree and a plain text.
    const auto nested = parseGpx(
        gpx(track(segment(trkpt("1", "2", timed(0, "<extensions>" + deep + "</extensions>"))),
                  "<name>" + deep + "</name>")));
    ASSERT_EQ(nested.activity.points.size(), 1u);
    // The walk starts at the outermost kept node, so depth begins at 1 and counts nodes, not
    // steps. It goes down by a loop, following the first child, as each level has just one.
    const GpxExtensionNode* node = &nested.activity.points[0].gpxExtensions().at(0);
    int depth = 1;
    while (!node->children.empty()) {
        node = &node->children[0];
        ++depth;
    }
    // Of the 10000 levels 256 remain. The point itself is kept, so the cut loses only what lies
    // deeper.
    EXPECT_EQ(depth, 256);
    EXPECT_FALSE(node->text.has_value());
    EXPECT_FALSE(nested.activity.gpxTrackName.has_value());  // the text lies below the cut
}

TEST(GpxParserTest, ReadsTheCommittedRunFile) {
    // The directory comes from a macro that the build has to define. Binary mode passes the bytes
    // on unchanged, without any translation of line ends.
    std::ifstream in(std::string(KORVALT_TESTDATA_DIR) + "/activity/gpx/two_segment_run.gpx",
                     std::ios::binary);
    // Stops here if the file can't be opened; otherwise an empty text would be parsed and the
    // failure would look like an XML error.
    ASSERT_TRUE(in.good());
    std::stringstream buffer;
    buffer << in.rdbuf();
    const auto result =
        ActivityFiles::load(testing::bytesOf(buffer.str()), ActivityFileFormat::gpx);
    EXPECT_TRUE(result.diagnostics.empty());
    const auto& a = result.activity;
    // The counts below are tied to the contents of the file, so editing it means updating them
    // too.
    EXPECT_EQ(a.points.size(), 60u);
    EXPECT_EQ(a.sport, Sport::running);
    // The second segment starts at index 30, so each half has 30 of the 60 points, and the second
    // lap has to begin at the time of point 30.
    EXPECT_EQ(a.gpxTrackSegments, (std::vector<int>{0, 30}));
    ASSERT_EQ(a.laps.size(), 2u);
    EXPECT_EQ(a.laps[1].startTime, a.points[30].time);
    EXPECT_EQ(a.startTime(), gpxUtc("2024-05-01T10:00:00Z"));
    // 60 samples for 60 points: each point brought a readable heart rate, and the same holds for
    // the cadence.
    EXPECT_EQ(a.channels.find(Channel::heartRate())->size(), 60u);
    EXPECT_EQ(a.channels.find(Channel::cadence())->size(), 60u);
    ASSERT_EQ(a.gpxWaypoints.size(), 1u);
    EXPECT_EQ(*findTextAttribute(a.gpxWaypoints[0].gpxAttributes(), "name"), "Start");
    for (const auto& p : a.points) {
        ASSERT_TRUE(p.elevation.has_value());
    }
}

}  // namespace
}  // namespace korvalt
