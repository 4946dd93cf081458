/*
 * Works out what the course overprint consists of, as plain records of strokes, fills, legs and
 * number positions in image pixels. Two builders fill the same CourseOverprint, one from an
 * analysed course and one from a course still being placed, and both take widths and end colours
 * from the small functions here. Each collects centres in course order, then leaves trimming,
 * label placement and direction to the shared geometry functions. Nothing is kept between calls.
 * The zoom is a divisor in every width, so it has to be one that zoomDrawsOverlays accepts.
 */
#include "app/view_models/map_course_overprint.h"

#include <cstddef>

namespace korvalt {

// With D = 50, zoom 1 gives max(2, 4) = 4 image pixels; at zoom 0.25 the screen minimum wins with
// 2 / 0.25 = 8.
double courseStrokeWidth(double diameterPx, double zoom) {
    return mapSize(2.0, zoom, 0.08, diameterPx);
}

double selectionRingWidth(double diameterPx, double zoom) {
    return mapSize(3.0, zoom, 0.12, diameterPx);
}

// With D = 50 the fraction gives 27.5 image pixels, and the 10-pixel screen minimum takes over
// once the zoom falls below about 0.36.
double controlNumberSize(double diameterPx, double zoom) {
    return mapSize(10.0, zoom, 1.1 / 2.0, diameterPx);
}

std::uint32_t courseEndColor(bool gpsBound) {
    return gpsBound ? kCourseArgb : kCourseUnboundEndArgb;
}

// Half of D trims the legs at the circles' edges, while numbers sit a full D from the centre,
// which is half a D outside the circle.
CourseOverprint analysisCourseOverprint(const AnalysisCourse& course, double diameterPx,
                                        double zoom, AnalysisSelection selection,
                                        bool startGpsBound, bool finishGpsBound) {
    const double r = diameterPx / 2.0;
    const MapStroke red{kCourseArgb, courseStrokeWidth(diameterPx, zoom)};
    const MapStroke ring{selection.needsTime ? kSelectedNeedsTimeArgb : kSelectedTimedArgb,
                         selectionRingWidth(diameterPx, zoom)};
    const AnalysisControl* finish = course.finish();

    CourseOverprint overprint;
    overprint.controlFill = colorAtAlpha(kCourseArgb, 0.15);
    overprint.legStroke = red;

    // Start, the controls that are not the finish, then the finish: a lone start is joined
    // straight to the finish.
    std::vector<Pixel> chain;
    if (course.start) {
        chain.push_back(*course.start);
    }
    std::optional<Pixel> firstControl;
    int count = 0;
    // The index i covers finish entries too, because the selection points into course.controls,
    // while count skips them. For control, finish, control the last entry has index 2 and default
    // number 2, not 3.
    for (std::size_t i = 0; i < course.controls.size(); ++i) {
        const AnalysisControl& control = course.controls[i];
        if (control.isFinish) {
            continue;
        }
        ++count;
        chain.push_back(control.pixel);
        if (!firstControl) {
            firstControl = control.pixel;
        }
        // A label replaces the running count in the text and also in the angle below, so
        // relabelling a control moves its number around the circle.
        const int n = control.label.value_or(count);
        const bool selected =
            selection.controlIndex && *selection.controlIndex == static_cast<int>(i);
        overprint.controls.push_back(OverprintControl{
            .center = control.pixel,
            .legIn = std::nullopt,
            .outline = selected ? ring : red,
            .number = std::to_string(n),
            .numberCenter = pointAtAngle(control.pixel, diameterPx, controlNumberAngle(n)),
        });
    }
    if (finish != nullptr) {
        chain.push_back(finish->pixel);
    }
    // Starting at 1 pairs each centre with the one before it, so an empty or single-point chain
    // gives no legs. A pair whose circles touch adds nothing, but the next pair is still tried.
    for (std::size_t i = 1; i < chain.size(); ++i) {
        if (auto leg = circleEdgeLeg(chain[i - 1], chain[i], r)) {
            overprint.legs.push_back(*leg);
        }
    }

    if (course.start) {
        const std::uint32_t color = courseEndColor(startGpsBound);
        overprint.start =
            OverprintEnd{*course.start, colorAtAlpha(color, 0.15), {color, red.width}};
        overprint.startDirectionRad = directionToward(
            *course.start, firstControl ? firstControl
                                        : (finish != nullptr ? std::optional<Pixel>(finish->pixel)
                                                             : std::nullopt));
    }
    if (finish != nullptr) {
        // The selection names the first entry flagged as finish.
        std::optional<int> finishIndex;
        // The loop stops at the first finish entry, since finishIndex is part of its condition.
        for (std::size_t i = 0; i < course.controls.size() && !finishIndex; ++i) {
            if (course.controls[i].isFinish) {
                finishIndex = static_cast<int>(i);
            }
        }
        // Two empty optionals compare equal, so controlIndex is tested first; otherwise a missing
        // selection could match a missing finishIndex.
        const bool selected = selection.controlIndex && selection.controlIndex == finishIndex;
        const std::uint32_t color = courseEndColor(finishGpsBound);
        overprint.finish = OverprintEnd{finish->pixel, colorAtAlpha(color, 0.15),
                                        selected ? ring : MapStroke{color, red.width}};
    }
    return overprint;
}

bool canvasEndGpsBound(const MapEntity& end) {
    return end.gpsFixedFromGpsMode && end.gps.isPlausible();
}

std::string canvasControlNumber(const ControlEntity& control) {
    return std::to_string(control.kpNumber.value_or(control.seq));
}

// The fallback angle follows seq even when kpNumber supplies the text, so the two can come from
// different numbers.
double canvasControlNumberAngle(const ControlEntity& control) {
    return control.labelAngleRad.value_or(controlNumberAngle(control.seq));
}

CourseOverprint canvasCourseOverprint(const CourseState& course, double diameterPx, double zoom) {
    const double r = diameterPx / 2.0;
    const MapStroke red{kCourseArgb, courseStrokeWidth(diameterPx, zoom)};

    CourseOverprint overprint;
    overprint.controlFill = colorAtAlpha(kCourseArgb, 0.15);
    overprint.legStroke = red;
    overprint.finishBeforeControls = true;

    // An end without a pixel counts as absent. Later code dereferences course.start and
    // course.finish only after finding these pixels, which implies that the ends exist.
    const std::optional<Pixel> startPixel = course.start ? course.start->pixel : std::nullopt;
    const std::optional<Pixel> finishPixel = course.finish ? course.finish->pixel : std::nullopt;

    if (startPixel) {
        const std::uint32_t color = courseEndColor(canvasEndGpsBound(*course.start));
        overprint.start = OverprintEnd{*startPixel, colorAtAlpha(color, 0.15), {color, red.width}};
        // A course being placed aims its start at the finish as soon as there is one.
        std::optional<Pixel> target = finishPixel;
        // Only the first control is looked at: if it has no pixel the target stays empty and the
        // triangle points straight up, even when later controls have one.
        if (!target && !course.controls.empty()) {
            target = course.controls.front().pixel;
        }
        overprint.startDirectionRad = directionToward(*startPixel, target);
    }
    if (finishPixel) {
        const std::uint32_t color = courseEndColor(canvasEndGpsBound(*course.finish));
        overprint.finish =
            OverprintEnd{*finishPixel, colorAtAlpha(color, 0.15), {color, red.width}};
    }

    // Controls without a pixel are left out without breaking the chain of legs.
    std::optional<Pixel> previous = startPixel;
    // Tells whether previous has moved on from the start to a control.
    bool anyDrawn = false;
    for (const ControlEntity& control : course.controls) {
        if (!control.pixel) {
            continue;
        }
        const Pixel center = *control.pixel;
        overprint.controls.push_back(OverprintControl{
            .center = center,
            .legIn = previous ? circleEdgeLeg(*previous, center, r) : std::nullopt,
            .outline = red,
            .number = canvasControlNumber(control),
            .numberCenter = pointAtAngle(center, diameterPx, canvasControlNumberAngle(control)),
        });
        // Moves on even when legIn came out empty, so the next leg starts from this control and
        // not from an earlier one.
        previous = center;
        anyDrawn = true;
    }
    // previous may still hold the start here, so testing it alone would join start to finish;
    // anyDrawn also guarantees that it has a value.
    if (anyDrawn && finishPixel) {
        overprint.lastLeg = circleEdgeLeg(*previous, *finishPixel, r);
    }
    return overprint;
}

}  // namespace korvalt
