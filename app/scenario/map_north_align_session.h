#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "base/enum_names.h"
#include "base/json.h"
#include "core/geo/pixel.h"

namespace korvalt {

// The signed step of one turn of the map: the step limited to 1 .. 180 degrees, negative (counter-
// clockwise on screen) when the arrow points clockwise.
double mapRotationStepDeg(bool arrowClockwise, int stepDeg);

// `point` turned about `pivot` by `degrees`; with y growing downward a positive angle turns
// clockwise on screen. Angles smaller than 1e-12 leave the point exactly where it is.
Pixel rotatePixelCw(const Pixel& point, const Pixel& pivot, double degrees);

enum class PivotTapResult { ignored, set, cleared };

template <>
struct EnumTraits<PivotTapResult> {
    static constexpr std::string_view typeName = "PivotTapResult";
    static constexpr std::array<std::string_view, 3> names{"ignored", "set", "cleared"};
};

// Cube CP11: the user turns the course and everything placed on the map about a pivot in fixed
// steps until it sits right on the map image. The field screen applies each turn to its own
// objects and keeps the total angle.
class MapNorthAlignSession {
  public:
    static constexpr int kMinStepDeg = 1;
    static constexpr int kMaxStepDeg = 180;
    // A tap this close to the pivot on both axes removes it.
    static constexpr double kPivotHitPx = 1.5;

    // With the pivot of the single placed georeference anchor, the pivot cannot be moved.
    explicit MapNorthAlignSession(std::optional<Pixel> anchorPivot = std::nullopt);

    const std::optional<Pixel>& pivot() const { return pivot_; }
    bool pivotFromAnchor() const { return pivotFromAnchor_; }
    bool arrowClockwise() const { return arrowClockwise_; }
    int stepDeg() const { return stepDeg_; }

    double nextMapStepDeg() const { return mapRotationStepDeg(arrowClockwise_, stepDeg_); }
    void setStepDeg(int value);
    void toggleArrowDirection() { arrowClockwise_ = !arrowClockwise_; }
    PivotTapResult placeOrClearPivot(const Pixel& pixel);
    // "Angle = 1deg" / "Угол = 1градус".
    std::string angleButtonLabel(bool russian) const;

    // {"cumulativeMapRotationDeg", "pivot" (only when set), "arrowClockwise", "stepDeg",
    // "pivotFromAnchor"}.
    Json sessionPayload(double cumulativeDeg) const;

  private:
    std::optional<Pixel> pivot_;
    bool pivotFromAnchor_ = false;
    bool arrowClockwise_ = true;
    int stepDeg_ = kMinStepDeg;
};

}  // namespace korvalt
