#include "app/scenario/map_north_align_session.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace korvalt {

double mapRotationStepDeg(bool arrowClockwise, int stepDeg) {
    const int step =
        std::clamp(stepDeg, MapNorthAlignSession::kMinStepDeg, MapNorthAlignSession::kMaxStepDeg);
    return arrowClockwise ? -static_cast<double>(step) : static_cast<double>(step);
}

Pixel rotatePixelCw(const Pixel& point, const Pixel& pivot, double degrees) {
    if (!(std::fabs(degrees) >= 1e-12)) {
        return point;
    }
    const double a = degrees * std::numbers::pi / 180.0;
    const double c = std::cos(a);
    const double s = std::sin(a);
    const Pixel d = point - pivot;
    return {pivot.x + d.x * c - d.y * s, pivot.y + d.x * s + d.y * c};
}

MapNorthAlignSession::MapNorthAlignSession(std::optional<Pixel> anchorPivot)
    : pivot_(anchorPivot), pivotFromAnchor_(anchorPivot.has_value()) {}

void MapNorthAlignSession::setStepDeg(int value) {
    stepDeg_ = std::clamp(value, kMinStepDeg, kMaxStepDeg);
}

PivotTapResult MapNorthAlignSession::placeOrClearPivot(const Pixel& pixel) {
    if (pivotFromAnchor_) {
        return PivotTapResult::ignored;
    }
    if (pivot_ && std::fabs(pixel.x - pivot_->x) <= kPivotHitPx &&
        std::fabs(pixel.y - pivot_->y) <= kPivotHitPx) {
        pivot_.reset();
        return PivotTapResult::cleared;
    }
    pivot_ = pixel;
    return PivotTapResult::set;
}

std::string MapNorthAlignSession::angleButtonLabel(bool russian) const {
    const std::string step = std::to_string(stepDeg_);
    return russian ? "Угол = " + step + "градус" : "Angle = " + step + "deg";
}

Json MapNorthAlignSession::sessionPayload(double cumulativeDeg) const {
    Json out = Json::object();
    out["cumulativeMapRotationDeg"] = cumulativeDeg;
    if (pivot_) {
        out["pivot"] = pivot_->toJson();
    }
    out["arrowClockwise"] = arrowClockwise_;
    out["stepDeg"] = stepDeg_;
    out["pivotFromAnchor"] = pivotFromAnchor_;
    return out;
}

}  // namespace korvalt
