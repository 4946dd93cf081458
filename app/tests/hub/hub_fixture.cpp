/*
 * Builds small catalogues as JSON text and passes them through ScenarioRegistry::parse, so tests
 * work on parsed definitions instead of hand-filled ones. Single cubes and scenarios are made
 * first, then wrapped into the two documents the parser takes. The fixture creates its controller
 * on first request, which lets a test fill the fake services beforehand.
 */
#include "app/tests/hub/hub_fixture.h"

#include <filesystem>

#include "base/atomic_file_writer.h"

namespace korvalt::hubtest {

Json cube(const std::string& id, std::vector<std::string> os, std::optional<std::string> family,
          std::optional<std::string> mode) {
    // The fallback for any other prefix; the match is case-sensitive, so "cp01" lands here just as
    // "CP01" does.
    std::string f = "mapPlan";
    if (id.starts_with("CF")) {
        f = "gpsFact";
    } else if (id.starts_with("CQ")) {
        f = "cognitiveTest";
    } else if (id.starts_with("CE")) {
        f = "playExport";
    }
    Json c = {
        {"id", id},       {"family", family.value_or(f)}, {"actions", Json::array()}, {"os", os},
        {"stage", "map"}, {"i18nKey", "cube." + id}};
    if (mode) {
        c["mode"] = *mode;
    }
    return c;
}

Json scenario(const std::string& id, const std::vector<std::string>& cubes,
              std::vector<std::string> os, std::vector<std::string> entryModes,
              std::vector<std::pair<std::string, std::string>> entryCubes) {
    // Starting from an explicit array keeps the steps a list even for a scenario without cubes.
    Json steps = Json::array();
    for (const std::string& c : cubes) {
        steps.push_back({{"type", "cube"}, {"cube", c}});
    }
    Json s = {{"id", id},
              {"i18nKey", "scenario." + id},
              {"os", os},
              {"route", {{"type", "sequence"}, {"steps", steps}}},
              {"entryModes", entryModes}};
    // Without entry cubes the key is left out altogether; a key given twice keeps its last cube.
    if (!entryCubes.empty()) {
        Json ec = Json::object();
        for (const auto& [key, c] : entryCubes) {
            ec[key] = c;
        }
        s["entryCubes"] = ec;
    }
    return s;
}

std::string cubesFile(const std::vector<Json>& cubes) {
    Json list = Json::array();
    for (const Json& c : cubes) {
        list.push_back(c);
    }
    return Json{{"cubes", list}}.dump();
}

std::string scenariosFile(const std::vector<Json>& scenarios) {
    Json list = Json::array();
    for (const Json& s : scenarios) {
        list.push_back(s);
    }
    return Json{{"scenarios", list}}.dump();
}

ScenarioRegistry registry(const std::vector<Json>& cubes, const std::vector<Json>& scenarios) {
    return ScenarioRegistry::parse(cubesFile(cubes), scenariosFile(scenarios));
}

HubFixture::HubFixture() = default;

void HubFixture::useShippedAssets() {
    for (const char* name : {"cubes.json", "scenarios.json", "strings_en.json", "strings_ru.json",
                             "scenario_qualities_audience.json"}) {
        const std::filesystem::path file =
            std::filesystem::path(KORVALT_SOURCE_DIR) / "assets" / "scenarios" / name;
        fake.assets.put(std::string("assets/scenarios/") + name, *readFileBytes(file));
    }
}

// Returns the same controller until dropController(); the next one is built over the same fakes
// and ports, so stored preferences outlive it. Calling start() is left to the test.
HubController& HubFixture::controller() {
    if (!controller_) {
        controller_ = std::make_unique<HubController>(fake.services(), ports);
    }
    return *controller_;
}

}  // namespace korvalt::hubtest
