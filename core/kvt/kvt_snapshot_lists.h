#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/local_zone.h"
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
// ("rawGpsPoints") and the points of the mapPlan and gpsFact tracks ("modes"). As JSON values a
// long session's points take ten times their own size; read this way they are never held as
// such. KvtSnapshot::fromJson takes them in place of the emptied lists of the parsed value, and
// fails where it meets a list with a fault as it would have failed reading that list whole.
struct KvtSnapshotLists {
    std::vector<TrackPoint> rawGpsPoints;
    std::vector<PixelTrackPoint> mapPlanTrack;
    std::vector<PixelTrackPoint> gpsFactTrack;
    std::optional<KvtListFault> rawGpsFault;
    std::optional<KvtListFault> mapPlanFault;
    std::optional<KvtListFault> gpsFactFault;
    // The work the parse took, in steps (a value, a member looked up, an element taken or
    // dropped): tests hold it proportional to the text.
    std::size_t parseSteps = 0;
};

// Parses snapshot text as parseJson does (FormatError for text that is not JSON or nests too
// deep), taking each element of the long lists out as it is parsed when it reads cleanly. A list
// whose element does not read is left empty in the value with its fault kept in `lists`, and
// KvtSnapshot::fromJson fails there with the error reading it whole gives, naming the element by
// its own index. A key given twice counts once, the last time, as in the parsed value. Time and
// memory grow with the text's length alone, however its lists and objects are made up.
Json parseKvtSnapshotJson(std::string_view text, const LocalZone& zone, KvtSnapshotLists& lists);

// Throws the error a faulty list of fixes (at "rawGpsPoints") gives when read whole; nothing
// without a fault.
void throwKvtFixesFault(const KvtSnapshotLists& lists, const LocalZone& zone);
// The same for a faulty pixel track whose points stand at `path` ("modes.mapPlan.track.points").
void throwKvtTrackFault(const std::optional<KvtListFault>& fault, std::string_view path);

}  // namespace korvalt
