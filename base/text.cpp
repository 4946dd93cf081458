#include "base/text.h"

namespace korvalt {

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

}  // namespace korvalt
