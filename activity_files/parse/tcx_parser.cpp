/*
 * Turns TCX text into one RawActivity plus a list of diagnostics. TcxParser::parse loads the XML,
 * maps load failures to a single error, and otherwise hands the document to a fresh TcxReading.
 * Its read method walks the Activity elements; readLap handles a lap's tracks and summary values,
 * and readTrackpoint turns one trackpoint into a GPS point and channel samples. They all append to
 * the same members, so document order decides the order of points, samples and laps. The members
 * are moved into the result at the end, so a TcxReading serves one document only.
 */
#include "activity_files/parse/tcx_parser.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "activity_files/parse/message_text.h"
#include "activity_files/parse/timestamp_utils.h"
#include "activity_files/parse/xml_support.h"
#include "base/errors.h"
#include "base/iso8601.h"
#include "base/text.h"

namespace korvalt {

namespace {

constexpr std::string_view kLapPath = "tcx.activities.activity.lap";
constexpr std::string_view kTrackpointPath = "tcx.activities.activity.lap.track.trackpoint";

Sport tcxSport(std::string_view text) {
    // No word for hiking here: TCX devices write "Other" for it.
    static constexpr std::array<std::pair<std::string_view, Sport>, 8> kWords{{
        {"running", Sport::running},
        {"biking", Sport::cycling},
        {"cycling", Sport::cycling},
        {"bike", Sport::cycling},
        {"swimming", Sport::swimming},
        {"swim", Sport::swimming},
        {"walking", Sport::walking},
        {"other", Sport::other},
    }};
    // Trimming and lowering first lets "Biking" match "biking". A missing Sport attribute arrives
    // as empty text, matches no word and gives unknown, as "Hiking" does.
    const std::string word = toLowerAscii(trimBlanks(text));
    for (const auto& [w, sport] : kWords) {
        if (w == word) {
            return sport;
        }
    }
    return Sport::unknown;
}

// Looks at direct children only and compares local names with exact case. Returns an empty handle,
// which tests false, when nothing matches.
pugi::xml_node firstChild(const pugi::xml_node& parent, std::string_view name) {
    for (const auto& child : parent.children()) {
        if (child.type() == pugi::node_element && localNameOf(child) == name) {
            return child;
        }
    }
    return {};
}

// Every element of the document with exactly that name as written, in document order. Walks the
// tree without recursion.
std::vector<pugi::xml_node> elementsNamed(const pugi::xml_document& document, const char* name,
                                          bool firstOnly) {
    std::vector<pugi::xml_node> out;
    // A match is recorded and its children are still visited, so a nested element of the same name
    // is found as well. Names are compared with any prefix included, unlike in firstChild.
    pugi::xml_node node = document.first_child();
    while (node) {
        if (node.type() == pugi::node_element && std::string_view(node.name()) == name) {
            out.push_back(node);
            if (firstOnly) {
                break;
            }
        }
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        // Climbs until some ancestor has a next sibling. After the last element the climb passes
        // the document node and ends in an empty handle, which stops the outer loop.
        while (node && !node.next_sibling()) {
            node = node.parent();
        }
        if (node) {
            node = node.next_sibling();
        }
    }
    return out;
}

ParseDiagnostic diagnostic(ParseSeverity severity, std::string code, std::string message,
                           std::string_view path,
                           std::optional<std::string> description = std::nullopt) {
    // The two trailing empty values are hint and hintKind, which belong to the FIT reader. The
    // index stays empty too, so only the description can tell repeated elements apart, for example
    // by a trackpoint's time.
    return ParseDiagnostic{
        severity,
        std::move(code),
        std::move(message),
        ParseNodeReference{std::string(path), std::nullopt, std::move(description)},
        std::nullopt,
        std::nullopt};
}

std::string inQuotes(std::string_view text) {
    std::string out = "\"";
    out += text;
    out += '"';
    return out;
}

struct CreatorInfo {
    std::optional<std::string> creator;
    std::optional<ActivityDeviceMetadata> device;
};

// The state of one parse.
class TcxReading {
  public:
    ActivityParseResult read(const pugi::xml_document& document);

