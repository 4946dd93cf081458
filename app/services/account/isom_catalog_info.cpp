/*
 * Turns catalogue entries from the server's JSON into plain structs, strict about types but
 * lenient about absence: only the identifying key or code must be there, while the other kept
 * fields fall back to empty or false. A failed check throws, so no half-read entry is returned.
 */
#include "app/services/account/isom_catalog_info.h"

#include <cstdint>

#include "app/services/account/api_response.h"

namespace korvalt {

IsomCategoryInfo IsomCategoryInfo::fromJson(const Json& json) {
    json::requireObject(json, "category");
    IsomCategoryInfo info;
    info.key = json::requireString(json, "key");
    // An absent title and an empty one look the same afterwards.
    info.title = json::optionalString(json, "title").value_or("");
    (void)json::optionalInteger<std::int64_t>(json, "symbolCount");
    return info;
}

IsomSymbolInfo IsomSymbolInfo::fromJson(const Json& json) {
    json::requireObject(json, "symbol");
    IsomSymbolInfo info;
    info.code = json::requireString(json, "code");
    info.name = json::optionalString(json, "name").value_or("");
    info.categoryKey = json::optionalString(json, "categoryKey").value_or("");
    if (const Json* types = json::optionalArray(json, "types")) {
        if (!types->is_array()) {
            json::throwTypeError("types", "a list");
        }
        for (const auto& t : *types) {
            // Elements need not be texts: a number 1 is kept as "1".
            info.types.push_back(api_response::jsonAsText(t));
        }
    }
    info.hasImage = json::optionalBool(json, "hasImage").value_or(false);
    // Accepted but not kept; a wrong type still makes the symbol unreadable.
    (void)json::optionalString(json, "categoryTitle");
    (void)json::optionalString(json, "description");
    (void)json::optionalBool(json, "strictlyNorth");
    (void)json::optionalInteger<std::int64_t>(json, "sortOrder");
    return info;
}

}  // namespace korvalt
