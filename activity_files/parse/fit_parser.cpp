/*
 * Reads a FIT file in one forward pass over its bytes. The header is parsed and its sizes and CRCs
 * are checked, then a loop takes one record at a time: a definition is stored under its local
 * type, and a data message is decoded with the definition stored there before it. Decoded values
 * go to a FitContentBuilder, which gives a whole activity or columns once the loop has ended.
 * Definitions, time references and counters live in a FitReadRun and are not reset, so each read
 * needs a new one. Base64 text is turned into bytes and then takes the same path.
 */
#include "activity_files/parse/fit_parser.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "activity_files/fit/fit_crc.h"
#include "activity_files/parse/fit_byte_reader.h"
#include "activity_files/parse/fit_content.h"
#include "activity_files/parse/fit_record_columns.h"
#include "base/errors.h"
#include "base/text.h"

namespace korvalt {

namespace {

using fit::FitByteReader;
using fit::FitMessageDefinition;

struct FitHeader {
    int headerSize = 0;
    std::uint32_t dataSize = 0;
    std::string dataType{};
    bool hasCrc = false;
};

// Reads the fixed 12 bytes and skips what the header declares beyond them. On failure the reader
// goes back to where it started. The data type is returned unchecked: checkFraming judges it.
std::optional<FitHeader> tryReadHeader(FitByteReader& reader) {
    const std::size_t start = reader.offset();
    const auto fail = [&]() -> std::optional<FitHeader> {
        reader.setOffset(start);
        return std::nullopt;
    };
    const auto headerSize = reader.readUint8();
    if (!headerSize || *headerSize < 12) {
        return fail();
    }
    const auto protocol = reader.readUint8();
    const auto profile = reader.readUint16();
    const auto dataSize = reader.readUint32();
    if (!protocol || !profile || !dataSize) {
        return fail();
    }
    FitHeader header;
    header.headerSize = *headerSize;
    header.dataSize = *dataSize;
    header.dataType = fit::decodeUtf8Lossy(reader.readBytes(4));
    // Size, protocol, profile, data size and type take 1 + 1 + 2 + 4 + 4 = 12 bytes; a longer
    // header, normally 14, ends in a CRC of its own.
    header.hasCrc = *headerSize > 12;
    reader.skip(*headerSize - 12);
    return header;
}

std::string hex4(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", value & 0xFFFF);
    return text;
}

int littleEndian16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8;
}

// The byte loop of one read: header checks, definitions, data messages, recovery.
class FitReadRun {
  public:
    // content_ reports into diags_ through a reference, so a run must not be copied or moved: the
    // copy's builder would still write to the first run's list.
    explicit FitReadRun(std::span<const std::uint8_t> bytes) : bytes_(bytes), content_(diags_) {}
    FitReadRun(std::span<const std::uint8_t> bytes, FitRecordColumns& columns)
        : bytes_(bytes), content_(diags_, columns) {}

    ActivityParseResult run();
    // The read into columns; true when it gave an error diagnostic.
    bool runColumns();

  private:
    void readRecords();
    void checkFraming(const FitHeader& header);
    void storeDefinition(int localType, FitMessageDefinition definition);
    void handleUnknownDefinition(FitByteReader& reader, int localType, std::size_t limit);

