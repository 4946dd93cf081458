/*
 * Turns GeoJSON text into one activity and a list of diagnostics. The text is parsed into a JSON
 * tree, and GeojsonReading walks it by type: a Feature becomes a track, a collection of several
 * Points is joined into one track, and in other collections the first line or polygon becomes the
 * activity and later ones its additional tracks. Times and channel values are matched to positions
 * by index. Helpers return pointers into the tree, which must therefore outlive the reading.
 * Problems do not throw to the caller: they end as diagnostics, with an empty activity where
 * nothing could be read.
 */
#include "activity_files/parse/geojson_parser.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "activity_files/parse/message_text.h"
#include "activity_files/parse/timestamp_utils.h"
#include "base/json.h"
#include "base/text.h"

namespace korvalt {

namespace {

// Property keys with a meaning of their own: never channels.
constexpr std::array<std::string_view, 12> kReservedKeys{
    "timestamp",      "altitude",       "activity_type",       "start_time",
    "duration",       "total_calories", "total_steps",         "num_laps",
    "avg_heart_rate", "max_heart_rate", "device_manufacturer", "coordinateProperties"};

bool isReserved(std::string_view key) {
    return std::find(kReservedKeys.begin(), kReservedKeys.end(), key) != kReservedKeys.end();
}

// The reserved keys kept out of the metadata; "total_steps" is kept.
bool isExcludedFromMetadata(std::string_view key) {
    return key != "total_steps" && isReserved(key);
}

// The time of a point for which neither its own entry nor its feature gives one.
const Instant kFallbackTime = instantFromEpochMicros(0);

ParseDiagnostic geojsonDiagnostic(ParseSeverity severity, std::string code, std::string message) {
    return ParseDiagnostic{severity,     std::move(code), std::move(message),
                           std::nullopt, std::nullopt,    std::nullopt};
}

// Returns null both for a missing key and for a value that is not an object, so lookups can be
// made on unchecked input. A key holding JSON null gives a pointer to that null, not a null
// pointer.
const Json* member(const Json& object, const char* key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Compares the exact JSON type. That suits arrays, objects and strings, but not numbers, which the
// library splits into several types.
const Json* memberOfType(const Json& object, const char* key, Json::value_t type) {
    const Json* value = member(object, key);
    return value != nullptr && value->type() == type ? value : nullptr;
}

const Json* arrayMember(const Json& object, const char* key) {
    return memberOfType(object, key, Json::value_t::array);
}

const Json* objectMember(const Json& object, const char* key) {
    return memberOfType(object, key, Json::value_t::object);
}

// A finite JSON number, or a string holding a decimal literal; else none.
std::optional<double> toDouble(const Json& value) {
    if (value.is_number()) {
        const double d = value.get<double>();
        return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
    }
    if (value.is_string()) {
        return readDecimal(value.get_ref<const std::string&>());
    }
    return std::nullopt;
}

std::optional<double> finiteNumber(const Json& value) {
    return value.is_number() ? toDouble(value) : std::nullopt;
}

// A string comes without its quotes, another value as its JSON text, so the number 5 and the
// string "5" read alike.
std::string textForm(const Json& value) {
    return value.is_string() ? value.get<std::string>() : value.dump();
}

std::optional<Instant> instantOf(const Json& value) {
    if (value.is_null()) {
        return std::nullopt;
    }
    return tryParseTimestampAssumeUtc(textForm(value));
}

// Gives "null" for a missing or non-string type. That matches no type name tested here and still
// reads well in a message.
std::string typeText(const Json* type) {
    return type != nullptr && type->is_string() ? type->get<std::string>() : "null";
}

// The position of the matching name is cast to Sport, so the names must stand in the order of the
// enum values, counted from 0, and be in lower case. A missing or unknown word gives
// Sport::unknown.
Sport parseSport(const Json& properties) {
    const Json* type = member(properties, "activity_type");
    if (type == nullptr) {
        return Sport::unknown;
    }
    // Lower-cased but not trimmed: " Running" is no sport.
    const std::string word = toLowerAscii(textForm(*type));
    for (std::size_t i = 0; i < enumCount<Sport>(); ++i) {
        if (EnumTraits<Sport>::names[i] == word) {
            return static_cast<Sport>(i);
        }
    }
    return Sport::unknown;
}

using ChannelLists = std::vector<std::pair<std::string, const Json*>>;

// Reads one document. The methods share the diagnostics list, which read moves into the result at
// the end.
class GeojsonReading {
  public:
    ActivityParseResult read(const Json& document);

  private:
    RawActivity parseFeatureCollection(const Json& collection);
    RawActivity parseFeature(const Json& feature);
    std::optional<GeoPoint> coordinateToGeoPoint(const Json& position, const Json& properties,
                                                 std::optional<Instant> timeOverride,
                                                 bool resolvePropertyTimestamp);
    std::optional<Instant> resolvePropertyTimestamp(const Json& properties);
    // Positions of a line (a LineString, or a Polygon's outer ring) with per-position times and
    // channel values by index.
    void readLine(const Json& positions, const Json& properties, RawActivity& activity);
    void collectChannelSamples(Instant t, const Json& properties, ChannelMap& channels);

    std::vector<ParseDiagnostic> diagnostics_;
};

// A missing or null timestamp is normal and passes in silence; one that cannot be parsed adds a
// warning. Since each call can warn, line readers call this once per feature and not once per
// position.
std::optional<Instant> GeojsonReading::resolvePropertyTimestamp(const Json& properties) {
    const Json* value = member(properties, "timestamp");
    if (value == nullptr || value->is_null()) {
        return std::nullopt;
    }
    const auto t = instantOf(*value);
    if (!t) {
        diagnostics_.push_back(geojsonDiagnostic(
            ParseSeverity::warning, "geojson.point.invalid_timestamp",
            "Point \"timestamp\" property is not a valid ISO 8601 date; point kept with an epoch "
            "fallback time."));
    }
    return t;
}

// Builds a point from one position, or warns and returns none. GeoJSON puts longitude first: [8.5,
// 47.4, 400] gives lat 47.4, lon 8.5 and elevation 400. Limits are inclusive, so a latitude of 90
// passes. With `resolve` unset, the properties are not looked at.
std::optional<GeoPoint> GeojsonReading::coordinateToGeoPoint(const Json& position,
                                                             const Json& properties,
                                                             std::optional<Instant> timeOverride,
                                                             bool resolve) {
    const auto invalid = [&](std::string message) {
        diagnostics_.push_back(
            geojsonDiagnostic(ParseSeverity::warning, "geojson.point.invalid_coordinate", message));
        return std::nullopt;
    };
    if (!position.is_array() || position.size() < 2) {
        return invalid("Coordinate has fewer than 2 elements; point skipped.");
    }
    const auto lon = toDouble(position[0]);
    const auto lat = toDouble(position[1]);
    if (!lon || !lat) {
        return invalid("Coordinate longitude/latitude is not numeric; point skipped.");
    }
    if (std::fabs(*lat) > 90.0 || std::fabs(*lon) > 180.0) {
        return invalid("Coordinate longitude/latitude is out of range; point skipped.");
    }
    std::optional<double> elevation;
    // An elevation that is not numeric is left out without a warning; the point itself stays.
    if (position.size() >= 3) {
        elevation = toDouble(position[2]);
    }
    std::optional<Instant> time = timeOverride;
    // A given time wins over the property. Line readers pass a time for each position and have
    // already read the feature's timestamp themselves.
    if (!time && resolve) {
        time = resolvePropertyTimestamp(properties);
    }
    return GeoPoint{
        .lat = *lat, .lon = *lon, .elevation = elevation, .time = time.value_or(kFallbackTime)};
}

// Used for Point features, where a property describes that single point: {"timestamp": ...,
// "heart_rate": 150, "name": "x"} gives one heart_rate sample of 150 at time t. Text, booleans and
// nulls give no sample.
void GeojsonReading::collectChannelSamples(Instant t, const Json& properties,
                                           ChannelMap& channels) {
    if (!properties.is_object()) {
        return;
    }
    for (const auto& [key, value] : properties.items()) {
        if (isReserved(key)) {
            continue;
        }
        if (const auto number = finiteNumber(value)) {
            channels.append(Channel(key), Sample{t, *number});
        }
    }
}

// Collects the lists under "coordinateProperties"/"channels", skipping entries that are not lists.
// The names are copied, but the lists are pointers into the properties.
ChannelLists coordinateChannels(const Json& properties) {
    ChannelLists out;
    const Json* coordinateProperties = objectMember(properties, "coordinateProperties");
    const Json* channels =
        coordinateProperties ? objectMember(*coordinateProperties, "channels") : nullptr;
    if (channels == nullptr) {
        return out;
    }
    for (const auto& [key, value] : channels->items()) {
        if (value.is_array()) {
            out.emplace_back(key, &value);
        }
    }
    return out;
}

// Per-position instants: "coordTimes", else "coordinateProperties"/"times"; none when neither
// is a list.
std::optional<std::vector<std::optional<Instant>>> coordinateTimes(const Json& properties) {
    // An empty "coordTimes" list still counts as present and keeps "times" from being tried.
    const Json* times = arrayMember(properties, "coordTimes");
    if (times == nullptr) {
        if (const Json* coordinateProperties = objectMember(properties, "coordinateProperties")) {
            times = arrayMember(*coordinateProperties, "times");
        }
    }
    if (times == nullptr) {
        return std::nullopt;
    }
    std::vector<std::optional<Instant>> out;
    out.reserve(times->size());
    for (const auto& value : *times) {
        // An entry that is null or cannot be parsed stays as an empty slot, so that later times
        // keep the index of their position.
        out.push_back(instantOf(value));
    }
    return out;
}

// One index i ties together position, time and channel values. A skipped position still uses up
// its index: if position 1 of three is bad, position 2 still takes times[2] and values[2]. Time
// and value lists may be shorter than the line; the positions beyond them simply get nothing from
// them.
void GeojsonReading::readLine(const Json& positions, const Json& properties,
                              RawActivity& activity) {
    const auto times = coordinateTimes(properties);
    const ChannelLists channels = coordinateChannels(properties);
    const auto featureTime = resolvePropertyTimestamp(properties);
    std::vector<std::optional<std::size_t>> channelIndexes(channels.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const Json& position = positions[i];
        // Passed over in silence; a position with two elements that are not numeric or out of
        // range gets a warning from coordinateToGeoPoint.
        if (!position.is_array() || position.size() < 2) {
            continue;
        }
        std::optional<Instant> t;
        if (times && i < times->size()) {
            t = (*times)[i];
        }
        // The position's own time comes first, then the feature's, then the epoch, so a line
        // without a list of times has the same instant on each point.
        const auto point = coordinateToGeoPoint(position, properties,
                                                t ? t : featureTime.value_or(kFallbackTime), false);
        if (!point) {
            continue;
        }
        activity.points.push_back(*point);
        for (std::size_t c = 0; c < channels.size(); ++c) {
            const Json& values = *channels[c].second;
            if (i < values.size()) {
                // A null or a text in the list is a gap: the point stays, without a sample in this
                // channel.
                if (const auto number = finiteNumber(values[i])) {
                    activity.channels.append(Channel(channels[c].first),
                                             Sample{point->time, *number});
                }
            }
        }
    }
}

// Reads one feature into an activity. Each failure adds a diagnostic and returns an activity
// without points, which is how the collection reader recognises it.
RawActivity GeojsonReading::parseFeature(const Json& feature) {
    if (!feature.is_object()) {
        diagnostics_.push_back(geojsonDiagnostic(ParseSeverity::error, "geojson.invalid_feature",
                                                 "Feature must be a JSON object"));
        return {};
    }
    const Json* geometry = objectMember(feature, "geometry");
    if (geometry == nullptr) {
        diagnostics_.push_back(geojsonDiagnostic(ParseSeverity::error, "geojson.missing_geometry",
                                                 "Feature missing geometry"));
        return {};
    }
    const Json* coordinates = arrayMember(*geometry, "coordinates");
    if (coordinates == nullptr || coordinates->empty()) {
        diagnostics_.push_back(geojsonDiagnostic(
            ParseSeverity::error, "geojson.missing_coordinates", "Geometry missing coordinates"));
        return {};
    }
    // GeoJSON allows null properties. A static empty object lets the reference below bind to
    // something that lives on, so later lookups need no special case.
    static const Json kNoProperties = Json::object();
    const Json* propertiesMember = objectMember(feature, "properties");
    const Json& properties = propertiesMember ? *propertiesMember : kNoProperties;

    RawActivity activity;
    const std::string type = typeText(member(*geometry, "type"));
    if (type == "LineString") {
        readLine(*coordinates, properties, activity);
    } else if (type == "Point") {
        if (auto point = coordinateToGeoPoint(*coordinates, properties, std::nullopt, true)) {
            // The samples need the point's time, so they are taken before the point is moved away.
            collectChannelSamples(point->time, properties, activity.channels);
            activity.points.push_back(std::move(*point));
        }
    } else if (type == "MultiLineString") {
        const auto featureTime = resolvePropertyTimestamp(properties);
        // Here "coordTimes" is nested, one list per line. An entry that is not a list leaves an
        // empty slot, so that later lines keep their index; a flat list of times gives empty slots
        // throughout, and the points then take the feature's time.
        std::vector<std::optional<std::vector<std::optional<Instant>>>> lineTimes;
        if (const Json* times = arrayMember(properties, "coordTimes")) {
            for (const auto& line : *times) {
                if (!line.is_array()) {
                    lineTimes.emplace_back();
                    continue;
                }
                std::vector<std::optional<Instant>> instants;
                for (const auto& value : line) {
                    instants.push_back(instantOf(value));
                }
                lineTimes.emplace_back(std::move(instants));
            }
        }
        const ChannelLists channels = coordinateChannels(properties);
        // The lines are joined into one list of points with no mark between them: lines of 3 and 2
        // positions give 5 points. Index i is the line and j the position in it, for times as for
        // channel values.
        for (std::size_t i = 0; i < coordinates->size(); ++i) {
            const Json& line = (*coordinates)[i];
            if (!line.is_array()) {
                continue;
            }
            for (std::size_t j = 0; j < line.size(); ++j) {
                const Json& position = line[j];
                if (!position.is_array() || position.size() < 2) {
                    continue;
                }
                std::optional<Instant> t;
                // Checks in turn that the line has an entry, that the entry was a list and that
                // the list reaches position j.
                if (i < lineTimes.size() && lineTimes[i] && j < lineTimes[i]->size()) {
                    t = (*lineTimes[i])[j];
                }
                const auto point = coordinateToGeoPoint(
                    position, properties, t ? t : featureTime.value_or(kFallbackTime), false);
                if (!point) {
                    continue;
                }
                activity.points.push_back(*point);
                for (const auto& [name, lists] : channels) {
                    // Channel values are nested like the coordinates, so the inner entry must
                    // itself be a list before j is looked up.
                    if (i < lists->size() && (*lists)[i].is_array() && j < (*lists)[i].size()) {
                        if (const auto number = finiteNumber((*lists)[i][j])) {
                            activity.channels.append(Channel(name), Sample{point->time, *number});
                        }
                    }
                }
            }
        }
    } else if (type == "Polygon") {
        // The first ring is the outer boundary; it exists because empty coordinates have returned
        // above. Further rings are counted as holes, so three rings report two.
        const Json& outer = (*coordinates)[0];
        if (outer.is_array()) {
            readLine(outer, properties, activity);
        }
        if (coordinates->size() >= 2) {
            diagnostics_.push_back(geojsonDiagnostic(
                ParseSeverity::warning, "geojson.polygon_holes_dropped",
                "Polygon has " + std::to_string(coordinates->size() - 1) +
                    " interior ring(s) (holes) that are not representable as an activity track."));
        }
    } else {
        diagnostics_.push_back(geojsonDiagnostic(ParseSeverity::warning,
                                                 "geojson.unsupported_geometry",
                                                 "Unsupported geometry type: " + type));
    }

    // An unsupported geometry ends here as well and so gets this error after its warning. Sport,
    // metadata, summary and device are read just for a feature that gave points.
    if (activity.points.empty()) {
        diagnostics_.push_back(geojsonDiagnostic(ParseSeverity::error, "geojson.no_points",
                                                 "No valid coordinates found in geometry"));
        return {};
    }
    activity.sport = parseSport(properties);
    for (const auto& [key, value] : properties.items()) {
        // Keeps plain values; the type test leaves out lists such as "coordTimes". A numeric
        // property of a single Point can end up here and as a channel sample.
        if ((value.is_string() || value.is_number() || value.is_boolean()) &&
            !isExcludedFromMetadata(key)) {
            activity.metadata[key] = value;
        }
    }
    if (const Json* calories = member(properties, "total_calories")) {
        // The summary is created once there is a number to put in it, so its absence means that no
        // calories were given.
        if (const auto number = finiteNumber(*calories)) {
            activity.summary = ActivitySummary{};
            activity.summary->totalCalories = number;
        }
    }
    if (const Json* manufacturer =
            memberOfType(properties, "device_manufacturer", Json::value_t::string)) {
        activity.device = ActivityDeviceMetadata{};
        activity.device->manufacturer = manufacturer->get<std::string>();
    }
    return activity;
}

// False for a value that is not an object or has no geometry object. A true result thus guarantees
// the geometry, which the Point collection below dereferences without a check.
bool isPointFeature(const Json& feature) {
    const Json* geometry = objectMember(feature, "geometry");
    return geometry != nullptr && typeText(member(*geometry, "type")) == "Point";
}

// Chooses between three readings: one feature is read as if it stood alone, several Points become
// one track, and the rest is sorted into tracks, stray Points and malformed features.
RawActivity GeojsonReading::parseFeatureCollection(const Json& collection) {
    const Json* features = arrayMember(collection, "features");
    if (features == nullptr || features->empty()) {
        diagnostics_.push_back(geojsonDiagnostic(ParseSeverity::error, "geojson.empty_collection",
                                                 "FeatureCollection has no features"));
        return {};
    }
    // A lone Point comes this way too and so gets metadata, summary and device, which the joined
    // Points below do not.
    if (features->size() == 1) {
        return parseFeature((*features)[0]);
    }
    // The points keep the order of the features; they are not sorted by time. A single feature
    // that is not a Point sends the whole collection to the mixed case below.
    if (std::all_of(features->begin(), features->end(), isPointFeature)) {
        RawActivity activity;
        static const Json kNoProperties = Json::object();
        for (const auto& feature : *features) {
            const Json* propertiesMember = objectMember(feature, "properties");
            const Json& properties = propertiesMember ? *propertiesMember : kNoProperties;
            const Json* coordinates =
                arrayMember(*objectMember(feature, "geometry"), "coordinates");
            if (coordinates == nullptr) {
                diagnostics_.push_back(
                    geojsonDiagnostic(ParseSeverity::warning, "geojson.point.invalid_coordinate",
                                      "Feature geometry missing coordinates; point skipped."));
                continue;
            }
            auto point = coordinateToGeoPoint(*coordinates, properties, std::nullopt, true);
            if (!point) {
                continue;
            }
            // The sport comes from the first feature with a usable point. If that one names no
            // sport, later features are not asked.
            if (activity.points.empty()) {
                activity.sport = parseSport(properties);
            }
            collectChannelSamples(point->time, properties, activity.channels);
            activity.points.push_back(std::move(*point));
        }
        if (activity.points.empty()) {
            diagnostics_.push_back(geojsonDiagnostic(ParseSeverity::error, "geojson.no_points",
                                                     "No valid coordinates found in Point "
                                                     "FeatureCollection"));
            return {};
        }
        return activity;
    }

    // Points and malformed features are counted first, so that each kind gives one diagnostic with
    // a total. Two Points and a feature with a null geometry give points = 2, malformed = 1 and no
    // track, which ends in the error below.
    std::size_t malformed = 0;
    std::size_t points = 0;
    std::vector<const Json*> tracks;
    for (const auto& feature : *features) {
        if (!feature.is_object() || objectMember(feature, "geometry") == nullptr) {
            ++malformed;
        } else if (isPointFeature(feature)) {
            ++points;
        } else {
            // Other geometry types land here too, supported or not; parseFeature reports those it
            // cannot read.
            tracks.push_back(&feature);
        }
    }
    if (points > 0) {
        diagnostics_.push_back(geojsonDiagnostic(
            ParseSeverity::warning, "geojson.point_features_dropped",
            std::to_string(points) +
                " standalone Point feature(s) alongside track geometry are not representable "
                "here and were dropped."));
    }
    if (malformed > 0) {
        diagnostics_.push_back(geojsonDiagnostic(
            ParseSeverity::warning, "geojson.malformed_feature_dropped",
            std::to_string(malformed) +
                " feature(s) were not a JSON object or had no valid geometry, and were "
                "dropped."));
    }
    if (tracks.empty()) {
        diagnostics_.push_back(geojsonDiagnostic(ParseSeverity::error, "geojson.no_points",
                                                 "No track geometry found in FeatureCollection"));
        return {};
    }
    RawActivity primary = parseFeature(*tracks.front());
    std::vector<RawActivity> additional;
    // Later tracks without points are left out, but the diagnostics they caused stay in the shared
    // list.
    for (std::size_t i = 1; i < tracks.size(); ++i) {
        RawActivity extra = parseFeature(*tracks[i]);
        if (!extra.points.empty()) {
            additional.push_back(std::move(extra));
        }
    }
    if (!additional.empty()) {
        primary.additionalTracks = std::move(additional);
    }
    return primary;
}

// On an unusable document the activity stays empty and the diagnostics say why. The list is moved
// out, so one object serves one read.
ActivityParseResult GeojsonReading::read(const Json& document) {
    RawActivity activity;
    if (!document.is_object()) {
        diagnostics_.push_back(geojsonDiagnostic(ParseSeverity::error, "geojson.invalid_type",
                                                 "GeoJSON must be a JSON object"));
    } else {
        const std::string type = typeText(member(document, "type"));
        if (type == "FeatureCollection") {
            activity = parseFeatureCollection(document);
        } else if (type == "Feature") {
            activity = parseFeature(document);
        } else {
            diagnostics_.push_back(
                geojsonDiagnostic(ParseSeverity::error, "geojson.unsupported_type",
                                  "Expected GeoJSON Feature or FeatureCollection, got: " + type));
        }
    }
    return ActivityParseResult{std::move(activity), std::move(diagnostics_)};
}

}  // namespace

ActivityParseResult GeojsonParser::parse(std::string_view text) const {
    try {
        // Works on the text, before the parser builds a tree from it. The tree is local and must
        // last until read returns, because the reading follows pointers into it.
        ensureJsonNestingWithinLimit(text);
        const Json document = Json::parse(text.begin(), text.end());
        GeojsonReading reading;
        return reading.read(document);
    } catch (const std::exception& e) {
        ActivityParseResult result;
        result.diagnostics.push_back(geojsonDiagnostic(
            ParseSeverity::error, "geojson.parse_error",
            std::string("Failed to parse GeoJSON: ") + std::string(trimBlanks(e.what()))));
        return result;
    }
}

}  // namespace korvalt
