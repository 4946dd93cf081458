#include "app/scenario/scenario_analytics_catalog.h"

#include "base/json.h"

namespace korvalt {

namespace {

// Difficulty and terrain are kept only on the 1-to-5 scale; anything else is unknown rather
// than an error, so one odd entry does not cost the hub its whole filter.
std::optional<int> readScale(const Json& object, std::string_view key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number()) {
        return std::nullopt;
    }
    const auto value = json::truncatedValue<int>(*it);
    if (!value || *value < 1 || *value > 5) {
        return std::nullopt;
    }
    return value;
}

ScenarioAnalytics readAnalytics(const Json& j) {
    json::requireObject(j, "scenario analytics");
    ScenarioAnalytics a;
    a.id = json::requireString(j, "id");
    if (const Json* qualities = json::optionalObject(j, "qualities")) {
        for (const auto& [code, score] : qualities->items()) {
            a.qualities.set(code, json::requireTruncated<int>(*qualities, code));
        }
    }
    a.audiencesPrimary =
        json::optionalStringList(j, "audiences_primary").value_or(std::vector<std::string>{});
    a.audiencesSecondary =
        json::optionalStringList(j, "audiences_secondary").value_or(std::vector<std::string>{});
    a.difficulty = readScale(j, "difficulty");
    a.terrain = readScale(j, "terrain");
    // Authors' notes are not kept, but a note of another type is a damaged file.
    json::optionalString(j, "focus_note");
    json::optionalString(j, "title_ru");
    return a;
}

}  // namespace

ScenarioAnalyticsCatalog ScenarioAnalyticsCatalog::loadAsset(const AssetSource& assets) {
    return parseJson(readRequiredAsset(assets, kAsset));
}

ScenarioAnalyticsCatalog ScenarioAnalyticsCatalog::parseJson(std::string_view text) {
    const Json root = korvalt::parseJson(text);
    json::requireObject(root, "the scenario analytics");
    ScenarioAnalyticsCatalog catalog;
    if (const Json* scenarios = json::optionalArray(root, "scenarios")) {
        for (const Json& item : *scenarios) {
            ScenarioAnalytics a = readAnalytics(item);
            const std::string id = a.id;
            catalog.byId_.insert_or_assign(id, std::move(a));
        }
    }
    catalog.minQualityScoreDefault =
        json::optionalTruncated<int>(root, "minQualityScoreDefault").value_or(2);
    catalog.primaryAudienceOnly =
        json::lenientOptionalString(root, "audienceMatch") != "primary_or_secondary";
    return catalog;
}

const ScenarioAnalytics* ScenarioAnalyticsCatalog::operator[](std::string_view scenarioId) const {
    const auto it = byId_.find(scenarioId);
    return it == byId_.end() ? nullptr : &it->second;
}

}  // namespace korvalt
