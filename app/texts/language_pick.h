#pragma once

namespace korvalt {

// The shown language's half of a text pair written in place: the Russian when `russian`, the
// English otherwise.
constexpr const char* pickLanguage(bool russian, const char* en, const char* ru) {
    return russian ? ru : en;
}

}  // namespace korvalt
