#pragma once

// What the engine, the hub and the field screen expect of the shipped scenario data. The
// catalogue check compares the files against these tables; nothing at run time reads them.

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/scenario/scenario_def.h"
#include "core/models/field_stage.h"

namespace korvalt::shipped {

// One cube the program's rules name, with the output the catalogue gives it ("" for none).
struct CubeContract {
    std::string_view id;
    std::string_view output;
    bool requiresOutputForNext = true;
};

extern const std::array<CubeContract, 37> kCubeContracts;

const CubeContract* findCubeContract(std::string_view id);

// "mapPlan", "gpsFact", "cognitiveTest" or "playExport" by the id's first two letters; the
// hub's cube browser filters on these exact words.
std::string familyForCubeId(std::string_view id);

// A word of the catalogue's stage table ("map", "course", "quiz", ...); "params" and unknown
// words are not, since they silently open the mode stage.
bool isStageWord(std::string_view word);

// Whether the command row of the stage holds a command that the action key names. The key
// "finishSearch" names the command the screen adds to any row of the landmark hunt.
bool stageRowHasKey(FieldStage stage, std::string_view key);

// Scenarios the program names: the fallback S01, the targets of old packages' ids and the race
// reviews.
inline constexpr std::array<std::string_view, 8> kRequiredScenarioIds{"S01", "S02", "S04", "S06",
                                                                      "S07", "S30", "S31", "S32"};

bool isRaceReviewId(std::string_view scenarioId);
bool isEntryMode(std::string_view mode);

inline constexpr std::size_t kMinRouteSteps = 4;
inline constexpr std::size_t kMaxRouteSteps = 10;

// The hub's intents that list scenarios by their route; each needs at least one scenario.
enum class CheckedIntent { tests, homeMaps, fieldWithMap, navNoMap, showPlayCompetition };

inline constexpr std::array<std::pair<CheckedIntent, std::string_view>, 5> kCheckedIntents{{
    {CheckedIntent::tests, "tests"},
    {CheckedIntent::homeMaps, "homeMaps"},
    {CheckedIntent::fieldWithMap, "fieldWithMap"},
    {CheckedIntent::navNoMap, "navNoMap"},
    {CheckedIntent::showPlayCompetition, "showPlayCompetition"},
}};

// The intents whose list shows the scenario, classified by the cube ids of its route.
std::vector<CheckedIntent> matchedIntents(const ScenarioDef& scenario,
                                          const std::vector<std::string>& routeCubeIds);

// A cube's needs in the cube browser's terms: every group must be met by one of its product keys,
// made by an earlier cube (`browserProductKey`).
using NeedGroup = std::array<std::string_view, 2>;

std::vector<NeedGroup> needsOf(std::string_view cubeId);
std::string describeNeed(const NeedGroup& group);

// Text keys the program asks for by name, in both languages.
extern const std::vector<std::string_view> kFixedTextKeys;

// The only placeholder a key's text may hold ("" for none).
std::string_view placeholderFor(std::string_view key);

// The personal account's address; the sprint retest appends its path to it.
inline constexpr std::string_view kAccountAddressKey = "hub.link.lk.url";

inline constexpr std::array<std::string_view, 5> kQualityCodes{"P", "V", "K", "R", "U"};
inline constexpr std::array<std::string_view, 4> kAudienceCodes{"T", "N", "Sp", "Tr"};

inline constexpr std::size_t kMinQuizSymbols = 40;
inline constexpr int kMinSymbolsPerSection = 4;
// The terrain sections of the map standard that the quiz must cover, by section number.
inline constexpr std::array<std::pair<char, std::string_view>, 5> kTerrainSections{{
    {'1', "landforms"},
    {'2', "rock and boulders"},
    {'3', "water and marsh"},
    {'4', "vegetation"},
    {'5', "man-made features"},
}};

}  // namespace korvalt::shipped
