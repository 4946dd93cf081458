#include "app/scenario/shipped_asset_contract.h"

#include <algorithm>
#include <map>

namespace korvalt::shipped {

namespace {

template <class Range>
bool listed(const Range& range, std::string_view value) {
    return std::find(range.begin(), range.end(), value) != range.end();
}

// Keys naming the commands of each stage's row. The track row collects the rows of every cube
// that opens there: the tests, the screen map, the marking runner, the memorial cubes and the
// map-plan and GPS-fact rows.
const std::map<FieldStage, std::vector<std::string_view>>& stageRowKeys() {
    static const std::map<FieldStage, std::vector<std::string_view>> rows{
        {FieldStage::map, {"file", "skarbo", "server", "pivot", "rotateDir", "angle", "rotate"}},
        {FieldStage::mode, {"mapPlan", "gpsFact"}},
        {FieldStage::course,
         {"start", "finish", "control", "params", "landmark", "peek", "continue", "nextPoint",
          "category", "type", "selected", "place", "hideMap", "showMap", "peekRun", "setCourse"}},
        {FieldStage::params, {}},
        {FieldStage::track,
         {"start",  "stop",    "skipM",    "params",   "stopR", "run",        "view",
          "mark",   "record",  "waypoint", "memorial", "save",  "saveServer", "export",
          "track",  "wp",      "bind",     "readGps",  "photo", "remember",   "radius",
          "others", "gpsCopy", "brownian", "tap",      "path",  "undo",       "syncPx"}},
        {FieldStage::play,
         {"show", "play", "cancel", "compare", "startFrom", "gpsFit", "draw", "share"}},
    };
    return rows;
}

// What each cube needs before it can run, in the cube browser's product keys.
const std::map<std::string_view, std::vector<NeedGroup>>& needTable() {
    static const std::map<std::string_view, std::vector<NeedGroup>> table{
        {"CP01", {}},
        {"CP02", {{{"mapImage", ""}}}},
        {"CP03", {{{"mapImage", ""}}}},
        {"CP04", {{{"mapImage", ""}, {"coursePlan", ""}}}},
        {"CP05", {{{"mapImage", ""}}}},
        {"CP06", {{{"mapImage", ""}, {"coursePlan", ""}}}},
        {"CP07", {{{"mapImage", ""}}}},
        {"CP09", {{{"mapImage", ""}, {"coursePlan", "plannedLandmarks"}}}},
        {"CP10", {{{"mapImage", ""}}}},
        {"CP11", {{{"mapImage", ""}}}},
        {"CP12", {{{"mapImage", ""}}}},
        {"CP13", {{{"mapImage", ""}}}},
        {"CP14", {{{"mapImage", ""}, {"coursePlan", ""}}}},
        {"CP15", {{{"mapImage", ""}, {"coursePlan", ""}}}},
        {"CP16", {{{"mapImage", ""}, {"plannedTrack", ""}}}},
        {"CP17", {{{"mapImage", ""}}}},
        {"CP18", {{{"mapImage", ""}, {"plannedTrack", ""}}}},
        {"CF01", {}},
        {"CF04", {{{"mapImage", ""}}}},
        {"CF05", {{{"mapImage", ""}, {"georefAnchors", ""}}}},
        {"CF41", {}},
        {"CF42", {}},
        {"CF43", {{{"mapImage", ""}}}},
    };
    return table;
}

}  // namespace

const std::array<CubeContract, 37> kCubeContracts{{
    {"CP01", "mapImage"},
    {"CP02", "coursePlan"},
    {"CP03", "plannedLandmarks"},
    {"CP04", "plannedTrack"},
    {"CP05", "plannedTrackFromGps"},
    {"CP06", "splitParams"},
    {"CP07", "gpsMetrics"},
    {"CP09", "memoryRecall"},
    {"CP10", "supportFeatures"},
    {"CP11", "mapNorthAlign"},
    {"CP12", "homeRunSession"},
    {"CP13", "deferredGpsAnchor"},
    {"CP14", "corridorSession"},
    {"CP15", "mapWindowsSession"},
    {"CP16", "markingSession"},
    {"CP17", "memorialTrackOverlay"},
    {"CP18", "markingSession"},
    {"CF01", "gpsTrack"},
    {"CF04", "georefAnchors"},
    {"CF05", "verificationPoints"},
    // A memorial place is no output the engine knows; with one its Next would never show.
    {"CF41", ""},
    {"CF42", "memorialTrack"},
    // The screen-map session is never present on this build, so Next must not wait for it.
    {"CF43", "screenMapSession", false},
    {"CQ01", "isomQuiz"},
    {"CQ02", "visualMemory"},
    {"CQ03", "mapFragments"},
    {"CQ04", "corridorMemory"},
    {"CQ05", "oddZoomFind"},
    {"CQ06", "fragmentMatchSeries"},
    {"CQ07", "mapClickSeries"},
    {"CQ08", "isomLegendFind"},
    {"CQ09", "isomSetReproduce"},
    {"CQ10", "isomFindByDesc"},
    {"CE01", ""},
    {"CE02", ""},
    {"CE03", ""},
    {"CE04", ""},
}};

const CubeContract* findCubeContract(std::string_view id) {
    const auto it = std::find_if(kCubeContracts.begin(), kCubeContracts.end(),
                                 [&](const CubeContract& c) { return c.id == id; });
    return it == kCubeContracts.end() ? nullptr : &*it;
}

std::string familyForCubeId(std::string_view id) {
    if (id.starts_with("CP")) {
        return "mapPlan";
    }
    if (id.starts_with("CF")) {
        return "gpsFact";
    }
    if (id.starts_with("CQ")) {
        return "cognitiveTest";
    }
    if (id.starts_with("CE")) {
        return "playExport";
    }
    return {};
}

bool isStageWord(std::string_view word) {
    static constexpr std::array<std::string_view, 11> words{
        "map",    "mode",   "course", "track", "play",     "corridor",
        "search", "series", "quiz",   "grid",  "fragments"};
    return listed(words, word);
}

bool stageRowHasKey(FieldStage stage, std::string_view key) {
    if (key == "finishSearch") {
        return true;
    }
    const auto& rows = stageRowKeys();
    const auto it = rows.find(stage);
    return it != rows.end() && listed(it->second, key);
}

bool isRaceReviewId(std::string_view scenarioId) {
    return scenarioId == "S30" || scenarioId == "S31" || scenarioId == "S32";
}

bool isEntryMode(std::string_view mode) {
    static constexpr std::array<std::string_view, 4> modes{"mapPlan", "gpsFact", "cognitiveTest",
                                                           "raceReview"};
    return listed(modes, mode);
}

std::vector<CheckedIntent> matchedIntents(const ScenarioDef& scenario,
                                          const std::vector<std::string>& routeCubeIds) {
    const auto any = [&](std::string_view prefix) {
        return std::any_of(routeCubeIds.begin(), routeCubeIds.end(),
                           [&](const std::string& id) { return id.starts_with(prefix); });
    };
    const bool hasCP = any("CP");
    const bool hasCF = any("CF");
    const bool hasCQ = any("CQ");
    const bool pureCF = !routeCubeIds.empty() &&
                        std::all_of(routeCubeIds.begin(), routeCubeIds.end(),
                                    [](const std::string& id) { return id.starts_with("CF"); });
    std::vector<CheckedIntent> out;
    if (hasCQ || listed(scenario.entryModes, "cognitiveTest")) {
        out.push_back(CheckedIntent::tests);
    }
    if (hasCP && !hasCF && !hasCQ) {
        out.push_back(CheckedIntent::homeMaps);
    }
    if (hasCP && hasCF) {
        out.push_back(CheckedIntent::fieldWithMap);
    }
    if (pureCF || (hasCF && !hasCP && !hasCQ)) {
        out.push_back(CheckedIntent::navNoMap);
    }
    if (isRaceReviewId(scenario.id) || listed(scenario.entryModes, "raceReview")) {
        out.push_back(CheckedIntent::showPlayCompetition);
    }
    return out;
}

std::vector<NeedGroup> needsOf(std::string_view cubeId) {
    const auto it = needTable().find(cubeId);
    return it == needTable().end() ? std::vector<NeedGroup>{} : it->second;
}

std::string describeNeed(const NeedGroup& group) {
    std::string out = "\"" + std::string(group[0]) + "\"";
    if (!group[1].empty()) {
        out += " or \"" + std::string(group[1]) + "\"";
    }
    return out;
}

const std::vector<std::string_view> kFixedTextKeys{
    // Scenario engine and route display.
    "pick.parallel.open", "pick.parallel.branch", "action.skipOptional", "status.playExport",
    "hub.stepParallel", "hub.stepMerge", "hub.exportToAndroidSuffix", "cube.help.fallback.now",
    "cube.help.fallback.next",
    // Field screen.
    "action.back", "action.next", "action.stop", "action.finishSearch", "action.iKnow",
    "action.iDontKnow", "pick.browser.root", "pick.browser.next", "status.scenarioComplete",
    // Session-log sheet.
    "log.title", "log.tabLocal", "log.tabLk", "log.empty", "log.lkEmpty", "log.statusDone",
    "log.statusPartial", "log.continue", "log.viewAfterComplete", "log.hubAction", "log.lkSaved",
    "log.lkQueued", "log.lkAutosaved", "log.lkAutosaveQueued", "log.queuePending",
    "log.continueNeedHub", "log.replaceConfirm", "log.replace",
    // Hub.
    "hub.appShortTitle", "hub.start", "hub.continue", "hub.quit", "hub.steps", "hub.selectScenario",
    "hub.selectCube", "hub.androidOnly", "hub.androidOnlySuffix", "hub.mode.solo", "hub.mode.coach",
    "hub.mode.coachLocked", "hub.catalog.chain", "hub.catalog.cubeBrowser", "hub.catalog.hint",
    "hub.settings", "hub.settings.catalog", "hub.settings.language", "hub.settings.links",
    "hub.settings.lkAutosave", "hub.settings.lkAutosaveHint", "hub.link.missing",
    "hub.intent.tests", "hub.intent.homeMaps", "hub.intent.fieldWithMap", "hub.intent.navNoMap",
    "hub.intent.constructor", "hub.intent.showPlayCurrent", "hub.intent.showPlayCompetition",
    // Hub data and exchange sheets.
    "hub.bag.apply", "hub.bag.asMaterial", "hub.bag.cancel", "hub.bag.continue",
    "hub.bag.currentData", "hub.bag.exchange", "hub.bag.exportFromField", "hub.bag.lkEmpty",
    "hub.bag.lkList", "hub.bag.upload", "hub.bag.uploadFromField", "hub.bag.uploadTitle",
    "hub.bag.importFile", "hub.bag.exportFile", "hub.bag.uploadLk", "hub.bag.title", "hub.bag.note",
    // The busy cover over the hub.
    "hub.busy.importing", "hub.busy.importingActivity", "hub.busy.opening", "hub.busy.saving",
    "hub.busy.readingSaved", "hub.busy.working",
    // Analytics filter bar.
    "hub.filter.qualities", "hub.filter.audience", "hub.filter.mode", "hub.filter.mode.highlight",
    "hub.filter.mode.filter", "hub.filter.dt", "hub.filter.dtAny", "hub.filter.markedOnly",
    "quality.P", "quality.V", "quality.K", "quality.R", "quality.U", "audience.all", "audience.T",
    "audience.N", "audience.Sp", "audience.Tr",
    // Web pages of the settings sheet: labels, then addresses.
    "hub.link.lk", "hub.link.market", "hub.link.board", "hub.link.help", "hub.link.faq",
    "hub.footer.site", "hub.link.offer", "hub.link.terms", "hub.link.privacy", "hub.link.lk.url",
    "hub.link.market.url", "hub.link.board.url", "hub.link.help.url", "hub.link.faq.url",
    "hub.link.site.url", "hub.link.offer.url", "hub.link.terms.url", "hub.link.privacy.url",
    // Coach tasks.
    "assign.title", "assign.empty", "assign.hubAction", "assign.needAuth", "assign.pickPackage",
    "assign.shareToCoach", "assign.submit", "assign.submitPackage", "assign.submitted",
    "assign.copyContinue", "sprint.hubAction", "sprint.retestCta", "sprint.homeworkTitle",
    "sprint.noActive", "sprint.noDueSlots", "sprint.skip", "sprint.reschedule", "sprint.substitute",
    "sprint.skipTitle", "sprint.skipReason", "sprint.skipNote", "sprint.skipNoteRequired",
    "sprint.substituteTitle", "sprint.noWhitelist", "common.cancel"};

std::string_view placeholderFor(std::string_view key) {
    if (key == "hub.continue") {
        return "scenarioCode";
    }
    if (key == "cube.help.fallback.now" || key == "cube.help.fallback.next") {
        return "step";
    }
    if (key == "log.queuePending") {
        return "n";
    }
    return {};
}

}  // namespace korvalt::shipped
