#include <cstddef>
#include <cstdint>
#include <span>

#include "activity_files/api/activity_files_facade.h"
#include "base/iso8601.h"

// Any bytes handed over as a GPX file: decoding, XML and the reader must give a result or the
// payload-limit error, never crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto result =
        korvalt::ActivityFiles::load(std::span(data, size), korvalt::ActivityFileFormat::gpx);
    for (const auto& point : result.activity.points) {
        (void)korvalt::formatIsoUtc(point.time);
    }
    (void)korvalt::tryParseIsoInstantAssumeUtc(
        std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
