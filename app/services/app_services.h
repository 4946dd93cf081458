#pragma once

#include "app/services/assignment_work_context.h"
#include "base/seams/clock.h"
#include "base/seams/folders.h"
#include "base/seams/preferences_store.h"
#include "base/seams/random_source.h"
#include "base/seams/secret_store.h"

namespace korvalt {

// The platform services and run-wide state that the screens and controllers reach through.
// The application owns what these refer to for the whole run; tests build one from doubles.
struct AppServices {
    PreferencesStore& preferences;
    SecretStore& secrets;
    const Folders& folders;
    const Clock& clock;
    RandomSource& random;
    AssignmentWorkContext& assignmentContext;
};

}  // namespace korvalt
