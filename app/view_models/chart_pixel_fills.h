#pragma once

#include <optional>
#include <vector>

#include "app/view_models/show_chart_geometry.h"

// Whole-pixel fills of the charts' upright strokes. A chart may stand thousands of stems up to
// the plot's full height on its zero line; filled one by one they cost a painter a row fill per
// pixel row of each stem, while their union is a handful of wide rectangles.
namespace korvalt {

// Columns [x, x + width) and rows [y, y + height) of the pixel grid.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PixelRect&) const = default;
};

// The whole-pixel columns an upright line covers at least half of, at least one column wide and
// one row high, so a stem stays crisp whatever its fractional position. Nothing for a line that
// is not upright, not finite or wider than 64 px.
std::optional<PixelRect> uprightLinePixels(const ChartLine& line);

// The same pixels as the union of `fills`, as few rectangles: the fills that touch the row
// `baseline` (start at or above it and end at or below it, as stems from a zero line do) are
// merged column by column into strips spread as wide as they go; any other fill is kept as it
// is. Meant for opaque fills of one colour, whose overlaps do not show.
std::vector<PixelRect> mergeFillsOnBaseline(const std::vector<PixelRect>& fills, int baseline);

// The same pixels as the union of `fills`, with the fills of each pixel column merged into one
// run and neighbouring columns of equal runs into one rectangle: the runs of a thick step path
// become one rectangle per column or per level stretch. Where the fills of a column leave a gap
// (they are not one connected run there, in the order given) the fills are returned as they are.
// Meant for opaque fills of one colour, whose overlaps do not show.
std::vector<PixelRect> mergeFillsByColumn(const std::vector<PixelRect>& fills);

}  // namespace korvalt
