// Texts of saved sessions holding each kind of long list at its bound, for the reader's
// benchmark (kvt_long_lists_bench.cpp) and the whole-process package reader
// (kvt_package_read.cpp).
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

#include "core/kvt/kvt_session_limits.h"

namespace korvalt::bench {

inline constexpr std::size_t kTrack = KvtSessionLimits::kMaxTrackPoints;
inline constexpr std::size_t kOther = KvtSessionLimits::kMaxOtherItems;

inline std::string timeText(std::size_t i) {
    char out[32];
    std::snprintf(out, sizeof out, "2024-05-01T%02zu:%02zu:%02zuZ", (i / 3600) % 24, (i / 60) % 60,
                  i % 60);
    return out;
}

// A list of `n` elements made by `element`, as one line of JSON text.
inline std::string list(std::size_t n, const std::function<std::string(std::size_t)>& element) {
    std::string out = "[";
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) {
            out += ',';
        }
        out += element(i);
    }
    out += ']';
    return out;
}

inline std::string fix(std::size_t i) {
    char out[160];
    std::snprintf(out, sizeof out,
                  R"({"lat":%.7f,"lon":%.7f,"t":"%s","trustLevel":"ok","accuracyM":%zu})",
                  60.17 + 1e-7 * static_cast<double>(i % 9973),
                  24.94 + 1e-7 * static_cast<double>(i % 7919), timeText(i).c_str(), 3 + i % 7);
    return out;
}

inline std::string pixelPoint(std::size_t i) {
    char out[96];
    std::snprintf(out, sizeof out, R"({"x":%.2f,"y":%.2f,"tSec":%zu})",
                  2000.0 + static_cast<double>(i % 1500), 1500.0 + static_cast<double>(i % 1200),
                  i);
    return out;
}

inline std::string session(const std::string& keys) {
    return R"({"kvtVersion":2,"exportedAt":"2024-05-01T10:00:00Z",)" + keys + "}";
}

inline std::string fixesWithBadOneAt(std::size_t bad) {
    return session(R"("rawGpsPoints":)" + list(kTrack, [bad](std::size_t i) {
                       return i == bad ? std::string(R"({"lat":1,"lon":2,"t":"yesterday"})")
                                       : fix(i);
                   }));
}

inline std::string text(const std::string& name) {
    if (name == "fixes_500k") {
        return session(R"("rawGpsPoints":)" + list(kTrack, fix));
    }
    if (name == "compass_log") {
        return session(R"("compassDeviation":{"thresholdDeg":3,"events":)" +
                       list(kTrack,
                            [](std::size_t i) {
                                return R"({"t":")" + timeText(i) + R"(","deg":)" +
                                       std::to_string(i % 40) + "}";
                            }) +
                       "}");
    }
    if (name == "other_mode_track") {
        return session(R"("modes":{"own":{"track":{"source":"manualB","points":)" +
                       list(kTrack, pixelPoint) + "}}}");
    }
    if (name == "unread_mode_track") {
        // A mode key the reader does not know.
        return session(R"("modes":{"orienteering":{"track":{"source":"manualB","points":)" +
                       list(kTrack, pixelPoint) + "}}}");
    }
    if (name == "metric_series") {
        // Every sample's time and three channels, one of them with gaps.
        const auto numbers = [](std::size_t i) { return std::to_string(i % 200); };
        return session(R"("metricSeries":{"t0":"2024-05-01T09:00:00Z","tSec":)" +
                       list(kTrack, [](std::size_t i) { return std::to_string(i); }) +
                       R"(,"series":{"hr":)" + list(kTrack, numbers) + R"(,"cad":)" +
                       list(kTrack, numbers) + R"(,"ele":)" +
                       list(kTrack,
                            [](std::size_t i) {
                                return i % 10 == 0 ? std::string("null") : std::to_string(i % 90);
                            }) +
                       "}}");
    }
    if (name == "find_attempts") {
        return session(R"("landmarkFindAttempts":)" + list(kOther, [](std::size_t i) {
                           return R"({"landmarkId":)" + std::to_string(i % 50) +
                                  R"(,"evaluatedLandmarkId":3,"atUtc":")" + timeText(i) +
                                  R"(","stampGps":{"lat":60.1,"lon":24.9},"trust":"ok",)"
                                  R"("accuracyM":4,"excessM":0,"countedAsHit":true,)"
                                  R"("orderViolation":false})";
                       }));
    }
    if (name == "georef_events") {
        return session(R"("georefEvents":)" + list(kOther, [](std::size_t i) {
                           return R"({"atUtc":")" + timeText(i) +
                                  R"(","reason":"anchors","activeKeys":["s","f"],)"
                                  R"("totalAnchors":3,"transformAnchors":2,"landmarkCount":1})";
                       }));
    }
    if (name == "unknown_key") {
        return session(R"("somethingElse":)" + list(kOther, fix));
    }
    if (name == "empty_objects") {
        // Twelve lists of empty objects at their bound, every one where a long list may stand,
        // the last one short of it by the few values of the rest: as many values as a session
        // may hold in all (KvtSessionLimits::kMaxValues).
        const auto emptyObject = [](std::size_t) { return std::string("{}"); };
        const std::string empties = list(kTrack, emptyObject);
        std::string keys = R"("compassDeviation":{"events":)" + empties + R"(},)" +
                           R"("metricSeries":{"tSec":)" + empties + R"(,"series":{)";
        for (int s = 0; s < 3; ++s) {
            keys += (s > 0 ? "," : "") + std::string("\"s") + std::to_string(s) + "\":" + empties;
        }
        keys += R"(}},"modes":{)";
        for (int m = 0; m < 7; ++m) {
            keys += (m > 0 ? "," : "") + std::string("\"m") + std::to_string(m) +
                    R"(":{"track":{"points":)" +
                    (m < 6 ? empties : list(kTrack - 64, emptyObject)) + "}}";
        }
        return session(keys + "}");
    }
    if (name == "unread_in_read_object") {
        // Lists nothing reads under a key that is read, nearly as many values as a session may
        // hold: the reader drops them as they are parsed, as any member no reader looks at.
        const std::string empties = list(kOther, [](std::size_t) { return std::string("{}"); });
        std::string members;
        for (int k = 0; k < 59; ++k) {
            members +=
                (k > 0 ? "," : "") + std::string("\"k") + std::to_string(k) + "\":" + empties;
        }
        return session(R"("map":{)" + members + "}");
    }
    if (name == "unread_in_control_elements") {
        // The same one level deeper: a list nothing reads in each control of the course.
        const std::string empties = list(kOther, [](std::size_t) { return std::string("{}"); });
        const std::string controls = list(59, [&empties](std::size_t k) {
            return R"({"seq":)" + std::to_string(k) +
                   R"(,"gps":{"lat":60.1,"lon":24.9},"pixel":{"x":10,"y":20},"junk":)" + empties +
                   "}";
        });
        return session(R"("course":{"gps":{"controls":)" + controls + "}}");
    }
    if (name == "bad_fix_first") {
        return fixesWithBadOneAt(0);
    }
    if (name == "bad_fix_middle") {
        return fixesWithBadOneAt(kTrack / 2);
    }
    return fixesWithBadOneAt(kTrack - 1);
}

}  // namespace korvalt::bench
