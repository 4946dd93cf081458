#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "base/enum_names.h"
#include "base/time.h"
#include "core/models/work_mode.h"

namespace korvalt {

// Route stretch, in percent, of a leg nobody has set: the route run is taken as 20 % longer
// than the octile straight line.
inline constexpr double kDefaultStretchLp = 20.0;
inline constexpr double kDefaultDistanceKm = 5.0;

// The timing of one control.
struct KpParamSlot {
    // The number shown for the control; when none, its 1-based position is shown.
    std::optional<int> number;
    // Cumulative time from the start (not the leg time).
    std::optional<Duration> at;
    // Route stretch of the leg that ends at this control.
    double lpPercent = kDefaultStretchLp;
};

// The timing of the course in one work mode; changed in place.
class CourseParamsState {
  public:
    double distanceKm = kDefaultDistanceKm;
    // Time of day of the start, as a duration since local midnight.
    std::optional<Duration> startClock;
    // Finish time from the start.
    std::optional<Duration> finishAt;
    // Route stretch of the last leg.
    double finishLp = kDefaultStretchLp;
    // One slot per control, in course order.
    std::vector<KpParamSlot> slots;

    // Makes `slots` exactly n long: surplus slots go from the end; a slot appended at 0-based
    // position i gets number i + 1, no time and `stretchLp`. Existing slots are not touched. A
    // negative count counts as 0.
    void syncControlCount(int n, double stretchLp = kDefaultStretchLp);
};

// One CourseParamsState per work mode, both modes always present. Each state is held by a
// shared pointer: clearAll makes new objects, and a holder of an old one keeps a valid object
// that no longer belongs to the bag.
class ModeParamsBag {
  public:
    ModeParamsBag();
    // Copies are deep: two bags never share a state. There is no move: a moved-from bag would
    // hold no states, and both modes must always be present.
    ModeParamsBag(const ModeParamsBag& other);
    ModeParamsBag& operator=(const ModeParamsBag& other);
    ~ModeParamsBag() = default;

    CourseParamsState& operator[](WorkMode mode) { return *states_[index(mode)]; }
    const CourseParamsState& operator[](WorkMode mode) const { return *states_[index(mode)]; }
    // The mode's current state object, for a holder that must outlive a clearAll.
    std::shared_ptr<CourseParamsState> shared(WorkMode mode) const { return states_[index(mode)]; }

    // Replaces both states by fresh defaults (new objects).
    void clearAll();
    // CourseParamsState::syncControlCount on both modes.
    void syncControlCount(int n, double stretchLp = kDefaultStretchLp);
    // Sets finishLp and every slot's lpPercent of both modes to `value`.
    void applyStretchLp(double value);

  private:
    static std::size_t index(WorkMode mode) { return static_cast<std::size_t>(mode); }

    std::array<std::shared_ptr<CourseParamsState>, kWorkModes.size()> states_;
};

// The kind of a row of the course-parameters table. The finish is declared first; the table
// itself shows the start row, one row per control, then the finish row.
enum class ParamSlotKind { finish, start, control };

template <>
struct EnumTraits<ParamSlotKind> {
    static constexpr std::string_view typeName = "ParamSlotKind";
    static constexpr std::array<std::string_view, 3> names{"finish", "start", "control"};
};

}  // namespace korvalt
