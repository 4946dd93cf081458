// Texts of saved sessions whose one collection holds 100,000 members, as many as a session may
// hold (KvtSessionLimits::kMaxOtherItems): for kvt_collections_read.cpp.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/tests/std_hash_collisions.h"
#include "bench/kvt_long_lists_texts.h"

namespace korvalt::bench {

// An object of `n` members, each made by `member` as its name and value in JSON text.
inline std::string members(std::size_t n, const std::function<std::string(std::size_t)>& member) {
    std::string out = "{";
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) {
            out += ',';
        }
        out += member(i);
    }
    out += '}';
    return out;
}

inline std::string cubeId(std::size_t i) {
    return "\"C" + std::to_string(i) + "\"";
}

// The scenario progress with `key` holding `value`.
inline std::string progressWith(const std::string& key, const std::string& value) {
    return session(R"("scenario":{"id":"S03","progress":{"scenarioId":"S03",")" + key +
                   "\":" + value + "}}");
}

inline std::string collectionText(const std::string& name, std::size_t n = kOther) {
    if (name == "parallel_picks") {
        return progressWith("parallelPicks", members(n, [](std::size_t i) {
                                return "\"p/" + std::to_string(i) + "\":" + cubeId(i);
                            }));
    }
    if (name == "completed_cubes" || name == "skipped_optional" || name == "reopened_cubes") {
        const std::string key = name == "completed_cubes"    ? "completedCubes"
                                : name == "skipped_optional" ? "skippedOptional"
                                                             : "reopenedCubes";
        return progressWith(key, list(n, cubeId));
    }
    if (name == "fit_locks") {
        return session(R"("map":{"imageWidthPx":4000,"imageHeightPx":3000},)"
                       R"("gpsFitOverlay":{"clockOffsetSec":1.5,"locks":)" +
                       members(n,
                               [](std::size_t i) {
                                   char out[64];
                                   std::snprintf(out, sizeof out, R"("%zu":{"x":%zu,"y":%zu})", i,
                                                 i % 4000, i % 3000);
                                   return std::string(out);
                               }) +
                       "}");
    }
    // colliding_names: a test's payload, kept as it stands, whose names std::hash maps to one
    // value.
    const std::vector<std::string> names = testing::stdHashCollidingNames(n);
    return session(R"("cognitive":{"tests":[{"cubeId":"CQ01","completedAt":)"
                   R"("2024-05-01T08:40:00Z","payload":)" +
                   members(n,
                           [&names](std::size_t i) {
                               return dumpJsonLine(Json(names[i])) + ":" + std::to_string(i % 10);
                           }) +
                   "}]}");
}

}  // namespace korvalt::bench
