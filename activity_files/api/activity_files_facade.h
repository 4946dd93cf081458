#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "activity_files/parse/parse_result.h"

namespace korvalt {

struct ActivityFiles {
    // The largest payload load accepts (64 MiB); the whole file is held in memory.
    static constexpr std::size_t maxPayloadBytes = 67'108'864;

    // Reads the bytes of one activity file. Text formats are decoded by their byte order mark
    // (UTF-16 or UTF-32), else as strict UTF-8. A format failure (malformed text, a reader's
    // FormatError) becomes a result with an empty activity and one "parser.format_exception"
    // error diagnostic. Throws FormatError for a payload over maxPayloadBytes and, when
    // `strictFitIntegrity` is set, for a FIT file whose header or trailer check failed; every
    // other error passes through. Synchronous; the bytes are only read during the call.
    static ActivityLoadResult load(std::span<const std::uint8_t> bytes, ActivityFileFormat format,
                                   bool strictFitIntegrity = false);
};

}  // namespace korvalt
