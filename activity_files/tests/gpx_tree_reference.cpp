// The GPX reader as it was before it read in one streaming pass: the whole document loaded as a
// pugixml tree, then walked. Kept beside the tests while the streaming reader replaces it, as the
// oracle that every committed GPX file reads the same both ways.
#include "activity_files/tests/gpx_tree_reference.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "activity_files/geo_math.h"
#include "activity_files/parse/message_text.h"
#include "activity_files/parse/timestamp_utils.h"
#include "activity_files/parse/xml_support.h"
#include "base/errors.h"
#include "base/iso8601.h"
#include "base/text.h"

namespace korvalt::gpx_tree_reference {

namespace {

// Walks a loaded GPX tree and builds a RawActivity with its diagnostics. parseGpxTree loads the
// text and turns a failed load into a single error; otherwise one GpxReading visits the root's
// children in several passes: metadata, tracks, waypoints, routes. Diagnostics therefore come in
// that order, whatever the order in the file. Each track is gathered in a TrackData, and its parts
// are moved at the end: the first track fills the activity itself, later ones go to
// additionalTracks. Element texts are read with one shared scratch string, and each is copied or
// used up before the next is read.
constexpr std::string_view kTrackPointPath = "gpx.trk.trkseg.trkpt";

// Child elements of a point kept as its descriptive attributes.
constexpr std::array<std::string_view, 15> kDescriptiveNames{
    "magvar", "geoidheight", "name", "cmt",  "desc", "src",           "sym",   "type",
    "fix",    "sat",         "hdop", "vdop", "pdop", "ageofdgpsdata", "dgpsid"};

// Exact, case-sensitive match on a local name. Callers test time, ele and extensions first; a
// child that matches nothing, such as link, is dropped without a diagnostic.
bool isDescriptiveName(std::string_view name) {
    return std::find(kDescriptiveNames.begin(), kDescriptiveNames.end(), name) !=
           kDescriptiveNames.end();
}

// Channel of a TrackPointExtension element; any other name is its own (normalised) channel.
std::string_view channelIdForExtension(std::string_view name) {
    // Several names may share a channel: cad and cadence both give cadence, atemp and temp both
    // give temperature, while wtemp stays apart as water_temperature.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kTable{{
        {"hr", "heart_rate"},
        {"cad", "cadence"},
        {"cadence", "cadence"},
        {"power", "power"},
        {"atemp", "temperature"},
        {"temp", "temperature"},
        {"wtemp", "water_temperature"},
        {"depth", "depth"},
        {"speed", "speed"},
        {"course", "course"},
        {"bearing", "bearing"},
    }};
    for (const auto& [element, channel] : kTable) {
        if (element == name) {
            return channel;
        }
    }
    // This view is the caller's own, so it lives no longer than the name passed in; a table hit
    // points at a literal instead.
    return name;
}

// The whole trimmed, lower-cased text must equal one of the words: " Biking " gives cycling, but
// "trail running" gives unknown.
Sport sportFromString(std::string_view text) {
    const std::string word = toLowerAscii(trimBlanks(text));
    static constexpr std::array<std::pair<std::string_view, Sport>, 8> kWords{{
        {"running", Sport::running},
        {"cycling", Sport::cycling},
        {"biking", Sport::cycling},
        {"bike", Sport::cycling},
        {"swimming", Sport::swimming},
        {"hiking", Sport::hiking},
        {"walking", Sport::walking},
        {"other", Sport::other},
    }};
    for (const auto& [w, sport] : kWords) {
        if (w == word) {
            return sport;
        }
    }
    return Sport::unknown;
}

