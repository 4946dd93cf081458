/*
 * Decides which scenarios and cubes the hub lists for an intent. For scenarios, the route's cube
 * ids are classified by prefix, the result is matched against the intent, and the matching ids are
 * filtered by system and coach set. For cubes, the intent is mapped to an entry mode, which picks
 * one id prefix and family; the constructor skips that step. Nothing is kept between calls, and
 * each list is built from the registry and sorted by id.
 */
#include "app/hub/hub_intents.h"

#include <algorithm>

#include "app/scenario/route_schedule.h"

namespace korvalt {

namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
    // `substr` clamps the length, so a text shorter than the prefix compares unequal: "C" does not
    // start with "CP".
    return text.substr(0, prefix.size()) == prefix;
}

bool contains(const std::vector<std::string>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

std::vector<CubeDef> sortedById(std::vector<CubeDef> cubes) {
    // The order is that of strings, not numbers: "CP10" comes before "CP2".
    std::sort(cubes.begin(), cubes.end(),
              [](const CubeDef& a, const CubeDef& b) { return a.id < b.id; });
    return cubes;
}

}  // namespace

HubEntryMode entryModeForIntent(HubIntent intent) {
    switch (intent) {
        case HubIntent::tests:
            return HubEntryMode::cognitiveTest;
        case HubIntent::fieldWithMap:
        case HubIntent::navNoMap:
        case HubIntent::showPlayCompetition:
            return HubEntryMode::gpsFact;
        case HubIntent::homeMaps:
        case HubIntent::constructor:
        case HubIntent::showPlayCurrent:
            break;
    }
    return HubEntryMode::mapPlan;
}

RouteFamily classifyRoute(const ScenarioDef& scenario) {
    RouteFamily f;
    if (!scenario.route) {
        return f;
    }
    const std::vector<std::string> ids = collectRouteCubeIds(*scenario.route);
    // Starting from the list being non-empty keeps a route without cubes from counting as pure CF,
    // since the loop can only turn the flag off.
    bool allCF = !ids.empty();
    for (const std::string& id : ids) {
        f.hasCP = f.hasCP || startsWith(id, "CP");
        f.hasCF = f.hasCF || startsWith(id, "CF");
        f.hasCQ = f.hasCQ || startsWith(id, "CQ");
        allCF = allCF && startsWith(id, "CF");
    }
    // An id outside the three families does not matter here, though it does for `pureCF`: CP01
    // with X1 is still map only.
    f.mapOnly = f.hasCP && !f.hasCF && !f.hasCQ;
    f.pureCF = allCF;
    return f;
}

// The intents are not exclusive: a route with CP, CF and CQ cubes matches both `tests` and
// `fieldWithMap`.
bool scenarioMatchesIntent(const ScenarioDef& scenario, HubIntent intent) {
    const RouteFamily f = classifyRoute(scenario);
    switch (intent) {
        case HubIntent::tests:
            return f.hasCQ || contains(scenario.entryModes, "cognitiveTest");
        case HubIntent::homeMaps:
            return f.mapOnly;
        case HubIntent::fieldWithMap:
            return f.hasCP && f.hasCF;
        case HubIntent::navNoMap:
            // The second half also admits CF cubes beside ids outside the three families: CF01
            // with X1 matches although `pureCF` is false.
            return f.pureCF || (f.hasCF && !f.hasCP && !f.hasCQ);
        case HubIntent::constructor:
        case HubIntent::showPlayCurrent:
            return false;
        case HubIntent::showPlayCompetition:
            return scenario.id == "S30" || scenario.id == "S31" || scenario.id == "S32" ||
                   contains(scenario.entryModes, "raceReview");
    }
    return false;
}

std::vector<std::string> hubScenariosForIntent(const std::optional<std::set<std::string>>& coachSet,
                                               HubIntent intent, const ScenarioRegistry& registry) {
    std::vector<std::string> ids;
    if (intent == HubIntent::constructor || intent == HubIntent::showPlayCurrent) {
        return ids;
    }
    for (const ScenarioDef& s : registry.scenarios()) {
        const bool runsHere = s.os.empty() || contains(s.os, kRunningOs);
        // No coach set means no restriction, while a set that is present but empty lets no
        // scenario through.
        if (runsHere && scenarioMatchesIntent(s, intent) &&
            (!coachSet || coachSet->contains(s.id))) {
            ids.push_back(s.id);
        }
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::vector<CubeDef> hubBrowserCubesForEntry(HubEntryMode mode, const ScenarioRegistry& registry) {
    std::string_view prefix = "CP";
    std::string_view family = "mapPlan";
    if (mode == HubEntryMode::gpsFact) {
        prefix = "CF";
        family = "gpsFact";
    } else if (mode == HubEntryMode::cognitiveTest) {
        prefix = "CQ";
        family = "cognitiveTest";
    }
    std::vector<CubeDef> cubes;
    for (const CubeDef& c : registry.cubes()) {
        // Prefix and family must agree, so a CF id whose family is "mapPlan" appears under no
        // entry mode. Unlike a scenario, a cube that names no system is left out.
        if (startsWith(c.id, prefix) && c.family == family && contains(c.os, kRunningOs)) {
            cubes.push_back(c);
        }
    }
    return sortedById(std::move(cubes));
}

std::vector<CubeDef> hubBrowserCubesForIntent(HubIntent intent, const ScenarioRegistry& registry) {
    if (intent != HubIntent::constructor) {
        return hubBrowserCubesForEntry(entryModeForIntent(intent), registry);
    }
    std::vector<CubeDef> cubes;
    for (const CubeDef& c : registry.cubes()) {
        // Only the prefix counts here, so a cube whose family disagrees with its id is still
        // listed for the constructor.
        const bool family =
            startsWith(c.id, "CP") || startsWith(c.id, "CF") || startsWith(c.id, "CQ");
        if (family && contains(c.os, kRunningOs)) {
            cubes.push_back(c);
        }
    }
    return sortedById(std::move(cubes));
}

}  // namespace korvalt