    std::span<const std::uint8_t> bytes_;
    std::vector<ParseDiagnostic> diags_{};
    fit::FitContentBuilder content_;
    // By local message type (the low four bits of a record header).
    std::array<std::optional<FitMessageDefinition>, 16> definitions_{};
    // The last known timestamp by local type, from which compressed headers of that type count on.
    std::array<std::optional<std::int64_t>, 16> references_{};
    fit::FitValues values_{};
    // The time of the last decoded message of whatever type, taken over by a message without one.
    std::optional<std::int64_t> lastTimestamp_{};
    int unknownCount_ = 0;
    int zeroSizeWarnings_ = 0;
    bool dataSeen_ = false;
    // Offset just past the data as the header declares it; in a truncated file it lies beyond the
    // end of the bytes.
    std::size_t dataEnd_ = 0;
    std::size_t resyncScannedUpTo_ = 0;
};

// Needs at least headerSize bytes, because littleEndian16 checks no bounds; readRecords sees to
// that first. Apart from a wrong data type, problems become error diagnostics and the read goes
// on, so a damaged file still gives what it holds.
void FitReadRun::checkFraming(const FitHeader& header) {
    const std::size_t length = bytes_.size();
    const auto headerSize = static_cast<std::size_t>(header.headerSize);
    if (header.hasCrc) {
        // The header CRC sits in the last two header bytes and covers those before it: in a
        // 14-byte header it is stored at 12 and covers bytes 0 to 11.
        const int stored = littleEndian16(bytes_, headerSize - 2);
        const int computed = computeFitCrc(bytes_, static_cast<long long>(headerSize - 2));
        // A stored 0 means the writer left the header CRC out.
        if (stored != 0 && stored != computed) {
            diags_.push_back(fit::fitDiagnostic(
                ParseSeverity::error, "fit.header.crc_mismatch",
                "FIT header CRC 0x" + hex4(stored) + " does not match computed 0x" +
                    hex4(computed) + ".",
                "fit.header", std::nullopt,
                "Re-download or re-export the FIT file from the source device. If the file is "
                "otherwise valid, try parsing with IntegrityMode.silent to recover data.",
                1));
        }
    }
    if (header.dataType != ".FIT") {
        throw FormatError(
            "Unsupported FIT file type: \"" + header.dataType +
            "\" (expected \".FIT\").\n\nThis file is either:\n  • Not a valid FIT file\n  • A "
            "corrupted FIT header\n  • A different file format entirely\n\nPlease verify:\n  1. "
            "The file is a genuine FIT file from a fitness device\n  2. The file extension is "
            ".fit (correct format)\n  3. The file was not converted to another format\n  4. "
            "Check with the source device that exported this file\n\nIf you believe this is a "
            "valid FIT file, please report it as a bug.");
    }
    // The data size counts neither header nor trailer: a 14-byte header and 1000 data bytes end at
    // 1014, and the trailer CRC takes bytes 1014 and 1015.
    dataEnd_ = headerSize + header.dataSize;
    if (length < dataEnd_) {
        diags_.push_back(fit::fitDiagnostic(
            ParseSeverity::error, "fit.header.size_mismatch",
            "FIT header advertises data larger than available payload.", "fit.header", std::nullopt,
            "The file is truncated. Re-download or re-export the activity from the device and "
            "try again.",
            0));
    }
    if (length < dataEnd_ + 2) {
        diags_.push_back(fit::fitDiagnostic(
            ParseSeverity::error, "fit.trailer.truncated",
            "FIT trailer is missing or truncated; CRC validation skipped.", "fit.trailer",
            std::nullopt,
            "The file is likely incomplete. Re-download or re-export the activity and ensure the "
            "full file was transferred.",
            0));
    } else {
        const int stored = littleEndian16(bytes_, dataEnd_);
        // Covers the file from byte 0, header included. Unlike in the header, a stored 0 is
        // compared like other values.
        const int computed = computeFitCrc(bytes_, static_cast<long long>(dataEnd_));
        if (stored != computed) {
            diags_.push_back(fit::fitDiagnostic(
                ParseSeverity::error, "fit.trailer.crc_mismatch",
                "FIT trailer CRC 0x" + hex4(stored) + " does not match computed 0x" +
                    hex4(computed) + ".",
                "fit.trailer", std::nullopt,
                "The data may be corrupted. Re-download the file from the device; if recovery is "
                "needed, parse with IntegrityMode.silent.",
                1));
        }
    }
}

void FitReadRun::storeDefinition(int localType, FitMessageDefinition definition) {
    // Message 20 is the FIT record message. The estimate treats the whole file as records: with
    // 1014 bytes and fields of 4, 4, 4 and 1 bytes, one message takes 14 bytes, so 72 are
    // expected. Starting at 1 also keeps the divisor above zero.
    if (definition.globalMessageNumber == 20) {
        std::size_t messageBytes = 1;  // the record header
        for (const auto& field : definition.fields) {
            messageBytes += static_cast<std::size_t>(field.size);
        }
        for (const auto& field : definition.developerFields) {
            messageBytes += static_cast<std::size_t>(field.size);
        }
        content_.expectRecords(definition, std::min(dataEnd_, bytes_.size()) / messageBytes);
    }
    for (const auto& field : definition.fields) {
        // The limit of five holds for the whole read, not for each definition.
        if (field.size == 0 && zeroSizeWarnings_ < 5) {
            ++zeroSizeWarnings_;
            const std::string n = std::to_string(localType);
            ParseDiagnostic d;
            d.severity = ParseSeverity::warning;
            d.code = "fit.definition.zero_size_field";
            d.message = "Definition for local type " + n + " declares field " +
                        std::to_string(field.number) + " with size 0; field skipped.";
            d.node = ParseNodeReference{"fit.message", std::nullopt, "localType=" + n};
            diags_.push_back(std::move(d));
        }
    }
    definitions_[static_cast<std::size_t>(localType)] = std::move(definition);
}

// Called with the reader just past the header byte. Without a definition the length of the message
// is unknown, so the next record cannot be found by counting; the bytes are searched for a
// definition message instead.
void FitReadRun::handleUnknownDefinition(FitByteReader& reader, int localType, std::size_t limit) {
    ++unknownCount_;
    // Only the first few unknown messages are reported; the text is built only for them.
    const auto where = [localType] { return "localType=" + std::to_string(localType); };
    if (unknownCount_ <= 5) {
        diags_.push_back(fit::fitDiagnostic(
            ParseSeverity::warning, "fit.data.unknown_definition",
            "Data message references unknown definition #" + std::to_string(localType) +
                "; attempting stream resynchronization.",
            "fit.message", where(),
            "The file may contain non-standard message ordering. Parsing continues in "
            "best-effort mode; re-export the activity if data appears incomplete.",
            2));
    }
    auto hit = fit::findResyncDefinition(bytes_, reader.offset(), limit, &resyncScannedUpTo_);
    if (hit) {
        // The found header byte names its own local type, which may differ from the missing one.
        // Reading goes on after that definition, and the bytes before it are given up.
        storeDefinition(bytes_[hit->candidate] & 0x0F, std::move(hit->definition));
        reader.setOffset(hit->end);
        return;
    }
    // The header byte is already consumed, so this drops one more, and the loop then tries the
    // following byte as a header.
    if (reader.offset() < dataEnd_) {
        reader.setOffset(reader.offset() + 1);
    }
    if (unknownCount_ <= 5) {
        diags_.push_back(fit::fitDiagnostic(
            ParseSeverity::warning, "fit.data.resync_failed",
            "Unable to resynchronize after unknown definition #" + std::to_string(localType) +
                "; skipping one byte to continue parsing.",
            "fit.message", where(),
            "Some data may be lost. Re-exporting the original activity from the device is the "
            "most reliable fix.",
            2));
    }
}

ActivityParseResult FitReadRun::run() {
    readRecords();
    return content_.finish(dataSeen_, unknownCount_);
}

// The diagnostics are not handed out, just whether one is an error. They are searched after
// finishColumns, so that an error added there would count too.
bool FitReadRun::runColumns() {
    readRecords();
    content_.finishColumns();
    return std::any_of(diags_.begin(), diags_.end(),
                       [](const ParseDiagnostic& d) { return d.severity == ParseSeverity::error; });
}

void FitReadRun::readRecords() {
    FitByteReader reader(bytes_);
    const auto header = tryReadHeader(reader);
    if (!header) {
        throw FormatError(
            "Invalid FIT header: could not read magic number and dataSize.\n\nThis usually "
            "means:\n  • The file is not a valid FIT file\n  • The file is corrupted or "
            "truncated\n  • The file was not transferred correctly (incomplete download)\n\n"
            "Please verify:\n  1. The file has a .fit extension and is not renamed\n  2. The "
            "file size is at least 14 bytes (minimum FIT header)\n  3. The file was "
            "downloaded/transferred completely\n  4. Try re-downloading the file from the source "
            "device\n\nFile size: " +
            std::to_string(bytes_.size()) + " bytes");
    }
    const std::size_t length = bytes_.size();
    const auto headerSize = static_cast<std::size_t>(header->headerSize);
    // Must come before checkFraming, which reads the CRC at headerSize - 2 as if the whole header
    // were there.
    if (length < headerSize) {
        const std::string h = std::to_string(headerSize);
        const std::string l = std::to_string(length);
        throw FormatError(
            "FIT header claims " + h + " bytes but file only has " + l +
            " bytes.\n\nThe file is truncated or corrupted:\n  • Header size: " + h +
            " bytes\n  • Available data: " + l +
            " bytes\n  • Missing: " + std::to_string(headerSize - length) +
            " bytes\n\nSolutions:\n  1. Re-download the file from the device/source\n  2. Check "
            "network/transfer logs for interruptions\n  3. Verify the file was saved/exported "
            "completely\n  4. If partial recovery is needed, use strictFitIntegrity: false");
    }
    checkFraming(*header);

    reader.setOffset(headerSize);
    const std::size_t limit = std::min(dataEnd_, length);
    // Both bounds are needed: dataEnd_ keeps the trailer CRC from being read as a record, and
    // length stops a truncated file. One byte is left at least, so readUint8 has a value to
    // dereference.
    while (reader.offset() < length && reader.offset() < dataEnd_) {
        const int h = *reader.readUint8();
        int localType = 0;
        std::optional<std::int64_t> ts;
        // Bit 7 marks a compressed header and must be tested first: there bits 5 and 6 hold the
        // local type (0 to 3) and the low five bits a time offset in seconds, while a normal
        // header uses bits 5 and 6 as flags.
        const bool compressed = (h & 0x80) != 0;
        if (compressed) {
            localType = (h >> 5) & 3;
            const int timeOffset = h & 0x1F;
            auto& ref = references_[static_cast<std::size_t>(localType)];
            // With nothing to count from, the bare offset serves as the time.
            if (!ref) {
                ref = timeOffset;
                ts = timeOffset;
            } else {
                const std::int64_t r = *ref;
                // The offset replaces the low five bits of the reference. An offset below them
                // means that the five-bit counter has wrapped, so 32 is added: from 1000 (992 +
                // 8), offset 10 gives 1002 and offset 3 gives 995 + 32 = 1027.
                std::int64_t value = (r & ~std::int64_t{0x1F}) | timeOffset;
                if (timeOffset < (r & 0x1F)) {
                    value += 32;
                }
                ts = value & 0xFFFFFFFFLL;
            }
        } else {
            localType = h & 0x0F;
            if ((h & 0x40) != 0) {
                // Bit 6 marks a definition, bit 5 one with developer fields. If it cannot be read,
                // the slot keeps what it held before.
                if (auto definition = FitMessageDefinition::read(reader, (h & 0x20) != 0)) {
                    storeDefinition(localType, std::move(*definition));
                }
                continue;
            }
        }
        const auto& found = definitions_[static_cast<std::size_t>(localType)];
        if (!found) {
            handleUnknownDefinition(reader, localType, limit);
            dataSeen_ = true;
            continue;
        }
        const FitMessageDefinition& definition = *found;
        // Field descriptions decoded earlier supply the developer base types, so each message must
        // be decoded before the next one is read.
        definition.readValues(reader, content_.developerBaseTypes(), values_);
        auto& reference = references_[static_cast<std::size_t>(localType)];
        if (!compressed) {
            // Field 253 is the FIT timestamp. A whole number there becomes the new reference for
            // this local type; otherwise the reference stays and the message takes the time of the
            // one before it, or none at the start.
            if (const auto whole = fit::integerPart(values_.find(253))) {
                reference = *whole;
                ts = *whole;
            } else {
                ts = lastTimestamp_;
            }
        } else {
            // Puts the worked-out time where a message with a normal header carries it, so the
            // builder finds it in the same field.
            values_.set(253, fit::FitValue{*ts});
            reference = *ts;
        }
        content_.decode(definition.globalMessageNumber, values_, localType, reference, ts);
        lastTimestamp_ = ts;
        dataSeen_ = true;
    }
}

// Takes the standard and the URL alphabet, with or without padding; other characters, inner blanks
// included, give none. Each symbol adds six bits, and a byte leaves once eight are waiting: in
// "TWFu", T (19) and W (22) make 1238, and 1238 >> 4 is 77, the "M" of "Man". Bits left over at
// the end are dropped.
std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text) {
    std::vector<std::uint8_t> out;
    out.reserve(text.size() * 3 / 4);
    std::uint32_t buffer = 0;
    int bits = 0;
    std::size_t padding = 0;
    std::size_t symbols = 0;
    for (char c : text) {
        int v = -1;
        if (c >= 'A' && c <= 'Z') {
            v = c - 'A';
        } else if (c >= 'a' && c <= 'z') {
            v = c - 'a' + 26;
        } else if (c >= '0' && c <= '9') {
            v = c - '0' + 52;
        } else if (c == '+' || c == '-') {
            v = 62;
        } else if (c == '/' || c == '_') {
            v = 63;
        } else if (c == '=') {
            ++padding;
            continue;
        } else {
            return std::nullopt;
        }
        if (padding > 0) {
            return std::nullopt;  // data after padding
        }
        ++symbols;
        buffer = buffer << 6 | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(buffer >> bits));
        }
    }
    // A lone trailing symbol cannot hold a byte; padding must complete a quartet.
    if (symbols % 4 == 1 || padding > 2 || (padding > 0 && (symbols + padding) % 4 != 0)) {
        // "TQ" and "TQ==" pass, while "TQ=" fails, since 2 + 1 does not fill a quartet.
        return std::nullopt;
    }
    return out;
}

}  // namespace

ActivityParseResult FitParser::parseBytes(std::span<const std::uint8_t> bytes) const {
    return FitReadRun(bytes).run();
}

FitRecordColumns FitParser::readRecordColumns(std::span<const std::uint8_t> bytes) const {
    FitRecordColumns columns;
    // The run writes into columns by reference. The flag is raised here but not cleared, because
    // the columns may have set it themselves.
    if (FitReadRun(bytes, columns).runColumns()) {
        columns.needsFullRead = true;
    }
    return columns;
}

ActivityParseResult FitParser::parse(std::string_view text) const {
    const auto bytes = decodeBase64(trimBlanks(text));
    if (!bytes) {
        throw FormatError(
            "FIT payloads must be base64-encoded when provided as String. Use "
            "ActivityParser.parseBytes for raw binary data.");
    }
    return parseBytes(*bytes);
}

}  // namespace korvalt
