#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/scenario/isom_quiz_pack.h"
#include "app/scenario/scenario_analytics_catalog.h"
#include "app/scenario/scenario_registry.h"
#include "base/errors.h"
#include "base/json.h"

// Any text in place of one of the catalogues shipped beside the program (a damaged install, a
// hand edit): the scenario registry's cube and scenario files, the symbol quiz pack and the
// scenario analytics must load or fail with their documented error; never crash.
//
// Input: byte 0 picks the reader. For the registry, the rest is the cube file, a NUL byte and the
// scenario file, so that both files and the checks between them are reached.
namespace {

void registry(std::string_view text) {
    const std::size_t split = text.find('\0');
    const std::string_view cubes = text.substr(0, split);
    const std::string_view scenarios =
        split == std::string_view::npos ? std::string_view() : text.substr(split + 1);
    const auto parsed = korvalt::ScenarioRegistry::parse(cubes, scenarios);
    for (const auto& scenario : parsed.scenarios()) {
        (void)parsed.scenario(scenario.id);
    }
    for (const auto& cube : parsed.cubes()) {
        (void)parsed.cube(cube.id);
    }
}

void quizPack(std::string_view text) {
    const auto pack = korvalt::IsomQuizPack::fromJson(korvalt::parseJson(text));
    (void)pack.categories();
}

void analytics(std::string_view text) {
    const auto catalog = korvalt::ScenarioAnalyticsCatalog::parseJson(text);
    (void)catalog["S01"];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        switch (data[0] % 3) {
            case 0:
                registry(text);
                break;
            case 1:
                quizPack(text);
                break;
            default:
                analytics(text);
                break;
        }
    } catch (const korvalt::KorvaltError&) {
    }
    return 0;
}
