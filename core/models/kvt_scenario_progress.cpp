/*
 * Converts scenario progress to and from JSON. Most empty collections are left out on writing and
 * come back empty on reading, so the shorter form loses nothing. The reader also accepts the older
 * single review flag, which the writer replaces with two separate flags.
 */
#include "core/models/kvt_scenario_progress.h"

namespace korvalt {

namespace {

Json textList(const std::vector<std::string>& items) {
    Json out = Json::array();
    for (const std::string& item : items) {
        out.push_back(item);
    }
    return out;
}

// A missing list gives an empty set; the texts are inserted in file order, which the set keeps for
// the next write.
InsertionOrderedSet<std::string> textSet(const Json& json, std::string_view key) {
    InsertionOrderedSet<std::string> out;
    if (auto items = json::optionalStringList(json, key)) {
        for (std::string& item : *items) {
            out.insert(std::move(item));
        }
    }
    return out;
}

}  // namespace

Json KvtScenarioProgress::toJson() const {
    Json out = Json::object();
    out["scenarioId"] = scenarioId;
    out["completedCubes"] = textList(completedCubes.items());
    out["skippedOptional"] = textList(skippedOptional.items());
    if (!parallelPicks.empty()) {
        Json picks = Json::object();
        for (const auto& [path, cube] : parallelPicks) {
            picks[path] = cube;
        }
        out["parallelPicks"] = std::move(picks);
    }
    if (!deferredCubes.empty()) {
        out["deferredCubes"] = textList(deferredCubes);
    }
    if (!postponedCubes.empty()) {
        out["postponedCubes"] = textList(postponedCubes);
    }
    out["huntSearchFinished"] = huntSearchFinished;
    out["showUsed"] = showUsed;
    out["playUsed"] = playUsed;
    // Left out when nothing is selected, so that no selection stays distinct from an empty id.
    if (selectedCubeId) {
        out["selectedCubeId"] = *selectedCubeId;
    }
    out["completed"] = completed;
    if (!reopenedCubes.empty()) {
        out["reopenedCubes"] = textList(reopenedCubes.items());
    }
    return out;
}

KvtScenarioProgress KvtScenarioProgress::fromJson(const Json& json) {
    json::requireObject(json, "scenario progress");
    KvtScenarioProgress out;
    // Read first because it is the fallback for both flags below. With "reviewDone" true and
    // "showUsed" false, showUsed stays false, while a missing "playUsed" becomes true.
    const bool reviewDone = json::optionalBool(json, "reviewDone").value_or(false);
    out.scenarioId = json::requireString(json, "scenarioId");
    out.completedCubes = textSet(json, "completedCubes");
    out.skippedOptional = textSet(json, "skippedOptional");
    if (const Json* picks = json::optionalObject(json, "parallelPicks")) {
        for (const auto& [path, cube] : picks->items()) {
            // A single pick that is not text fails the whole read instead of being skipped, which
            // would silently lose the user's choice.
            if (!cube.is_string()) {
                json::throwTypeError("parallelPicks", "an object of texts");
            }
            out.parallelPicks.set(path, cube.get<std::string>());
        }
    }
    out.deferredCubes =
        json::optionalStringList(json, "deferredCubes").value_or(std::vector<std::string>{});
    out.postponedCubes =
        json::optionalStringList(json, "postponedCubes").value_or(std::vector<std::string>{});
    // The old review flag has no say here; a missing value is simply false.
    out.huntSearchFinished = json::optionalBool(json, "huntSearchFinished").value_or(false);
    out.showUsed = json::optionalBool(json, "showUsed").value_or(reviewDone);
    out.playUsed = json::optionalBool(json, "playUsed").value_or(reviewDone);
    out.selectedCubeId = json::optionalString(json, "selectedCubeId");
    out.completed = json::optionalBool(json, "completed").value_or(false);
    out.reopenedCubes = textSet(json, "reopenedCubes");
    return out;
}

}  // namespace korvalt
