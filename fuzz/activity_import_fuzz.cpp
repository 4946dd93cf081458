#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "base/errors.h"
#include "base/seams/clock.h"
#include "core/import/activity_import.h"

namespace {

void importAndConvert(std::span<const std::uint8_t> bytes,
                      std::optional<korvalt::ActivityImportFormat> format) {
    try {
        const auto activity = korvalt::importGpxOrFit(bytes, format);
        (void)activity.trackPoints();
        (void)activity.toSeriesBundle(activity.channels, korvalt::FakeClock());
    } catch (const korvalt::ActivityImportException&) {
    } catch (const korvalt::FormatError&) {
    }
}

}  // namespace

// Any bytes picked as an activity to import: detection, the GPX or FIT reader and the conversion
// into series must give an activity or the import's error, never crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = std::span(data, size);
    importAndConvert(bytes, std::nullopt);
    // Forced formats reach the readers even when detection would refuse the bytes.
    importAndConvert(bytes, korvalt::ActivityImportFormat::fit);
    importAndConvert(bytes, korvalt::ActivityImportFormat::gpx);
    return 0;
}
