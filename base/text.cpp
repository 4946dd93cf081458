#include "base/text.h"

#include "base/charset.h"

namespace korvalt {

namespace {

char32_t lowerCodePoint(char32_t c) {
    if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) {
        return c + 0x20;
    }
    if (c >= 0x100 && c <= 0x17F) {
        // Latin Extended-A pairs capitals and small letters, capital first; the pairs shift by
        // one after the dotted and dotless i (U+0130, U+0131) and again after U+0178.
        if (c == 0x130) {
            return U'i';
        }
        if (c == 0x178) {
            return 0xFF;
        }
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) {
            return (c % 2 == 1) ? c + 1 : c;
        }
        if (c < 0x138 || (c >= 0x14A && c <= 0x177)) {
            return (c % 2 == 0) ? c + 1 : c;
        }
        return c;
    }
    if ((c >= 0x391 && c <= 0x3A9 && c != 0x3A2)) {
        return c + 0x20;
    }
    if (c >= 0x410 && c <= 0x42F) {
        return c + 0x20;
    }
    if (c >= 0x400 && c <= 0x40F) {
        return c + 0x50;
    }
    return c;
}

// Length of the well-formed UTF-8 sequence at `i` and its code point; 0 when malformed.
std::size_t decodeAt(std::string_view s, std::size_t i, char32_t& out) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    std::size_t len = 0;
    char32_t cp = 0;
    if (b0 < 0x80) {
        out = b0;
        return 1;
    }
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        cp = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        cp = b0 & 0x07;
    } else {
        return 0;
    }
    if (i + len > s.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    out = cp;
    return len;
}

}  // namespace

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && isAsciiBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && isAsciiBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

std::string toLowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

std::string toUpperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

std::string toLowerUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t cp = 0;
        const std::size_t len = decodeAt(text, i, cp);
        if (len == 0) {
            out.push_back(text[i]);
            ++i;
            continue;
        }
        appendUtf8(out, lowerCodePoint(cp));
        i += len;
    }
    return out;
}

std::size_t utf8Length(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) {
        // Continuation bytes (10xxxxxx) belong to the code point before them.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++count;
        }
    }
    return count;
}

std::string percentEncodeComponent(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    if (text == "." || text == "..") {
        return text.size() == 1 ? "%2E" : "%2E%2E";
    }
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        const bool unreserved = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
                                (b >= '0' && b <= '9') || b == '-' || b == '.' || b == '_' ||
                                b == '~';
        if (unreserved) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 0x0F]);
        }
    }
    return out;
}

bool isDotSegment(std::string_view segment) {
    std::size_t dots = 0;
    for (std::size_t i = 0; i < segment.size(); ++dots) {
        if (segment[i] == '.') {
            ++i;
        } else if (segment.size() - i >= 3 && segment[i] == '%' && segment[i + 1] == '2' &&
                   (segment[i + 2] == 'E' || segment[i + 2] == 'e')) {
            i += 3;
        } else {
            return false;
        }
    }
    return dots == 1 || dots == 2;
}

std::string describeByteCount(std::uint64_t bytes) {
    constexpr std::uint64_t kKiB = 1024;
    constexpr std::uint64_t kMiB = kKiB * kKiB;
    if (bytes > 0 && bytes % kMiB == 0) {
        return std::to_string(bytes / kMiB) + " MiB";
    }
    if (bytes > 0 && bytes % kKiB == 0) {
        return std::to_string(bytes / kKiB) + " KiB";
    }
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

namespace {

// `bytes` in tenths of units of `unitBytes`, rounded up.
std::uint64_t tenthsOf(std::uint64_t bytes, std::uint64_t unitBytes) {
    return bytes / unitBytes * 10 + ((bytes % unitBytes) * 10 + unitBytes - 1) / unitBytes;
}

// `bytes` in units of `unitBytes`: whole when they are, else with one decimal ("1.0" for a
// little under one).
std::string inUnits(std::uint64_t bytes, std::uint64_t unitBytes, std::string_view decimalPoint,
                    std::string_view unit) {
    std::string out;
    if (bytes % unitBytes == 0) {
        out = std::to_string(bytes / unitBytes);
    } else {
        const std::uint64_t tenths = tenthsOf(bytes, unitBytes);
        out = std::to_string(tenths / 10);
        out += decimalPoint;
        out += std::to_string(tenths % 10);
    }
    out += ' ';
    out += unit;
    return out;
}

}  // namespace

std::string describeSize(std::uint64_t bytes, const SizeUnits& units) {
    constexpr std::uint64_t kKiB = 1024;
    constexpr std::uint64_t kMiB = kKiB * kKiB;
    if (bytes < kKiB) {
        return std::to_string(bytes) + " " + std::string(units.bytes);
    }
    // Just under a megabyte, a size that would round up to 1024 KB is told as the megabyte.
    if (bytes < kMiB && tenthsOf(bytes, kKiB) < 1024 * 10) {
        return inUnits(bytes, kKiB, units.decimalPoint, units.kilobytes);
    }
    return inUnits(bytes, kMiB, units.decimalPoint, units.megabytes);
}

std::optional<std::string> sanitizeIdentifier(std::string_view text) {
    std::string out;
    bool pendingSeparator = false;
    for (char c : trimBlanks(text)) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            // A run of other characters becomes one "_", but none at the start.
            if (pendingSeparator && !out.empty()) {
                out.push_back('_');
            }
            pendingSeparator = false;
            out.push_back(c);
        } else {
            pendingSeparator = true;
        }
    }
    if (out.empty() || (out.front() >= '0' && out.front() <= '9')) {
        return std::nullopt;
    }
    return out;
}

}  // namespace korvalt
