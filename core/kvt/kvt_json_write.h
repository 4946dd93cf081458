#pragma once

#include <cstddef>

#include "base/json.h"

namespace korvalt::kvtjson {

// Containers sized up front: a session holds tens of thousands of small point objects, and
// growing each one key by key would reallocate (and copy the keys) several times over.
inline Json objectWithCapacity(std::size_t keys) {
    Json out = Json::object();
    out.get_ref<Json::object_t&>().reserve(keys);
    return out;
}

inline Json arrayWithCapacity(std::size_t items) {
    Json out = Json::array();
    out.get_ref<Json::array_t&>().reserve(items);
    return out;
}

}  // namespace korvalt::kvtjson