// A coordinate pair that makes a point: both readable, finite and within the WGS84 range.
std::optional<std::pair<double, double>> readCoordinates(const pugi::xml_node& element) {
    const pugi::xml_attribute latAttr = element.attribute("lat");
    const pugi::xml_attribute lonAttr = element.attribute("lon");
    // Missing attributes must be caught here, because a null pugixml attribute yields an empty
    // value instead of failing.
    if (!latAttr || !lonAttr) {
        return std::nullopt;
    }
    const auto lat = readDecimal(latAttr.value());
    const auto lon = readDecimal(lonAttr.value());
    // The empty checks come first, so neither optional is dereferenced without a value. The limits
    // themselves are allowed: latitude 90 and longitude -180 pass, latitude 90.5 does not.
    if (!lat || !lon || std::fabs(*lat) > 90.0 || std::fabs(*lon) > 180.0) {
        return std::nullopt;
    }
    return std::make_pair(*lat, *lon);
}

// The index is the zero-based place of a trackpoint in its segment and stays empty for waypoints
// and route points. The description is passed for a bad elevation alone, where it holds the
// point's time.
ParseDiagnostic warning(std::string code, std::string message, std::string_view path,
                        std::optional<int> index = std::nullopt,
                        std::optional<std::string> description = std::nullopt) {
    return ParseDiagnostic{ParseSeverity::warning,
                           std::move(code),
                           std::move(message),
                           ParseNodeReference{std::string(path), index, std::move(description)},
                           std::nullopt,
                           std::nullopt};
}

// For failures that leave nothing to return: each use pairs it with an empty activity, and the
// reference names the document as a whole, without an index.
ParseDiagnostic documentError(std::string code, std::string message) {
    return ParseDiagnostic{
        ParseSeverity::error, std::move(code),
        std::move(message),   ParseNodeReference{"gpx.document", std::nullopt, std::nullopt},
        std::nullopt,         std::nullopt};
}

// Empty text still shows as a pair of quotes, so a message never has a gap where the value
// belongs.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    out += text;
    out += '"';
    return out;
}

// The first child element of that local name: none when it is missing or holds no text node at
// all, else its trimmed text (so white space alone gives an empty text).
std::optional<std::string> firstText(const pugi::xml_node& parent, std::string_view name,
                                     std::string& scratch) {
    for (const auto& child : parent.children()) {
        if (child.type() == pugi::node_element && localNameOf(child) == name) {
            // The first match decides: for <name/><name>x</name> the answer is none, and the
            // second element is not looked at. Any child node counts here, so <name><b/></name>
            // goes on to the text reading below.
            if (!child.first_child()) {
                return std::nullopt;
            }
            // Copied into a string of its own, because the next reading reuses the scratch buffer.
            return std::string(xmlTextBelow(child, scratch));
        }
    }
    return std::nullopt;
}

// Appends without clearing, so several extensions blocks add up to one list in document order.
// Text and comments between the elements are skipped.
void appendExtensionChildren(const pugi::xml_node& extensions, std::vector<GpxExtensionNode>& out) {
    for (const auto& child : extensions.children()) {
        if (child.type() == pugi::node_element) {
            out.push_back(extensionNodeFromXml(child));
        }
    }
}

// What one track element holds.
struct TrackData {
    std::optional<std::string> name;
    std::optional<std::string> description;
    std::optional<std::string> type;
    // Stays unknown when the type is missing, blank or not one of the known words, which lets a
    // later track decide the sport of the activity.
    Sport sport = Sport::unknown;
    std::vector<GpxExtensionNode> extensions;
    std::vector<GeoPoint> points;
    // Samples are tied to their point by its time, not by its index in points, so a channel may
    // hold fewer samples than there are points.
    ChannelMap channels;
    // One lap for each segment that gave at least one point, in file order.
    std::vector<Lap> laps;
    // Indexes into points where the non-empty segments begin; left empty when there are fewer than
    // two of them.
    std::vector<int> segmentStarts;
};

// The state of one parse.
class GpxReading {
  public:
    // Call once for each object: the collected diagnostics are moved out into the result.
    ActivityParseResult read(const pugi::xml_node& root);

