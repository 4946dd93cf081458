#include "parse/activity_parser.h"

#include <string>

#include "base/errors.h"
#include "parse/csv_parser.h"
#include "parse/geojson_parser.h"
#include "parse/gpx_parser.h"
#include "parse/tcx_parser.h"
#include "parse/text_decoding.h"

namespace korvalt {

namespace {

[[noreturn]] void throwNoReader(ActivityFileFormat format) {
    throw FormatError("No reader for " + std::string(enumName(format)) + " activity files");
}

// FIT data comes as bytes; until the FIT reader arrives no payload can be read as FIT.
ActivityParseResult parseFitBytes(std::span<const std::uint8_t> /*bytes*/) {
    throwNoReader(ActivityFileFormat::fit);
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
            return nullptr;
    }
    return nullptr;
}

ActivityParseResult ActivityParser::parse(std::string_view text, ActivityFileFormat format) {
    const ActivityFormatParser* reader = readerFor(format);
    if (reader == nullptr) {
        throwNoReader(format);
    }
    return reader->parse(text);
}

ActivityParseResult ActivityParser::parseBytes(std::span<const std::uint8_t> bytes,
                                               ActivityFileFormat format) {
    if (format == ActivityFileFormat::fit) {
        return parseFitBytes(bytes);
    }
    return parse(viewStrictUtf8(bytes), format);
}

}  // namespace korvalt
