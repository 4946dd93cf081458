/*
 * Holds a running pace in minutes per kilometre, where a smaller number is faster, and keeps it
 * between two bounds that are multiples of a baseline. Nudges and baseline changes go through
 * clampPace, while the jumps to either end set the bound itself.
 */
#include "app/scenario/session_pace_controller.h"

#include <cmath>
#include <cstdio>

namespace korvalt {

namespace {

// Zero, negative and non-finite values all become the default. The baseline must be positive
// because the bounds scale with it and the speed label divides by the resulting pace.
double sanitizedBaseline(double value) {
    // NaN fails the comparison too; an infinite baseline would make every bound infinite.
    return std::isfinite(value) && value > 0.0 ? value
                                               : SessionPaceController::kDefaultBaselineMinPerKm;
}

}  // namespace

// The current pace starts from the sanitized member, not the raw argument, so baselineMinPerKm_
// has to be declared before currentMinPerKm_.
SessionPaceController::SessionPaceController(double baselineMinPerKm)
    : baselineMinPerKm_(sanitizedBaseline(baselineMinPerKm)), currentMinPerKm_(baselineMinPerKm_) {}

// The step is a fraction of the baseline, not of the current pace, so it has the same size
// anywhere in the range.
void SessionPaceController::nudgeFaster() {
    currentMinPerKm_ = clampPace(currentMinPerKm_ - kNudgeFactor * baselineMinPerKm_);
}

void SessionPaceController::nudgeSlower() {
    currentMinPerKm_ = clampPace(currentMinPerKm_ + kNudgeFactor * baselineMinPerKm_);
}

void SessionPaceController::toFastest() {
    currentMinPerKm_ = kFastestFactor * baselineMinPerKm_;
}

void SessionPaceController::toSlowest() {
    currentMinPerKm_ = kSlowestFactor * baselineMinPerKm_;
}

// The current pace is kept when it fits the new bounds, otherwise moved to the nearer one.
void SessionPaceController::setBaselineMinPerKm(double value) {
    baselineMinPerKm_ = sanitizedBaseline(value);
    currentMinPerKm_ = clampPace(currentMinPerKm_);
}

double SessionPaceController::clampPace(double value) const {
    const double fastest = kFastestFactor * baselineMinPerKm_;
    const double slowest = kSlowestFactor * baselineMinPerKm_;
    if (value < fastest) {
        return fastest;
    }
    if (value > slowest) {
        return slowest;
    }
    return value;
}

// Baseline over current pace, so faster running reads above 1: baseline 6 with a current pace of 5
// gives "V=1.20".
std::string SessionPaceController::speedFactorVLabel() const {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "V=%.2f", baselineMinPerKm_ / currentMinPerKm_);
    return buffer;
}

bool cubeUsesPace(std::optional<std::string_view> cubeId) {
    return cubeId && (*cubeId == "CP12" || *cubeId == "CP16" || *cubeId == "CP18");
}

}  // namespace korvalt
