#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/view_models/field_action.h"

namespace korvalt {

// What the field screen's top bar shows at one build. The bar's fixed cells (Exit, Back, Next,
// Export, Paral, the cube code, Settings, Help and the dial) call the screen's commands; this
// record only says whether each is on and what it reads.
struct FieldTopBarModel {
    std::vector<FieldAction> actions;
    bool canBack = false;
    bool canNext = false;
    // The bar also keeps Export off while Next is off.
    bool canExport = false;
    // Text of the cube-code cell; none shows "—".
    std::optional<std::string> cubeCode;
    bool cubeCodeTappable = false;
    bool showParal = false;
    // Green colour scheme for a GPS-fact cube, orange otherwise.
    bool gpsFactCube = false;
    std::optional<double> headingDeg;
    // Map north on the dial, clockwise degrees.
    std::optional<double> mapNorthDeg;
    // Ring of the dial: green while true, red while false.
    bool compassLive = false;
    // The pace factor under the dial, for paced cubes.
    std::optional<std::string> paceLabel;
    // One row and no dial, for the cognitive tests.
    bool compact = false;

    // The Export cell reacts only while Next does.
    bool exportEnabled() const { return canExport && canNext; }
    // The text of the cube-code cell.
    std::string cubeCodeText() const { return cubeCode.value_or("\u2014"); }
};

}  // namespace korvalt
