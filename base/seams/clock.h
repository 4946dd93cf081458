#pragma once

#include <chrono>
#include <memory>

#include "base/local_zone.h"
#include "base/time.h"

namespace korvalt {

// "Now", in UTC and on a monotonic scale, and the local zone.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual Instant nowUtc() const = 0;
    // Time on a scale that never jumps; only differences mean anything.
    virtual Duration monotonicNow() const = 0;
    virtual const LocalZone& localZone() const = 0;
};

class SystemClock final : public Clock {
  public:
    Instant nowUtc() const override;
    Duration monotonicNow() const override;
    const LocalZone& localZone() const override { return systemLocalZone(); }
};

// A clock that moves only when told to, in a zone the test chooses (UTC by default).
class FakeClock final : public Clock {
  public:
    explicit FakeClock(Instant now = Instant{}, std::shared_ptr<const LocalZone> zone = nullptr);

    Instant nowUtc() const override { return now_; }
    Duration monotonicNow() const override { return monotonic_; }
    const LocalZone& localZone() const override { return *zone_; }

    void setNow(Instant now) { now_ = now; }
    void advance(Duration d) {
        now_ += d;
        monotonic_ += d;
    }
    void setZone(std::shared_ptr<const LocalZone> zone);

  private:
    Instant now_;
    Duration monotonic_{0};
    std::shared_ptr<const LocalZone> zone_;
};

}  // namespace korvalt
