#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/scenario/cube_def.h"
#include "app/scenario/route_schedule.h"
#include "app/scenario/scenario_context.h"
#include "app/scenario/scenario_copy.h"
#include "app/scenario/scenario_def.h"
#include "app/scenario/scenario_registry.h"
#include "core/models/scenario_progress.h"

namespace korvalt {

// What to offer now. The default value is the empty offer.
struct EligibleCubeResult {
    std::vector<CubeDef> cubes;
    // Text key of the cube picker's prompt.
    std::optional<std::string> promptKey;
    // The cube to make current when the user does not pick.
    std::optional<CubeDef> selected;
    // Path of the parallel node the offer comes from.
    std::optional<std::string> parallelPath;
    std::vector<std::string> branchCubeIds;
    // Both true for the close-of-run menu, and only for it.
    bool playExportMenu = false;
    bool terminal = false;
    // The offer lists the open heads of a fork.
    bool parallelOpen = false;

    friend bool operator==(const EligibleCubeResult&, const EligibleCubeResult&) = default;
};

// One entry of the Next picker.
struct ScenarioNextChoice {
    // The cube to go to; none for the skip choice and for the close of the run.
    std::optional<std::string> cubeId;
    std::string label;
    // The choice skips the current optional cube.
    bool skip = false;

    friend bool operator==(const ScenarioNextChoice&, const ScenarioNextChoice&) = default;
};

// Answers every question the field screen asks while it runs a scenario. It holds no run state:
// operations that change the run take a progress and return a new one for the caller to save.
class ScenarioEngine {
  public:
    ScenarioEngine(std::shared_ptr<const ScenarioRegistry> registry,
                   std::shared_ptr<const ScenarioCopy> copy);

    const ScenarioRegistry& registry() const { return *registry_; }
    const ScenarioCopy& copy() const { return *copy_; }

    // The catalogue's scenarios that run on this system, in catalogue order. The context does
    // not narrow the list.
    std::vector<ScenarioDef> eligibleScenarios(const ScenarioContext& context) const;
    bool scenarioSupportedOnOs(const ScenarioDef& scenario) const;

    // The run is marked completed or nothing of the route is open.
    bool isRouteComplete(const ScenarioDef& scenario, const ScenarioProgress& progress,
                         const ScenarioContext& context) const;

    // The single open step, the pick among the branches of a parallel node, the open heads of a
    // fork, or, once the route is complete, the close-of-run menu.
    EligibleCubeResult eligibleCubes(const ScenarioDef& scenario, const ScenarioProgress& progress,
                                     const ScenarioContext& context) const;

    // The cube's work was reported done by an action (Show, Play, Share, Export, a map loaded,
    // the course parameters applied, the landmark hunt finished).
    static ScenarioProgress markCubeUsed(const ScenarioProgress& progress, std::string_view cubeId);

    // False only when the cube waits for an output that is not present yet.
    static bool outputReadyForNext(const CubeDef& cube, const ScenarioContext& context);

    // Whether the Next button is shown for the current cube.
    bool canShowNext(const ScenarioDef& scenario, const ScenarioProgress& progress,
                     const ScenarioContext& context, const CubeDef& current) const;

    // What the Next picker offers for the current cube.
    std::vector<ScenarioNextChoice> manualNextChoices(const ScenarioDef& scenario,
                                                      const ScenarioProgress& progress,
                                                      const ScenarioContext& context,
                                                      const CubeDef& current) const;

    ScenarioProgress applyManualNextChoice(const ScenarioDef& scenario,
                                           const ScenarioProgress& progress,
                                           const ScenarioContext& context, const CubeDef& current,
                                           const ScenarioNextChoice& choice) const;

    // Whether the close-of-run menu follows the current cube.
    bool shouldShowTerminalPlayExport(const ScenarioDef& scenario, const ScenarioProgress& progress,
                                      const ScenarioContext& context, const CubeDef& current) const;

    // Reopens the route cube before the current one and makes it current.
    ScenarioProgress rewindOneStep(const ScenarioDef& scenario, const ScenarioProgress& progress,
                                   const ScenarioContext& context,
                                   std::string_view currentCubeId) const;

    // Position from 0 of the first open step among the route's cube ids; the number of route
    // cube ids once nothing is open.
    int stepIndex(const ScenarioDef& scenario, const ScenarioProgress& progress,
                  const ScenarioContext& context) const;

    // True for the cube just before the first android-only cube of a scenario that runs on both
    // systems: the point where a run on this system hands over to the mobile build.
    bool windowsHandoffGateActive(const ScenarioDef& scenario, const ScenarioContext& context,
                                  std::string_view cubeId) const;

    // The text keys the engine emits.
    static constexpr std::string_view kForkPromptKey = "pick.parallel.open";
    static constexpr std::string_view kBranchPromptKey = "pick.parallel.branch";
    static constexpr std::string_view kSkipOptionalKey = "action.skipOptional";
    static constexpr std::string_view kPlayExportKey = "status.playExport";

  private:
    RouteSchedule schedule(const ScenarioDef& scenario, const ScenarioProgress& progress,
                           const ScenarioContext& context) const;
    EligibleCubeResult playExportMenu(const ScenarioProgress& progress,
                                      const ScenarioContext& context) const;
    bool knownOnOs(std::string_view cubeId) const;
    bool canFinishFromCurrent(const ScenarioDef& scenario, const RouteSchedule& after) const;
    ScenarioNextChoice cubeChoice(const std::string& cubeId) const;
    // Adds every cube of the route that is optional and still open to `skippedOptional`.
    ScenarioProgress skipRemainingOptionalCubes(const ScenarioDef& scenario,
                                                ScenarioProgress progress,
                                                const ScenarioContext& context) const;

    std::shared_ptr<const ScenarioRegistry> registry_;
    std::shared_ptr<const ScenarioCopy> copy_;
};

// The cube ids of the schedule's items after the first one, choices and fork heads left out, in
// order with repeats; empty when the schedule is empty or begins with a choice.
std::vector<std::string> pendingForwardCubeIds(const RouteSchedule& schedule);

}  // namespace korvalt