  private:
    TrackData readTrack(const pugi::xml_node& trk);
    void readSegment(const pugi::xml_node& segment, TrackData& track);
    void readTrackPoint(const pugi::xml_node& trkpt, int k, TrackData& track);
    std::optional<GeoPoint> readGpxPoint(const pugi::xml_node& element, std::string_view code,
                                         std::string_view path);
    std::size_t channelIndex(TrackData& track, std::string_view elementName);

    std::vector<ParseDiagnostic> diagnostics_;
    // Buffer lent to every text reading of this parse, so a text view must not be kept across the
    // next reading.
    std::string scratch_;
    // Element name -> channel index of the track being read.
    std::vector<std::pair<std::string, std::size_t>> channelIndexes_;
};

// A small cache in front of the channel map, searched linearly for every sample. It is keyed by
// element name, so cad and cadence have an entry each though they name the same channel. It relies
// on an index staying valid while further channels join the map.
std::size_t GpxReading::channelIndex(TrackData& track, std::string_view elementName) {
    for (const auto& [name, index] : channelIndexes_) {
        if (name == elementName) {
            return index;
        }
    }
    const std::size_t index = track.channels.indexOf(Channel(channelIdForExtension(elementName)));
    channelIndexes_.emplace_back(std::string(elementName), index);
    return index;
}

TrackData GpxReading::readTrack(const pugi::xml_node& trk) {
    TrackData track;
    // The cached indexes belong to the previous track's channel map; kept, they would send samples
    // to a wrong or absent channel of this one.
    channelIndexes_.clear();
    for (const auto& child : trk.children()) {
        if (child.type() != pugi::node_element) {
            continue;
        }
        const std::string_view name = localNameOf(child);
        if (name == "name" || name == "desc" || name == "type") {
            const std::string_view text = xmlTextBelow(child, scratch_);
            // The last element of a name wins, unlike in firstText, and an empty one resets the
            // field: <name>A</name><name/> leaves no name.
            std::optional<std::string> value;
            if (!text.empty()) {
                value = std::string(text);
            }
            (name == "name"   ? track.name
             : name == "desc" ? track.description
                              : track.type) = std::move(value);
        } else if (name == "extensions") {
            appendExtensionChildren(child, track.extensions);
        }
    }
    if (track.type && !trimBlanks(*track.type).empty()) {
        track.sport = sportFromString(*track.type);
    }
    std::size_t nonEmptySegments = 0;
    // Segments are read in a second pass, after the track's own fields. The point count before
    // each one is both the test for new points and the index where the segment starts.
    for (const auto& child : trk.children()) {
        if (child.type() == pugi::node_element && localNameOf(child) == "trkseg") {
            const std::size_t before = track.points.size();
            readSegment(child, track);
            if (track.points.size() > before) {
                ++nonEmptySegments;
                track.segmentStarts.push_back(static_cast<int>(before));
            }
        }
    }
    // A single segment needs no split marks. Segments of 3, 0 and 2 points leave the starts 0 and
    // 3; the same track without its last segment leaves none.
    if (nonEmptySegments < 2) {
        track.segmentStarts.clear();
    }
    return track;
}

