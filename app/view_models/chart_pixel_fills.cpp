#include "app/view_models/chart_pixel_fills.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace korvalt {

namespace {

// Far outside any canvas, yet well inside int once rounded.
constexpr double kCoordinateLimit = 1e7;
// Fills spread over more columns than this keep their own rectangles rather than a column table.
constexpr std::int64_t kMaxColumns = 1 << 16;

int pixelEdge(double v) {
    return static_cast<int>(std::lround(std::clamp(v, -kCoordinateLimit, kCoordinateLimit)));
}

// The bars `heights` (one per column from `firstColumn`, each reaching `heights[i]` rows away
// from the baseline) as horizontal strips, each as wide as the bars under it allow: `emit`
// gets the strip's columns [from, to) and its band of heights (low, high].
template <class Emit>
void stripsOfBars(const std::vector<int>& heights, Emit emit) {
    struct Bar {
        int start;
        int height;
    };
    std::vector<Bar> open;
    const int n = static_cast<int>(heights.size());
    for (int i = 0; i <= n; ++i) {
        const int h = i < n ? heights[static_cast<std::size_t>(i)] : 0;
        int start = i;
        while (!open.empty() && open.back().height > h) {
            const Bar bar = open.back();
            open.pop_back();
            emit(bar.start, i, std::max(h, open.empty() ? 0 : open.back().height), bar.height);
            start = bar.start;
        }
        if (h > 0 && (open.empty() || open.back().height < h)) {
            open.push_back({start, h});
        }
    }
}

}  // namespace

std::optional<PixelRect> uprightLinePixels(const ChartLine& line) {
    const double half = line.width / 2;
    const double left = line.from.x - half;
    const double right = line.from.x + half;
    const double top = std::min(line.from.y, line.to.y);
    const double bottom = std::max(line.from.y, line.to.y);
    if (line.from.x != line.to.x || !std::isfinite(left) || !std::isfinite(right) ||
        !std::isfinite(top) || !std::isfinite(bottom) || !(right - left <= 64)) {
        return std::nullopt;
    }
    const int x0 = pixelEdge(left);
    const int x1 = std::max(x0 + 1, pixelEdge(right));
    const int y0 = pixelEdge(top);
    const int y1 = std::max(y0 + 1, pixelEdge(bottom));
    return PixelRect{x0, y0, x1 - x0, y1 - y0};
}

std::vector<PixelRect> mergeFillsOnBaseline(const std::vector<PixelRect>& fills, int baseline) {
    std::vector<PixelRect> out;
    std::vector<const PixelRect*> onBaseline;
    std::int64_t first = INT64_MAX;
    std::int64_t end = INT64_MIN;
    for (const PixelRect& f : fills) {
        if (f.width <= 0 || f.height <= 0) {
            continue;
        }
        const std::int64_t bottom = std::int64_t{f.y} + f.height;
        if (f.y <= baseline && bottom >= baseline) {
            onBaseline.push_back(&f);
            first = std::min<std::int64_t>(first, f.x);
            end = std::max<std::int64_t>(end, std::int64_t{f.x} + f.width);
        } else {
            out.push_back(f);
        }
    }
    if (onBaseline.empty()) {
        return out;
    }
    if (end - first > kMaxColumns) {
        for (const PixelRect* f : onBaseline) {
            out.push_back(*f);
        }
        return out;
    }
    // Every column's reach above the baseline row and from it downward: the fills of a column
    // all touch that row, so their union there is the one run between both reaches.
    const auto columns = static_cast<std::size_t>(end - first);
    std::vector<int> up(columns, 0);
    std::vector<int> down(columns, 0);
    for (const PixelRect* f : onBaseline) {
        const int above = baseline - f->y;
        const int below = static_cast<int>(std::int64_t{f->y} + f->height - baseline);
        const auto from = static_cast<std::size_t>(f->x - first);
        for (std::size_t c = from; c < from + static_cast<std::size_t>(f->width); ++c) {
            up[c] = std::max(up[c], above);
            down[c] = std::max(down[c], below);
        }
    }
    const int x0 = static_cast<int>(first);
    stripsOfBars(up, [&](int from, int to, int low, int high) {
        out.push_back({x0 + from, baseline - high, to - from, high - low});
    });
    stripsOfBars(down, [&](int from, int to, int low, int high) {
        out.push_back({x0 + from, baseline + low, to - from, high - low});
    });
    return out;
}

std::vector<PixelRect> mergeFillsByColumn(const std::vector<PixelRect>& fills) {
    std::int64_t first = INT64_MAX;
    std::int64_t end = INT64_MIN;
    for (const PixelRect& f : fills) {
        if (f.width > 0 && f.height > 0) {
            first = std::min<std::int64_t>(first, f.x);
            end = std::max<std::int64_t>(end, std::int64_t{f.x} + f.width);
        }
    }
    if (first >= end || end - first > kMaxColumns) {
        return fills;
    }
    // Each column's run as [top, bottom); empty while top == bottom.
    const auto columns = static_cast<std::size_t>(end - first);
    std::vector<std::int64_t> top(columns, 0);
    std::vector<std::int64_t> bottom(columns, 0);
    for (const PixelRect& f : fills) {
        if (f.width <= 0 || f.height <= 0) {
            continue;
        }
        const std::int64_t y0 = f.y;
        const std::int64_t y1 = y0 + f.height;
        const auto from = static_cast<std::size_t>(f.x - first);
        for (std::size_t c = from; c < from + static_cast<std::size_t>(f.width); ++c) {
            if (top[c] == bottom[c]) {
                top[c] = y0;
                bottom[c] = y1;
            } else if (y0 <= bottom[c] && y1 >= top[c]) {
                top[c] = std::min(top[c], y0);
                bottom[c] = std::max(bottom[c], y1);
            } else {
                return fills;
            }
        }
    }
    std::vector<PixelRect> out;
    std::size_t c = 0;
    while (c < columns) {
        std::size_t next = c + 1;
        while (next < columns && top[next] == top[c] && bottom[next] == bottom[c]) {
            ++next;
        }
        if (top[c] != bottom[c]) {
            out.push_back({static_cast<int>(first + static_cast<std::int64_t>(c)),
                           static_cast<int>(top[c]), static_cast<int>(next - c),
                           static_cast<int>(bottom[c] - top[c])});
        }
        c = next;
    }
    return out;
}

}  // namespace korvalt
