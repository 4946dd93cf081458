/*
 * Lookups in parsed JSON that either insist on an object, check a whole list before handing it
 * over, or quietly give nullptr. They return references and pointers instead of copies, so the
 * caller's JSON must outlive what it gets back.
 */
#include "core/kvt/kvt_json_read.h"

namespace korvalt::kvtjson {

const Json& requireObjectAt(const Json& object, std::string_view key) {
    const Json& value = json::require(object, key);
    if (!value.is_object()) {
        json::throwTypeError(object, key, "an object");
    }
    return value;
}

void throwNotAnObjectInList(const Json& object, std::string_view key, std::size_t index) {
    throw JsonTypeError("Expected an object at \"",
                        std::string(key) + "[" + std::to_string(index) + "]",
                        "\" in a list of objects", &object);
}

const Json* optionalObjectList(const Json& object, std::string_view key) {
    const Json* list = json::optionalArray(object, key);
    if (list == nullptr) {
        return nullptr;
    }
    // The position is kept for the error text: a number standing third under "controls" is
    // reported as "controls[2]".
    std::size_t index = 0;
    for (const Json& item : *list) {
        if (!item.is_object()) {
            throwNotAnObjectInList(object, key, index);
        }
        ++index;
    }
    return list;
}

const Json* lenientObject(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto it = object.find(key);
    return it != object.end() && it->is_object() ? &*it : nullptr;
}

std::string textForm(const Json& value) {
    // A string is taken out directly because dumping it would add quotes and escapes.
    return value.is_string() ? value.get<std::string>() : dumpJsonLine(value);
}

}  // namespace korvalt::kvtjson
