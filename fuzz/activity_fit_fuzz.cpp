#include <cstddef>
#include <cstdint>
#include <span>

#include "activity_files/api/activity_files_facade.h"
#include "base/errors.h"
#include "base/iso8601.h"

// Any bytes handed over as a FIT file: the lenient read must give a result (diagnostics for what
// it could not use), and the strict read that result or its FormatError; never a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = std::span(data, size);
    const auto result = korvalt::ActivityFiles::load(bytes, korvalt::ActivityFileFormat::fit);
    for (const auto& point : result.activity.points) {
        (void)korvalt::formatIsoUtc(point.time);
    }
    try {
        (void)korvalt::ActivityFiles::load(bytes, korvalt::ActivityFileFormat::fit, true);
    } catch (const korvalt::FormatError&) {
    }
    return 0;
}
