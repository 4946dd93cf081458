#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/local_zone.h"
#include "core/kvt/kvt_snapshot_lists.h"

namespace korvalt {

// Which long list of a snapshot's text an array is; `sub` tells the work mode (an index of
// KvtTakenLists::kTrackModeKeys) or the metric channel (MetricChannelId's).
enum class KvtTakenListKind {
    none,
    fixes,
    track,
    compass,
    tSec,
    series,
    findAttempts,
    georefEvents
};

struct KvtTakenListId {
    KvtTakenListKind kind = KvtTakenListKind::none;
    std::size_t sub = 0;
};

// The keys a long list stands at, from the top of the snapshot.
struct KvtTakenListPath {
    std::array<std::string_view, 4> keys{};
    std::size_t length = 0;
};

// The long lists parseKvtSnapshotJson takes out of a snapshot's text into `lists`: where each
// stands, how an element is read into its record, and the first bad element kept in its place.
class KvtTakenLists {
  public:
    // The keys of "modes" whose tracks are read: the work modes, then the first format's names.
    static constexpr std::array<std::string_view, 5> kTrackModeKeys{"mapPlan", "gpsFact", "demo",
                                                                    "own", "gps"};

    KvtTakenLists(const LocalZone& zone, KvtSnapshotLists& lists) : zone_(zone), lists_(lists) {}

    // The keys of a snapshot's top level that its readers look at; a value under any other key
    // is dropped as it is parsed.
    static bool readsTopLevelKey(std::string_view key);
    static std::optional<std::size_t> trackModeIndex(std::string_view key);
    static std::optional<std::size_t> metricChannelIndex(std::string_view key);
    static KvtTakenListPath pathOf(KvtTakenListId id);
    // Every list that may be taken.
    static const std::vector<KvtTakenListId>& all();

    // Reads `element` onto the end of its list; false when it does not read (for a list of
    // objects, also when it is no object).
    bool take(KvtTakenListId id, const Json& element);
    // Drops what was taken of a list, its memory too.
    void clearTaken(KvtTakenListId id);
    // The kept fault of a list that keeps its bad element; nullptr for the metric series, whose
    // faults are noted by the bad element's index alone.
    std::optional<KvtListFault>* faultOf(KvtTakenListId id);
    bool hasFault(KvtTakenListId id);
    // Element `index` did not read: kept as the list's fault (the metric series note its index).
    void setFault(KvtTakenListId id, std::size_t index, Json&& element);
    void clearFault(KvtTakenListId id);

  private:
    std::vector<PixelTrackPoint>& trackPoints(std::size_t mode);

    const LocalZone& zone_;
    KvtSnapshotLists& lists_;
};

}  // namespace korvalt
