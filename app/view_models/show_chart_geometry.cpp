/*
 * Turns times, values and point series into label texts and canvas coordinates. Canvas y grows
 * downward, so larger values get smaller y and the highest point of a column is the one with the
 * least y. The axis functions clamp into the plot and give NaN a fixed edge. chartTimeSpan should
 * supply the span passed to chartTimeX, since it is never below 1 and so keeps the division sound.
 */
#include "app/view_models/show_chart_geometry.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

#include "app/texts/number_text.h"
#include "app/texts/time_texts.h"

namespace korvalt {

std::string showTickLabel(double value, std::optional<double> step) {
    // The tolerance lets a step that carries floating-point error still count as whole. With a
    // step of 500 the value 1500 reads "1500"; with a step of 0.5, or none, it reads "1.5k".
    if (step && *step >= 1 && std::abs(*step - std::round(*step)) <= 1e-9) {
        return formatFixed(value, 0);
    }
    if (std::abs(value) >= 1000) {
        return formatFixed(value / 1000, 1) + "k";
    }
    if (std::abs(value) >= 100) {
        return formatFixed(value, 0);
    }
    return formatFixed(value, 1);
}

std::string showChartTimeText(double seconds) {
    // Far beyond the 99 hours the text can show, but well inside the microsecond range.
    constexpr double kLimitSec = 1e9;
    // The clamp comes before llround, whose result is unspecified when the value does not fit; at
    // the limit it yields 1e12 ms.
    const double s = std::isfinite(seconds) ? std::clamp(seconds, -kLimitSec, kLimitSec) : 0.0;
    const auto ms = std::chrono::milliseconds(std::llround(s * 1000.0));
    const std::int64_t whole = std::chrono::duration_cast<std::chrono::seconds>(ms).count();
    if (whole < 100 * 3600) {
        return formatHms(std::chrono::duration_cast<Duration>(ms));
    }
    // The two-digit text would cap the hours at 99 and pass a wrong time for a real one: a
    // longer time shows all its hours.
    std::string minutesSeconds = formatHms(std::chrono::seconds(whole % 3600));
    // For 443045 s the remainder is 245 s, or "00:04:05". Dropping its first two characters leaves
    // ":04:05", and 443045 / 3600 puts 123 in front.
    return std::to_string(whole / 3600) + minutesSeconds.substr(2);
}

std::string showChartCaption(double tPlaySec, double tFinishSec) {
    return "T_play " + showChartTimeText(tPlaySec) + "  \u00B7  T_finish " +
           showChartTimeText(tFinishSec);
}

std::vector<ChartLine> dashSegments(const ChartLine& line) {
    constexpr double kDash = 6.0;
    constexpr double kPeriod = 12.0;
    const double dx = line.to.x - line.from.x;
    const double dy = line.to.y - line.from.y;
    const double length = std::hypot(dx, dy);
    std::vector<ChartLine> out;
    // Written as a negation so that a NaN length is caught too. A line without length has no
    // direction to divide by.
    if (!(length > 0) || !std::isfinite(length)) {
        return out;
    }
    const double ux = dx / length;
    const double uy = dy / length;
    out.reserve(static_cast<std::size_t>(length / kPeriod) + 1);
    for (double start = 0; start < length; start += kPeriod) {
        const double end = std::min(start + kDash, length);
        // Copying the line carries over its colour and width; clearing `dashed` marks each piece
        // as solid, so it is not cut again.
        ChartLine dash = line;
        dash.dashed = false;
        dash.from = {line.from.x + ux * start, line.from.y + uy * start};
        dash.to = {line.from.x + ux * end, line.from.y + uy * end};
        out.push_back(dash);
    }
    return out;
}

std::vector<ChartPoint> thinToPixelColumns(const std::vector<ChartPoint>& points) {
    std::vector<ChartPoint> out;
    out.reserve(std::min<std::size_t>(points.size(), 4096));
    std::size_t i = 0;
    while (i < points.size()) {
        const double column = std::floor(points[i].x);
        std::size_t end = i + 1;
        std::size_t top = i;
        std::size_t bottom = i;
        while (end < points.size() && std::floor(points[end].x) == column) {
            // The strict comparisons keep the first of several equal extremes; seriesPoints
            // follows the same rule.
            if (points[end].y < points[top].y) {
                top = end;
            }
            if (points[end].y > points[bottom].y) {
                bottom = end;
            }
            ++end;
        }
        // One point may fill several roles. For indices 10 to 14 with the top at 12 and the bottom
        // at 10, the sorted list is 10, 10, 12, 14, and skipping repeats leaves three points.
        std::size_t keep[] = {i, top, bottom, end - 1};
        std::sort(std::begin(keep), std::end(keep));
        for (std::size_t k = 0; k < 4; ++k) {
            if (k == 0 || keep[k] != keep[k - 1]) {
                out.push_back(points[keep[k]]);
            }
        }
        i = end;
    }
    return out;
}

std::vector<ChartPoint> seriesPoints(std::size_t count,
                                     const std::function<ChartPoint(std::size_t)>& at) {
    // Looks for a sloping piece and stops at the first one. Points are fetched again afterwards,
    // so `at` must return the same point for the same index. With a count of 0 this stays true and
    // the empty list is returned below, so at(0) is reached only when there are points.
    bool stepped = true;
    ChartPoint previous{};
    for (std::size_t i = 0; i < count && stepped; ++i) {
        const ChartPoint p = at(i);
        stepped = i == 0 || p.x == previous.x || p.y == previous.y;
        previous = p;
    }
    std::vector<ChartPoint> out;
    if (stepped) {
        out.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            out.push_back(at(i));
        }
        return out;
    }
    // One pixel column at a time, as `thinToPixelColumns` goes: its first point, its highest and
    // lowest (the first of equals), and its last, in their order.
    out.reserve(std::min<std::size_t>(count, 4096));
    struct Kept {
        std::size_t index;
        ChartPoint point;
    };
    const auto flush = [&out](Kept first, Kept top, Kept bottom, Kept last) {
        Kept keep[] = {first, top, bottom, last};
        std::sort(std::begin(keep), std::end(keep),
                  [](const Kept& a, const Kept& b) { return a.index < b.index; });
        for (std::size_t k = 0; k < 4; ++k) {
            if (k == 0 || keep[k].index != keep[k - 1].index) {
                out.push_back(keep[k].point);
            }
        }
    };
    Kept first{0, at(0)};
    Kept top = first;
    Kept bottom = first;
    Kept last = first;
    // The column's left edge; a point is in it while its x is below the next edge.
    double column = std::floor(first.point.x);
    for (std::size_t i = 1; i < count; ++i) {
        const Kept p{i, at(i)};
        // The range test spares most points a floor call. The floor comparison decides when the
        // range test fails, which also covers coordinates so large that column + 1 equals column.
        if (!(p.point.x >= column && p.point.x < column + 1) && std::floor(p.point.x) != column) {
            flush(first, top, bottom, last);
            first = top = bottom = last = p;
            column = std::floor(p.point.x);
            continue;
        }
        if (p.point.y < top.point.y) {
            top = p;
        }
        if (p.point.y > bottom.point.y) {
            bottom = p;
        }
        last = p;
    }
    // The loop flushes a column only when the next one begins, so the last column is still pending
    // here.
    flush(first, top, bottom, last);
    return out;
}

double chartTimeSpan(double tFinishSec) {
    return std::isfinite(tFinishSec) ? std::max(tFinishSec, 1.0) : 1.0;
}

double chartTimeX(const ChartRect& plot, double timeSpan, double t) {
    // NaN is tested first because clamp would pass it on; it lands on the left edge. With a plot
    // from 40 to 240 and a span of 100, t = 25 gives 40 + 0.25 × 200 = 90.
    const double share = std::isnan(t) ? 0.0 : std::clamp(t / timeSpan, 0.0, 1.0);
    return plot.left + share * plot.width();
}

double chartValueY(const ChartRect& plot, double min, double max, double y) {
    // An empty, reversed or NaN range has no usable scale, so its values sit on the bottom edge.
    // Otherwise, with top 100, bottom 200 and a range of 0 to 10, the value 2.5 lands at 175.
    if (!(max > min) || std::isnan(y)) {
        return plot.bottom;
    }
    return plot.bottom - std::clamp((y - min) / (max - min), 0.0, 1.0) * plot.height();
}

}  // namespace korvalt
