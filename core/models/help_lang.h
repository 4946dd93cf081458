#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "base/enum_names.h"

namespace korvalt {

// The language of every text the program shows; stored as "ru" or "en".
enum class HelpLang { ru, en };

template <>
struct EnumTraits<HelpLang> {
    static constexpr std::string_view typeName = "HelpLang";
    static constexpr std::array<std::string_view, 2> names{"ru", "en"};
};

// A stored language code: "ru" is Russian; anything else, a missing code included, is English,
// so a damaged setting still leaves the program readable.
constexpr HelpLang helpLangFromCode(std::optional<std::string_view> code) {
    return code && *code == "ru" ? HelpLang::ru : HelpLang::en;
}

constexpr std::string_view helpLangCode(HelpLang lang) {
    return enumName(lang);
}

}  // namespace korvalt
