#include "base/json_text_count.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace korvalt {

namespace {

std::size_t decimalDigits(std::uint64_t value) {
    std::size_t digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

// Bytes of a UTF-8 sequence that starts with `lead` and is well formed at `text[at]`, as the
// writer's decoder accepts it (no overlong forms, no surrogates, nothing past U+10FFFF); 0 when it
// is not.
std::size_t utf8SequenceAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

class TextCounter {
  public:
    TextCounter(const Json& root, JsonTextCount& count, const JsonBinaryCount& binary)
        : root_(root), count_(count), binary_(binary) {}

    void value(const Json& v) {
        switch (v.type()) {
            case Json::value_t::object: {
                ++count_.values;
                // The braces, and a colon each member and a comma each but the last.
                count_.bytes += v.empty() ? 2 : 1 + 2 * v.size();
                for (const auto& [key, child] : v.items()) {
                    count_.bytes += jsonStringTextBytes(key);
                    value(child);
                }
                return;
            }
            case Json::value_t::array:
                ++count_.values;
                // The brackets, and a comma each element but the last.
                count_.bytes += v.empty() ? 2 : 1 + v.size();
                for (const Json& child : v) {
                    value(child);
                }
                return;
            case Json::value_t::binary:
                if (binary_) {
                    binary_(v, count_);
                    return;
                }
                // Not part of any text this program writes: counted as the writer writes it.
                ++count_.values;
                count_.bytes += v.dump(-1, ' ', false, Json::error_handler_t::strict).size();
                return;
            case Json::value_t::string:
                ++count_.values;
                count_.bytes += jsonStringTextBytes(v.get_ref<const std::string&>());
                return;
            case Json::value_t::number_float: {
                const double number = v.get<double>();
                if (!std::isfinite(number)) {
                    // Refused as the writer refuses it, naming where it stands.
                    ensureFinite(root_);
                }
                ++count_.values;
                count_.bytes += jsonNumberTextBytes(number);
                return;
            }
            case Json::value_t::number_integer:
                ++count_.values;
                count_.bytes += jsonNumberTextBytes(v.get<std::int64_t>());
                return;
            case Json::value_t::number_unsigned:
                ++count_.values;
                count_.bytes += jsonNumberTextBytes(v.get<std::uint64_t>());
                return;
            case Json::value_t::boolean:
                ++count_.values;
                count_.bytes += v.get<bool>() ? 4 : 5;
                return;
            case Json::value_t::null:
            case Json::value_t::discarded:
                ++count_.values;
                count_.bytes += 4;
                return;
        }
    }

  private:
    const Json& root_;
    JsonTextCount& count_;
    const JsonBinaryCount& binary_;
};

}  // namespace

std::size_t jsonNumberTextBytes(double value) {
    std::array<char, 64> buffer{};
    const char* end =
        nlohmann::detail::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return static_cast<std::size_t>(end - buffer.data());
}

void appendJsonNumber(std::string& out, double value) {
    std::array<char, 64> buffer{};
    const char* end =
        nlohmann::detail::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out.append(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
}

void appendJsonString(std::string& out, std::string_view text) {
    // Printable ASCII without a quote or a backslash is written as it is; anything else goes
    // through the writer's own escaping, and its checks of UTF-8.
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
        return c >= 0x20 && c < 0x7f && c != '"' && c != '\\';
    });
    if (!plain) {
        out += Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::strict);
        return;
    }
    out += '"';
    out += text;
    out += '"';
}

std::size_t jsonNumberTextBytes(std::int64_t value) {
    if (value < 0) {
        // The magnitude of the most negative value, without overflowing.
        return 1 + decimalDigits(static_cast<std::uint64_t>(-(value + 1)) + 1);
    }
    return decimalDigits(static_cast<std::uint64_t>(value));
}

std::size_t jsonNumberTextBytes(std::uint64_t value) {
    return decimalDigits(value);
}

std::size_t jsonStringTextBytes(std::string_view text) {
    std::size_t bytes = 2;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const std::size_t sequence = utf8SequenceAt(text, i);
            if (sequence == 0) {
                // Left to the writer: its own refusal, word for word.
                return Json(std::string(text))
                    .dump(-1, ' ', false, Json::error_handler_t::strict)
                    .size();
            }
            bytes += sequence;
            i += sequence;
            continue;
        }
        switch (c) {
            case '\b':
            case '\t':
            case '\n':
            case '\f':
            case '\r':
            case '"':
            case '\\':
                bytes += 2;
                break;
            default:
                bytes += c <= 0x1F ? 6 : 1;  // other control characters as \u00XX
        }
        ++i;
    }
    return bytes;
}

void countJsonText(const Json& value, JsonTextCount& count, const JsonBinaryCount& binary) {
    TextCounter(value, count, binary).value(value);
}

}  // namespace korvalt
