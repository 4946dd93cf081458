/*
 * Creates and alters the record of how far a scenario has been played, and converts it to JSON and
 * back. copyWith leaves its source untouched and returns an altered copy. Reading insists on the
 * scenario id, while the other fields fall back to empty, none or false when their keys are
 * absent.
 */
#include "app/scenario/scenario_progress.h"

namespace korvalt {

namespace {

// Serves both the sets and the vectors of the record, as it needs only iteration over strings; the
// array keeps that order.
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

}  // namespace

ScenarioProgress ScenarioProgress::fresh(std::string scenarioId) {
    ScenarioProgress p;
    p.scenarioId = std::move(scenarioId);
    return p;
}

// A value given in Changes replaces the whole field and is not merged in: with completedCubes {A,
// B}, a change holding {C} leaves just {C}. An unset value keeps the field, so emptying a set
// takes an empty set, not an unset one. scenarioId is carried over as it is.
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
    // An unset selectedCubeId already means "keep the current one", so clearing needs this
    // separate flag, which wins when both are given.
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
    Json picks = Json::object();
    for (const auto& [path, cube] : parallelPicks) {
        picks[path] = cube;
    }
    Json j = Json::object();
    j["scenarioId"] = scenarioId;
    j["completedCubes"] = stringArray(completedCubes);
    j["skippedOptional"] = stringArray(skippedOptional);
    j["parallelPicks"] = std::move(picks);
    j["deferredCubes"] = stringArray(deferredCubes);
    j["postponedCubes"] = stringArray(postponedCubes);
    j["huntSearchFinished"] = huntSearchFinished;
    j["showUsed"] = showUsed;
    j["playUsed"] = playUsed;
    // The key is left out when no cube is selected, and fromJson reads its absence back as none.
    if (selectedCubeId) {
        j["selectedCubeId"] = *selectedCubeId;
    }
    j["completed"] = completed;
    j["reopenedCubes"] = stringArray(reopenedCubes);
    return j;
}

ScenarioProgress ScenarioProgress::fromJson(const Json& json) {
    json::requireObject(json, "a scenario progress");
    ScenarioProgress p;
    p.scenarioId = json::requireString(json, "scenarioId");
    p.completedCubes = readSet(json, "completedCubes");
    p.skippedOptional = readSet(json, "skippedOptional");
    if (const Json* picks = json::optionalObject(json, "parallelPicks")) {
        // Each pick must be text: one of another type throws, which refuses the whole progress.
        for (const auto& [path, cube] : picks->items()) {
            p.parallelPicks.set(path, json::requireString(*picks, path));
        }
    }
    // These two are read as plain lists, so a repeated id stays repeated; readSet would fold it
    // into one.
    p.deferredCubes =
        json::optionalStringList(json, "deferredCubes").value_or(std::vector<std::string>{});
    p.postponedCubes =
        json::optionalStringList(json, "postponedCubes").value_or(std::vector<std::string>{});
    p.huntSearchFinished = json::optionalBool(json, "huntSearchFinished").value_or(false);
    p.showUsed = json::optionalBool(json, "showUsed").value_or(false);
    p.playUsed = json::optionalBool(json, "playUsed").value_or(false);
    p.selectedCubeId = json::optionalString(json, "selectedCubeId");
    p.completed = json::optionalBool(json, "completed").value_or(false);
    p.reopenedCubes = readSet(json, "reopenedCubes");
    return p;
}

}  // namespace korvalt
