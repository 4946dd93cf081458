/*
 * Turns GPX text into an activity and a list of diagnostics in one forward pass over a pull XML
 * reader. Control goes from the parser entry point to a per-parse reading object, which descends
 * from root to track to segment to point, each level consuming its element before the level above
 * moves on. Point data collects in per-track records; once the document has ended without an XML
 * error, the first track becomes the main activity and later ones become additional tracks. The
 * levels share scratch strings and diagnostic lists, so a reading object serves a single document
 * and is not reentrant. XML errors leave the pass as an exception and come back to the caller as
 * an error diagnostic beside a default activity.
 */
#include "activity_files/parse/gpx_parser.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "activity_files/geo_math.h"
#include "activity_files/parse/gpx_pull.h"
#include "activity_files/parse/message_text.h"
#include "activity_files/parse/timestamp_utils.h"
#include "base/errors.h"
#include "base/iso8601.h"
#include "base/text.h"

namespace korvalt {

namespace {

using gpx::kTrackPointPath;
using Node = XmlPullReader::Node;

// The index is zero-based and stays empty where the caller has no position to give, as for
// waypoints and route points.
ParseDiagnostic gpxWarning(std::string code, std::string message, std::string_view path,
                           std::optional<int> index = std::nullopt,
                           std::optional<std::string> description = std::nullopt) {
    return ParseDiagnostic{ParseSeverity::warning,
                           std::move(code),
                           std::move(message),
                           ParseNodeReference{std::string(path), index, std::move(description)},
                           std::nullopt,
                           std::nullopt};
}

// Used for failures that end the parse, so it points at the document as a whole and gives no
// index.
ParseDiagnostic gpxDocumentError(std::string code, std::string message) {
    return ParseDiagnostic{
        ParseSeverity::error, std::move(code),
        std::move(message),   ParseNodeReference{"gpx.document", std::nullopt, std::nullopt},
        std::nullopt,         std::nullopt};
}

// Quotes inside the text are not escaped; the result is meant for messages, not for parsing back.
std::string gpxQuoted(std::string_view text) {
    std::string out = "\"";
    out += text;
    out += '"';
    return out;
}

// What one track element holds.
struct TrackData {
    std::optional<std::string> name;
    std::optional<std::string> description;
    std::optional<std::string> type;
    // Stays unknown unless the track has a non-blank type, which lets read() look for a sport in
    // later tracks.
    Sport sport = Sport::unknown;
    std::vector<GpxExtensionNode> extensions;
    // Points of all segments in document order, without a gap marker; segmentStarts tells where
    // they divide.
    std::vector<GeoPoint> points;
    ChannelMap channels;
    // One lap for each segment that yielded at least one point.
    std::vector<Lap> laps;
    // Indexes into points where the non-empty segments begin, ascending. Empty when fewer than two
    // segments have points.
    std::vector<int> segmentStarts;
};

// A TrackPointExtension value of the point being read, kept until the point's time is known (its
// <time> may come after its <extensions>). Name and text lie in the point's scratch text.
struct PendingValue {
    // Offsets are kept instead of views because the scratch string grows while the point is read,
    // and growth may move its characters.
    std::size_t nameBegin;
    std::size_t nameSize;
    std::size_t textBegin;
    std::size_t textSize;
};

// The state of one parse: the document is read in one pass, element by element, and nothing of
// it is kept beyond what the activity holds.
class GpxReading {
  public:
    // The reader belongs to the caller and has to outlive this object; parse() also asks it for
    // the outcome after a failure.
    explicit GpxReading(XmlPullReader& xml) : pull_(xml) {}

    // Reads the document; XmlStopped when the XML reader meets an error.
    ActivityParseResult read();

  private:
    void readRoot(RawActivity& activity);
    void readMetadata(RawActivity& activity);
    TrackData readTrack();
    void readSegment(TrackData& track);
    // k is the one-based position of the trkpt within its segment, counting the skipped ones too.
    void readTrackPoint(int k, TrackData& track);
    void readPointExtensions(GeoPoint& point);
    std::optional<GeoPoint> readGpxPoint(std::string_view code, std::string_view path,
                                         std::vector<ParseDiagnostic>& diagnostics);
    GpxRoute readRoute();
    std::size_t channelIndex(TrackData& track, std::string_view elementName);

