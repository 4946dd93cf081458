#include "base/seams/clock.h"

namespace korvalt {

Instant SystemClock::nowUtc() const {
    return std::chrono::time_point_cast<Duration>(std::chrono::system_clock::now());
}

Duration SystemClock::monotonicNow() const {
    return std::chrono::duration_cast<Duration>(
        std::chrono::steady_clock::now().time_since_epoch());
}

FakeClock::FakeClock(Instant now, std::shared_ptr<const LocalZone> zone) : now_(now) {
    setZone(std::move(zone));
}

void FakeClock::setZone(std::shared_ptr<const LocalZone> zone) {
    zone_ = zone ? std::move(zone) : std::make_shared<FixedOffsetZone>(std::chrono::seconds{0});
}

}  // namespace korvalt
