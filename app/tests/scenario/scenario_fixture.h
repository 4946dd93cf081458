#pragma once

// Small catalogues for the engine's tests, written as route trees in code.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/scenario/scenario_copy.h"
#include "app/scenario/scenario_registry.h"
#include "base/json.h"

namespace korvalt::fixture {

// One cube of a test catalogue. The family follows the code ("CP" mapPlan, "CF" gpsFact, "CQ"
// cognitiveTest, "CE" playExport) unless given; its texts are under "cube.<id>".
struct CubeSpec {
    std::string id;
    std::optional<std::string> output = std::nullopt;
    std::vector<std::string> os{"windows"};
    std::optional<std::string> mode = std::nullopt;
    bool requiresOutputForNext = true;
    std::optional<std::string> family = std::nullopt;
};

Json cube(const std::string& id, bool required = true,
          const std::optional<std::string>& mode = std::nullopt);
Json sequence(const std::vector<Json>& steps);
Json parallel(const std::vector<Json>& options, bool fork = false);
Json optional(const Json& child);

Json scenario(const std::string& id, const Json& route,
              const std::vector<std::string>& os = {"windows"});

std::shared_ptr<const ScenarioRegistry> registry(const std::vector<CubeSpec>& cubes,
                                                 const std::vector<Json>& scenarios);

// The title of every cube of the registry is "t" followed by its id; the keys the engine and the
// route display ask for have fixed texts.
std::shared_ptr<const ScenarioCopy> copyFor(const ScenarioRegistry& registry);

}  // namespace korvalt::fixture