  private:
    // The text of the first child of that local name; none when it is missing or its text is
    // empty.
    std::optional<std::string> childText(const pugi::xml_node& parent, std::string_view name);
    // None covers both a missing child and text that is no number. Where a warning must tell the
    // two apart, readTrackpoint uses childText and readDecimal separately.
    std::optional<double> childNumber(const pugi::xml_node& parent, std::string_view name);
    CreatorInfo extractCreatorInfo(const pugi::xml_node& activity);
    void readLap(const pugi::xml_node& lap);
    // Returns the trackpoint's instant when it has a valid one.
    std::optional<Instant> readTrackpoint(const pugi::xml_node& trackpoint);

    std::vector<ParseDiagnostic> diagnostics_;
    // Buffer passed to each xmlTextBelow call, so a returned view is parsed or copied before the
    // next one.
    std::string scratch_;
    RawActivity activity_;
    std::vector<Sample> heartRate_;
    std::vector<Sample> cadence_;
    std::vector<Sample> distance_;
    std::vector<Sample> speed_;
    std::vector<Sample> power_;
};

std::optional<std::string> TcxReading::childText(const pugi::xml_node& parent,
                                                 std::string_view name) {
    const pugi::xml_node child = firstChild(parent, name);
    if (!child) {
        return std::nullopt;
    }
    const std::string_view text = xmlTextBelow(child, scratch_);
    if (text.empty()) {
        return std::nullopt;
    }
    return std::string(text);
}

std::optional<double> TcxReading::childNumber(const pugi::xml_node& parent, std::string_view name) {
    const pugi::xml_node child = firstChild(parent, name);
    if (!child) {
        return std::nullopt;
    }
    return readDecimal(xmlTextBelow(child, scratch_));
}

// Reads the Creator child of one Activity and reports nothing about missing parts. The name serves
// both as creator and as product name; a Creator without a Name can still give a device.
CreatorInfo TcxReading::extractCreatorInfo(const pugi::xml_node& activity) {
    const pugi::xml_node creator = firstChild(activity, "Creator");
    if (!creator) {
        return {};
    }
    const auto name = childText(creator, "Name");
    ActivityDeviceMetadata device;
    device.manufacturer = childText(creator, "Manufacturer");
    device.productName = name;
    // ProductID has precedence, and Product is consulted only when it is missing or empty. UnitId
    // and SerialNumber follow the same pattern below.
    device.product = childText(creator, "ProductID");
    if (!device.product) {
        device.product = childText(creator, "Product");
    }
    device.serialNumber = childText(creator, "UnitId");
    if (!device.serialNumber) {
        device.serialNumber = childText(creator, "SerialNumber");
    }
    if (const pugi::xml_node version = firstChild(creator, "Version")) {
        // Joins the parts that are present and adds no stray point for a missing one: "4" and "20"
        // give "4.20", "4" alone gives "4".
        const auto join = [&](std::string_view a, std::string_view b) {
            std::string out;
            for (const auto& part : {childText(version, a), childText(version, b)}) {
                if (part) {
                    if (!out.empty()) {
                        out += '.';
                    }
                    out += *part;
                }
            }
            return out;
        };
        const std::string release = join("VersionMajor", "VersionMinor");
        const std::string build = join("BuildMajor", "BuildMinor");
        // A release of 4.20 with build 1.0 becomes "4.20+1.0". With neither, softwareVersion stays
        // unset.
        if (!release.empty() && !build.empty()) {
            device.softwareVersion = release + "+" + build;
        } else if (!release.empty()) {
            device.softwareVersion = release;
        } else if (!build.empty()) {
            device.softwareVersion = build;
        }
    }
    CreatorInfo info;
    info.creator = name;  // texts are trimmed already
    // A device without any content is left out, so that a later Activity can still supply one.
    if (device.isNotEmpty()) {
        info.device = std::move(device);
    }
    return info;
}

// Time comes first because every point and sample carries it; without a valid one the whole
// trackpoint is dropped. Other defects cost only the value concerned, and the instant is still
// returned, so the trackpoint counts toward the lap's time span.
std::optional<Instant> TcxReading::readTrackpoint(const pugi::xml_node& trackpoint) {
    const auto timeText = childText(trackpoint, "Time");
    if (!timeText) {
        diagnostics_.push_back(diagnostic(ParseSeverity::warning, "tcx.trackpoint.missing_time",
                                          "Trackpoint without Time skipped.", kTrackpointPath));
        return std::nullopt;
    }
    const auto time = tryParseTimestampAssumeUtc(*timeText);
    if (!time) {
        diagnostics_.push_back(
            diagnostic(ParseSeverity::warning, "tcx.trackpoint.invalid_time",
                       "Invalid Time " + inQuotes(*timeText) + "; trackpoint skipped.",
                       kTrackpointPath, *timeText));
        return std::nullopt;
    }
    const Instant t = *time;
    const std::string at = formatMessageTime(t);
    const std::string iso = formatIsoUtc(t);

    std::optional<double> lat;
    std::optional<double> lon;
    if (const pugi::xml_node position = firstChild(trackpoint, "Position")) {
        lat = childNumber(position, "LatitudeDegrees");
        lon = childNumber(position, "LongitudeDegrees");
    }
    // A position outside the WGS84 range is as unusable as a missing one.
    const bool hasPosition = lat && lon && std::fabs(*lat) <= 90.0 && std::fabs(*lon) <= 180.0;
    // Only the GPS point is given up here. The channels below are still read, so a trackpoint with
    // heart rate but no position keeps its sample.
    if (!hasPosition) {
        diagnostics_.push_back(
            diagnostic(ParseSeverity::warning, "tcx.trackpoint.missing_coordinates",
                       "Trackpoint at " + at + " missing coordinates; GPS point skipped.",
                       kTrackpointPath, iso));
    }
    std::optional<double> elevation;
    // A missing or empty altitude is silent, while text that is no number warns. Either way a
    // point with a valid position is kept, without elevation.
    if (const auto text = childText(trackpoint, "AltitudeMeters")) {
        elevation = readDecimal(*text);
        if (!elevation) {
            diagnostics_.push_back(diagnostic(
                ParseSeverity::warning, "tcx.trackpoint.invalid_altitude",
                "Invalid AltitudeMeters " + inQuotes(*text) + " at " + at + "; using null.",
                kTrackpointPath, iso));
        }
    }
    if (hasPosition) {
        activity_.points.push_back(
            GeoPoint{.lat = *lat, .lon = *lon, .elevation = elevation, .time = t});
    }
    // A value present but unreadable warns; a number becomes a sample.
    const auto readChannel = [&](std::optional<std::string> text, const char* code,
                                 const char* label, std::string_view element,
                                 std::vector<Sample>& samples) -> bool {
        // Absent or empty text gives no warning. The return value tells whether a sample was
        // stored, which only the Cadence call uses.
        if (!text) {
            return false;
        }
        if (const auto value = readDecimal(*text)) {
            samples.push_back(Sample{t, *value});
            return true;
        }
        diagnostics_.push_back(
            diagnostic(ParseSeverity::warning, code,
                       std::string("Invalid ") + label + " " + inQuotes(*text) + " at " + at + ".",
                       std::string(kTrackpointPath) + "." + std::string(element), iso));
        return false;
    };
    std::optional<std::string> heartRateText;
    // The number sits one level deeper, in a Value child. A HeartRateBpm without one counts as
    // absent and does not warn.
    if (const pugi::xml_node heartRate = firstChild(trackpoint, "HeartRateBpm")) {
        heartRateText = childText(heartRate, "Value");
    }
    readChannel(std::move(heartRateText), "tcx.trackpoint.invalid_heartrate", "HeartRate",
                "HeartRateBpm", heartRate_);
    // Cadence must be read before the extensions: when it gave a sample, RunCadence is ignored, so
    // the trackpoint does not get two competing values. An unreadable Cadence gives false and lets
    // RunCadence step in.
    const bool hasCadence =
        readChannel(childText(trackpoint, "Cadence"), "tcx.trackpoint.invalid_cadence", "Cadence",
                    "Cadence", cadence_);
    readChannel(childText(trackpoint, "DistanceMeters"), "tcx.trackpoint.invalid_distance",
                "DistanceMeters", "DistanceMeters", distance_);

    for (const auto& extensions : trackpoint.children()) {
        if (extensions.type() != pugi::node_element || localNameOf(extensions) != "Extensions") {
            continue;
        }
        for (const auto& tpx : extensions.children()) {
            if (tpx.type() != pugi::node_element || localNameOf(tpx) != "TPX") {
                continue;
            }
            for (const auto& value : tpx.children()) {
                if (value.type() != pugi::node_element) {
                    continue;
                }
                // Unreadable extension values are skipped without a warning, unlike the direct
                // children above.
                const auto number = readDecimal(xmlTextBelow(value, scratch_));
                if (!number) {
                    continue;
                }
                const std::string_view name = localNameOf(value);
                if (name == "Speed") {
                    speed_.push_back(Sample{t, *number});
                } else if (name == "Watts") {
                    power_.push_back(Sample{t, *number});
                } else if (name == "RunCadence" && !hasCadence) {
                    cadence_.push_back(Sample{t, *number});
                }
            }
        }
    }
    return t;
}

// Reads a lap's summary values, then its trackpoints, then builds the Lap from both. Trackpoint
// data goes straight into the shared members, so samples stay even when warnings were raised along
// the way.
void TcxReading::readLap(const pugi::xml_node& lap) {
    std::optional<Instant> start;
    // StartTime is optional; without it the lap starts at its first valid trackpoint. One that is
    // present but unreadable ends the method before any track is read, so the lap's points and
    // samples are left out too.
    if (const pugi::xml_attribute attribute = lap.attribute("StartTime")) {
        start = tryParseTimestampAssumeUtc(attribute.value());
        if (!start) {
            diagnostics_.push_back(diagnostic(
                ParseSeverity::warning, "tcx.lap.invalid_start_time",
                "Invalid Lap StartTime " + inQuotes(attribute.value()) + "; lap ignored.", kLapPath,
                std::string(attribute.value())));
            return;
        }
    }
    const auto distance = childNumber(lap, "DistanceMeters");

    std::optional<double> avgSpeed;
    std::optional<double> avgWatts;
    std::optional<double> maxWatts;
    std::optional<double> maxBikeCadence;
    for (const auto& extensions : lap.children()) {
        if (extensions.type() != pugi::node_element || localNameOf(extensions) != "Extensions") {
            continue;
        }
        for (const auto& lx : extensions.children()) {
            if (lx.type() != pugi::node_element || localNameOf(lx) != "LX") {
                continue;
            }
            // The first number over all LX elements of the lap wins.
            const auto keepFirst = [&](std::optional<double>& slot, std::string_view name) {
                // A slot stays open while the value is missing or unreadable. With AvgSpeed "x" in
                // the first LX, then 3.2 and 3.5 in the next two, 3.2 is kept.
                if (!slot) {
                    slot = childNumber(lx, name);
                }
            };
            keepFirst(avgSpeed, "AvgSpeed");
            keepFirst(avgWatts, "AvgWatts");
            keepFirst(maxWatts, "MaxWatts");
            keepFirst(maxBikeCadence, "MaxBikeCadence");
        }
    }

    std::vector<pugi::xml_node> tracks;
    for (const auto& child : lap.children()) {
        if (child.type() == pugi::node_element && localNameOf(child) == "Track") {
            tracks.push_back(child);
        }
    }
    // A lap without any Track warns here and contributes nothing. One whose tracks hold no usable
    // trackpoint passes this check and ends further down without a lap warning of its own.
    if (tracks.empty()) {
        diagnostics_.push_back(diagnostic(ParseSeverity::warning, "tcx.lap.missing_track",
                                          "Lap missing Track element; skipped.", kLapPath));
        return;
    }
    std::optional<Instant> first;
    std::optional<Instant> last;
    for (const auto& track : tracks) {
        for (const auto& child : track.children()) {
            if (child.type() != pugi::node_element) {
                continue;
            }
            const std::string_view name = localNameOf(child);
            // Children of a track's Extensions are kept as whole nodes, whether or not the track
            // has valid trackpoints.
            if (name == "Extensions") {
                for (const auto& element : child.children()) {
                    if (element.type() == pugi::node_element) {
                        activity_.gpxTrackExtensions.push_back(extensionNodeFromXml(element));
                    }
                }
            }
        }
        for (const auto& child : track.children()) {
            if (child.type() == pugi::node_element && localNameOf(child) == "Trackpoint") {
                if (const auto t = readTrackpoint(child)) {
                    // Both ends follow reading order, not time order, and trackpoints without a
                    // valid time do not move them.
                    if (!first) {
                        first = t;
                    }
                    last = t;
                }
            }
        }
    }
    // Without a timed trackpoint there is no span to give the lap. Once first is set, last is set
    // too, which the dereferences below rely on.
    if (!first) {
        return;
    }
    const auto heartRateOf = [&](std::string_view name) -> std::optional<double> {
        const pugi::xml_node element = firstChild(lap, name);
        return element ? childNumber(element, "Value") : std::nullopt;
    };
    Lap out;
    // Numbers run across all activities and count only the laps kept: if the second of three is
    // dropped, the third becomes "Lap 2".
    out.label = "Lap " + std::to_string(activity_.laps.size() + 1);
    // With trackpoints from 10:00:05 to 10:20:00, a StartTime of 10:00:00 is kept, while one of
    // 10:30:00 becomes 10:20:00 and gives a lap of zero length.
    out.endTime = *last;
    // A start after the last trackpoint is clamped to it, as FIT laps are.
    out.startTime = std::min(start.value_or(*first), *last);
    out.distanceMeters = distance;
    out.totalCalories = childNumber(lap, "Calories");
    out.maxSpeed = childNumber(lap, "MaximumSpeed");
    out.avgCadence = childNumber(lap, "Cadence");
    out.avgHeartRate = heartRateOf("AverageHeartRateBpm");
    out.maxHeartRate = heartRateOf("MaximumHeartRateBpm");
    out.intensity = childText(lap, "Intensity");
    out.triggerMethod = childText(lap, "TriggerMethod");
    out.avgSpeed = avgSpeed;
    out.avgPower = avgWatts;
    out.maxPower = maxWatts;
    out.maxCadence = maxBikeCadence;
    activity_.laps.push_back(std::move(out));
}

ActivityParseResult TcxReading::read(const pugi::xml_document& document) {
    // Activity and Author are found by their name as written, anywhere in the document.
    const std::vector<pugi::xml_node> activities = elementsNamed(document, "Activity", false);
    // A document without an Activity yields an empty activity and no diagnostics.
    if (activities.empty()) {
        return {};
    }
    const std::vector<pugi::xml_node> authors = elementsNamed(document, "Author", true);
    // Only the first Author is consulted, even when it has no Name.
    if (!authors.empty()) {
        activity_.tcxAuthor = childText(authors.front(), "Name");
    }
    if (activities.size() >= 2) {
        diagnostics_.push_back(diagnostic(
            ParseSeverity::info, "tcx.multi_activity",
            "Multi-activity TCX file detected (" + std::to_string(activities.size()) +
                " activities); merged into one activity with sport-specific laps (re-split by "
                "sport on encode).",
            "tcx.activities"));
    }
    bool sportSet = false;
    for (const auto& activity : activities) {
        const Sport sport = tcxSport(activity.attribute("Sport").value());
        if (!activity_.tcxNotes) {
            activity_.tcxNotes = childText(activity, "Notes");
        }
        // Extension nodes of every activity are appended, whereas notes, device and creator are
        // settled by the first activity that offers them.
        for (const auto& child : activity.children()) {
            if (child.type() == pugi::node_element && localNameOf(child) == "Extensions") {
                for (const auto& element : child.children()) {
                    if (element.type() == pugi::node_element) {
                        activity_.gpxMetadataExtensions.push_back(extensionNodeFromXml(element));
                    }
                }
            }
        }
        CreatorInfo creator = extractCreatorInfo(activity);
        for (const auto& child : activity.children()) {
            if (child.type() == pugi::node_element && localNameOf(child) == "Lap") {
                readLap(child);
            }
        }
        // Device and creator are settled independently, so they can come from different
        // activities.
        if (!activity_.device) {
            activity_.device = std::move(creator.device);
        }
        if (!sportSet) {
            activity_.sport = sport;
            sportSet = true;
        }
        if (!activity_.creator) {
            activity_.creator = std::move(creator.creator);
        }
    }
    const std::pair<const char*, std::vector<Sample>*> channels[] = {
        {"heart_rate", &heartRate_}, {"cadence", &cadence_}, {"distance", &distance_},
        {"speed", &speed_},          {"power", &power_},
    };
    for (const auto& [id, samples] : channels) {
        // Only channels with samples are looked up and filled; an empty vector leaves the
        // activity's channels untouched.
        if (!samples->empty()) {
            activity_.channels.samplesAt(activity_.channels.indexOf(Channel(id))) =
                std::move(*samples);
        }
    }
    return ActivityParseResult{std::move(activity_), std::move(diagnostics_)};
}

// The one source of error severity in this reader; findings inside a loaded document are warnings
// or infos.
ParseDiagnostic tcxDocumentError(std::string code, std::string message) {
    return diagnostic(ParseSeverity::error, std::move(code), std::move(message), "tcx.document");
}

}  // namespace

ActivityParseResult TcxParser::parse(std::string_view text) const {
    // TcxReading works on node handles that point into this document, so the document has to
    // outlive it.
    pugi::xml_document document;
    try {
        const XmlLoadOutcome outcome = loadXmlDocument(document, text);
        // Both load failures return an empty activity with a single error. Malformed XML has its
        // own code, while a nesting failure shares its code with the exceptions caught below.
        if (outcome.status == XmlLoadStatus::syntaxError) {
            return ActivityParseResult{
                {},
                {tcxDocumentError(
                    "tcx.parse.xml_error",
                    "Malformed TCX XML: " + std::string(trimBlanks(outcome.message)))}};
        }
        if (outcome.status == XmlLoadStatus::nestingError) {
            return ActivityParseResult{
                {},
                {tcxDocumentError(
                    "tcx.parse.format_error",
                    "Failed to parse TCX payload: " + std::string(trimBlanks(outcome.message)))}};
        }
        TcxReading reading;
        return reading.read(document);
    } catch (const FormatError& e) {
        // Whatever the reading had gathered is discarded, and the caller gets an empty activity
        // with this one error. Exceptions not derived from FormatError pass through. The fallback
        // word keeps the message from ending at the colon.
        std::string detail(trimBlanks(e.what()));
        if (detail.empty()) {
            detail = "FormatError";
        }
        return ActivityParseResult{
            {},
            {tcxDocumentError("tcx.parse.format_error", "Failed to parse TCX payload: " + detail)}};
    }
}

}  // namespace korvalt
