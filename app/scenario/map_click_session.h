#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/enum_names.h"
#include "base/json.h"
#include "base/seams/clock.h"
#include "base/time.h"

namespace korvalt {

enum class MapClickPhase { author, ready, running, done };

template <>
struct EnumTraits<MapClickPhase> {
    static constexpr std::string_view typeName = "MapClickPhase";
    static constexpr std::array<std::string_view, 4> names{"author", "ready", "running", "done"};
};

// One target of the map-click test, in grid pixels.
struct MapClickItem {
    // The 1-based authoring number as decimal text.
    std::string id;
    double x = 0.0;
    double y = 0.0;
    std::string prompt;

    // {"id", "pixel": {"x", "y"}, "prompt"}; "prompt" only when not empty.
    Json toJson() const;
    // Strict: a missing or wrongly typed "id" or "pixel" throws TypeError; "prompt" may be
    // absent.
    static MapClickItem fromJson(const Json& value);

    bool operator==(const MapClickItem&) const = default;
};

// The sealed targets of one run.
struct MapClickPack {
    static constexpr std::string_view kSchema = "map_click_pack_v1";
    static constexpr double kDefaultRadiusPx = 48.0;

    std::string schema{kSchema};
    double radiusPx = kDefaultRadiusPx;
    std::vector<MapClickItem> items;

    // {"schema", "radiusPx", "items"}, in this order.
    Json toJson() const;
    // Strict like MapClickItem; a missing "radiusPx" reads 48 and missing "items" none.
    static MapClickPack fromJson(const Json& value);

    bool operator==(const MapClickPack&) const = default;
};

// Cube CQ07, point on map: the user authors 3 to 12 targets on a grid, seals them into a pack,
// then taps each target again when its prompt is shown. Speed and misses make the score.
class MapClickSession {
  public:
    static constexpr double kRadiusPx = 48.0;
    static constexpr int kMaxItems = 12;
    static constexpr std::size_t kMinItems = 3;

    // The clock times each target; it must outlive the session.
    explicit MapClickSession(const Clock& clock) : clock_(&clock) {}

    // A fresh author phase.
    void beginAuthor();
    // False outside the author phase or at 12 targets.
    bool authorAdd(std::string_view prompt, double x, double y);
    bool authorRemoveLast();
    // False with fewer than 3 targets; else the pack is sealed and the phase is `ready`.
    bool sealPack();
    void startRun();
    // A tap during the run; true when it found the last target.
    bool tap(double x, double y);
    void stop();

    double score() const;
    double avgSecPerItem() const;
    double avgErrorsPerItem() const;

    double radiusPx() const { return radiusPx_; }
    int maxItems() const { return maxItems_; }
    MapClickPhase phase() const { return phase_; }
    const std::vector<MapClickItem>& authored() const { return authored_; }
    const std::optional<MapClickPack>& pack() const { return pack_; }
    int index() const { return index_; }
    // The target asked for now, or none outside a run.
    const MapClickItem* currentItem() const;
    int missesCurrent() const { return missesCurrent_; }
    int missesTotal() const { return missesTotal_; }
    const std::vector<int>& itemMisses() const { return itemMisses_; }
    const std::vector<double>& itemSeconds() const { return itemSeconds_; }
    bool runStarted() const { return runStarted_; }
    bool finished() const { return finished_; }

  private:
    const Clock* clock_;
    double radiusPx_ = kRadiusPx;
    int maxItems_ = kMaxItems;
    MapClickPhase phase_ = MapClickPhase::author;
    std::vector<MapClickItem> authored_;
    std::optional<MapClickPack> pack_;
    int index_ = 0;
    int missesCurrent_ = 0;
    int missesTotal_ = 0;
    std::vector<int> itemMisses_;
    std::vector<double> itemSeconds_;
    // On the monotonic clock, so a change of the wall clock cannot distort a target's time.
    std::optional<Duration> itemStartedAt_;
    bool runStarted_ = false;
    bool finished_ = false;
};

}  // namespace korvalt