void GpxReading::readSegment(const pugi::xml_node& segment, TrackData& track) {
    const std::size_t first = track.points.size();
    int k = 0;
    for (const auto& child : segment.children()) {
        if (child.type() == pugi::node_element && localNameOf(child) == "trkpt") {
            // Counts every trkpt, including those skipped for bad coordinates, so the number in a
            // warning leads to the element in the file and not to an entry of points. It starts
            // again in each segment.
            readTrackPoint(child, ++k, track);
        }
    }
    // A segment without usable points makes no lap, and the code below needs points[first] to
    // exist.
    if (track.points.size() == first) {
        return;
    }
    Lap lap;
    // Numbered by laps made, so an empty segment uses up no number: segments of 3, 0 and 2 points
    // are labelled "Segment 1" and "Segment 2".
    lap.label = "Segment " + std::to_string(track.laps.size() + 1);
    lap.startTime = track.points[first].time;
    lap.endTime = track.points[first].time;
    double distance = 0.0;
    // Points stand in file order, which need not be time order, so the lap spans the least and
    // greatest time instead of those of the first and last point.
    for (std::size_t i = first; i < track.points.size(); ++i) {
        lap.startTime = std::min(lap.startTime, track.points[i].time);
        lap.endTime = std::max(lap.endTime, track.points[i].time);
        // The first point has no predecessor within the segment; measuring back from it would add
        // the gap between two segments to the lap.
        if (i > first) {
            distance += haversineMeters(track.points[i - 1], track.points[i]);
        }
    }
    lap.distanceMeters = distance;
    track.laps.push_back(std::move(lap));
}

// Works in a fixed order whatever the order of the children: coordinates, time, elevation,
// extensions. The elevation warning and the channel samples both use point.time, so the time must
// be settled before them.
void GpxReading::readTrackPoint(const pugi::xml_node& trkpt, int k, TrackData& track) {
    const auto coordinates = readCoordinates(trkpt);
    if (!coordinates) {
        // The message counts from one, the reference from zero: the third trkpt reads "(index 3)"
        // with index 2. Returning here also drops the point's extension values, so no sample is
        // left without its point.
        diagnostics_.push_back(warning(
            "gpx.trackpoint.missing_coordinates",
            "Skipping GPX trackpoint missing coordinates (index " + std::to_string(k) + ").",
            kTrackPointPath, k - 1));
        return;
    }
    GeoPoint point;
    point.lat = coordinates->first;
    point.lon = coordinates->second;

    // The nodes are remembered and read after the loop, because ele or extensions may stand before
    // time. For time and ele the first element counts; extensions blocks are all kept.
    pugi::xml_node timeNode;
    pugi::xml_node eleNode;
    std::vector<pugi::xml_node> extensionBlocks;
    for (const auto& child : trkpt.children()) {
        if (child.type() != pugi::node_element) {
            continue;
        }
        const std::string_view name = localNameOf(child);
        if (name == "time") {
            if (!timeNode) {
                timeNode = child;
            }
        } else if (name == "ele") {
            if (!eleNode) {
                eleNode = child;
            }
        } else if (name == "extensions") {
            extensionBlocks.push_back(child);
        } else if (isDescriptiveName(name)) {
            const std::string_view text = xmlTextBelow(child, scratch_);
            // The details are opened for editing only when there is text to store, so an empty
            // element leaves the point as it was.
            if (!text.empty()) {
                setTextAttribute(point.gpxDetails.edit().attributes, std::string(name),
                                 std::string(text));
            }
        }
    }

    // A lambda, so the numbers are formatted only for a point that gets a warning.
    const auto position = [&] {
        return formatMessageNumber(point.lat) + "," + formatMessageNumber(point.lon);
    };
    // A point without a usable time is still kept, with the time it was constructed with. A
    // missing element and an unreadable one get different codes.
    if (!timeNode) {
        diagnostics_.push_back(warning(
            "gpx.trackpoint.missing_timestamp",
            "Trackpoint at " + position() + " has no <time>; point kept with epoch fallback time.",
            kTrackPointPath, k - 1));
    } else {
        const std::string_view text = xmlTextBelow(timeNode, scratch_);
        if (const auto t = tryParseTimestampAssumeUtc(text)) {
            point.time = *t;
        } else {
            diagnostics_.push_back(warning("gpx.trackpoint.invalid_timestamp",
                                           "Invalid timestamp " + quoted(text) + " at " +
                                               position() +
                                               "; point kept with epoch fallback time.",
                                           kTrackPointPath, k - 1));
        }
    }

    if (eleNode) {
        const std::string_view text = xmlTextBelow(eleNode, scratch_);
        point.elevation = readDecimal(text);
        // Reached only when the element is there: a point without ele has no elevation and no
        // warning, while an unreadable value is reported and leaves the elevation empty.
        if (!point.elevation) {
            diagnostics_.push_back(warning("gpx.trackpoint.invalid_elevation",
                                           "Invalid elevation " + quoted(text) + " at " +
                                               formatMessageTime(point.time) +
                                               "; treating as null.",
                                           kTrackPointPath, k - 1, formatIsoUtc(point.time)));
        }
    }

    for (const auto& block : extensionBlocks) {
        for (const auto& element : block.children()) {
            if (element.type() != pugi::node_element) {
                continue;
            }
            // Compared without the namespace prefix, so gpxtpx:TrackPointExtension matches too.
            // Its children become channel samples; any other element is kept as an extension node
            // of the point.
            if (localNameOf(element) != "TrackPointExtension") {
                point.gpxDetails.edit().extensions.push_back(extensionNodeFromXml(element));
                continue;
            }
            for (const auto& value : element.children()) {
                if (value.type() != pugi::node_element) {
                    continue;
                }
                const std::string_view name = localNameOf(value);
                const std::string_view text = xmlTextBelow(value, scratch_);
                if (text.empty()) {
                    continue;
                }
                if (const auto number = readDecimal(text)) {
                    // With <hr>150</hr> the heart_rate channel gains the value 150 at this point's
                    // time. Two elements of one channel in the same point, such as cad and
                    // cadence, add two samples with equal times.
                    track.channels.samplesAt(channelIndex(track, name))
                        .push_back(Sample{point.time, *number});
                } else {
                    // The path ends in the element's name, not its channel: an unreadable hr is
                    // reported under gpx.trk.trkseg.trkpt.extensions.hr. The point and its other
                    // values are kept.
                    diagnostics_.push_back(warning(
                        "gpx.extension.invalid_number",
                        "Unparsable extension value " + quoted(text) + " for " + std::string(name) +
                            " at " + formatMessageTime(point.time) + ".",
                        std::string(kTrackPointPath) + ".extensions." + std::string(name), k - 1));
                }
            }
        }
    }
    track.points.push_back(std::move(point));
}

