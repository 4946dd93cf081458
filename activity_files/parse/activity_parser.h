#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "activity_files/parse/activity_format_parser.h"
#include "activity_files/parse/parse_result.h"

namespace korvalt {

// Hands a payload to the reader of its format.
struct ActivityParser {
    // Decoded text to the reader of `format`.
    static ActivityParseResult parse(std::string_view text, ActivityFileFormat format);

    // FIT bytes go to the FIT reader as they are; every other format is decoded as strict UTF-8
    // (a leading byte order mark skipped) and handed to parse. Throws FormatError on malformed
    // UTF-8.
    static ActivityParseResult parseBytes(std::span<const std::uint8_t> bytes,
                                          ActivityFileFormat format);

    // The same as parseBytes on a payload the caller gives up, which a reader may overwrite to
    // spare itself a copy: UTF-8 text is checked and read where it lies.
    static ActivityParseResult parseOwnedBytes(std::span<std::uint8_t> bytes,
                                               ActivityFileFormat format);
    // Decoded text the caller gives up, to the reader of `format`, which may overwrite it.
    static ActivityParseResult parseInPlace(std::span<char> text, ActivityFileFormat format);
    // The reader behind a text format; null for a format that has none yet.
    static const ActivityFormatParser* readerFor(ActivityFileFormat format);
};

}  // namespace korvalt
