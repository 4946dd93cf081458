#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "app/scenario/scenario_engine.h"
#include "base/json.h"

namespace {

using korvalt::Json;

// 60 cubes, each open until finished ("screenMapSession" is never present) and free to go on
// without it; the one at index 30 is a manual-advance cube, so the refresh answers its Next
// questions in full.
std::string cubeId(int i) {
    return i == 30 ? "CP10" : "CP" + std::to_string(100 + i);
}

Json cubeNode(int i) {
    return {{"type", "cube"}, {"cube", cubeId(i)}};
}

Json sequenceOf(int from, int to, Json tail = nullptr) {
    Json steps = Json::array();
    for (int i = from; i < to; ++i) {
        steps.push_back(cubeNode(i));
    }
    if (!tail.is_null()) {
        steps.push_back(std::move(tail));
    }
    return {{"type", "sequence"}, {"steps", steps}};
}

Json parallelOf(std::vector<Json> options, bool fork) {
    Json node = {{"type", "parallel"}, {"options", Json(options)}};
    if (fork) {
        node["pick"] = "allRemaining";
    }
    return node;
}

// Cubes 0-19, then a pick-one node whose second branch holds a fork whose second branch holds
// another pick-one node (cubes 20-34), then cubes 35-59.
Json sixtyCubeRoute() {
    const Json inner = parallelOf({cubeNode(32), cubeNode(33), cubeNode(34)}, false);
    const Json fork = parallelOf({sequenceOf(28, 31), sequenceOf(31, 32, inner)}, true);
    const Json outer = parallelOf({sequenceOf(20, 25), sequenceOf(25, 28, fork)}, false);
    Json steps = sequenceOf(0, 20)["steps"];
    steps.push_back(outer);
    for (int i = 35; i < 60; ++i) {
        steps.push_back(cubeNode(i));
    }
    return {{"type", "sequence"}, {"steps", steps}};
}

struct Fixture {
    std::shared_ptr<const korvalt::ScenarioRegistry> registry;
    std::unique_ptr<korvalt::ScenarioEngine> engine;
    korvalt::ScenarioProgress progress = korvalt::ScenarioProgress::fresh("S");

    Fixture() {
        Json cubes = Json::array();
        for (int i = 0; i < 60; ++i) {
            cubes.push_back({{"id", cubeId(i)},
                             {"family", "mapPlan"},
                             {"actions", Json::array()},
                             {"os", {"windows"}},
                             {"stage", "map"},
                             {"i18nKey", "cube." + cubeId(i)},
                             {"output", "screenMapSession"},
                             {"requiresOutputForNext", false}});
        }
        const Json scenarios = {{"scenarios",
                                 {{{"id", "S"},
                                   {"i18nKey", "scenario.S"},
                                   {"os", {"windows"}},
                                   {"route", sixtyCubeRoute()},
                                   {"entryModes", {"solo"}}}}}};
        registry = std::make_shared<const korvalt::ScenarioRegistry>(
            korvalt::ScenarioRegistry::parse(Json{{"cubes", cubes}}.dump(), scenarios.dump()));
        engine = std::make_unique<korvalt::ScenarioEngine>(
            registry, std::make_shared<const korvalt::ScenarioCopy>());
        for (int i = 0; i < 30; ++i) {
            progress.completedCubes.insert(cubeId(i));
        }
        progress.parallelPicks.set("r/20", cubeId(25));
    }
};

// One scenario refresh of the field screen: the offer, and for the current cube its Next button,
// Next choices, whether the close-of-run menu follows, and the step number.
void BM_ScenarioRefresh(benchmark::State& state) {
    const Fixture f;
    const korvalt::ScenarioDef& scenario = *f.registry->scenario("S");
    const korvalt::ScenarioContext context{};
    for (auto _ : state) {
        const auto offer = f.engine->eligibleCubes(scenario, f.progress, context);
        if (!offer.selected || offer.selected->id != "CP10") {
            state.SkipWithError("the route does not stand at its manual-advance cube");
            break;
        }
        const korvalt::CubeDef& current = *offer.selected;
        benchmark::DoNotOptimize(f.engine->canShowNext(scenario, f.progress, context, current));
        const auto choices = f.engine->manualNextChoices(scenario, f.progress, context, current);
        if (choices.empty()) {
            state.SkipWithError("the current cube offers no Next choice");
            break;
        }
        benchmark::DoNotOptimize(choices);
        benchmark::DoNotOptimize(
            f.engine->shouldShowTerminalPlayExport(scenario, f.progress, context, current));
        benchmark::DoNotOptimize(f.engine->stepIndex(scenario, f.progress, context));
    }
}
BENCHMARK(BM_ScenarioRefresh)->Unit(benchmark::kMicrosecond);

}  // namespace