// Shared by waypoints and route points, and quieter than readTrackPoint: bad coordinates give none
// without a diagnostic, and a missing time or unreadable elevation is passed over. Extensions are
// all kept as nodes, TrackPointExtension included, since these points have no channels. The caller
// supplies the code and path of the one warning left.
std::optional<GeoPoint> GpxReading::readGpxPoint(const pugi::xml_node& element,
                                                 std::string_view code, std::string_view path) {
    const auto coordinates = readCoordinates(element);
    if (!coordinates) {
        return std::nullopt;
    }
    GeoPoint point;
    point.lat = coordinates->first;
    point.lon = coordinates->second;
    pugi::xml_node timeNode;
    pugi::xml_node eleNode;
    for (const auto& child : element.children()) {
        if (child.type() != pugi::node_element) {
            continue;
        }
        const std::string_view name = localNameOf(child);
        if (name == "time") {
            if (!timeNode) {
                timeNode = child;
            }
        } else if (name == "ele") {
            if (!eleNode) {
                eleNode = child;
            }
        } else if (name == "extensions") {
            appendExtensionChildren(child, point.gpxDetails.edit().extensions);
        } else if (isDescriptiveName(name)) {
            const std::string_view text = xmlTextBelow(child, scratch_);
            if (!text.empty()) {
                setTextAttribute(point.gpxDetails.edit().attributes, std::string(name),
                                 std::string(text));
            }
        }
    }
    if (timeNode) {
        const std::string_view text = xmlTextBelow(timeNode, scratch_);
        // An empty time counts as missing here, whereas readTrackPoint passes even empty text to
        // the timestamp parser.
        if (!text.empty()) {
            if (const auto t = tryParseTimestampAssumeUtc(text)) {
                point.time = *t;
            } else {
                diagnostics_.push_back(warning(std::string(code),
                                               "Invalid timestamp " + quoted(text) + " on <" +
                                                   std::string(localNameOf(element)) +
                                                   ">; point kept with epoch fallback time.",
                                               path));
            }
        }
    }
    if (eleNode) {
        point.elevation = readDecimal(xmlTextBelow(eleNode, scratch_));
    }
    return point;
}

