/*
 * Reads values whose JSON type the server does not fix. serverJsonText accepts every type and
 * always yields text, and serverJsonField adds the lookup in an object. serverJsonCount and
 * serverJsonIsTrue are strict instead: they convert no text, so "3" is no count.
 */
#include "app/hub/server_json_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace korvalt {

std::string serverJsonText(const Json& value) {
    switch (value.type()) {
        case Json::value_t::string:
            return value.get_ref<const std::string&>();
        case Json::value_t::boolean:
            return value.get<bool>() ? "true" : "false";
        case Json::value_t::number_integer:
            return std::to_string(value.get<std::int64_t>());
        // Kept apart from the signed case so that values above the signed 64-bit maximum print
        // correctly.
        case Json::value_t::number_unsigned:
            return std::to_string(value.get<std::uint64_t>());
        case Json::value_t::number_float: {
            const double d = value.get<double>();
            if (!std::isfinite(d)) {
                return "";
            }
            // Below this bound a double holds whole numbers exactly and the cast cannot overflow,
            // so 3.0 prints as "3". Larger ones go through the digit search below.
            if (d == std::floor(d) && std::fabs(d) < 9.0e15) {
                return std::to_string(static_cast<long long>(d));
            }
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%.17g", d);
            // The shortest text that reads back as the same number.
            for (int precision = 1; precision <= 17; ++precision) {
                char shorter[32];
                // For 2.5 one digit gives "2", which reads back as 2; two digits give "2.5" and
                // end the loop. Seventeen digits are enough to restore any double.
                std::snprintf(shorter, sizeof shorter, "%.*g", precision, d);
                if (std::strtod(shorter, nullptr) == d) {
                    return shorter;
                }
            }
            return buffer;
        }
        case Json::value_t::null:
        case Json::value_t::discarded:
            return "";
        default:
            // The replace handler substitutes invalid UTF-8 instead of throwing; whatever else is
            // thrown ends as empty text.
            try {
                return value.dump(-1, ' ', false, Json::error_handler_t::replace);
            } catch (...) {
                return "";
            }
    }
}

std::optional<std::string> serverJsonField(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    const auto it = object.find(key);
    // An empty string under the key is still returned as a value, so callers can tell it from a
    // missing one.
    if (it == object.end() || it->is_null()) {
        return std::nullopt;
    }
    return serverJsonText(*it);
}

std::optional<long long> serverJsonCount(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    const auto it = object.find(key);
    if (it == object.end()) {
        return std::nullopt;
    }
    if (it->is_number_integer()) {
        return it->get<long long>();
    }
    if (it->is_number_float()) {
        const double d = it->get<double>();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15) {
            return static_cast<long long>(d);
        }
    }
    return std::nullopt;
}

bool serverJsonIsTrue(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        return false;
    }
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace korvalt
