#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korvalt {

// Text encodings an activity file announces with a byte order mark.
enum class MarkedEncoding { utf16LittleEndian, utf16BigEndian, utf32LittleEndian, utf32BigEndian };

// The encoding of the leading byte order mark, or none. UTF-32 marks are tested first, so
// FF FE 00 00 is UTF-32 little-endian and not UTF-16. The UTF-8 mark is not one of these: the
// UTF-8 decoding skips it.
std::optional<MarkedEncoding> detectByteOrderMark(std::span<const std::uint8_t> bytes);

// Decodes a payload that begins with the mark of `encoding` into UTF-8 text, without the mark.
// Zero units are dropped (before surrogate pairing); trailing bytes short of a unit are ignored.
// Throws FormatError on a lone surrogate or a code point above U+10FFFF.
std::string decodeMarkedText(std::span<const std::uint8_t> bytes, MarkedEncoding encoding);

// Checks that the bytes are well-formed UTF-8 (no overlong forms, surrogates or code points above
// U+10FFFF) and returns them as text without a leading UTF-8 byte order mark. Throws FormatError
// naming the offset of the first bad byte.
std::string_view viewStrictUtf8(std::span<const std::uint8_t> bytes);

// Single-byte encodings an XML declaration may name that are decoded rather than refused as
// malformed UTF-8: sites and older devices write GPX files in them.
enum class DeclaredEncoding { iso88591, windows1252 };

// The encoding named by the XML declaration at the very start of the bytes (`<?xml ...
// encoding="..." ?>`, the name compared without regard to case) when it is ISO-8859-1 or
// windows-1252; none for any other name, no name, or no declaration.
std::optional<DeclaredEncoding> detectDeclaredSingleByteEncoding(
    std::span<const std::uint8_t> bytes);

// The bytes of a single-byte encoding as UTF-8 text. windows-1252 maps 80 to 9F to its printable
// characters (80 the euro sign) and its five unassigned bytes to the C1 controls of the same
// value, as ISO-8859-1 maps all of 80 to 9F.
std::string decodeSingleByteText(std::span<const std::uint8_t> bytes, DeclaredEncoding encoding);

}  // namespace korvalt
