#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/iso8601.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    static const korvalt::FixedOffsetZone zone{std::chrono::hours{2}};
    // Whatever either reader takes is written as a text that reads back as the same instant.
    for (const auto t :
         {korvalt::tryParseIsoInstant(text, zone), korvalt::tryParseIsoInstantAssumeUtc(text)}) {
        if (t && korvalt::tryParseIsoInstantAssumeUtc(korvalt::formatIsoUtc(*t)) != t) {
            std::abort();
        }
    }
    return 0;
}
