/*
 * Turns catalogue entries, engine answers and saved progress into the plain row and panel values
 * of the hub. A scenario can start when the engine both supports it on this system and lists it as
 * eligible in the hub context. Step lines carry their cubes as text, so the done marks come from
 * searching each line for the cube ids of the scenario. Nothing here keeps state: rows and panels
 * are snapshots and must be built again after the selection or the progress changes.
 */
#include "app/hub/hub_rows.h"

#include "app/hub/hub_values.h"
#include "base/text.h"

namespace korvalt {

namespace {

// An empty list, or android beside another system, does not count.
bool isAndroidOnly(const ScenarioDef& scenario) {
    return scenario.os.size() == 1 && scenario.os.front() == "android";
}

// Whether the step line names `id` as one of its cubes: a cube reads "title · id", followed by
// the end of the line or by the next cube of a branch.
bool lineNamesCube(const std::string& text, const std::string& id) {
    // The separator in front and the check behind keep a short id from matching a longer one: for
    // "C1" the text "Map · C12" holds the mark, but '2' follows it, so the search goes on.
    const std::string mark = " \u00B7 " + id;
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
        const std::size_t end = at + mark.size();
        if (end == text.size() || text[end] == ' ') {
            return true;
        }
    }
    return false;
}

// A line is done when it names at least one cube of the route and every cube it names is done.
bool lineDone(const std::string& text, const std::vector<std::string>& routeCubes,
              const ScenarioProgress& progress) {
    bool names = false;
    for (const std::string& id : routeCubes) {
        if (lineNamesCube(text, id)) {
            names = true;
            // A completed run counts every cube as done, even one missing from completedCubes.
            if (!progress.completed && !progress.completedCubes.contains(id)) {
                return false;
            }
        }
    }
    // A line that names no cube of the route stays undone, even in a completed run.
    return names;
}

}  // namespace

bool hubScenarioOsSupported(const ScenarioDef& scenario, const ScenarioEngine& engine) {
    return engine.scenarioSupportedOnOs(scenario);
}

bool hubCanStartScenario(const ScenarioDef& scenario, const ScenarioEngine& engine) {
    if (!hubScenarioOsSupported(scenario, engine)) {
        return false;
    }
    for (const ScenarioDef& s : engine.eligibleScenarios(kHubScenarioContext)) {
        if (s.id == scenario.id) {
            return true;
        }
    }
    return false;
}

std::vector<HubScenarioRow> hubScenarioRows(const std::vector<std::string>& ids,
                                            const ScenarioEngine& engine,
                                            const ScenarioAnalyticsCatalog* analytics,
                                            const std::optional<std::string>& selectedId) {
    std::vector<HubScenarioRow> rows;
    // Asked for once and shared by all rows, whereas hubCanStartScenario asks the engine again on
    // each call.
    const std::vector<ScenarioDef> eligible = engine.eligibleScenarios(kHubScenarioContext);
    for (const std::string& id : ids) {
        const ScenarioDef* s = engine.registry().scenario(id);
        if (s == nullptr) {
            continue;
        }
        HubScenarioRow row;
        row.id = id;
        row.title = engine.copy().scenarioTitle(s->i18nKey);
        if (auto suffix = scenarioCrossOsExportSuffix(*s, engine.registry(), engine.copy())) {
            row.title += *suffix;
        }
        row.dtLabel = scenarioDtLabel(analytics, id);
        // With nothing selected the empty optional equals no id, so no row is marked.
        row.selected = selectedId == id;
        row.osSupported = engine.scenarioSupportedOnOs(*s);
        bool offered = false;
        for (const ScenarioDef& e : eligible) {
            offered = offered || e.id == id;
        }
        // The same rule as hubCanStartScenario, written out here; the two must change together.
        row.canStart = row.osSupported && offered;
        row.opacity = hubTileOpacity(row.canStart, row.osSupported);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<HubCubeRow> hubCubeRows(const std::vector<CubeDef>& cubes, const ScenarioCopy& copy,
                                    const std::optional<std::string>& selectedId) {
    std::vector<HubCubeRow> rows;
    rows.reserve(cubes.size());
    for (const CubeDef& c : cubes) {
        rows.push_back({c.id, copy.cubeTitle(c.i18nKey), selectedId == c.id});
    }
    return rows;
}

HubPanel hubScenarioPanel(const ScenarioDef& scenario, const ScenarioEngine& engine,
                          const std::optional<ScenarioProgress>& progress) {
    const ScenarioCopy& copy = engine.copy();
    HubPanel panel;
    panel.heading = scenario.id + " \u00B7 " + copy.scenarioTitle(scenario.i18nKey);
    if (auto suffix = scenarioCrossOsExportSuffix(scenario, engine.registry(), copy);
        suffix && !isAndroidOnly(scenario)) {
        // The suffix is made to be appended straight to a title, as hubScenarioRows does, so its
        // outer blanks go when it stands alone.
        panel.crossOsNote = std::string(trimBlanks(*suffix));
    }
    panel.summary = copy.scenarioSummary(scenario.i18nKey);
    const bool osSupported = engine.scenarioSupportedOnOs(scenario);
    // The Android-only suffix wins when both branches would fit. Otherwise T5 gets its note
    // whenever it cannot start, whether the system or the engine's eligible list is the cause.
    if (!osSupported && isAndroidOnly(scenario)) {
        panel.osNote = std::string(trimBlanks(copy["hub.androidOnlySuffix"]));
    } else if (!hubCanStartScenario(scenario, engine) && scenario.id == "T5") {
        panel.osNote = copy["hub.androidOnly"];
    }
    // Progress of another scenario marks nothing, even if the two share cubes.
    const bool ownProgress = progress && progress->scenarioId == scenario.id;
    const std::vector<std::string> routeCubes = scenarioCubeIds(scenario);
    int number = 0;
    for (const ScenarioStepLine& line : buildScenarioStepLines(copy, engine.registry(), scenario)) {
        const bool done = ownProgress && line.kind != ScenarioStepLineKind::merge &&
                          lineDone(line.text, routeCubes, *progress);
        if (line.kind == ScenarioStepLineKind::numbered) {
            // The counter moves on numbered lines alone, so indented lines between steps 1 and 2
            // leave no gap in the numbering.
            panel.steps.push_back({std::to_string(++number) + ". " + line.text, line.kind, done});
        } else {
            panel.steps.push_back({"    " + line.text, line.kind, done});
        }
    }
    return panel;
}

HubPanel hubCubePanel(const CubeDef& cube, const ScenarioCopy& copy) {
    HubPanel panel;
    panel.heading = cube.id + " \u00B7 " + copy.cubeTitle(cube.i18nKey);
    panel.helpNow = copy.cubeHelp(cube.i18nKey, "now");
    panel.helpNext = copy.cubeHelp(cube.i18nKey, "next");
    return panel;
}

}  // namespace korvalt
