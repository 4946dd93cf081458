/*
 * Picks the reader for a file format and passes the payload on as text or bytes. The byte entry
 * points branch off FIT first, since it is binary, and check everything else as UTF-8 before it
 * joins the text path. The readers are function-local statics shared by all callers, which relies
 * on them keeping no state between calls.
 */
#include "activity_files/parse/activity_parser.h"

#include <string>

#include "activity_files/parse/csv_parser.h"
#include "activity_files/parse/fit_parser.h"
#include "activity_files/parse/geojson_parser.h"
#include "activity_files/parse/gpx_parser.h"
#include "activity_files/parse/tcx_parser.h"
#include "activity_files/parse/text_decoding.h"
#include "base/errors.h"

namespace korvalt {

namespace {

[[noreturn]] void throwNoReader(ActivityFileFormat format) {
    throw FormatError("No reader for " + std::string(enumName(format)) + " activity files");
}

// Returns the concrete type because parseBytes is not part of the ActivityFormatParser interface;
// readerFor hands out the same object.
const FitParser& fitReader() {
    static const FitParser fit;
    return fit;
}

}  // namespace

const ActivityFormatParser* ActivityParser::readerFor(ActivityFileFormat format) {
    static const GpxParser gpx;
    static const TcxParser tcx;
    static const CsvParser csv;
    static const GeojsonParser geojson;
    switch (format) {
        case ActivityFileFormat::gpx:
            return &gpx;
        case ActivityFileFormat::tcx:
            return &tcx;
        case ActivityFileFormat::csv:
            return &csv;
        case ActivityFileFormat::geojson:
            return &geojson;
        case ActivityFileFormat::fit:
            return &fitReader();
    }
    // Reached for a format without a case above; parse and parseInPlace turn the null into a
    // FormatError.
    return nullptr;
}

ActivityParseResult ActivityParser::parse(std::string_view text, ActivityFileFormat format) {
    const ActivityFormatParser* reader = readerFor(format);
    if (reader == nullptr) {
        throwNoReader(format);
    }
    return reader->parse(text);
}

ActivityParseResult ActivityParser::parseInPlace(std::span<char> text, ActivityFileFormat format) {
    const ActivityFormatParser* reader = readerFor(format);
    if (reader == nullptr) {
        throwNoReader(format);
    }
    return reader->parseInPlace(text);
}

ActivityParseResult ActivityParser::parseOwnedBytes(std::span<std::uint8_t> bytes,
                                                    ActivityFileFormat format) {
    // Must come before the UTF-8 check, which would reject most binary payloads.
    if (format == ActivityFileFormat::fit) {
        return fitReader().parseBytes(bytes);
    }
    // The checked text is the tail of the bytes: the view skips a byte order mark.
    const std::string_view text = viewStrictUtf8(bytes);
    // Recovers a writable pointer from the read-only view. With a 3-byte mark and 10 bytes of
    // text, 13 - 10 gives offset 3.
    char* const data = reinterpret_cast<char*>(bytes.data()) + (bytes.size() - text.size());
    return parseInPlace(std::span<char>(data, text.size()), format);
}

ActivityParseResult ActivityParser::parseBytes(std::span<const std::uint8_t> bytes,
                                               ActivityFileFormat format) {
    if (format == ActivityFileFormat::fit) {
        return fitReader().parseBytes(bytes);
    }
    return parse(viewStrictUtf8(bytes), format);
}

}  // namespace korvalt
