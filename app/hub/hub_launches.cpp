#include "app/hub/hub_launches.h"

#include <algorithm>

#include "app/scenario/cube_eligibility.h"

namespace korvalt {

namespace {

constexpr std::string_view kFallbackScenario = "S01";

bool offers(const ScenarioDef& scenario, std::string_view key) {
    return std::find(scenario.entryModes.begin(), scenario.entryModes.end(), key) !=
           scenario.entryModes.end();
}

// A progress naming a scenario the catalogue does not know (a package made elsewhere brings
// one) would otherwise run on the first scenario with that foreign progress: go on under that
// scenario with a fresh progress instead, and say so. A way that continues the saved session
// (`resume`) opens it under the fallback: the saved map, course and track are the user's work
// and stay; only a way that starts over begins an empty session.
HubLaunch vanishedScenarioLaunch(const std::string& missingId, bool resume) {
    HubLaunch out;
    out.launch.scenarioId = std::string(kFallbackScenario);
    out.launch.initialWorkMode = WorkMode::mapPlan;
    out.launch.hubEntryKey = "mapPlan";
    out.launch.resume = resume;
    out.notice = "Scenario " + missingId + " is not in the catalogue; " +
                 (resume ? "the saved session opens under " : "starting ") +
                 std::string(kFallbackScenario);
    return out;
}

// The values ways 3 to 5 share for a scenario the catalogue knows.
FieldLaunch continuingLaunch(const ScenarioDef& scenario, const std::string& key,
                             const ScenarioRegistry& registry) {
    FieldLaunch l;
    l.scenarioId = scenario.id;
    l.initialWorkMode = initialWorkModeFor(scenario, key, registry);
    l.hubEntryKey = key;
    l.entryCubeId = scenario.entryCubeFor(key);
    return l;
}

}  // namespace

std::string hubEntryKeyFor(const ScenarioDef& scenario, const ScenarioRegistry& registry,
                           const ScenarioProgress* progress) {
    if (progress != nullptr && progress->selectedCubeId) {
        const CubeDef* cube = registry.cube(*progress->selectedCubeId);
        if (cube != nullptr && cube->isGpsFact() && offers(scenario, "gpsFact")) {
            return "gpsFact";
        }
    }
    if (offers(scenario, "mapPlan") || scenario.entryModes.empty()) {
        return "mapPlan";
    }
    return scenario.entryModes.front();
}

std::optional<WorkMode> initialWorkModeFor(const ScenarioDef& scenario, std::string_view entryKey,
                                           const ScenarioRegistry& registry) {
    if (const auto cubeId = scenario.entryCubeFor(entryKey)) {
        if (const CubeDef* cube = registry.cube(*cubeId); cube != nullptr && cube->mode) {
            return cube->mode;
        }
    }
    if (entryKey == "mapPlan" || entryKey == "cognitiveTest") {
        return WorkMode::mapPlan;
    }
    if (entryKey == "gpsFact") {
        return WorkMode::gpsFact;
    }
    return std::nullopt;
}

FieldLaunch launchForNewScenario(const ScenarioDef& scenario, HubEntryMode entry,
                                 const ScenarioProgress& progress,
                                 const ScenarioRegistry& registry) {
    const std::string key(hubEntryModeKey(entry));
    FieldLaunch l;
    l.scenarioId = scenario.id;
    l.initialProgress = progress;
    l.initialWorkMode = initialWorkModeFor(scenario, key, registry);
    l.hubEntryKey = key;
    l.entryCubeId = scenario.entryCubeFor(key);
    return l;
}

FieldLaunch launchForCube(const CubeDef& cube) {
    FieldLaunch l;
    l.scenarioId = std::string(kFallbackScenario);
    l.initialWorkMode = workModeForCube(cube);
    l.entryCubeId = cube.id;
    l.cubeBrowser = true;
    return l;
}

HubLaunch launchForContinue(const ScenarioProgress& progress, const ScenarioRegistry& registry) {
    const ScenarioDef* scenario = registry.scenario(progress.scenarioId);
    if (scenario == nullptr) {
        return vanishedScenarioLaunch(progress.scenarioId, true);
    }
    HubLaunch out;
    out.launch =
        continuingLaunch(*scenario, hubEntryKeyFor(*scenario, registry, &progress), registry);
    out.launch.initialProgress = progress;
    out.launch.resume = true;
    return out;
}

HubLaunch launchForImportedFile(const std::optional<ScenarioProgress>& progress, std::string bytes,
                                std::string fileName, const ScenarioRegistry& registry) {
    const std::string id = progress ? progress->scenarioId : std::string(kFallbackScenario);
    const ScenarioDef* scenario = registry.scenario(id);
    HubLaunch out;
    if (scenario == nullptr) {
        out = vanishedScenarioLaunch(id, false);
    } else {
        out.launch = continuingLaunch(*scenario, hubEntryKeyFor(*scenario, registry), registry);
        out.launch.initialProgress = progress;
    }
    out.launch.importBytes = std::move(bytes);
    out.launch.importFileName = std::move(fileName);
    return out;
}

HubLaunch launchForImported(const ScenarioProgress& restored, const ScenarioRegistry& registry) {
    const ScenarioDef* scenario = registry.scenario(restored.scenarioId);
    if (scenario == nullptr) {
        return vanishedScenarioLaunch(restored.scenarioId, true);
    }
    HubLaunch out;
    out.launch =
        continuingLaunch(*scenario, hubEntryKeyFor(*scenario, registry, &restored), registry);
    out.launch.initialProgress = restored;
    out.launch.resume = true;
    // A restore clears the selected cube today; a package that keeps one opens on it.
    if (restored.selectedCubeId) {
        out.launch.entryCubeId = restored.selectedCubeId;
    }
    return out;
}

}  // namespace korvalt
