#include "activity_files/api/activity_files_facade.h"

#include <string>
#include <string_view>

#include "activity_files/parse/activity_parser.h"
#include "activity_files/parse/text_decoding.h"
#include "base/errors.h"
#include "base/text.h"

namespace korvalt {

namespace {

ActivityParseResult failedParseResult(const FormatError& error, ActivityFileFormat format) {
    std::string detail(trimBlanks(error.what()));
    if (detail.empty()) {
        detail = "FormatError";
    }
    ParseDiagnostic d;
    d.severity = ParseSeverity::error;
    d.code = "parser.format_exception";
    d.message = "Failed to parse " + toUpperAscii(enumName(format)) + " payload: " + detail +
                ". Hint: For GPX/TCX/CSV/GeoJSON, ensure the text encoding matches the file "
                "(`encoding` parameter). For FIT, pass raw bytes via `parseBytes`/`load(File)` "
                "instead of base64 text and check integrity. If the input is ambiguous, provide "
                "`format` explicitly.";
    d.node =
        ParseNodeReference{std::string(enumName(format)) + ".document", std::nullopt, std::nullopt};
    ActivityParseResult result;
    result.diagnostics.push_back(std::move(d));
    return result;
}

ActivityParseResult parsePayload(std::span<const std::uint8_t> bytes, ActivityFileFormat format) {
    // A FIT payload is binary: never searched for a byte order mark.
    if (format != ActivityFileFormat::fit) {
        if (const auto encoding = detectByteOrderMark(bytes)) {
            return ActivityParser::parse(decodeMarkedText(bytes, *encoding), format);
        }
    }
    return ActivityParser::parseBytes(bytes, format);
}

bool isFitIntegrityError(const ParseDiagnostic& d) {
    const std::string_view code = d.code;
    return d.severity == ParseSeverity::error &&
           (code.starts_with("fit.header") || code.starts_with("fit.trailer"));
}

[[noreturn]] void throwFitIntegrityFailure(const std::vector<ParseDiagnostic>& diagnostics) {
    std::string message = "FIT integrity check failed. The file may be corrupted or incomplete.";
    if (!diagnostics.empty()) {
        message += "\nDiagnostics: ";
        for (std::size_t i = 0; i < diagnostics.size(); ++i) {
            if (i > 0) {
                message += ", ";
            }
            message +=
                diagnostics[i].code + " (" + std::string(enumName(diagnostics[i].severity)) + ")";
        }
        message += "\n";
    }
    message +=
        "\nTroubleshooting steps:\n"
        "  1. Verify the file is complete (not truncated during transfer)\n"
        "  2. Check that header/trailer CRCs are valid using FIT tools\n"
        "  3. Try loading with strictFitIntegrity: false to recover partial data\n"
        "  4. If the file was downloaded/transferred, retry the transfer\n"
        "\n"
        "If you need to proceed despite errors, use strictFitIntegrity: false.";
    throw FormatError(message);
}

}  // namespace

ActivityLoadResult ActivityFiles::load(std::span<const std::uint8_t> bytes,
                                       ActivityFileFormat format, bool strictFitIntegrity) {
    if (bytes.size() > maxPayloadBytes) {
        throw FormatError(
            "Payload exceeds 67108864 bytes. Hint: use streaming APIs "
            "(`ActivityParser.parseStream`, `convertAndExportStream`) or increase "
            "`maxPayloadBytes` on `load`/`convert`/`export`. Pass `null` to disable the limit if "
            "you fully trust the input size.");
    }
    ActivityParseResult parsed;
    try {
        parsed = parsePayload(bytes, format);
    } catch (const FormatError& e) {
        parsed = failedParseResult(e, format);
    }
    if (strictFitIntegrity && format == ActivityFileFormat::fit) {
        for (const auto& d : parsed.diagnostics) {
            if (isFitIntegrityError(d)) {
                throwFitIntegrityFailure(parsed.diagnostics);
            }
        }
    }
    ActivityLoadResult result;
    result.activity = std::move(parsed.activity);
    result.diagnostics = std::move(parsed.diagnostics);
    result.format = format;
    result.source = "bytes";
    return result;
}

}  // namespace korvalt
