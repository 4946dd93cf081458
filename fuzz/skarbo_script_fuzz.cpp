#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/services/map_catalog/skarbo_client.h"
#include "app/services/map_catalog/skarbo_map_entry.h"
#include "base/errors.h"

// Any bytes served as one region's script of the outside map catalogue: the UTF-8 check and the
// loose scanner must give the maps found or FormatError, and each map's label and addresses must
// form; never crash. The scan limit is lower than the client's so that a garbled script of a
// few kilobytes stays fast, with the same code paths.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string script;
    try {
        script = korvalt::decodeSkarboCatalogBytes(bytes);
    } catch (const korvalt::FormatError&) {
        // The scanner itself takes any text, valid UTF-8 or not.
        script.assign(bytes);
    }
    const korvalt::SkarboScanLimits limits{2'000'000};
    for (const auto& entry : korvalt::parseSkarboJs(script, "parks", limits)) {
        (void)entry.label();
        if (entry.url) {
            (void)korvalt::resolveSkarboUri("https://maps.test", *entry.url);
        }
        if (entry.link) {
            (void)korvalt::resolveSkarboUri("https://maps.test", *entry.link);
        }
    }
    return 0;
}
