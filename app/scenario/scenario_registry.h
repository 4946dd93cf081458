#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/scenario/cube_def.h"
#include "app/scenario/scenario_def.h"
#include "base/keyed_hash.h"
#include "base/seams/asset_source.h"

namespace korvalt {

class ScenarioRegistryCache;

// The read-only catalogue of cubes and scenarios shipped with the program. The engine reads
// cubes and routes only through it.
class ScenarioRegistry {
  public:
    static constexpr std::string_view kCubesAsset = "assets/scenarios/cubes.json";
    static constexpr std::string_view kScenariosAsset = "assets/scenarios/scenarios.json";
    // The close-of-run menu in the order it is offered: Show, Play, Share, Export.
    static constexpr std::array<std::string_view, 4> kCloseOfRunCubes{"CE01", "CE02", "CE03",
                                                                      "CE04"};

    // The registry kept in `cache`, or, the first time, both files read from `assets`. A failed
    // load keeps nothing and throws (IoError for a missing file, FormatError for text that is no
    // JSON or an unknown route node, TypeError for a missing or mistyped key), so the next call
    // reads again.
    static std::shared_ptr<const ScenarioRegistry> load(const AssetSource& assets,
                                                        ScenarioRegistryCache& cache);

    // Builds a registry from the texts of the two files, with the same errors as `load`.
    static ScenarioRegistry parse(std::string_view cubesJson, std::string_view scenariosJson);

    // The cube with that id, or nullptr.
    const CubeDef* cube(std::string_view id) const;
    // The first scenario with that id in file order, or nullptr.
    const ScenarioDef* scenario(std::string_view id) const;

    // Every cube once, in the order of its first appearance in the file.
    const std::vector<CubeDef>& cubes() const { return cubes_; }
    // Every scenario in file order, repeated ids included.
    const std::vector<ScenarioDef>& scenarios() const { return scenarios_; }

  private:
    std::vector<CubeDef> cubes_;
    std::unordered_map<std::string, std::size_t, KeyedStringHash, std::equal_to<>> cubeIndex_;
    std::vector<ScenarioDef> scenarios_;
};

// Keeps the registry of one program run after its first successful load. The application owns
// one and hands it to the hub and the field screens; tests make their own.
class ScenarioRegistryCache {
  public:
    const std::shared_ptr<const ScenarioRegistry>& kept() const { return kept_; }

  private:
    friend class ScenarioRegistry;
    std::shared_ptr<const ScenarioRegistry> kept_;
};

}  // namespace korvalt
