#include "core/models/scenario_progress.h"

namespace korvalt {

namespace {

// The preferences form writes every key; the package form leaves empty lists and maps out and
// reads the first format's "reviewDone". The key order is the same in both.
enum class JsonForm { preferences, package };

Json stringArray(const auto& items) {
    Json out = Json::array();
    for (const std::string& item : items) {
        out.push_back(item);
    }
    return out;
}

InsertionOrderedSet<std::string> readSet(const Json& json, std::string_view key) {
    const auto list = json::optionalStringList(json, key);
    return list ? InsertionOrderedSet<std::string>(list->begin(), list->end())
                : InsertionOrderedSet<std::string>{};
}

Json writeProgress(const ScenarioProgress& p, JsonForm form) {
    const bool everyKey = form == JsonForm::preferences;
    Json j = Json::object();
    j["scenarioId"] = p.scenarioId;
    j["completedCubes"] = stringArray(p.completedCubes);
    j["skippedOptional"] = stringArray(p.skippedOptional);
    if (everyKey || !p.parallelPicks.empty()) {
        Json picks = Json::object();
        for (const auto& [path, cube] : p.parallelPicks) {
            picks[path] = cube;
        }
        j["parallelPicks"] = std::move(picks);
    }
    if (everyKey || !p.deferredCubes.empty()) {
        j["deferredCubes"] = stringArray(p.deferredCubes);
    }
    if (everyKey || !p.postponedCubes.empty()) {
        j["postponedCubes"] = stringArray(p.postponedCubes);
    }
    j["huntSearchFinished"] = p.huntSearchFinished;
    j["showUsed"] = p.showUsed;
    j["playUsed"] = p.playUsed;
    if (p.selectedCubeId) {
        j["selectedCubeId"] = *p.selectedCubeId;
    }
    j["completed"] = p.completed;
    if (everyKey || !p.reopenedCubes.empty()) {
        j["reopenedCubes"] = stringArray(p.reopenedCubes);
    }
    return j;
}

ScenarioProgress readProgress(const Json& json, JsonForm form) {
    const bool package = form == JsonForm::package;
    json::requireObject(json, package ? "scenario progress" : "a scenario progress");
    const bool reviewDone = package && json::optionalBool(json, "reviewDone").value_or(false);
    ScenarioProgress p;
    p.scenarioId = json::requireString(json, "scenarioId");
    p.completedCubes = readSet(json, "completedCubes");
    p.skippedOptional = readSet(json, "skippedOptional");
    if (const Json* picks = json::optionalObject(json, "parallelPicks")) {
        for (const auto& [path, cube] : picks->items()) {
            if (!cube.is_string()) {
                json::throwTypeError(*picks, path, "text");
            }
            p.parallelPicks.set(path, cube.get_ref<const std::string&>());
        }
    }
    p.deferredCubes =
        json::optionalStringList(json, "deferredCubes").value_or(std::vector<std::string>{});
    p.postponedCubes =
        json::optionalStringList(json, "postponedCubes").value_or(std::vector<std::string>{});
    p.huntSearchFinished = json::optionalBool(json, "huntSearchFinished").value_or(false);
    p.showUsed = json::optionalBool(json, "showUsed").value_or(reviewDone);
    p.playUsed = json::optionalBool(json, "playUsed").value_or(reviewDone);
    p.selectedCubeId = json::optionalString(json, "selectedCubeId");
    p.completed = json::optionalBool(json, "completed").value_or(false);
    p.reopenedCubes = readSet(json, "reopenedCubes");
    return p;
}

}  // namespace

ScenarioProgress ScenarioProgress::fresh(std::string scenarioId) {
    ScenarioProgress p;
    p.scenarioId = std::move(scenarioId);
    return p;
}

ScenarioProgress ScenarioProgress::copyWith(const Changes& c) const {
    ScenarioProgress p = *this;
    if (c.completedCubes) {
        p.completedCubes = *c.completedCubes;
    }
    if (c.skippedOptional) {
        p.skippedOptional = *c.skippedOptional;
    }
    if (c.parallelPicks) {
        p.parallelPicks = *c.parallelPicks;
    }
    if (c.deferredCubes) {
        p.deferredCubes = *c.deferredCubes;
    }
    if (c.postponedCubes) {
        p.postponedCubes = *c.postponedCubes;
    }
    if (c.huntSearchFinished) {
        p.huntSearchFinished = *c.huntSearchFinished;
    }
    if (c.showUsed) {
        p.showUsed = *c.showUsed;
    }
    if (c.playUsed) {
        p.playUsed = *c.playUsed;
    }
    if (c.clearSelectedCube) {
        p.selectedCubeId.reset();
    } else if (c.selectedCubeId) {
        p.selectedCubeId = c.selectedCubeId;
    }
    if (c.completed) {
        p.completed = *c.completed;
    }
    if (c.reopenedCubes) {
        p.reopenedCubes = *c.reopenedCubes;
    }
    return p;
}

Json ScenarioProgress::toJson() const {
    return writeProgress(*this, JsonForm::preferences);
}

ScenarioProgress ScenarioProgress::fromJson(const Json& json) {
    return readProgress(json, JsonForm::preferences);
}

Json ScenarioProgress::toPackageJson() const {
    return writeProgress(*this, JsonForm::package);
}

ScenarioProgress ScenarioProgress::fromPackageJson(const Json& json) {
    return readProgress(json, JsonForm::package);
}

}  // namespace korvalt
