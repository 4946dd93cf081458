/*
 * Fills KvtSnapshotLists with the long lists of a snapshot, one element at a time, and keeps the
 * fault of a list with a bad element. A KvtTakenListId picks the list: pathOf tells where it
 * stands, take reads an element onto its end, and setFault notes one that did not read. Records
 * and faults go into the lists passed to the constructor, where the snapshot reader finds them.
 * The metric series have their own branch in the fault methods, because they keep a bad element's
 * index and not the element.
 */
#include "core/kvt/kvt_taken_lists.h"

#include <utility>

#include "core/import/metric_channel_catalog.h"
#include "core/kvt/kvt_mode_data.h"
#include "core/kvt/kvt_read_schema.h"

namespace korvalt {

bool KvtTakenLists::readsTopLevelKey(std::string_view key) {
    return KvtReadSchema::member(KvtReadSchema::root(), key).reads;
}

// The index serves as `sub` of a track's id and follows the order of kTrackModeKeys: "demo" gives
// 2, and an unknown key gives none.
std::optional<std::size_t> KvtTakenLists::trackModeIndex(std::string_view key) {
    for (std::size_t i = 0; i < kTrackModeKeys.size(); ++i) {
        if (kTrackModeKeys[i] == key) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> KvtTakenLists::metricChannelIndex(std::string_view key) {
    if (const auto id = enumFromName<MetricChannelId>(key)) {
        // The enum value is itself the index by which `series`, `seriesFault` and the enum's names
        // are looked up, so their order must match that of MetricChannelId.
        return static_cast<std::size_t>(*id);
    }
    return std::nullopt;
}

// `length` tells how many of the four keys count. A track with `sub` 2 gives "modes", "demo",
// "track", "points" and length 4; `none` gives length 0. `sub` must be a valid index for its kind.
KvtTakenListPath KvtTakenLists::pathOf(KvtTakenListId id) {
    switch (id.kind) {
        case KvtTakenListKind::fixes:
            return {{"rawGpsPoints"}, 1};
        case KvtTakenListKind::findAttempts:
            return {{"landmarkFindAttempts"}, 1};
        case KvtTakenListKind::georefEvents:
            return {{"georefEvents"}, 1};
        case KvtTakenListKind::compass:
            return {{"compassDeviation", "events"}, 2};
        case KvtTakenListKind::tSec:
            return {{"metricSeries", "tSec"}, 2};
        case KvtTakenListKind::series:
            return {{"metricSeries", "series", EnumTraits<MetricChannelId>::names[id.sub]}, 3};
        case KvtTakenListKind::track:
            return {{"modes", kTrackModeKeys[id.sub], "track", "points"}, 4};
        case KvtTakenListKind::none:
            break;
    }
    return {{}, 0};
}

const std::vector<KvtTakenListId>& KvtTakenLists::all() {
    // Built once, on the first call, and shared by later ones. `none` is left out, as it stands
    // for no list.
    static const std::vector<KvtTakenListId> kLists = [] {
        std::vector<KvtTakenListId> out{{KvtTakenListKind::fixes},
                                        {KvtTakenListKind::findAttempts},
                                        {KvtTakenListKind::georefEvents},
                                        {KvtTakenListKind::compass},
                                        {KvtTakenListKind::tSec}};
        for (std::size_t c = 0; c < kMetricChannelCount; ++c) {
            out.push_back({KvtTakenListKind::series, c});
        }
        for (std::size_t m = 0; m < kTrackModeKeys.size(); ++m) {
            out.push_back({KvtTakenListKind::track, m});
        }
        return out;
    }();
    return kLists;
}

std::vector<PixelTrackPoint>& KvtTakenLists::trackPoints(std::size_t mode) {
    return *lists_.trackOf(kTrackModeKeys[mode]);
}

std::optional<KvtListFault>* KvtTakenLists::faultOf(KvtTakenListId id) {
    switch (id.kind) {
        case KvtTakenListKind::fixes:
            return &lists_.rawGpsFault;
        case KvtTakenListKind::track:
            return lists_.trackFaultOf(kTrackModeKeys[id.sub]);
        case KvtTakenListKind::compass:
            return &lists_.compassFault;
        case KvtTakenListKind::findAttempts:
            return &lists_.landmarkFindAttemptsFault;
        case KvtTakenListKind::georefEvents:
            return &lists_.georefEventsFault;
        default:
            return nullptr;
    }
}

bool KvtTakenLists::hasFault(KvtTakenListId id) {
    switch (id.kind) {
        case KvtTakenListKind::tSec:
            return lists_.metricSeries.tSecFault.has_value();
        case KvtTakenListKind::series:
            return lists_.metricSeries.seriesFault[id.sub].has_value();
        default:
            // The metric kinds, for which faultOf gives nullptr, are handled above; `none` gives
            // nullptr too and must not be passed.
            return faultOf(id)->has_value();
    }
}

// Replaces a fault already noted, so keeping the first one is up to the caller. For the metric
// series `element` is not moved from.
void KvtTakenLists::setFault(KvtTakenListId id, std::size_t index, Json&& element) {
    switch (id.kind) {
        case KvtTakenListKind::tSec:
            lists_.metricSeries.tSecFault = index;
            return;
        case KvtTakenListKind::series:
            lists_.metricSeries.seriesFault[id.sub] = index;
            return;
        default: {
            // Asked before the next statement moves the element away. The fault's last field is
            // set only for an element that is no object: a number at index 4 puts 4 in both
            // places, an object at index 4 leaves it unset.
            const bool object = element.is_object();
            *faultOf(id) = KvtListFault{index, std::move(element),
                                        object ? std::nullopt : std::optional(index)};
            return;
        }
    }
}

void KvtTakenLists::clearFault(KvtTakenListId id) {
    switch (id.kind) {
        case KvtTakenListKind::tSec:
            lists_.metricSeries.tSecFault.reset();
            return;
        case KvtTakenListKind::series:
            lists_.metricSeries.seriesFault[id.sub].reset();
            return;
        default:
            faultOf(id)->reset();
            return;
    }
}

// Each record is built before push_back runs, so an element that does not read leaves the list as
// it was. `element` itself is not changed, and the caller can still hand it to setFault.
bool KvtTakenLists::take(KvtTakenListId id, const Json& element) {
    try {
        switch (id.kind) {
            case KvtTakenListKind::fixes:
                if (!element.is_object()) {
                    return false;
                }
                lists_.rawGpsPoints.push_back(TrackPoint::fromJson(element, zone_));
                return true;
            case KvtTakenListKind::track:
                // There is no is_object test here or for the compass events; their own readers
                // judge the element.
                trackPoints(id.sub).push_back(KvtTrack::pointFromJson(element));
                return true;
            case KvtTakenListKind::compass:
                lists_.compassEvents.push_back(CompassDeviationEvent::fromJson(element, zone_));
                return true;
            case KvtTakenListKind::tSec:
                if (!element.is_number()) {
                    return false;
                }
                lists_.metricSeries.tSec.push_back(element.get<double>());
                return true;
            case KvtTakenListKind::series:
                // A null is kept as an empty entry so that later values hold their index: 1.5,
                // null, 2 gives three entries. In tSec a null is refused.
                if (element.is_null()) {
                    lists_.metricSeries.series[id.sub].push_back(std::nullopt);
                    return true;
                }
                if (!element.is_number()) {
                    return false;
                }
                lists_.metricSeries.series[id.sub].push_back(element.get<double>());
                return true;
            case KvtTakenListKind::findAttempts:
                if (!element.is_object()) {
                    return false;
                }
                lists_.landmarkFindAttempts.push_back(
                    LandmarkFindAttempt::fromJson(element, zone_));
                return true;
            case KvtTakenListKind::georefEvents:
                if (!element.is_object()) {
                    return false;
                }
                lists_.georefEvents.push_back(GeorefChangeEvent::fromJson(element, zone_));
                return true;
            case KvtTakenListKind::none:
                break;
        }
        return false;
    } catch (const std::exception&) {
        // The error's own message ends here; the caller learns only that the element did not read.
        return false;
    }
}

// Leaves the list's fault in place; clearFault drops that.
void KvtTakenLists::clearTaken(KvtTakenListId id) {
    switch (id.kind) {
        case KvtTakenListKind::fixes:
            lists_.rawGpsPoints = {};
            break;
        case KvtTakenListKind::track:
            trackPoints(id.sub) = {};
            break;
        case KvtTakenListKind::compass:
            lists_.compassEvents = {};
            break;
        case KvtTakenListKind::tSec:
            lists_.metricSeries.tSec = {};
            break;
        case KvtTakenListKind::series:
            lists_.metricSeries.series[id.sub] = {};
            break;
        case KvtTakenListKind::findAttempts:
            lists_.landmarkFindAttempts = {};
            break;
        case KvtTakenListKind::georefEvents:
            lists_.georefEvents = {};
            break;
        case KvtTakenListKind::none:
            break;
    }
}

}  // namespace korvalt
