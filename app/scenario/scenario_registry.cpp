/*
 * Reads the cube and scenario catalogues from JSON into a registry that answers lookups by id.
 * load returns the registry kept in the cache, or reads both assets and hands their texts to
 * parse, which builds the cubes first and then the scenarios. The read helpers throw on a bad
 * entry and nothing here catches it, so one bad entry fails the whole load.
 */
#include "app/scenario/scenario_registry.h"

#include "base/json.h"
#include "core/models/work_mode.h"

namespace korvalt {

namespace {

// Stage names of the catalogue. The cognitive and search layouts run in the track stage;
// anything unknown, "params" included, opens in the mode stage.
FieldStage parseStage(std::string_view text) {
    if (text == "map") {
        return FieldStage::map;
    }
    if (text == "course") {
        return FieldStage::course;
    }
    if (text == "play") {
        return FieldStage::play;
    }
    if (text == "track" || text == "corridor" || text == "search" || text == "series" ||
        text == "quiz" || text == "grid" || text == "fragments") {
        return FieldStage::track;
    }
    return FieldStage::mode;
}

// A missing value, "any" and "cognitiveTest" all come out as no mode, so a reader of the cube
// can't tell them apart.
std::optional<WorkMode> parseCubeMode(const std::optional<std::string>& text) {
    if (!text || *text == "any" || *text == "cognitiveTest") {
        return std::nullopt;
    }
    return WorkModeX::parseStored(*text);
}

const Json& requireList(const Json& root, std::string_view key) {
    const Json& list = json::require(root, key);
    if (!list.is_array()) {
        json::throwTypeError(key, "a list");
    }
    return list;
}

CubeDef readCube(const Json& j) {
    json::requireObject(j, "a cube");
    CubeDef cube;
    cube.id = json::requireString(j, "id");
    cube.family = json::requireString(j, "family");
    cube.mode = parseCubeMode(json::optionalString(j, "mode"));
    cube.actions = json::requireStringList(j, "actions");
    cube.os = json::requireStringList(j, "os");
    cube.stage = parseStage(json::requireString(j, "stage"));
    cube.i18nKey = json::requireString(j, "i18nKey");
    cube.output = json::optionalString(j, "output");
    if (const Json* byOs = json::optionalObject(j, "actionsByOs")) {
        for (const auto& [action, list] : byOs->items()) {
            cube.actionsByOs[action] = json::requireStringList(*byOs, action);
        }
    }
    // Absent means true: a cube has to say false outright to drop the requirement.
    cube.requiresOutputForNext = json::optionalBool(j, "requiresOutputForNext").value_or(true);
    return cube;
}

ScenarioDef readScenario(const Json& j) {
    json::requireObject(j, "a scenario");
    ScenarioDef scenario;
    scenario.id = json::requireString(j, "id");
    scenario.i18nKey = json::requireString(j, "i18nKey");
    scenario.os = json::requireStringList(j, "os");
    const Json& route = json::require(j, "route");
    json::requireObject(route, "\"route\"");
    scenario.route = RouteNode::fromJson(route);
    scenario.entryModes = json::requireStringList(j, "entryModes");
    if (const Json* entries = json::optionalObject(j, "entryCubes")) {
        for (const auto& [key, value] : entries->items()) {
            scenario.entryCubes[key] = json::requireString(*entries, key);
        }
    }
    // Authors' notes are not kept, but a note of another type is a damaged file.
    json::optionalString(j, "notes");
    scenario.huntOrder = json::optionalString(j, "huntOrder");
    return scenario;
}

}  // namespace

ScenarioRegistry ScenarioRegistry::parse(std::string_view cubesJson,
                                         std::string_view scenariosJson) {
    ScenarioRegistry registry;

    const Json cubesRoot = parseJson(cubesJson);
    json::requireObject(cubesRoot, "the cube catalogue");
    for (const Json& item : requireList(cubesRoot, "cubes")) {
        CubeDef cube = readCube(item);
        // cubeIndex_ maps an id to a position in cubes_, which stays right when the vector grows,
        // as a pointer would not. With ids A, B, A the third cube finds position 0 and overwrites
        // it, leaving two cubes: the later A, then B.
        const auto found = registry.cubeIndex_.find(cube.id);
        if (found != registry.cubeIndex_.end()) {
            // A later definition wins but the cube keeps its first place in the order.
            registry.cubes_[found->second] = std::move(cube);
        } else {
            // This must come before the push: the move below takes the id away, and the size is
            // the new cube's position only until it is added.
            registry.cubeIndex_.emplace(cube.id, registry.cubes_.size());
            registry.cubes_.push_back(std::move(cube));
        }
    }

    const Json scenariosRoot = parseJson(scenariosJson);
    json::requireObject(scenariosRoot, "the scenario catalogue");
    for (const Json& item : requireList(scenariosRoot, "scenarios")) {
        // Repeated ids are kept here, unlike for cubes; scenario() returns the first match, so the
        // earlier definition wins.
        registry.scenarios_.push_back(readScenario(item));
    }
    return registry;
}

std::shared_ptr<const ScenarioRegistry> ScenarioRegistry::load(const AssetSource& assets,
                                                               ScenarioRegistryCache& cache) {
    // A kept registry is returned without looking at `assets`, so another source passed later has
    // no effect. There is no lock, so first loads through one cache must not overlap.
    if (cache.kept_) {
        return cache.kept_;
    }
    const std::string cubes = readRequiredAsset(assets, kCubesAsset);
    const std::string scenarios = readRequiredAsset(assets, kScenariosAsset);
    // The cache is assigned last, once both reads and the parse have succeeded.
    cache.kept_ = std::make_shared<const ScenarioRegistry>(parse(cubes, scenarios));
    return cache.kept_;
}

// The pointer leads into the registry's own vector, so the caller has to keep the registry alive
// while using it.
const CubeDef* ScenarioRegistry::cube(std::string_view id) const {
    const auto it = cubeIndex_.find(id);
    return it == cubeIndex_.end() ? nullptr : &cubes_[it->second];
}

const ScenarioDef* ScenarioRegistry::scenario(std::string_view id) const {
    for (const ScenarioDef& s : scenarios_) {
        if (s.id == id) {
            return &s;
        }
    }
    return nullptr;
}

}  // namespace korvalt
