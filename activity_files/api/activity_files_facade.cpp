/*
 * Turns the raw bytes of one activity file into a load result, a timed GPX track or FIT record
 * columns. Every public entry checks the size first, so nothing above the limit is decoded or
 * parsed. Text formats then pass through decodedText, while FIT goes to its reader as bytes. A
 * FormatError from decoding or reading is caught and handed back as a diagnostic, a message or a
 * flag. Both load overloads end in finishLoad, which runs outside their try blocks, so its strict
 * FIT error does reach the caller.
 */
#include "activity_files/api/activity_files_facade.h"

#include <optional>
#include <string>
#include <string_view>

#include "activity_files/parse/activity_parser.h"
#include "activity_files/parse/fit_parser.h"
#include "activity_files/parse/gpx_timed_track.h"
#include "activity_files/parse/text_decoding.h"
#include "base/errors.h"
#include "base/text.h"

namespace korvalt {

namespace {

ActivityParseResult failedParseResult(const FormatError& error, ActivityFileFormat format) {
    std::string detail(trimBlanks(error.what()));
    // An empty reason would leave the message reading "payload: . Hint", so the name of the error
    // type stands in for it.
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
    // The activity stays as default-constructed and the list holds exactly one diagnostic, which
    // loadGpxTimedTrack relies on when it takes front().
    ActivityParseResult result;
    result.diagnostics.push_back(std::move(d));
    return result;
}

// The text of a text format's bytes, decoded by its byte order mark, or for GPX by an encoding
// its declaration names, into `decoded`; else the bytes themselves, checked as strict UTF-8.
// Throws FormatError.
std::string_view decodedText(std::span<const std::uint8_t> bytes, ActivityFileFormat format,
                             std::optional<std::string>& decoded) {
    // The mark is looked for first, so it wins over an encoding named in a GPX declaration.
    if (const auto encoding = detectByteOrderMark(bytes)) {
        decoded = decodeMarkedText(bytes, *encoding);
        // The returned view points into the caller's `decoded`, which must therefore live as long
        // as the view is used. An unset `decoded` tells parsePayload that the view lies in the
        // original bytes.
        return *decoded;
    }
    if (format == ActivityFileFormat::gpx) {
        if (const auto declared = detectDeclaredSingleByteEncoding(bytes)) {
            decoded = decodeSingleByteText(bytes, *declared);
            return *decoded;
        }
    }
    return viewStrictUtf8(bytes);
}

// Reads a payload that the load owns. Text in another encoding is decoded into a text of its
// own and the payload released before the read; UTF-8 is read where it lies.
ActivityParseResult parsePayload(std::string& payload, ActivityFileFormat format) {
    const std::span<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(payload.data()),
                                        payload.size());
    // A FIT payload is binary: never searched for a byte order mark.
    if (format != ActivityFileFormat::fit) {
        std::optional<std::string> decoded;
        const std::string_view text = decodedText(bytes, format, decoded);
        if (decoded) {
            // Swapping with an empty string gives up the buffer, which clear() need not do. From
            // here `bytes` dangles, but `text` points into `decoded` and is unaffected.
            std::string().swap(payload);
            return ActivityParser::parseInPlace(*decoded, format);
        }
        // The text may begin after the payload's first byte but must run to its end, so the
        // difference in size is its offset: 1000 bytes with a text of 997 start at 3. Going
        // through the payload also gives the writable pointer that parseInPlace takes.
        char* const data = payload.data() + (payload.size() - text.size());
        return ActivityParser::parseInPlace(std::span<char>(data, text.size()), format);
    }
    return ActivityParser::parseOwnedBytes(bytes, format);
}

void enforcePayloadLimit(std::size_t size) {
    // A payload of exactly 67,108,864 bytes still passes; one byte more throws.
    if (size > ActivityFiles::maxPayloadBytes) {
        // The limit is fixed, so the advice is what the user can change: the file.
        throw SizeBoundError("Payload takes " + describeSize(size) + ", more than " +
                                 describeSize(ActivityFiles::maxPayloadBytes) +
                                 ". Export a shorter part of the activity, or split the file, "
                                 "and load that instead.",
                             ActivityFiles::kPayloadPart, size, ActivityFiles::maxPayloadBytes);
    }
}

// Matches by prefix, so longer codes under "fit.header" or "fit.trailer" count too, but only at
// error severity. The "parser.format_exception" code does not match: a FIT file the reader refuses
// outright comes back as a diagnostic even in a strict load.
bool isFitIntegrityError(const ParseDiagnostic& d) {
    const std::string_view code = d.code;
    return d.severity == ParseSeverity::error &&
           (code.starts_with("fit.header") || code.starts_with("fit.trailer"));
}

// Lists every diagnostic of the read, not just the integrity errors, as "code (severity)" joined
// by commas, so the message also shows what else went wrong.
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
    enforcePayloadLimit(bytes.size());
    if (format == ActivityFileFormat::fit) {
        // The FIT reader only reads its bytes: no copy needed.
        ActivityParseResult parsed;
        try {
            parsed = ActivityParser::parseBytes(bytes, format);
        } catch (const FormatError& e) {
            parsed = failedParseResult(e, format);
        }
        // Called after the try block on purpose: inside it, the strict FormatError would be caught
        // and turned into a diagnostic.
        return finishLoad(std::move(parsed), format, strictFitIntegrity);
    }
    // The text readers read their text where it lies: no copy unless it must be decoded.
    ActivityParseResult parsed;
    try {
        // Lives only to the end of the try block, so the parsed result must not keep views into
        // it.
        std::optional<std::string> decoded;
        parsed = ActivityParser::parse(decodedText(bytes, format, decoded), format);
    } catch (const FormatError& e) {
        parsed = failedParseResult(e, format);
    }
    return finishLoad(std::move(parsed), format, strictFitIntegrity);
}