    gpx::GpxPull pull_;
    // Track diagnostics, and in the end the full list that read() moves into the result.
    std::vector<ParseDiagnostic> diagnostics_;
    // Waypoint and route diagnostics follow those of the tracks, whatever the document order.
    std::vector<ParseDiagnostic> waypointDiagnostics_;
    std::vector<ParseDiagnostic> routeDiagnostics_;
    std::vector<TrackData> tracks_;
    // Short-lived scratch that nearly each text element overwrites, so its content has to be
    // copied out before the next read.
    std::string text_;
    // Time and elevation have strings of their own because they are evaluated after all children
    // of the point are read, when text_ already holds something else. They may hold a previous
    // point's text, so they are looked at only when the matching hasTime or hasEle flag is set.
    std::string timeText_;
    std::string eleText_;
    // Names and texts of the current point's pending values, joined without separators;
    // pendingValues_ holds the offsets that cut them apart.
    std::string valueText_;
    std::vector<PendingValue> pendingValues_;
    // Element name -> channel index of the track being read.
    std::vector<std::pair<std::string, std::size_t>> channelIndexes_;
};

// Finds the channel through a linear search of the names already met in this track, and asks the
// channel map only for a new name. The cached numbers belong to one track's map, so readTrack()
// clears them before the next track. They also depend on an index staying valid while more
// channels are added.
std::size_t GpxReading::channelIndex(TrackData& track, std::string_view elementName) {
    for (const auto& [name, index] : channelIndexes_) {
        if (name == elementName) {
            return index;
        }
    }
    const std::size_t index =
        track.channels.indexOf(Channel(gpx::channelIdForExtension(elementName)));
    channelIndexes_.emplace_back(std::string(elementName), index);
    return index;
}

// Reads the whole document first and assembles the result afterwards, since the choice of sport
// and the multi-track note need all tracks. It moves the collected data out, so it can run once
// per object.
ActivityParseResult GpxReading::read() {
    RawActivity activity;
    bool rootRead = false;
    while (true) {
        const Node node = pull_.next();
        if (node == Node::end) {
            break;
        }
        if (node != Node::startElement) {
            continue;
        }
        // A second root is an error the XML reader reports at the end; it is read past.
        if (rootRead) {
            pull_.skip();
        } else {
            rootRead = true;
            readRoot(activity);
        }
    }
    // Reaching the end node does not prove success. Without this check a broken document would
    // return the tracks read so far as if they were complete.
    const XmlLoadOutcome& outcome = pull_.xml().outcome();
    if (outcome.status != XmlLoadStatus::ok) {
        throw gpx::XmlStopped{};
    }

    // The count includes the main track: with three tracks the message says 3 and additionalTracks
    // receives two.
    if (tracks_.size() >= 2) {
        diagnostics_.push_back(ParseDiagnostic{
            ParseSeverity::info, "gpx.multi_track",
            "Multi-track GPX file (" + std::to_string(tracks_.size()) +
                " tracks); additional tracks preserved in RawActivity.additionalTracks.",
            ParseNodeReference{"gpx.trk", std::nullopt, std::nullopt}, std::nullopt, std::nullopt});
    }
    for (auto* list : {&waypointDiagnostics_, &routeDiagnostics_}) {
        std::move(list->begin(), list->end(), std::back_inserter(diagnostics_));
    }

    // The main activity takes the first known sport of any track, even though its points come from
    // the first track. If the first track is unknown and the second is known, the main activity
    // gets the second one's sport. Additional tracks keep their own value, which may be unknown.
    for (const auto& track : tracks_) {
        if (track.sport != Sport::unknown) {
            activity.sport = track.sport;
            break;
        }
    }
    // Sport is left out on purpose of the shared part, because the main activity and the
    // additional tracks choose it differently.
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
    // Starts at 1 because track 0 fills the main activity. Creator and metadata are copied, not
    // moved, since each additional track and the main activity need them; waypoints and routes
    // stay with the main activity alone.
    for (std::size_t i = 1; i < tracks_.size(); ++i) {
        RawActivity extra;
        extra.sport = tracks_[i].sport;
        extra.creator = activity.creator;
        extra.gpxMetadataName = activity.gpxMetadataName;
        extra.gpxMetadataDescription = activity.gpxMetadataDescription;
        extra.gpxMetadataExtensions = activity.gpxMetadataExtensions;
        fillTrack(extra, std::move(tracks_[i]));
        activity.additionalTracks.push_back(std::move(extra));
    }
    if (!tracks_.empty()) {
        fillTrack(activity, std::move(tracks_.front()));
    }
    return ActivityParseResult{std::move(activity), std::move(diagnostics_)};
}

// The creator attribute has to be read before the children, while the reader still stands on the
// root's start tag. Tracks go to tracks_, while waypoints and routes go straight into the
// activity.
void GpxReading::readRoot(RawActivity& activity) {
    XmlPullReader& xml = pull_.xml();
    if (const auto creator = xml.attribute("creator")) {
        activity.creator = std::string(*creator);
    }
    // GPX 1.0 keeps name and desc under the root; the first of each counts, and a metadata
    // element's values replace them wherever it stands. A child with no node at all gives no
    // text.
    bool nameSeen = false;
    // These flags are set when the element is met, not when it has text, so an empty first desc
    // still shuts out a second one.
    bool descSeen = false;
    bool metadataSeen = false;
    std::optional<std::string> rootName;
    std::optional<std::string> rootDescription;
    // A separate holder keeps the metadata values apart from the root's own, so that their
    // precedence can be settled after the loop, whichever came first.
    RawActivity metadata;
    std::vector<GpxExtensionNode> rootExtensions;
    // Each branch consumes its child completely, by reading it or by skip(); a new branch has to
    // do the same, or the loop would go on from inside that child.
    pull_.children([&] {
        const std::string_view name = xml.localName();
        if (!metadataSeen && xml.name() == "metadata") {
            metadataSeen = true;
            readMetadata(metadata);
        } else if (name == "name" && !nameSeen) {
            nameSeen = true;
            if (pull_.textBelow(text_)) {
                rootName = text_;
            }
        } else if (name == "desc" && !descSeen) {
            descSeen = true;
            if (pull_.textBelow(text_)) {
                rootDescription = text_;
            }
        } else if (name == "extensions") {
            pull_.appendExtensionChildren(rootExtensions);
        } else if (name == "trk") {
            tracks_.push_back(readTrack());
        } else if (name == "wpt") {
            if (auto point =
                    readGpxPoint("gpx.wpt.invalid_timestamp", "gpx.wpt", waypointDiagnostics_)) {
                activity.gpxWaypoints.push_back(std::move(*point));
            }
        } else if (name == "rte") {
            activity.gpxRoutes.push_back(readRoute());
        } else {
            pull_.skip();
        }
    });
    // Each value falls back on its own. With a root name "A" and a metadata name "B" the result is
    // "B"; if the metadata has only a desc, the name stays "A" and the desc comes from the
    // metadata.
    activity.gpxMetadataName =
        metadata.gpxMetadataName ? std::move(metadata.gpxMetadataName) : std::move(rootName);
    activity.gpxMetadataDescription = metadata.gpxMetadataDescription
                                          ? std::move(metadata.gpxMetadataDescription)
                                          : std::move(rootDescription);
    // The metadata's extensions come first, then the document's own.
    activity.gpxMetadataExtensions = std::move(metadata.gpxMetadataExtensions);
    std::move(rootExtensions.begin(), rootExtensions.end(),
              std::back_inserter(activity.gpxMetadataExtensions));
}

// Fills only the metadata fields of the activity it is given, which is readRoot()'s temporary
// holder. A field without text stays unset, and that is what lets the root's value take over.
void GpxReading::readMetadata(RawActivity& activity) {
    XmlPullReader& xml = pull_.xml();
    bool nameSeen = false;
    bool descSeen = false;
    pull_.children([&] {
        const std::string_view name = xml.localName();
        if (name == "name" && !nameSeen) {
            nameSeen = true;
            if (pull_.textBelow(text_)) {
                activity.gpxMetadataName = text_;
            }
        } else if (name == "desc" && !descSeen) {
            descSeen = true;
            if (pull_.textBelow(text_)) {
                activity.gpxMetadataDescription = text_;
            }
        } else if (name == "extensions") {
            pull_.appendExtensionChildren(activity.gpxMetadataExtensions);
        } else {
            pull_.skip();
        }
    });
}

// Unlike the metadata, a repeated name, desc or type replaces the earlier one, and a later empty
// one resets the field to null.
TrackData GpxReading::readTrack() {
    XmlPullReader& xml = pull_.xml();
    TrackData track;
    // The channel numbers cached for the previous track do not fit this track's new channel map.
    channelIndexes_.clear();
    std::size_t nonEmptySegments = 0;
    pull_.children([&] {
        const std::string_view name = xml.localName();
        if (name == "name" || name == "desc" || name == "type") {
            // The target field is chosen before the text is read, because name is a view from the
            // reader, which moves on in textBelow().
            auto& field = name == "name"   ? track.name
                          : name == "desc" ? track.description
                                           : track.type;
            pull_.textBelow(text_);
            field = text_.empty() ? std::nullopt : std::optional<std::string>(text_);
        } else if (name == "extensions") {
            pull_.appendExtensionChildren(track.extensions);
        } else if (name == "trkseg") {
            // Segments of 3, 0 and 2 points give segmentStarts {0, 3}: the empty one adds neither
            // a start nor a lap.
            const std::size_t before = track.points.size();
            readSegment(track);
            if (track.points.size() > before) {
                ++nonEmptySegments;
                track.segmentStarts.push_back(static_cast<int>(before));
            }
        } else {
            pull_.skip();
        }
    });
    // Runs after the loop so that the last type in the track decides, wherever it stands.
    if (track.type && !trimBlanks(*track.type).empty()) {
        track.sport = gpx::sportFromString(*track.type);
    }
    // A lone start is always 0 and divides nothing, so an unsegmented track and one with a single
    // filled segment look the same.
    if (nonEmptySegments < 2) {
        track.segmentStarts.clear();
    }
    return track;
}

// Appends the segment's points to those of earlier segments and then sums up just the new ones,
// from first onward, as a lap. A segment without usable points leaves no lap.
void GpxReading::readSegment(TrackData& track) {
    const std::size_t first = track.points.size();
    int k = 0;
    pull_.children([&] {
        if (pull_.xml().localName() == "trkpt") {
            readTrackPoint(++k, track);
        } else {
            pull_.skip();
        }
    });
    if (track.points.size() == first) {
        return;
    }
    Lap lap;
    // Numbered by the laps so far, not by trkseg elements, so the labels have no gaps after an
    // empty segment.
    lap.label = "Segment " + std::to_string(track.laps.size() + 1);
    lap.startTime = track.points[first].time;
    lap.endTime = track.points[first].time;
    double distance = 0.0;
    // Start and end are the smallest and largest times, since the points need not be in time
    // order. The distance starts with the second point, so the gap to the previous segment is not
    // counted and a single point gives 0.
    for (std::size_t i = first; i < track.points.size(); ++i) {
        lap.startTime = std::min(lap.startTime, track.points[i].time);
        lap.endTime = std::max(lap.endTime, track.points[i].time);
        if (i > first) {
            distance += haversineMeters(track.points[i - 1], track.points[i]);
        }
    }
    lap.distanceMeters = distance;
    track.laps.push_back(std::move(lap));
}

// Collects all children first and evaluates them afterwards in a fixed order: time, then
// elevation, then channel values. The later steps use the time in their samples or messages. Only
// missing coordinates drop the point; other bad values give a warning and the point stays.
void GpxReading::readTrackPoint(int k, TrackData& track) {
    XmlPullReader& xml = pull_.xml();
    const auto coordinates = gpx::readCoordinates(xml);
    if (!coordinates) {
        // Messages count from one and the node reference from zero: the third trkpt of a segment
        // is reported as index 3 with reference index 2.
        diagnostics_.push_back(gpxWarning(
            "gpx.trackpoint.missing_coordinates",
            "Skipping GPX trackpoint missing coordinates (index " + std::to_string(k) + ").",
            kTrackPointPath, k - 1));
        // The element still has to be consumed, or readSegment() would go on inside the rejected
        // point.
        pull_.skip();
        return;
    }
    GeoPoint point;
    point.lat = coordinates->first;
    point.lon = coordinates->second;

    bool hasTime = false;
    bool hasEle = false;
    // Cleared together, because the pending offsets have a meaning only for the text they were
    // recorded against.
    pendingValues_.clear();
    valueText_.clear();
    pull_.children([&] {
        const std::string_view name = xml.localName();
        // The first time and the first ele count; the flags keep a repeated one from overwriting
        // the stored text.
        if (name == "time" && !hasTime) {
            hasTime = true;
            pull_.textBelow(timeText_);
        } else if (name == "ele" && !hasEle) {
            hasEle = true;
            pull_.textBelow(eleText_);
        } else if (name == "extensions") {
            readPointExtensions(point);
        } else if (gpx::isDescriptiveName(name)) {
            // Copied because name is a view from the reader, and reading the text moves the reader
            // on.
            const std::string key(name);
            pull_.textBelow(text_);
            if (!text_.empty()) {
                setTextAttribute(point.gpxDetails.edit().attributes, key, text_);
            }
        } else {
            pull_.skip();
        }
    });

    // A lambda, so that the coordinates are formatted only when a warning needs them.
    const auto position = [&] {
        return formatMessageNumber(point.lat) + "," + formatMessageNumber(point.lon);
    };
    if (!hasTime) {
        diagnostics_.push_back(gpxWarning(
            "gpx.trackpoint.missing_timestamp",
            "Trackpoint at " + position() + " has no <time>; point kept with epoch fallback time.",
            kTrackPointPath, k - 1));
    } else if (const auto t = tryParseTimestampAssumeUtc(timeText_)) {
        point.time = *t;
    } else {
        diagnostics_.push_back(gpxWarning("gpx.trackpoint.invalid_timestamp",
                                          "Invalid timestamp " + gpxQuoted(timeText_) + " at " +
                                              position() + "; point kept with epoch fallback time.",
                                          kTrackPointPath, k - 1));
    }

    if (hasEle) {
        // A failed conversion leaves the elevation null, which is also the state of a point
        // without ele; the warning tells the two apart.
        point.elevation = readDecimal(eleText_);
        if (!point.elevation) {
            diagnostics_.push_back(gpxWarning("gpx.trackpoint.invalid_elevation",
                                              "Invalid elevation " + gpxQuoted(eleText_) + " at " +
                                                  formatMessageTime(point.time) +
                                                  "; treating as null.",
                                              kTrackPointPath, k - 1, formatIsoUtc(point.time)));
        }
    }

    // valueText_ no longer grows here, so views into it hold for the whole loop.
    for (const PendingValue& v : pendingValues_) {
        const std::string_view name(valueText_.data() + v.nameBegin, v.nameSize);
        const std::string_view text(valueText_.data() + v.textBegin, v.textSize);
        // The channel is looked up only after the number is read, so an element whose values are
        // all unparsable does not create an empty channel.
        if (const auto number = readDecimal(text)) {
            track.channels.samplesAt(channelIndex(track, name))
                .push_back(Sample{point.time, *number});
        } else {
            diagnostics_.push_back(gpxWarning(
                "gpx.extension.invalid_number",
                "Unparsable extension value " + gpxQuoted(text) + " for " + std::string(name) +
                    " at " + formatMessageTime(point.time) + ".",
                std::string(kTrackPointPath) + ".extensions." + std::string(name), k - 1));
        }
    }
    // Comes last because the move empties the point, whose time and coordinates are needed above.
    track.points.push_back(std::move(point));
}

// Sorts the extensions of a track point: the children of TrackPointExtension are queued as channel
// values, while other elements are kept whole as nodes. It appends to the queue, so several
// extensions elements in one point add up.
void GpxReading::readPointExtensions(GeoPoint& point) {
    XmlPullReader& xml = pull_.xml();
    pull_.children([&] {
        if (xml.localName() != "TrackPointExtension") {
            point.gpxDetails.edit().extensions.push_back(pull_.extensionNode());
            return;
        }
        // Its values become samples once the point's time is known; an empty one is nothing.
        pull_.children([&] {
            const std::string_view name = xml.localName();
            // For hr with 120 followed by cad with 80, valueText_ becomes "hr120cad80" and the
            // entries are {0, 2, 2, 3} and {5, 3, 8, 2}. The name is stored before its text is
            // read, while the reader's view of it still holds.
            const std::size_t nameBegin = valueText_.size();
            valueText_ += name;
            pull_.textBelow(text_);
            if (text_.empty()) {
                // Takes the name back out, so that an element without text leaves no trace in the
                // scratch.
                valueText_.resize(nameBegin);
                return;
            }
            const std::size_t textBegin = valueText_.size();
            valueText_ += text_;
            // name.size() can still be used here, because the length is part of the view itself;
            // the characters behind it are no longer touched.
            pendingValues_.push_back({nameBegin, name.size(), textBegin, text_.size()});
        });
    });
}

// Shared by waypoints and route points; the caller supplies the code, path and list so that each
// kind reports under its own name. Without coordinates the point is dropped and nullopt returned,
// with no diagnostic, unlike a track point. Its extensions are kept as nodes and none become
// channel samples.
std::optional<GeoPoint> GpxReading::readGpxPoint(std::string_view code, std::string_view path,
                                                 std::vector<ParseDiagnostic>& diagnostics) {
    XmlPullReader& xml = pull_.xml();
    const auto coordinates = gpx::readCoordinates(xml);
    if (!coordinates) {
        pull_.skip();
        return std::nullopt;
    }
    // Copied now, since the warning below needs the element's name after the reader has passed its
    // children.
    const std::string localName(xml.localName());
    GeoPoint point;
    point.lat = coordinates->first;
    point.lon = coordinates->second;
    bool hasTime = false;
    bool hasEle = false;
    pull_.children([&] {
        const std::string_view name = xml.localName();
        if (name == "time" && !hasTime) {
            hasTime = true;
            pull_.textBelow(timeText_);
        } else if (name == "ele" && !hasEle) {
            hasEle = true;
            pull_.textBelow(eleText_);
        } else if (name == "extensions") {
            pull_.appendExtensionChildren(point.gpxDetails.edit().extensions);
        } else if (gpx::isDescriptiveName(name)) {
            const std::string key(name);
            pull_.textBelow(text_);
            if (!text_.empty()) {
                setTextAttribute(point.gpxDetails.edit().attributes, key, text_);
            }
        } else {
            pull_.skip();
        }
    });
    // A missing or empty time is accepted silently here, as it is no error for a waypoint or route
    // point; only text that cannot be parsed gives a warning.
    if (hasTime && !timeText_.empty()) {
        if (const auto t = tryParseTimestampAssumeUtc(timeText_)) {
            point.time = *t;
        } else {
            diagnostics.push_back(gpxWarning(std::string(code),
                                             "Invalid timestamp " + gpxQuoted(timeText_) + " on <" +
                                                 localName +
                                                 ">; point kept with epoch fallback time.",
                                             path));
        }
    }
    if (hasEle) {
        // An unreadable elevation becomes null without a warning, in contrast to track points.
        point.elevation = readDecimal(eleText_);
    }
    return point;
}

// Keeps the points that have coordinates and turns other child elements into text attributes,
// without the isDescriptiveName() filter used for points. Extensions are dropped, and a repeated
// name replaces the earlier one.
GpxRoute GpxReading::readRoute() {
    XmlPullReader& xml = pull_.xml();
    GpxRoute route;
    pull_.children([&] {
        const std::string_view name = xml.localName();
        if (name == "rtept") {
            if (auto point = readGpxPoint("gpx.rtept.invalid_timestamp", "gpx.rte.rtept",
                                          routeDiagnostics_)) {
                route.points.push_back(std::move(*point));
            }
        } else if (name == "name") {
            pull_.textBelow(text_);
            route.name = text_;
        } else if (name == "extensions") {
            pull_.skip();
        } else {
            const std::string key(name);
            pull_.textBelow(text_);
            if (!text_.empty()) {
                setTextAttribute(route.attributes, key, text_);
            }
        }
    });
    return route;
}

// Splits reader failures into two codes: a nesting error counts as a format error, and any other
// status as malformed XML. The activity beside the error is a default one, so nothing read before
// the failure gets out.
ActivityParseResult gpxXmlFailure(const XmlLoadOutcome& outcome) {
    if (outcome.status == XmlLoadStatus::nestingError) {
        return ActivityParseResult{
            {},
            {gpxDocumentError(
                "gpx.parse.format_error",
                "Failed to parse GPX payload: " + std::string(trimBlanks(outcome.message)))}};
    }
    return ActivityParseResult{
        {},
        {gpxDocumentError("gpx.parse.xml_error",
                          "Malformed GPX XML: " + std::string(trimBlanks(outcome.message)))}};
}

}  // namespace

ActivityParseResult GpxParser::parse(std::string_view text) const {
    // Declared outside the try block because the XmlStopped handler still needs its outcome; the
    // exception itself is not asked for any detail.
    XmlPullReader xml(text);
    try {
        GpxReading reading(xml);
        return reading.read();
    } catch (const gpx::XmlStopped&) {
        return gpxXmlFailure(xml.outcome());
    } catch (const FormatError& e) {
        // A blank exception text would leave the message ending after the colon, so the type's
        // name stands in for it.
        std::string detail(trimBlanks(e.what()));
        if (detail.empty()) {
            detail = "FormatError";
        }
        return ActivityParseResult{
            {},
            {gpxDocumentError("gpx.parse.format_error", "Failed to parse GPX payload: " + detail)}};
    }
}

}  // namespace korvalt
