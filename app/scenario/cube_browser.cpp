#include "app/scenario/cube_browser.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "app/scenario/cube_eligibility.h"

namespace korvalt {

namespace {

// What a cube needs before it can be picked: every key of `all`, and when `anyOf` is not empty
// at least one of its keys.
struct BrowserCube {
    std::string_view id;
    std::string_view product;
    std::initializer_list<std::string_view> all;
    std::initializer_list<std::string_view> anyOf = {};
};

const std::array<BrowserCube, 33>& browserCubes() {
    static const std::array<BrowserCube, 33> table{{
        {"CP01", "mapImage", {}},
        {"CP02", "coursePlan", {"mapImage"}},
        {"CP03", "plannedLandmarks", {"mapImage"}},
        {"CP04", "plannedTrack", {"mapImage", "coursePlan"}},
        {"CP05", "plannedTrackFromGps", {"mapImage"}},
        {"CP06", "splitParams", {"mapImage", "coursePlan"}},
        {"CP07", "gpsMetrics", {"mapImage"}},
        {"CP09", "memoryRecall", {"mapImage"}, {"coursePlan", "plannedLandmarks"}},
        {"CP10", "supportFeatures", {"mapImage"}},
        {"CP11", "mapNorthAlign", {"mapImage"}},
        {"CP12", "homeRunSession", {"mapImage"}},
        {"CP13", "deferredGpsAnchor", {"mapImage"}},
        {"CP14", "corridorSession", {"mapImage", "coursePlan"}},
        {"CP15", "mapWindowsSession", {"mapImage", "coursePlan"}},
        {"CP16", "markingSession", {"mapImage", "plannedTrack"}},
        {"CP17", "memorialTrackOverlay", {"mapImage"}},
        {"CP18", "markingSession", {"mapImage", "plannedTrack"}},
        {"CF01", "gpsTrack", {}},
        {"CF04", "georefAnchors", {"mapImage"}},
        {"CF05", "verificationPoints", {"mapImage", "georefAnchors"}},
        {"CF41", "memorialPlace", {}},
        {"CF42", "memorialTrack", {}},
        {"CF43", "screenMapSession", {"mapImage"}},
        {"CQ01", "cognitiveQuizIsom", {}},
        {"CQ02", "cognitiveQuizMemory", {}},
        {"CQ03", "cognitiveQuizAssemble", {}},
        {"CQ04", "cognitiveQuizCorridor", {}},
        {"CQ05", "cognitiveQuizExtra", {}},
        {"CQ06", "cognitiveQuizMatch", {}},
        {"CQ07", "cognitiveQuizMapClick", {}},
        {"CQ08", "cognitiveQuizLegend", {}},
        {"CQ09", "cognitiveQuizSetReproduce", {}},
        {"CQ10", "cognitiveQuizFindByDesc", {}},
    }};
    return table;
}

const BrowserCube* findBrowserCube(std::string_view id) {
    const auto& table = browserCubes();
    const auto it = std::find_if(table.begin(), table.end(),
                                 [&](const BrowserCube& cube) { return cube.id == id; });
    return it == table.end() ? nullptr : &*it;
}

// The session products the browser also takes from the field session.
constexpr std::array<std::string_view, 15> kSessionArtifacts{
    "mapImage",           "coursePlan",           "plannedLandmarks",
    "plannedTrack",       "plannedTrackFromGps",  "gpsTrack",
    "gpsMetrics",         "splitParams",          "georefAnchors",
    "verificationPoints", "memoryRecall",         "markingSession",
    "memorialTrack",      "memorialTrackOverlay", "screenMapSession"};

bool inputsOk(const BrowserCube& cube, const std::set<std::string, std::less<>>& available) {
    const auto have = [&](std::string_view key) { return available.contains(key); };
    return std::all_of(cube.all.begin(), cube.all.end(), have) &&
           (cube.anyOf.size() == 0 || std::any_of(cube.anyOf.begin(), cube.anyOf.end(), have));
}

}  // namespace

std::set<std::string, std::less<>> browserAvailableArtifacts(const ScenarioContext& context,
                                                             const CubeBrowserProgress& browser,
                                                             const ScenarioProgress*) {
    std::set<std::string, std::less<>> out = browser.softOutputs;
    for (std::string_view key : kSessionArtifacts) {
        if (outputSatisfied(key, context)) {
            out.emplace(key);
        }
    }
    return out;
}

std::vector<CubeDef> browserCandidates(const ScenarioContext& context,
                                       const CubeBrowserProgress& browser,
                                       const ScenarioRegistry& registry,
                                       const ScenarioProgress* scenarioProgress) {
    const auto available = browserAvailableArtifacts(context, browser, scenarioProgress);
    const auto used = [&](const std::string& id) {
        return browser.currentCubeId == id ||
               std::find(browser.chain.begin(), browser.chain.end(), id) != browser.chain.end();
    };
    std::vector<CubeDef> out;
    for (const CubeDef& cube : registry.cubes()) {
        const BrowserCube* known = findBrowserCube(cube.id);
        if (known != nullptr && !used(cube.id) && cube.supportsOs() && !cube.isPlayExport() &&
            inputsOk(*known, available) && cubeEligibility(cube, context)) {
            out.push_back(cube);
        }
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const CubeDef& a, const CubeDef& b) { return a.id < b.id; });
    return out;
}

CubeBrowserProgress browserCloseCurrent(const CubeBrowserProgress& browser,
                                        std::string_view cubeId) {
    CubeBrowserProgress out = browser;
    out.chain.emplace_back(cubeId);
    if (auto product = browserProductKey(cubeId)) {
        out.softOutputs.insert(std::move(*product));
    }
    out.currentCubeId.reset();
    return out;
}

std::optional<std::string> browserProductKey(std::string_view cubeId) {
    const BrowserCube* cube = findBrowserCube(cubeId);
    return cube != nullptr ? std::optional<std::string>(cube->product) : std::nullopt;
}

}  // namespace korvalt