// A null root yields an empty activity, since null pugixml handles have no attributes or children.
ActivityParseResult GpxReading::read(const pugi::xml_node& root) {
    RawActivity activity;
    // An attribute that is present but empty gives an empty creator, distinct from none.
    if (const pugi::xml_attribute creator = root.attribute("creator")) {
        activity.creator = std::string(creator.value());
    }
    // GPX 1.0 keeps name and desc under the root; a metadata element's values replace them.
    activity.gpxMetadataName = firstText(root, "name", scratch_);
    activity.gpxMetadataDescription = firstText(root, "desc", scratch_);
    const pugi::xml_node metadata = root.child("metadata");
    if (metadata) {
        // Replaces the root's value only when something is found, so <metadata><name/></metadata>
        // leaves a GPX 1.0 name in place.
        if (auto name = firstText(metadata, "name", scratch_)) {
            activity.gpxMetadataName = std::move(name);
        }
        if (auto desc = firstText(metadata, "desc", scratch_)) {
            activity.gpxMetadataDescription = std::move(desc);
        }
        for (const auto& child : metadata.children()) {
            if (child.type() == pugi::node_element && localNameOf(child) == "extensions") {
                appendExtensionChildren(child, activity.gpxMetadataExtensions);
            }
        }
    }
    // The root's own extensions join the same list after those of the metadata, even when they
    // come earlier in the file.
    for (const auto& child : root.children()) {
        if (child.type() == pugi::node_element && localNameOf(child) == "extensions") {
            appendExtensionChildren(child, activity.gpxMetadataExtensions);
        }
    }

    // Every trk gets an entry, with or without points, so the count below includes empty tracks
    // and the first trk stays the main one.
    std::vector<TrackData> tracks;
    for (const auto& child : root.children()) {
        if (child.type() == pugi::node_element && localNameOf(child) == "trk") {
            tracks.push_back(readTrack(child));
        }
    }
    if (tracks.size() >= 2) {
        diagnostics_.push_back(ParseDiagnostic{
            ParseSeverity::info, "gpx.multi_track",
            "Multi-track GPX file (" + std::to_string(tracks.size()) +
                " tracks); additional tracks preserved in RawActivity.additionalTracks.",
            ParseNodeReference{"gpx.trk", std::nullopt, std::nullopt}, std::nullopt, std::nullopt});
    }

    for (const auto& child : root.children()) {
        if (child.type() == pugi::node_element && localNameOf(child) == "wpt") {
            if (auto point = readGpxPoint(child, "gpx.wpt.invalid_timestamp", "gpx.wpt")) {
                activity.gpxWaypoints.push_back(std::move(*point));
            }
        }
    }
    for (const auto& rte : root.children()) {
        if (rte.type() != pugi::node_element || localNameOf(rte) != "rte") {
            continue;
        }
        GpxRoute route;
        for (const auto& child : rte.children()) {
            if (child.type() != pugi::node_element) {
                continue;
            }
            const std::string_view name = localNameOf(child);
            if (name == "rtept") {
                if (auto point =
                        readGpxPoint(child, "gpx.rtept.invalid_timestamp", "gpx.rte.rtept")) {
                    // Unusable route points are left out, but the route itself is added even when
                    // no point remains.
                    route.points.push_back(std::move(*point));
                }
            } else if (name == "name") {
                // Set even from empty text, and the last name element wins; the other children are
                // stored as attributes only when they have text.
                route.name = std::string(xmlTextBelow(child, scratch_));
            } else if (name != "extensions") {
                const std::string_view text = xmlTextBelow(child, scratch_);
                if (!text.empty()) {
                    setTextAttribute(route.attributes, std::string(name), std::string(text));
                }
            }
        }
        activity.gpxRoutes.push_back(std::move(route));
    }

    // The first track with a known sport decides, and it need not be the first track: types "foo"
    // and "running" make the activity running, while each additional track keeps its own sport.
    for (const auto& track : tracks) {
        if (track.sport != Sport::unknown) {
            activity.sport = track.sport;
            break;
        }
    }
    // Moves out everything except the sport, which is chosen separately for the activity and for
    // the additional tracks.
    const auto fillTrack = [](RawActivity& target, TrackData&& track) {
        target.points = std::move(track.points);
        target.channels = std::move(track.channels);
        target.laps = std::move(track.laps);
        target.gpxTrackName = std::move(track.name);
        target.gpxTrackDescription = std::move(track.description);
        target.gpxTrackType = std::move(track.type);
        target.gpxTrackExtensions = std::move(track.extensions);
        target.gpxTrackSegments = std::move(track.segmentStarts);
    };
    // Starts at the second track, so additionalTracks[0] is the second trk. Each extra gets its
    // own copy of the creator and metadata, which must therefore be filled in before this loop.
    for (std::size_t i = 1; i < tracks.size(); ++i) {
        RawActivity extra;
        extra.sport = tracks[i].sport;
        extra.creator = activity.creator;
        extra.gpxMetadataName = activity.gpxMetadataName;
        extra.gpxMetadataDescription = activity.gpxMetadataDescription;
        extra.gpxMetadataExtensions = activity.gpxMetadataExtensions;
        fillTrack(extra, std::move(tracks[i]));
        activity.additionalTracks.push_back(std::move(extra));
    }
    if (!tracks.empty()) {
        fillTrack(activity, std::move(tracks.front()));
    }
    return ActivityParseResult{std::move(activity), std::move(diagnostics_)};
}

}  // namespace

