/*
 * Sets and finds name/value texts by scanning the list for an exact, case-sensitive key.
 */
#include "activity_files/models/gpx_extension_node.h"

namespace korvalt {

void setTextAttribute(TextAttributes& attributes, std::string key, std::string value) {
    for (auto& [k, v] : attributes) {
        if (k == key) {
            v = std::move(value);
            return;
        }
    }
    attributes.emplace_back(std::move(key), std::move(value));
}

const std::string* findTextAttribute(const TextAttributes& attributes, const std::string& key) {
    for (const auto& [k, v] : attributes) {
        if (k == key) {
            // Points into the list itself, so adding to the list may leave it dangling.
            return &v;
        }
    }
    return nullptr;
}

}  // namespace korvalt
