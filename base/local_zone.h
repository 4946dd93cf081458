#pragma once

#include <chrono>
#include <vector>

#include "base/time.h"

namespace korvalt {

// The machine's local time zone, reduced to what the program asks of it. Code that needs the
// zone takes it from the clock seam so tests can pin it.
class LocalZone {
  public:
    virtual ~LocalZone() = default;

    // Offset of local time from UTC in force at the given instant (east positive).
    virtual std::chrono::seconds offsetAt(Instant utc) const = 0;

    LocalTime toLocal(Instant utc) const;

    // The UTC instant of a wall-clock time. A time that occurs twice (clocks turned back) takes
    // the earlier instant; a time that never occurs (clocks turned forward) takes the instant
    // at which the gap ends.
    Instant toUtc(LocalTime local) const;
};

// The zone of the machine, read through the C library.
class SystemLocalZone final : public LocalZone {
  public:
    std::chrono::seconds offsetAt(Instant utc) const override;
};

const LocalZone& systemLocalZone();

// A zone with one fixed offset.
class FixedOffsetZone final : public LocalZone {
  public:
    explicit FixedOffsetZone(std::chrono::seconds offset) : offset_(offset) {}
    std::chrono::seconds offsetAt(Instant) const override { return offset_; }

  private:
    std::chrono::seconds offset_;
};

// A zone with an initial offset that changes at given instants, for tests of daylight saving.
class TransitionZone final : public LocalZone {
  public:
    struct Transition {
        Instant at;
        std::chrono::seconds offset;
    };
    TransitionZone(std::chrono::seconds initial, std::vector<Transition> transitions);
    std::chrono::seconds offsetAt(Instant utc) const override;

  private:
    std::chrono::seconds initial_;
    std::vector<Transition> transitions_;
};

}  // namespace korvalt
