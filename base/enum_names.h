#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace korvalt {

// Name tables of enumerations. Specialise EnumTraits next to each enumeration:
//
//   template <> struct EnumTraits<GpsTrustLevel> {
//       static constexpr std::string_view typeName = "GpsTrustLevel";
//       static constexpr std::array<std::string_view, 4> names{"ok", "weak", "bad", "lost"};
//   };
//
// `names` are the value names in declaration order (value i has underlying value i). An
// enumeration stored under other names adds `storedNames`, in the same order.
template <class E>
struct EnumTraits;

template <class E>
concept HasStoredNames = requires {
    EnumTraits<E>::storedNames;
};

template <class E>
constexpr std::size_t enumCount() {
    return EnumTraits<E>::names.size();
}

template <class E>
constexpr auto enumValues() {
    std::array<E, enumCount<E>()> out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<E>(i);
    }
    return out;
}

// The value's own name ("weak").
template <class E>
constexpr std::string_view enumName(E value) {
    const auto i = static_cast<std::size_t>(value);
    return i < EnumTraits<E>::names.size() ? EnumTraits<E>::names[i] : std::string_view{};
}

// The name the value is stored under.
template <class E>
constexpr std::string_view enumStoredName(E value) {
    if constexpr (HasStoredNames<E>) {
        const auto i = static_cast<std::size_t>(value);
        return i < EnumTraits<E>::storedNames.size() ? EnumTraits<E>::storedNames[i]
                                                     : std::string_view{};
    } else {
        return enumName(value);
    }
}

// Reads a stored name, matched case-sensitively; none for any other text.
template <class E>
constexpr std::optional<E> enumFromStoredName(std::string_view text) {
    for (std::size_t i = 0; i < enumCount<E>(); ++i) {
        if (enumStoredName(static_cast<E>(i)) == text) {
            return static_cast<E>(i);
        }
    }
    return std::nullopt;
}

// Reads a value name ("weak"), case-sensitively.
template <class E>
constexpr std::optional<E> enumFromName(std::string_view text) {
    for (std::size_t i = 0; i < enumCount<E>(); ++i) {
        if (EnumTraits<E>::names[i] == text) {
            return static_cast<E>(i);
        }
    }
    return std::nullopt;
}

// The printable form used in logs: "GpsTrustLevel.weak".
template <class E>
std::string enumPrintable(E value) {
    std::string out(EnumTraits<E>::typeName);
    out.push_back('.');
    out.append(enumName(value));
    return out;
}

}  // namespace korvalt
