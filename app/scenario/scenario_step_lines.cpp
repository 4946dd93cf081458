/*
 * Turns a scenario's route tree into the text lines the hub lists, and answers questions about the
 * cubes on that route. Rendering walks the tree recursively and looks up each cube in the registry
 * and its title in the copy. The step total and the export suffix work from the flat list of cube
 * ids instead, so they do not depend on the rendered lines.
 */
#include "app/scenario/scenario_step_lines.h"

#include <algorithm>

#include "app/scenario/route_schedule.h"

namespace korvalt {

namespace {

// Appends the node's lines to out; a null node adds nothing. An optional node adds no mark of its
// own, because "? " comes solely from the cube's required flag.
void renderNode(const ScenarioCopy& copy, const ScenarioRegistry& registry, const RouteNode* node,
                std::vector<ScenarioStepLine>& out) {
    if (node == nullptr) {
        return;
    }
    if (const auto* cubeNode = node->as<RouteCubeNode>()) {
        const CubeDef* cube = registry.cube(cubeNode->cube);
        if (cube == nullptr) {
            return;
        }
        std::string text = copy.cubeTitle(cube->i18nKey) + " · " + cube->id;
        if (!cubeNode->required) {
            text.insert(0, "? ");
        }
        out.push_back({std::move(text), ScenarioStepLineKind::numbered});
    } else if (const auto* seq = node->as<RouteSequenceNode>()) {
        for (std::size_t i = 0; i < seq->steps.size(); ++i) {
            renderNode(copy, registry, seq->steps[i].get(), out);
            if (i + 1 < seq->steps.size()) {
                out.push_back({"→", ScenarioStepLineKind::merge});
            }
        }
    } else if (const auto* par = node->as<RouteParallelNode>()) {
        out.push_back({copy["hub.stepParallel"], ScenarioStepLineKind::numbered});
        for (std::size_t i = 0; i < par->options.size(); ++i) {
            // Each option is rendered into its own list and then flattened to one line, including
            // any sequence or parallel part nested in it. A first option holding cubes a and b in
            // sequence, titled A and B, gives "├ A · a → B · b"; a last option without lines gives
            // "└ —".
            std::vector<ScenarioStepLine> branch;
            renderNode(copy, registry, par->options[i].get(), branch);
            std::string text = i + 1 < par->options.size() ? "├ " : "└ ";
            if (branch.empty()) {
                text += "—";
            }
            for (std::size_t j = 0; j < branch.size(); ++j) {
                text += (j == 0 ? "" : " ") + branch[j].text;
            }
            out.push_back({std::move(text), ScenarioStepLineKind::branch});
        }
        out.push_back({copy["hub.stepMerge"], ScenarioStepLineKind::merge});
    } else if (const auto* opt = node->as<RouteOptionalNode>()) {
        renderNode(copy, registry, opt->child.get(), out);
    }
}

}  // namespace

std::vector<ScenarioStepLine> buildScenarioStepLines(const ScenarioCopy& copy,
                                                     const ScenarioRegistry& registry,
                                                     const ScenarioDef& scenario) {
    std::vector<ScenarioStepLine> out;
    renderNode(copy, registry, scenario.route.get(), out);
    return out;
}

// A scenario without a route yields an empty list, so its step total is 0 and it gets no export
// suffix.
std::vector<std::string> scenarioCubeIds(const ScenarioDef& scenario) {
    return scenario.route ? collectRouteCubeIds(*scenario.route) : std::vector<std::string>{};
}

// Counts ids, not numbered lines: cubes the registry lacks still count, and a parallel heading
// does not.
int scenarioStepTotal(const ScenarioDef& scenario) {
    return static_cast<int>(scenarioCubeIds(scenario).size());
}

std::optional<std::string> scenarioCrossOsExportSuffix(const ScenarioDef& scenario,
                                                       const ScenarioRegistry& registry,
                                                       const ScenarioCopy& copy) {
    const std::vector<std::string> ids = scenarioCubeIds(scenario);
    const bool handsOver = std::any_of(ids.begin(), ids.end(), [&](const std::string& id) {
        const CubeDef* cube = registry.cube(id);
        // The list must be exactly {"android"}; a cube that names a second system as well does not
        // match. Ids unknown to the registry are passed over.
        return cube != nullptr && cube->os == std::vector<std::string>{"android"};
    });
    if (!handsOver) {
        return std::nullopt;
    }
    return copy["hub.exportToAndroidSuffix"];
}

}  // namespace korvalt
