/*
 * Fills an analysed course from its parameters and measures the timed legs.
 * applyParamsToAnalysisCourse turns cumulative times into splits, and computeAnalysisMetrics reads
 * those splits with the pixels and stretches, so it has to run afterwards to see new values. Both
 * stop at the first leg without a usable time, which keeps the timed legs an unbroken run from the
 * start.
 */
#include "core/models/analysis_models.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/geo/octile.h"

namespace korvalt {

std::vector<Pixel> AnalysisCourse::orderedPixels() const {
    std::vector<Pixel> out;
    out.reserve(controls.size() + 1);
    if (start) {
        out.push_back(*start);
    }
    for (const auto& c : controls) {
        out.push_back(c.pixel);
    }
    return out;
}

AnalysisControl* AnalysisCourse::finish() {
    for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
        if (it->isFinish) {
            return &*it;
        }
    }
    return nullptr;
}

const AnalysisControl* AnalysisCourse::finish() const {
    // The cast holds only while the non-const overload merely searches and changes nothing.
    return const_cast<AnalysisCourse*>(this)->finish();
}

bool AnalysisCourse::hasStartAndFinish() const {
    return start.has_value() && finish() != nullptr;
}

void applyParamsToAnalysisCourse(AnalysisCourse& course, const CourseParamsState& params) {
    std::size_t ordinary = 0;
    for (auto& c : course.controls) {
        if (c.isFinish) {
            continue;
        }
        // `ordinary` counts controls without the finish, because `slots` has no entry for it.
        // Controls beyond the slots keep their label and stretch.
        if (ordinary < params.slots.size()) {
            const auto& slot = params.slots[ordinary];
            c.label = slot.number.value_or(static_cast<int>(ordinary) + 1);
            c.lpPercent = slot.lpPercent;
        }
        ++ordinary;
    }

    if (AnalysisControl* finish = course.finish()) {
        finish->lpPercent = params.finishLp;
    }

    Duration previous{0};
    bool broken = false;
    ordinary = 0;
    for (auto& c : course.controls) {
        std::optional<Duration> cumulative;
        if (c.isFinish) {
            cumulative = params.finishAt;
        } else {
            if (ordinary < params.slots.size()) {
                cumulative = params.slots[ordinary].at;
            }
            ++ordinary;
        }
        // Cumulative times of 60, 150, 140 and 200 s give splits of 60 and 90 s, then none: 200 is
        // not measured from 150, since that would span two legs. A first time of zero also breaks
        // the chain.
        if (broken || !cumulative || *cumulative <= previous) {
            c.split.reset();
            broken = true;
            continue;
        }
        c.split = *cumulative - previous;
        previous = *cumulative;
    }
}

std::optional<AnalysisMetrics> computeAnalysisMetrics(const AnalysisCourse& course,
                                                      double distanceKm) {
    if (!course.start || course.finish() == nullptr || !(distanceKm > 0.0)) {
        return std::nullopt;
    }
    const std::vector<Pixel> pixels = course.orderedPixels();
    // Pixel i and pixel i + 1 bound the leg that ends at controls[i]; the loop below relies on
    // this pairing.
    if (pixels.size() < 2 || pixels.size() != course.controls.size() + 1) {
        return std::nullopt;
    }

    struct Leg {
        double octile;
        double effective;
        double minutes;
    };
    std::vector<Leg> legs;
    for (std::size_t i = 0; i + 1 < pixels.size(); ++i) {
        const AnalysisControl& end = course.controls[i];
        if (!end.split) {
            break;
        }
        const auto wholeMs = std::chrono::duration_cast<std::chrono::milliseconds>(*end.split);
        if (wholeMs.count() < 1) {
            break;
        }
        const double d = octileLength(pixels[i], pixels[i + 1]);
        const double e = d * (1.0 + end.lpPercent / 100.0);
        // Not `e < 1e-9`: a NaN stretch must not slip through as a measurable leg.
        if (!(e >= 1e-9)) {
            // Unlike a missing time, which only ends the list, a leg without length voids the
            // whole result, as its pace would divide by zero.
            return std::nullopt;
        }
        legs.push_back({d, e, static_cast<double>(wholeMs.count()) / 60000.0});
    }
    if (legs.empty()) {
        return std::nullopt;
    }

    double total = 0.0;
    double bestPace = 0.0;
    for (std::size_t i = 0; i < legs.size(); ++i) {
        total += legs[i].octile;
        const double pace = legs[i].minutes / legs[i].effective;
        bestPace = i == 0 ? pace : std::min(bestPace, pace);
    }
    if (total < 1e-9) {
        return std::nullopt;
    }

    AnalysisMetrics out;
    out.legs.reserve(legs.size());
    for (const auto& leg : legs) {
        const double pace = leg.minutes / leg.effective;
        // With 100 effective pixels each, legs of 2 and 3 minutes have paces 0.02 and 0.03; the
        // second loses (3 - 100 * 0.02) / 0.03, about 33 pixels.
        const double extra =
            std::fabs(pace) >= 1e-12 ? (leg.minutes - leg.effective * bestPace) / pace : 0.0;
        out.legs.push_back({leg.minutes, extra});
    }
    // `total` sums the unstretched lengths, so lpPercent does not affect the scale.
    out.metresPerPx = distanceKm * 1000.0 / total;
    return out;
}

}  // namespace korvalt
