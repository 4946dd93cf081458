#pragma once

// What `KvtSnapshot::capture` and `KvtSnapshot::applyTo` work on: the snapshot, its session
// values and the working objects of the course model.

#include "core/kvt/kvt_session_values.h"
#include "core/kvt/kvt_snapshot.h"
#include "core/models/analysis_models.h"
#include "core/models/course_params.h"
#include "core/models/course_state.h"
#include "core/models/mode_tracks.h"
