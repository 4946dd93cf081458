/*
 * Turns the raw bytes of a text file into UTF-8. detectByteOrderMark yields the encoding that
 * decodeMarkedText needs, and detectDeclaredSingleByteEncoding yields the one for
 * decodeSingleByteText; viewStrictUtf8 checks bytes that should be UTF-8 already and returns them
 * without copying. Malformed UTF-8, UTF-16 or UTF-32 throws FormatError, while the single-byte
 * encodings accept every byte.
 */
#include "activity_files/parse/text_decoding.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/charset.h"
#include "base/errors.h"

namespace korvalt {

namespace {

bool isHighSurrogate(std::uint32_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool isLowSurrogate(std::uint32_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// Upper-case digits, padded to at least four: 0x41 gives "0041", 0x110000 gives "110000". The
// do-while makes zero produce a digit as well.
std::string hex(std::uint32_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    do {
        out.insert(out.begin(), kDigits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    while (out.size() < 4) {
        out.insert(out.begin(), '0');
    }
    return out;
}

std::string decodeUtf16(std::span<const std::uint8_t> bytes, bool bigEndian) {
    std::vector<std::uint16_t> units;
    units.reserve(bytes.size() / 2);
    // Starts behind the two-byte mark, which the caller must have detected, and ignores an odd
    // last byte.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        const std::uint16_t u = bigEndian
                                    ? static_cast<std::uint16_t>(bytes[i] << 8 | bytes[i + 1])
                                    : static_cast<std::uint16_t>(bytes[i + 1] << 8 | bytes[i]);
        // Zero units are dropped before pairing, so one between two halves keeps the pair.
        if (u != 0) {
            units.push_back(u);
        }
    }
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const std::uint32_t u = units[i];
        // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        // The extra increment consumes the second half. A half without its partner ends in the
        // exception below.
        if (isHighSurrogate(u) && i + 1 < units.size() && isLowSurrogate(units[i + 1])) {
            appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (isHighSurrogate(u) || isLowSurrogate(u)) {
            throw FormatError("Unpaired UTF-16 surrogate U+" + hex(u));
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

std::string decodeUtf32(std::span<const std::uint8_t> bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size() / 4);
    // Skips the four-byte mark and ignores one to three bytes left at the end. Bytes are widened
    // before shifting so that a shift by 24 cannot reach the sign bit of an int.
    for (std::size_t i = 4; i + 3 < bytes.size(); i += 4) {
        const std::uint32_t u =
            bigEndian ? (std::uint32_t{bytes[i]} << 24 | std::uint32_t{bytes[i + 1]} << 16 |
                         std::uint32_t{bytes[i + 2]} << 8 | bytes[i + 3])
                      : (std::uint32_t{bytes[i + 3]} << 24 | std::uint32_t{bytes[i + 2]} << 16 |
                         std::uint32_t{bytes[i + 1]} << 8 | bytes[i]);
        if (u == 0) {
            continue;
        }
        if (u > 0x10FFFF) {
            throw FormatError("UTF-32 unit " + hex(u) + " is not a code point");
        }
        if (isHighSurrogate(u) || isLowSurrogate(u)) {
            throw FormatError("UTF-32 unit " + hex(u) + " is a surrogate");
        }
        appendUtf8(out, u);
    }
    return out;
}

}  // namespace

std::optional<MarkedEncoding> detectByteOrderMark(std::span<const std::uint8_t> b) {
    // The four-byte marks must be tested first: FF FE 00 00 also begins with the UTF-16 mark FF
    // FE. A UTF-8 mark gives none here and is skipped by viewStrictUtf8.
    if (b.size() >= 4) {
        if (b[0] == 0x00 && b[1] == 0x00 && b[2] == 0xFE && b[3] == 0xFF) {
            return MarkedEncoding::utf32BigEndian;
        }
        if (b[0] == 0xFF && b[1] == 0xFE && b[2] == 0x00 && b[3] == 0x00) {
            return MarkedEncoding::utf32LittleEndian;
        }
    }
    if (b.size() >= 2) {
        if (b[0] == 0xFE && b[1] == 0xFF) {
            return MarkedEncoding::utf16BigEndian;
        }
        if (b[0] == 0xFF && b[1] == 0xFE) {
            return MarkedEncoding::utf16LittleEndian;
        }
    }
    return std::nullopt;
}

std::string decodeMarkedText(std::span<const std::uint8_t> bytes, MarkedEncoding encoding) {
    switch (encoding) {
        case MarkedEncoding::utf16LittleEndian:
            return decodeUtf16(bytes, false);
        case MarkedEncoding::utf16BigEndian:
            return decodeUtf16(bytes, true);
        case MarkedEncoding::utf32LittleEndian:
            return decodeUtf32(bytes, false);
        case MarkedEncoding::utf32BigEndian:
            return decodeUtf32(bytes, true);
    }
    // Reached only for a value outside the four enumerators.
    return {};
}

// The view points into the caller's bytes, without a leading UTF-8 mark, and is valid only as long
// as they are.
std::string_view viewStrictUtf8(std::span<const std::uint8_t> bytes) {
    std::size_t start = 0;
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        start = 3;
    }
    const std::size_t n = bytes.size();
    std::size_t i = start;
    while (i < n) {
        // Nearly every byte of an activity file is ASCII: step over eight of them at a time.
        while (i + 8 <= n) {
            std::uint64_t word;
            // The mask tests the top bit of all eight bytes at once, so byte order does not
            // matter; memcpy allows any alignment.
            std::memcpy(&word, bytes.data() + i, sizeof word);
            if ((word & 0x8080808080808080ULL) != 0) {
                break;
            }
            i += 8;
        }
        if (i >= n) {
            break;
        }
        const std::uint8_t b0 = bytes[i];
        // Handles ASCII in the last few bytes and in a word that also holds a non-ASCII byte.
        if (b0 < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint8_t lo = 0x80;  // bounds of the second byte exclude overlong forms and surrogates
        std::uint8_t hi = 0xBF;
        // Lead bytes matching no branch, such as 80, C0 or F5, leave length at 0 and are rejected.
        // The narrower bounds stop cases like E0 80 80 (overlong), ED A0 80 (surrogate D800) and
        // F4 90 80 80 (0x110000, past the last code point).
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            length = 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            length = 3;
            lo = b0 == 0xE0 ? 0xA0 : 0x80;
            hi = b0 == 0xED ? 0x9F : 0xBF;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            length = 4;
            lo = b0 == 0xF0 ? 0x90 : 0x80;
            hi = b0 == 0xF4 ? 0x8F : 0xBF;
        }
        // The length test comes before the second byte is read, so a sequence cut off at the end
        // fails without reading past it.
        bool ok = length != 0 && i + length <= n && bytes[i + 1] >= lo && bytes[i + 1] <= hi;
        for (std::size_t k = 2; ok && k < length; ++k) {
            ok = bytes[i + k] >= 0x80 && bytes[i + k] <= 0xBF;
        }
        if (!ok) {
            // Names the lead byte even when a later one is at fault. The offset counts from the
            // start of the input, a mark included; substr drops the padding, so "00C0" becomes
            // "C0".
            throw FormatError("Invalid UTF-8 byte 0x" + hex(b0).substr(2) + " at offset " +
                              std::to_string(i));
        }
        i += length;
    }
    return {reinterpret_cast<const char*>(bytes.data()) + start, n - start};
}

std::optional<DeclaredEncoding> detectDeclaredSingleByteEncoding(
    std::span<const std::uint8_t> bytes) {
    // Only the first 256 bytes are searched, and the declaration must begin at the very first
    // byte.
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()),
                                std::min<std::size_t>(bytes.size(), 256));
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    if (!text.starts_with("<?xml") || text.size() < 6 || !isSpace(text[5])) {
        return std::nullopt;
    }
    // Without a "?>" in the window, find gives npos and the whole window is searched.
    const std::string_view declaration = text.substr(0, text.find("?>"));
    std::size_t at = declaration.find("encoding");
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    at += 8;
    while (at < declaration.size() && isSpace(declaration[at])) {
        ++at;
    }
    if (at >= declaration.size() || declaration[at] != '=') {
        return std::nullopt;
    }
    ++at;
    while (at < declaration.size() && isSpace(declaration[at])) {
        ++at;
    }
    if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\'')) {
        return std::nullopt;
    }
    const char quote = declaration[at];
    const std::size_t end = declaration.find(quote, at + 1);
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    std::string name(declaration.substr(at + 1, end - at - 1));
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    // The name was lowered above, so "ISO-8859-1" matches too. Other names, "utf-8" among them,
    // give none.
    if (name == "iso-8859-1") {
        return DeclaredEncoding::iso88591;
    }
    if (name == "windows-1252") {
        return DeclaredEncoding::windows1252;
    }
    return std::nullopt;
}

std::string decodeSingleByteText(std::span<const std::uint8_t> bytes, DeclaredEncoding encoding) {
    // windows-1252 from 80 to 9F; 0 where the code page assigns nothing.
    static constexpr std::uint16_t kWindows1252High[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    std::string out;
    // Bytes from 80 on grow to two or three in UTF-8; the extra eighth is only a guess that saves
    // reallocations.
    out.reserve(bytes.size() + bytes.size() / 8);
    for (const std::uint8_t b : bytes) {
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            continue;
        }
        // In ISO-8859-1 the byte value is the code point, so E9 becomes U+00E9. For windows-1252
        // the test against A0 keeps the index within the 32 entries; an unassigned byte such as 81
        // falls back to U+0081.
        char32_t c = b;
        if (encoding == DeclaredEncoding::windows1252 && b < 0xA0 &&
            kWindows1252High[b - 0x80] != 0) {
            c = kWindows1252High[b - 0x80];
        }
        appendUtf8(out, c);
    }
    return out;
}

}  // namespace korvalt
