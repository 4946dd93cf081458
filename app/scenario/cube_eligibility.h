#pragma once

#include <string_view>

#include "app/scenario/cube_def.h"
#include "app/scenario/scenario_context.h"
#include "core/models/work_mode.h"

namespace korvalt {

// Whether the session holds what a cube's output key names. An unknown key is never present.
bool outputSatisfied(std::string_view outputKey, const ScenarioContext& context);

// The cubes that are done only when the user finishes them through Next (or another explicit
// report), never because their output is present.
bool cubeRequiresManualAdvance(std::string_view cubeId);

// The cognitive output key equal to `output`, of static storage; for anything else a key that
// no cube's output equals.
std::string_view cognitiveOutputKey(std::string_view output);

// Whether the cube may run now: on this operating system, in the current work mode, and with
// what the cube needs present in the session.
bool cubeEligibility(const CubeDef& cube, const ScenarioContext& context);

// The work mode the field screen switches to when it makes the cube current.
WorkMode workModeForCube(const CubeDef& cube);

}  // namespace korvalt