GpxTimedTrack ActivityFiles::loadGpxTimedTrack(std::span<const std::uint8_t> bytes,
                                               std::span<const Channel> channels) {
    enforcePayloadLimit(bytes.size());
    try {
        std::optional<std::string> decoded;
        return readGpxTimedTrack(decodedText(bytes, ActivityFileFormat::gpx, decoded), channels);
    } catch (const FormatError& e) {
        GpxTimedTrack failed;
        // Borrows the message from failedParseResult, so this path and load word the same failure
        // alike.
        failed.errors.push_back(
            failedParseResult(e, ActivityFileFormat::gpx).diagnostics.front().message);
        return failed;
    }
}

FitRecordColumns ActivityFiles::loadFitRecordColumns(std::span<const std::uint8_t> bytes) {
    enforcePayloadLimit(bytes.size());
    try {
        return FitParser().readRecordColumns(bytes);
    } catch (const FormatError&) {
        // Starts from fresh columns and drops the error text, since the flag sends the caller to
        // load for the messages. The size check stands before the try, so an oversized payload
        // throws instead of setting the flag.
        FitRecordColumns refused;
        refused.needsFullRead = true;
        return refused;
    }
}

ActivityLoadResult ActivityFiles::load(std::string&& payload, ActivityFileFormat format,
                                       bool strictFitIntegrity) {
    enforcePayloadLimit(payload.size());
    // Taken over only after the size check, so a payload that is too large leaves the caller's
    // string untouched.
    std::string owned = std::move(payload);
    ActivityParseResult parsed;
    try {
        parsed = parsePayload(owned, format);
    } catch (const FormatError& e) {
        parsed = failedParseResult(e, format);
    }
    std::string().swap(owned);  // the bytes are no longer needed by anything read from them
    return finishLoad(std::move(parsed), format, strictFitIntegrity);
}

ActivityLoadResult ActivityFiles::finishLoad(ActivityParseResult parsed, ActivityFileFormat format,
                                             bool strictFitIntegrity) {
    if (strictFitIntegrity && format == ActivityFileFormat::fit) {
        // Runs before anything is moved out of `parsed`, because the error message needs the full
        // list of diagnostics. The first match is enough to throw.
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
