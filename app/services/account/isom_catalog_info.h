#pragma once

#include <string>
#include <vector>

#include "base/json.h"

namespace korvalt {

// One category of the server's ISOM symbol catalogue.
struct IsomCategoryInfo {
    std::string key;
    std::string title;

    // TypeError for a missing "key" or a key of the wrong type ("symbolCount" must be an
    // integer when present).
    static IsomCategoryInfo fromJson(const Json& json);
};

// One symbol of the server's ISOM catalogue.
struct IsomSymbolInfo {
    std::string code;  // the ISOM code as text, e.g. "101"
    std::string name;
    std::string categoryKey;
    std::vector<std::string> types;  // the palette filters on "P", "L", "A", "T"
    bool hasImage = false;

    // TypeError for a missing "code" or a key of the wrong type.
    static IsomSymbolInfo fromJson(const Json& json);
};

}  // namespace korvalt
