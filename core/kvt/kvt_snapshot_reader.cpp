/*
 * Builds a KvtSnapshot from the JSON of a saved session, in the current format or the first one.
 * KvtSnapshot::fromJson wraps readKvtSnapshot, which settles the layer set, merges the flat and
 * dual forms of the course, then reads the remaining keys and assembles the result. Long lists may
 * already have been taken out of the JSON into KvtSnapshotLists; where the JSON's own list is
 * empty, the fault kept for it is thrown first and the records are then moved out. The order of
 * the reads matters, since it decides which of several faults is reported.
 */
#include <charconv>
#include <string>
#include <string_view>

#include "core/kvt/kvt_json_read.h"
#include "core/kvt/kvt_snapshot.h"
#include "core/kvt/kvt_snapshot_lists.h"
#include "core/models/work_mode.h"

namespace korvalt {

namespace {

const Json kNull;
const Json kEmptyObject = Json::object();

// Returns a reference into `object`, or to kNull when the key is absent, so `object` must outlive
// the result, and a missing key looks the same to the caller as a stored null.
const Json& valueOrNull(const Json& object, std::string_view key) {
    const auto it = object.find(key);
    return it == object.end() ? kNull : *it;
}

// A leg index is decimal text with an optional sign, consumed whole.
std::optional<int> parseLegIndex(std::string_view text) {
    // std::from_chars takes a leading minus but no plus, so the plus is cut off here. A minus
    // right after it is refused, or "+-3" would pass as -3.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // Overflow shows in `ec` and leftover text in `ptr`: "12" gives 12, while "12a" stops at the
    // "a" and gives none. A lone "+" is empty by now and gives none too.
    if (text.empty() || ec != std::errc{} || ptr != end) {
        return std::nullopt;
    }
    return value;
}

template <class T, class Read>
std::vector<T> readObjectList(const Json& json, std::string_view key, Read read) {
    std::vector<T> out;
    if (const Json* list = kvtjson::optionalObjectList(json, key)) {
        out.reserve(list->size());
        for (const Json& item : *list) {
            out.push_back(read(item));
        }
    }
    return out;
}

// The track of mode key `key` read from `data`, with the points taken out of its text in place of
// its emptied list, or the error of the first of them that did not read.
KvtModeData readModeData(const Json& data, std::string_view key, KvtSnapshotLists* lists) {
    KvtModeData entry = KvtModeData::fromJson(data);
    // A track still written out in the JSON is used as it is. `key` must be one that trackFaultOf
    // and trackOf know, since both results are dereferenced.
    if (lists != nullptr && entry.track.points.empty()) {
        // Has to come before the move, or a track with a bad point would be accepted as if it had
        // read whole. For the key "demo" the path is "modes.demo.track.points".
        throwKvtTrackFault(*lists->trackFaultOf(key),
                           "modes." + std::string(key) + ".track.points");
        entry.track.points = std::move(*lists->trackOf(key));
    }
    return entry;
}

// Later first-format keys fold into the entry already read for their mode: their params win,
// and their track wins only when it has points, so an empty "own" never hides a "demo" run.
KvtModes readModes(const Json& json, KvtSnapshotLists* lists) {
    KvtModes modes;
    const Json* modeJson = json::optionalObject(json, "modes");
    if (modeJson == nullptr) {
        return modes;
    }
    // The current keys go first, so that `modes` already holds their entries when the first-format
    // keys are folded in below.
    for (const WorkMode mode : kWorkModes) {
        if (const Json* data = kvtjson::lenientObject(*modeJson, enumName(mode))) {
            modes.set(mode, readModeData(*data, enumName(mode), lists));
        }
    }
    struct LegacyKey {
        const char* key;
        WorkMode mode;
    };
    // The order is a ranking: "own" comes after "demo" and both stand for mapPlan, so when both
    // have points the track of "own" stays.
    constexpr LegacyKey kLegacyKeys[] = {
        {"demo", WorkMode::mapPlan}, {"own", WorkMode::mapPlan}, {"gps", WorkMode::gpsFact}};
    for (const LegacyKey& legacy : kLegacyKeys) {
        const Json* data = kvtjson::lenientObject(*modeJson, legacy.key);
        if (data == nullptr) {
            continue;
        }
        KvtModeData entry = readModeData(*data, legacy.key, lists);
        // With 300 points in "demo" and none in "own", mapPlan ends with the params of "own" and
        // the 300 points of "demo". The track is copied before set() touches the entry that
        // `earlier` points to.
        if (const KvtModeData* earlier = modes.find(legacy.mode);
            earlier != nullptr && entry.track.points.empty()) {
            entry.track = earlier->track;
        }
        modes.set(legacy.mode, std::move(entry));
    }
    return modes;
}

// A list of objects read element by element, or, where the parse took it out (`taken`, its
// emptied place in `json`), moved in after the error of its first bad element, if any.
template <class T, class Read, class ThrowFault>
std::vector<T> readTakenObjectList(const Json& json, std::string_view key, Read read,
                                   std::vector<T>* taken, ThrowFault throwFault) {
    // Elements still present in the JSON win over `taken`. throwFault runs only when `taken` is
    // not null, so a caller's callback may dereference the lists that `taken` points into; it runs
    // before the move, so that a kept fault stops the read before any record is handed over.
    std::vector<T> out = readObjectList<T>(json, key, read);
    if (taken != nullptr && out.empty()) {
        throwFault();
        out = std::move(*taken);
    }
    return out;
}

std::vector<Instant> readInstantList(const Json& json, std::string_view key,
                                     const LocalZone& zone) {
    std::vector<Instant> out;
    if (const Json* list = json::optionalArray(json, key)) {
        out.reserve(list->size());
        for (const Json& item : *list) {
            if (!item.is_string()) {
                // Each earlier element has pushed exactly one instant, so out.size() is the index
                // of the current one: a bad third element is reported as index 2.
                json::throwElementTypeError(json, key, out.size(), "date-time text");
            }
            out.push_back(json::instantOf(item, item.get_ref<const std::string&>(), zone));
        }
    }
    return out;
}

// A key that is no leg index is skipped without an error. "4" and "+4" name the same leg, and the
// one visited last replaces the other.
std::map<int, std::string> readLegComments(const Json& json) {
    std::map<int, std::string> out;
    if (const Json* comments = kvtjson::lenientObject(json, "legComments")) {
        for (const auto& [key, value] : comments->items()) {
            if (const auto leg = parseLegIndex(key)) {
                out[*leg] = kvtjson::textForm(value);
            }
        }
    }
    return out;
}

// `a` and `b` as one list in the order of their sequence numbers, each keeping its own order;
// of two controls with the same number, `a`'s comes first.
std::vector<KvtControl> joinedBySeq(const std::vector<KvtControl>& a,
                                    const std::vector<KvtControl>& b) {
    std::vector<KvtControl> out;
    out.reserve(a.size() + b.size());
    auto i = a.begin();
    auto j = b.begin();
    while (i != a.end() || j != b.end()) {
        // The tests run in this order so that neither iterator is read at its end: once `b` is
        // used up, the loop condition guarantees that `i` is valid. With numbers 1, 3 in `a` and
        // 2, 3 in `b`, the result is 1, 2, the 3 of `a`, the 3 of `b`. An input that is not in
        // number order is not sorted here.
        if (j == b.end() || (i != a.end() && i->seq <= j->seq)) {
            out.push_back(*i++);
        } else {
            out.push_back(*j++);
        }
    }
    return out;
}

// Declared ahead because KvtSnapshot::fromJson, which stands outside the unnamed namespace, calls
// it before its definition.
KvtSnapshot readKvtSnapshot(const Json& json, const LocalZone& zone, KvtSnapshotLists* lists);

}  // namespace

// A key of the wrong type is named by its path in the session ("start.gps.lat"): a package's
// user finds the fault by it.
KvtSnapshot KvtSnapshot::fromJson(const Json& json, const LocalZone& zone,
                                  KvtSnapshotLists* lists) {
    return json::readDocument(json, [&] { return readKvtSnapshot(json, zone, lists); });
}

namespace {

KvtSnapshot readKvtSnapshot(const Json& json, const LocalZone& zone, KvtSnapshotLists* lists) {
    json::requireObject(json, "a session snapshot");

    const int version = json::optionalInteger<int>(json, "kvtVersion").value_or(1);
    // Version 1, also assumed when "kvtVersion" is absent, holds all layers whatever "layers"
    // says. Later versions are normalised here because fromJson does not do it: a list of "pixel"
    // alone loses it for want of "map". A missing "layers" arrives as null and gives all layers.
    const LayerManifest layers =
        version > 1 ? LayerManifest::fromJson(valueOrNull(json, "layers")).normalized()
                    : LayerManifest::allLayers();

    const Json* map = kvtjson::lenientObject(json, "map");
    const Json& mapJson = map != nullptr ? *map : kEmptyObject;

    // The course: flat marks, then the dual form, each filling in what the other lacks.
    std::optional<KvtEntity> start;
    if (const Json* s = json::optionalObject(json, "start")) {
        start = KvtEntity::fromJson(*s);
    }
    std::optional<KvtEntity> finish;
    if (const Json* f = json::optionalObject(json, "finish")) {
        finish = KvtEntity::fromJson(*f);
    }
    std::vector<KvtControl> controls = readObjectList<KvtControl>(
        json, "controls", [&](const Json& c) { return KvtControl::fromJson(c, zone); });
    // Controls known by their GPS positions alone, on no map yet, written apart from the
    // course's lists.
    const std::vector<KvtControl> gpsOnly = readObjectList<KvtControl>(
        json, "gpsOnlyControls",
        [&](const Json& c) { return KvtControl::fromGpsOnlyJson(c, zone); });
    KvtDualCourse dualCourse = KvtDualCourse::fromJson(valueOrNull(json, "course"), zone);
    // The flat marks are converted before the GPS-only controls join them, or those would go into
    // the conversion as ordinary flat controls.
    if (dualCourse.isEmpty()) {
        dualCourse = KvtDualCourse::fromFlatV1(controls, finish, start);
    }
    // Cleared after the conversion and before the fallbacks below, so that without the pixel layer
    // no pixel mark of the dual course, stored or converted, can fill in the flat start, finish or
    // controls.
    if (!layers.hasPixel()) {
        dualCourse.pixel = {};
    }
    // A missing flat start or finish comes from the GPS side first and the pixel side second; with
    // neither it stays unset. The controls below prefer the pixel side instead.
    if (!start) {
        start = dualCourse.gps.start ? dualCourse.gps.start : dualCourse.pixel.start;
    }
    if (!finish) {
        finish = dualCourse.gps.finish ? dualCourse.gps.finish : dualCourse.pixel.finish;
    }
    if (controls.empty()) {
        controls = !dualCourse.pixel.controls.empty() ? dualCourse.pixel.controls
                                                      : dualCourse.gps.controls;
    }
    // They are the course's controls as much as those on the map: the flat list and the GPS
    // side take them in, each in the order of the controls' numbers.
    if (!gpsOnly.empty()) {
        // Joined only after the empty test on `controls`: any sooner, and a file without a flat
        // list would seem to have one, leaving out the dual course's controls. The pixel side does
        // not get them.
        controls = joinedBySeq(controls, gpsOnly);
        dualCourse.gps.controls = joinedBySeq(dualCourse.gps.controls, gpsOnly);
    }

    std::optional<WorkMode> workMode;
    if (const auto text = json::optionalString(json, "workMode")) {
        workMode = WorkModeX::parseStored(*text);
    }
    std::optional<FieldStage> fieldStage;
    if (const auto text = json::optionalString(json, "fieldStage")) {
        fieldStage = enumFromName<FieldStage>(*text);
    }
    std::optional<Instant> gpsT0;
    // Only text is read: a gpsT0 of another type counts as absent, and so does a landmarkHuntOrder
    // below.
    if (const Json& t0 = valueOrNull(json, "gpsT0"); t0.is_string()) {
        gpsT0 = json::instantOf(t0, t0.get_ref<const std::string&>(), zone);
    }
    std::optional<LandmarkHuntOrder> huntOrder;
    if (const Json& order = valueOrNull(json, "landmarkHuntOrder"); order.is_string()) {
        huntOrder = enumFromName<LandmarkHuntOrder>(order.get_ref<const std::string&>());
    }

    std::optional<CompassDeviationLog> compassDeviation;
    if (const Json* log = kvtjson::lenientObject(json, "compassDeviation")) {
        compassDeviation = CompassDeviationLog::fromJson(*log, zone);
        // The taken events need their "compassDeviation" object to be still in the JSON; without
        // it neither they nor their fault are looked at.
        if (lists != nullptr && compassDeviation->events.empty()) {
            throwKvtCompassFault(*lists, zone);
            compassDeviation->events = std::move(lists->compassEvents);
        }
    }
    std::optional<MetricSeriesBundle> metricSeries;
    if (const Json* bundle = kvtjson::lenientObject(json, "metricSeries")) {
        metricSeries = MetricSeriesBundle::fromJson(
            *bundle, zone, lists != nullptr ? &lists->metricSeries : nullptr);
    }
    std::optional<GpsShowSelection> gpsShow;
    if (const Json* selection = kvtjson::lenientObject(json, "gpsShow")) {
        gpsShow = gpsShowSelectionFromJson(*selection);
    }

    // A "scenario" object supersedes the first format's loose scenario keys.
    const Json* scenarioJson = kvtjson::lenientObject(json, "scenario");
    std::optional<KvtScenarioBlock> scenario;
    std::optional<std::string> scenarioId;
    std::optional<std::string> scenarioHandoffTarget;
    // The loose ids are not even looked up once there is a "scenario" object, so at most one of
    // the two forms ends up set.
    if (scenarioJson != nullptr) {
        scenario = KvtScenarioBlock::fromJson(*scenarioJson);
    } else {
        scenarioId = json::optionalString(json, "scenarioId");
        scenarioHandoffTarget = json::optionalString(json, "scenarioHandoffTarget");
    }
    std::optional<KvtAssignmentProvenance> assignment;
    if (const Json* a = kvtjson::lenientObject(json, "assignment")) {
        assignment = KvtAssignmentProvenance::fromJson(*a, zone);
    }
    std::optional<std::string> competitionId;
    if (const Json* competition = kvtjson::lenientObject(json, "competition")) {
        competitionId = json::optionalString(*competition, "competitionId");
    }
    std::optional<GeoreferenceActiveSet> georeference;
    if (const Json* set = kvtjson::lenientObject(json, "georeference")) {
        georeference = GeoreferenceActiveSet::fromJson(*set);
    }
    double rotationDeg = 0.0;
    std::optional<Pixel> rotationPivot;
    if (const Json* rotation = kvtjson::lenientObject(json, "mapRotation")) {
        rotationDeg = json::optionalDouble(*rotation, "deg").value_or(0.0);
        if (const Json* pivot = kvtjson::lenientObject(*rotation, "pivot")) {
            rotationPivot = Pixel::fromJson(*pivot);
        }
    }

    // The remaining keys, read in the order of the first format's record so that a file with
    // several faults reports the same one first as it always has.
    const int imageWidthPx = json::optionalInteger<int>(mapJson, "imageWidthPx").value_or(0);
    const int imageHeightPx = json::optionalInteger<int>(mapJson, "imageHeightPx").value_or(0);
    const double distanceKm = json::optionalDouble(json, "distanceKm").value_or(5.0);
    const Duration playDuration =
        json::optionalSeconds(json, "playDurationSec").value_or(std::chrono::seconds(60));
    const bool gpsTrackFrozen = json::optionalBool(json, "gpsTrackFrozen").value_or(false);
    const bool gpsRecording = json::optionalBool(json, "gpsRecording").value_or(false);
    // Read before the raw fixes, so with one bad point in a mode's track and another in
    // "rawGpsPoints", the one in the track is reported.
    KvtModes modes = readModes(json, lists);
    std::vector<TrackPoint> rawGpsPoints = readObjectList<TrackPoint>(
        json, "rawGpsPoints", [&](const Json& p) { return TrackPoint::fromJson(p, zone); });
    if (lists != nullptr && rawGpsPoints.empty()) {
        throwKvtFixesFault(*lists, zone);
        rawGpsPoints = std::move(lists->rawGpsPoints);
    }
    const bool showTrackLine = json::optionalBool(json, "showTrackLine").value_or(false);
    const double playTSec = json::optionalDouble(json, "playTSec").value_or(0.0);
    const bool scattering = json::optionalBool(json, "scattering").value_or(false);
    const std::optional<double> magneticNorthDeltaDeg =
        json::optionalDouble(json, "magneticNorthDeltaDeg");
    std::vector<Instant> sfSwitchTimesUtc = readInstantList(json, "sfSwitchTimesUtc", zone);
    std::vector<LandmarkAnchor> landmarks = readObjectList<LandmarkAnchor>(
        json, "landmarks", [&](const Json& l) { return LandmarkAnchor::fromJson(l, zone); });
    std::vector<LandmarkFindAttempt> landmarkFindAttempts =
        readTakenObjectList<LandmarkFindAttempt>(
            json, "landmarkFindAttempts",
            [&](const Json& a) { return LandmarkFindAttempt::fromJson(a, zone); },
            lists != nullptr ? &lists->landmarkFindAttempts : nullptr,
            [&] { throwKvtFindAttemptsFault(*lists, zone); });
    std::optional<std::string> osId = json::optionalString(json, "osId");

    // Braced initialisers run in the order written, so the reads still left in here, from
    // "georefEvents" on, report their faults after the keys above. "exportedAt" goes through
    // requireInstant as the very last, so its fault shows only when everything else has read.
    return KvtSnapshot{
        .session =
            {
                .imageWidthPx = imageWidthPx,
                .imageHeightPx = imageHeightPx,
                .workMode = workMode,
                .distanceKm = distanceKm,
                .playDuration = playDuration,
                .gpsTrackFrozen = gpsTrackFrozen,
                .rawGpsPoints = std::move(rawGpsPoints),
                .compassDeviation = std::move(compassDeviation),
                .fieldStage = fieldStage,
                .gpsT0 = gpsT0,
                .metricSeries = std::move(metricSeries),
                .gpsShow = std::move(gpsShow),
                .showTrackLine = showTrackLine,
                .playTSec = playTSec,
                .scattering = scattering,
                .magneticNorthDeltaDeg = magneticNorthDeltaDeg,
                .sfSwitchTimesUtc = std::move(sfSwitchTimesUtc),
                .landmarks = std::move(landmarks),
                .landmarkFindAttempts = std::move(landmarkFindAttempts),
                .landmarkHuntOrder = huntOrder,
                .scenario = std::move(scenario),
                .assignment = std::move(assignment),
                .competitionId = std::move(competitionId),
                .georeferenceActiveSet = std::move(georeference),
                .georefEvents = readTakenObjectList<GeorefChangeEvent>(
                    json, "georefEvents",
                    [&](const Json& e) { return GeorefChangeEvent::fromJson(e, zone); },
                    lists != nullptr ? &lists->georefEvents : nullptr,
                    [&] { throwKvtGeorefEventsFault(*lists, zone); }),
                .mapRotationDeg = rotationDeg,
                .mapRotationPivot = rotationPivot,
                .gpsFitOverlay = GpsFitOverlay::fromJson(valueOrNull(json, "gpsFitOverlay")),
                .legComments = readLegComments(json),
                .sessionKind = SessionKindX::tryParse(json::optionalString(json, "sessionKind")),
            },
        .gpsRecording = gpsRecording,
        .start = std::move(start),
        .finish = std::move(finish),
        .controls = std::move(controls),
        .dualCourse = std::move(dualCourse),
        .modes = std::move(modes),
        .scenarioId = std::move(scenarioId),
        .scenarioHandoffTarget = std::move(scenarioHandoffTarget),
        .osId = std::move(osId),
        .layers = layers,
        .mapFingerprint = json::optionalString(json, "mapFingerprint"),
        .cognitive = KvtCognitiveBlock::fromJson(valueOrNull(json, "cognitive"), zone),
        .exportedAt = json::requireInstant(json, "exportedAt", zone),
    };
}

}  // namespace
}  // namespace korvalt
