#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/insertion_ordered_map.h"
#include "base/keyed_hash.h"
#include "base/seams/asset_source.h"

namespace korvalt {

// What one scenario trains and for whom: quality scores, audiences, difficulty and terrain.
struct ScenarioAnalytics {
    std::string id;
    // Quality code -> score.
    InsertionOrderedMap<std::string, int> qualities;
    std::vector<std::string> audiencesPrimary;
    std::vector<std::string> audiencesSecondary;
    // 1 to 5 when known.
    std::optional<int> difficulty;
    std::optional<int> terrain;

    friend bool operator==(const ScenarioAnalytics&, const ScenarioAnalytics&) = default;
};

// The analytics of every scenario, read from the shipped analytics file.
class ScenarioAnalyticsCatalog {
  public:
    static constexpr std::string_view kAsset = "assets/scenarios/scenario_qualities_audience.json";

    // Reads the file on every call; nothing is kept. IoError for a missing file, FormatError
    // for text that is no JSON, TypeError for a wrongly typed value.
    static ScenarioAnalyticsCatalog loadAsset(const AssetSource& assets);
    static ScenarioAnalyticsCatalog parseJson(std::string_view text);

    // The analytics of that scenario, or nullptr.
    const ScenarioAnalytics* operator[](std::string_view scenarioId) const;

    // The score a chosen quality must reach when the filter sets none.
    int minQualityScoreDefault = 2;
    // The audience test looks at primary audiences only.
    bool primaryAudienceOnly = true;

  private:
    std::unordered_map<std::string, ScenarioAnalytics, KeyedStringHash, std::equal_to<>> byId_;
};

}  // namespace korvalt
