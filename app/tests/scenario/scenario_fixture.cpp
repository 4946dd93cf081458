/*
 * Builds small scenario catalogues in code. The node helpers return route fragments as JSON,
 * scenario() wraps a finished route, and registry() dumps cubes and scenarios to text and hands
 * both to ScenarioRegistry::parse. Test catalogues thus pass through the real text parser, and a
 * badly shaped tree fails there rather than in the helpers. copyFor() comes last, because it
 * derives its titles from a finished registry.
 */
#include "app/tests/scenario/scenario_fixture.h"

namespace korvalt::fixture {

namespace {

// Starting from an explicit array keeps the result an array for zero or one item too.
Json list(const std::vector<Json>& items) {
    Json out = Json::array();
    for (const Json& item : items) {
        out.push_back(item);
    }
    return out;
}

// An id with none of the three prefixes falls through to mapPlan: "CP02" does, and so would
// "cf01", as the match is case-sensitive.
std::string familyOf(const std::string& id) {
    if (id.starts_with("CF")) {
        return "gpsFact";
    }
    if (id.starts_with("CQ")) {
        return "cognitiveTest";
    }
    if (id.starts_with("CE")) {
        return "playExport";
    }
    return "mapPlan";
}

}  // namespace

Json cube(const std::string& id, bool required, const std::optional<std::string>& mode) {
    Json node = {{"type", "cube"}, {"cube", id}};
    if (mode) {
        node["mode"] = *mode;
    }
    // Written only when false; a cube node without the key reads as required.
    if (!required) {
        node["required"] = false;
    }
    return node;
}

Json sequence(const std::vector<Json>& steps) {
    return {{"type", "sequence"}, {"steps", list(steps)}};
}

Json parallel(const std::vector<Json>& options, bool fork) {
    Json node = {{"type", "parallel"}, {"options", list(options)}};
    // Only a fork writes "pick". Otherwise the key is absent and the parser settles the value.
    if (fork) {
        node["pick"] = "allRemaining";
    }
    return node;
}

Json optional(const Json& child) {
    return {{"type", "optional"}, {"child", child}};
}

Json scenario(const std::string& id, const Json& route, const std::vector<std::string>& os) {
    return {{"id", id},
            {"i18nKey", "scenario." + id},
            {"os", os},
            {"route", route},
            {"entryModes", {"solo"}}};
}

std::shared_ptr<const ScenarioRegistry> registry(const std::vector<CubeSpec>& cubes,
                                                 const std::vector<Json>& scenarios) {
    Json cubeList = Json::array();
    for (const CubeSpec& spec : cubes) {
        Json c = {{"id", spec.id},
                  {"family", spec.family.value_or(familyOf(spec.id))},
                  {"actions", Json::array()},
                  {"os", spec.os},
                  {"stage", "map"},
                  {"i18nKey", "cube." + spec.id}};
        if (spec.mode) {
            c["mode"] = *spec.mode;
        }
        if (spec.output) {
            c["output"] = *spec.output;
        }
        // Left out when true, which is also what the parser assumes for a missing key.
        if (!spec.requiresOutputForNext) {
            c["requiresOutputForNext"] = false;
        }
        cubeList.push_back(std::move(c));
    }
    const Json cubesFile = {{"cubes", cubeList}};
    const Json scenariosFile = {{"scenarios", list(scenarios)}};
    return std::make_shared<const ScenarioRegistry>(
        ScenarioRegistry::parse(cubesFile.dump(), scenariosFile.dump()));
}

std::shared_ptr<const ScenarioCopy> copyFor(const ScenarioRegistry& registry) {
    std::vector<ScenarioCopy::Entry> entries{
        {"pick.parallel.open", "Open branches"},
        {"pick.parallel.branch", "Pick a branch"},
        {"action.skipOptional", "Skip"},
        {"status.playExport", "Show and export"},
        {"hub.stepParallel", "In any order:"},
        {"hub.stepMerge", "Together again"},
        {"hub.exportToAndroidSuffix", " (continues on Android)"},
    };
    for (const CubeDef& c : registry.cubes()) {
        // A cube "CP01" made by registry() has the key "cube.CP01", so its entry is
        // "cube.CP01.title" with the text "tCP01".
        entries.emplace_back(c.i18nKey + ".title", "t" + c.id);
    }
    return std::make_shared<const ScenarioCopy>(std::move(entries));
}

}  // namespace korvalt::fixture
