/*
 * Maps the five replay drawing settings to and from their preference keys. Defaults come from a
 * default-constructed RgVizPrefs in both directions, so the struct's initialisers are their one
 * source.
 */
#include "app/services/rg_viz_prefs.h"

#include "app/services/preference_values.h"
#include "app/services/settings_keys.h"

namespace korvalt {

namespace pv = preference_values;
namespace keys = settings_keys;

RgVizPrefs loadRgVizPrefs(const PreferencesStore& store) {
    const RgVizPrefs d;
    RgVizPrefs p;
    p.speedColors = pv::loadBool(store, keys::kRgVizSpeedColors, d.speedColors);
    p.greenPace = pv::loadDouble(store, keys::kRgVizGreenPace, d.greenPace);
    p.redPace = pv::loadDouble(store, keys::kRgVizRedPace, d.redPace);
    p.tickSec = pv::loadDouble(store, keys::kRgVizTickSec, d.tickSec);
    p.runnerDisks = pv::loadBool(store, keys::kRgVizRunnerDisks, d.runnerDisks);
    return p;
}

bool saveRgVizPrefs(PreferencesStore& store, const RgVizPrefs& prefs) {
    const RgVizPrefs d;
    bool ok = store.setBool(keys::kRgVizSpeedColors, prefs.speedColors);
    // The call stands before && so that a refused earlier write does not skip it: if greenPace is
    // refused, ok stays false, yet redPace, tickSec and runnerDisks are still tried.
    ok = pv::saveDouble(store, keys::kRgVizGreenPace, prefs.greenPace, d.greenPace) && ok;
    ok = pv::saveDouble(store, keys::kRgVizRedPace, prefs.redPace, d.redPace) && ok;
    ok = pv::saveDouble(store, keys::kRgVizTickSec, prefs.tickSec, d.tickSec) && ok;
    ok = store.setBool(keys::kRgVizRunnerDisks, prefs.runnerDisks) && ok;
    return ok;
}

}  // namespace korvalt
