#pragma once

namespace korvalt {

// The size of the map image in image pixels. Image and view sizes are distinct named types so a
// call cannot swap width and height, or the image and the view.
struct ImageSize {
    double width = 0.0;
    double height = 0.0;
};

// The size of the map view (the stage) in screen pixels.
struct ViewSize {
    double width = 0.0;
    double height = 0.0;
};

}  // namespace korvalt
