#pragma once

// What a field screen in the real window is built over in the screen tests: the fake services
// with the shipped scenario catalogue and texts, and the real image decoder in their place.

#include <filesystem>
#include <initializer_list>
#include <string>

#include "app/services/app_services.h"
#include "base/atomic_file_writer.h"
#include "base/seams/asset_source.h"
#include "base/seams/image_decoder.h"

namespace korvalt::screen_test {

// Puts the shipped scenario files `names` (the catalogue and its texts unless named) where the
// program's asset source finds them.
inline void putShippedScenarioFiles(MemoryAssetSource& assets,
                                    std::initializer_list<const char*> names = {
                                        "cubes.json", "scenarios.json", "strings_en.json",
                                        "strings_ru.json", "scenario_qualities_audience.json"}) {
    for (const char* name : names) {
        const std::filesystem::path file =
            std::filesystem::path(KORVALT_SOURCE_DIR) / "assets" / "scenarios" / name;
        assets.put(std::string("assets/scenarios/") + name, *readFileBytes(file));
    }
}

// `services` with `decoder` reading the pictures: maps are decoded as the program decodes them.
inline AppServices withImageDecoder(const AppServices& f, const ImageDecoder& decoder) {
    AppServices out{f.preferences,
                    f.secrets,
                    f.folders,
                    f.clock,
                    f.random,
                    f.assignmentContext,
                    f.assets,
                    f.fileDialogs,
                    decoder,
                    f.share,
                    f.urlLauncher,
                    f.timers,
                    f.backgroundWork,
                    f.runHttp,
                    f.makeHttpTransport,
                    f.scenarioRegistryCache,
                    f.scenarioCopyCache,
                    f.sessionLogStore};
    out.mapCatalogOrigin = f.mapCatalogOrigin;
    return out;
}

}  // namespace korvalt::screen_test
