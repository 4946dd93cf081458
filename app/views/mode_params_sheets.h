#pragma once

#include <functional>
#include <optional>

#include "app/scenario/corridor_session.h"
#include "app/scenario/home_run_session.h"
#include "app/scenario/marking_session.h"
#include "app/views/screen.h"
#include "base/seams/preferences_store.h"

namespace korvalt {

// The parameter sheets of the corridor, marking, home-run and window modes: the course length
// and a radius on the generic parameter sheet, closed only by Cancel and the start button. On
// a record the radius is saved to `store` (which outlives the sheet) for next time; `done` runs
// once, with the record or with nothing.
void showCorridorParamsSheet(Screen& screen, PreferencesStore& store, bool russian,
                             double initialDistanceKm,
                             std::function<void(std::optional<CorridorParamsResult>)> done);
void showMarkingParamsSheet(Screen& screen, PreferencesStore& store, bool russian,
                            std::function<void(std::optional<MarkingParams>)> done);
void showHomeRunParamsSheet(Screen& screen, PreferencesStore& store, bool russian,
                            std::function<void(std::optional<HomeRunParamsResult>)> done);
void showWindowParamsSheet(Screen& screen, PreferencesStore& store, bool russian,
                           double initialDistanceKm,
                           std::function<void(std::optional<WindowParamsResult>)> done);

}  // namespace korvalt