namespace {

// Reads the document that `load` fills.
template <class Load>
ActivityParseResult parseGpxDocument(Load&& load) {
    // Nodes are mere handles into this document, so it has to outlive the whole reading.
    pugi::xml_document document;
    // Covers loading and reading alike. A FormatError from either gives an empty activity with one
    // error, and warnings collected up to then are lost; other exceptions pass through to the
    // caller.
    try {
        const XmlLoadOutcome outcome = load(document);
        if (outcome.status == XmlLoadStatus::syntaxError) {
            return ActivityParseResult{
                {},
                {documentError("gpx.parse.xml_error",
                               "Malformed GPX XML: " + std::string(trimBlanks(outcome.message)))}};
        }
        // Nesting failures share their code and wording with a thrown FormatError; only syntax
        // errors have a code of their own.
        if (outcome.status == XmlLoadStatus::nestingError) {
            return ActivityParseResult{
                {},
                {documentError(
                    "gpx.parse.format_error",
                    "Failed to parse GPX payload: " + std::string(trimBlanks(outcome.message)))}};
        }
        GpxReading reading;
        return reading.read(document.document_element());
    } catch (const FormatError& e) {
        std::string detail(trimBlanks(e.what()));
        // Keeps the message from ending in a bare colon when the exception carries no text.
        if (detail.empty()) {
            detail = "FormatError";
        }
        return ActivityParseResult{
            {},
            {documentError("gpx.parse.format_error", "Failed to parse GPX payload: " + detail)}};
    }
}

}  // namespace

// The text is captured by reference, which holds because loading finishes before this returns. No
// state is carried from one call to the next.
ActivityParseResult parseGpxTree(std::string_view text) {
    return parseGpxDocument(
        [&](pugi::xml_document& document) { return loadXmlDocument(document, text); });
}

}  // namespace korvalt::gpx_tree_reference
