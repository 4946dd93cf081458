#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/local_zone.h"
#include "core/models/pixel_track.h"
#include "core/models/track_point.h"

namespace korvalt {

// The long lists of a snapshot's text, read while the text is parsed: the fixes
// ("rawGpsPoints") and the points of the mapPlan and gpsFact tracks ("modes"). As JSON values a
// long session's points take ten times their own size; read this way they are never held as
// such. KvtSnapshot::fromJson takes them in place of the emptied lists of the parsed value.
struct KvtSnapshotLists {
    std::vector<TrackPoint> rawGpsPoints;
    std::vector<PixelTrackPoint> mapPlanTrack;
    std::vector<PixelTrackPoint> gpsFactTrack;
};

// Parses snapshot text as parseJson does (FormatError for text that is not JSON or nests too
// deep), taking each element of the long lists out as it is parsed when it reads cleanly. The
// list whose element does not read stays in the value whole (the elements taken before it put
// back), so that KvtSnapshot::fromJson meets it and fails as it would on the whole text, naming
// the element by its own index. A key given twice
// counts once, the last time, as in the parsed value.
Json parseKvtSnapshotJson(std::string_view text, const LocalZone& zone, KvtSnapshotLists& lists);

}  // namespace korvalt
