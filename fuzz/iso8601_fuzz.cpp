#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/iso8601.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    static const korvalt::FixedOffsetZone zone{std::chrono::hours{2}};
    if (const auto t = korvalt::tryParseIsoInstant(text, zone)) {
        (void)korvalt::formatIsoUtc(*t);
    }
    return 0;
}
