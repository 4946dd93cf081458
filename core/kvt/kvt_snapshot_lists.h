#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/local_zone.h"
#include "core/import/metric_series_bundle.h"
#include "core/models/compass_deviation.h"
#include "core/models/georef_change_event.h"
#include "core/models/landmark_find_attempt.h"
#include "core/models/pixel_track.h"
#include "core/models/track_point.h"

namespace korvalt {

// The first element of a long list that did not read, kept alone: the list's other elements are
// dropped as they are parsed, since the read fails at this list whatever they hold.
struct KvtListFault {
    // The element's own index in the list.
    std::size_t index = 0;
    Json element;
    // The first element of the list that is no object, when there is one: a list of objects is
    // refused for it before any of its elements is read.
    std::optional<std::size_t> firstNonObject;
};

// The long lists of a snapshot's text, read while the text is parsed: the fixes
// ("rawGpsPoints"), the points of each work mode's track ("modes", under its own name or a first
// format's), the compass deviations, the metric series, the landmark finds and the georeference
// changes. As JSON values a long session's lists take ten times their own size; read this way
// they are never held as such. KvtSnapshot::fromJson takes them in place of the emptied lists of
// the parsed value, and fails where it meets a list with a fault as it would have failed reading
// that list whole.
struct KvtSnapshotLists {
    std::vector<TrackPoint> rawGpsPoints;
    std::vector<PixelTrackPoint> mapPlanTrack;
    std::vector<PixelTrackPoint> gpsFactTrack;
    // The tracks under the first format's mode keys "demo", "own" and "gps".
    std::vector<PixelTrackPoint> demoTrack;
    std::vector<PixelTrackPoint> ownTrack;
    std::vector<PixelTrackPoint> gpsTrack;
    std::vector<CompassDeviationEvent> compassEvents;
    std::vector<LandmarkFindAttempt> landmarkFindAttempts;
    std::vector<GeorefChangeEvent> georefEvents;
    MetricSeriesLists metricSeries;
    std::optional<KvtListFault> rawGpsFault;
    std::optional<KvtListFault> mapPlanFault;
    std::optional<KvtListFault> gpsFactFault;
    std::optional<KvtListFault> demoFault;
    std::optional<KvtListFault> ownFault;
    std::optional<KvtListFault> gpsFault;
    std::optional<KvtListFault> compassFault;
    std::optional<KvtListFault> landmarkFindAttemptsFault;
    std::optional<KvtListFault> georefEventsFault;
    // The work the parse took, in steps (a value, a member looked up, an element taken or
    // dropped): tests hold it proportional to the text.
    std::size_t parseSteps = 0;
    // The most values the parsed value held at once: an element of a long list counts while it
    // is parsed and no longer once taken out, a value nothing reads never counts. Tests hold it
    // the same however long the lists are.
    std::size_t peakHeldValues = 0;

    // The taken points and the fault of the track under mode key `key` ("mapPlan", "own", ...);
    // nullptr for a key whose track nothing reads.
    std::vector<PixelTrackPoint>* trackOf(std::string_view key);
    std::optional<KvtListFault>* trackFaultOf(std::string_view key);
};

// Parses snapshot text as parseJson does (FormatError for text that is not JSON or nests too
// deep), taking each element of the long lists out as it is parsed when it reads cleanly, and
// dropping as they are parsed the values no reader of a snapshot looks at (a member of any object
// it reads that KvtReadSchema does not name, at any depth; the elements of a list where an object
// is read and the members of an object where a list is, which the readers refuse or skip by type
// alone; what a top level that is no object holds). A list whose element does not read is left
// empty in the value with its fault kept in `lists`, and KvtSnapshot::fromJson fails there with the
// error reading it whole gives, naming the element by its own index. A key given twice counts once,
// the last time, as in the parsed value. Time and memory grow with the text's length alone, however
// its lists and objects are made up, and the memory no further than what the snapshot read from it
// holds.
Json parseKvtSnapshotJson(std::string_view text, const LocalZone& zone, KvtSnapshotLists& lists);

// Throws the error a faulty list of fixes (at "rawGpsPoints") gives when read whole; nothing
// without a fault.
void throwKvtFixesFault(const KvtSnapshotLists& lists, const LocalZone& zone);
// The same for a faulty pixel track whose points stand at `path` ("modes.mapPlan.track.points").
void throwKvtTrackFault(const std::optional<KvtListFault>& fault, std::string_view path);
// The same for the compass deviations ("compassDeviation.events").
void throwKvtCompassFault(const KvtSnapshotLists& lists, const LocalZone& zone);
// The same for the landmark finds ("landmarkFindAttempts") and the georeference changes
// ("georefEvents").
void throwKvtFindAttemptsFault(const KvtSnapshotLists& lists, const LocalZone& zone);
void throwKvtGeorefEventsFault(const KvtSnapshotLists& lists, const LocalZone& zone);

}  // namespace korvalt
