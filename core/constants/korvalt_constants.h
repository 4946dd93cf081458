#pragma once

namespace korvalt {

// The top bar's sizes in logical pixels.
struct ToolbarMetrics {
    double cellSize = 0;   // side of one square command cell; also the height of one bar row
    double dialSize = 0;   // side of the compass dial at the right end of the two-row bar
    double barHeight = 0;  // height of the two-row bar: always 2 × cellSize
};

struct KorvaltConstants {
    // The sizes are physical lengths at a nominal 160 pixels per inch (a cell is 7 mm), scaled
    // with the window width between 0.72 and 1.4 times their size at 384 px.
    static ToolbarMetrics toolbarMetrics(double windowWidth);
};

}  // namespace korvalt
