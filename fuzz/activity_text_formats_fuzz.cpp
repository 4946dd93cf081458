#include <cstddef>
#include <cstdint>
#include <span>

#include "activity_files/api/activity_files_facade.h"

// Any bytes handed over as a TCX, CSV or GeoJSON file: each reader must give a result, never
// crash or throw.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (const auto format : {korvalt::ActivityFileFormat::tcx, korvalt::ActivityFileFormat::csv,
                              korvalt::ActivityFileFormat::geojson}) {
        (void)korvalt::ActivityFiles::load(std::span(data, size), format);
    }
    return 0;
}
