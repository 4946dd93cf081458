// The saved session's reader (parseKvtSnapshotJson, then KvtSnapshot::fromJson) over each kind of
// long list a session may hold at its bound, against the largest real-shaped session: 500,000
// fixes. Each case reads one text once a repetition; "peak_MB" is the reader's peak resident
// memory above what the process held with the text made (the kernel's high-water mark reset
// before the read), "bytes" the text's length.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "base/json.h"
#include "core/kvt/kvt_session_limits.h"
#include "core/kvt/kvt_snapshot.h"
#include "core/kvt/kvt_snapshot_lists.h"

namespace {

using namespace korvalt;
using namespace std::chrono_literals;

const FixedOffsetZone kUtc{0s};

constexpr std::size_t kTrack = KvtSessionLimits::kMaxTrackPoints;
constexpr std::size_t kOther = KvtSessionLimits::kMaxOtherItems;

// Fields of /proc/self/status in kB.
long statusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) == 0) {
            return std::stol(line.substr(prefix.size()));
        }
    }
    return 0;
}

void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

std::string timeText(std::size_t i) {
    char out[32];
    std::snprintf(out, sizeof out, "2024-05-01T%02zu:%02zu:%02zuZ", (i / 3600) % 24, (i / 60) % 60,
                  i % 60);
    return out;
}

// A list of `n` elements made by `element`, as one line of JSON text.
std::string list(std::size_t n, const std::function<std::string(std::size_t)>& element) {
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

std::string fix(std::size_t i) {
    char out[160];
    std::snprintf(out, sizeof out,
                  R"({"lat":%.7f,"lon":%.7f,"t":"%s","trustLevel":"ok","accuracyM":%zu})",
                  60.17 + 1e-7 * static_cast<double>(i % 9973),
                  24.94 + 1e-7 * static_cast<double>(i % 7919), timeText(i).c_str(), 3 + i % 7);
    return out;
}

std::string pixelPoint(std::size_t i) {
    char out[96];
    std::snprintf(out, sizeof out, R"({"x":%.2f,"y":%.2f,"tSec":%zu})",
                  2000.0 + static_cast<double>(i % 1500), 1500.0 + static_cast<double>(i % 1200),
                  i);
    return out;
}

std::string session(const std::string& keys) {
    return R"({"kvtVersion":2,"exportedAt":"2024-05-01T10:00:00Z",)" + keys + "}";
}

std::string fixesWithBadOneAt(std::size_t bad) {
    return session(R"("rawGpsPoints":)" + list(kTrack, [bad](std::size_t i) {
                       return i == bad ? std::string(R"({"lat":1,"lon":2,"t":"yesterday"})")
                                       : fix(i);
                   }));
}

std::string text(const std::string& name) {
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
        // Twelve lists of empty objects at their bound, every one where a long list may stand.
        const std::string empties = list(kTrack, [](std::size_t) { return std::string("{}"); });
        std::string keys = R"("compassDeviation":{"events":)" + empties + R"(},)" +
                           R"("metricSeries":{"tSec":)" + empties + R"(,"series":{)";
        for (int s = 0; s < 3; ++s) {
            keys += (s > 0 ? "," : "") + std::string("\"s") + std::to_string(s) + "\":" + empties;
        }
        keys += R"(}},"modes":{)";
        for (int m = 0; m < 7; ++m) {
            keys += (m > 0 ? "," : "") + std::string("\"m") + std::to_string(m) +
                    R"(":{"track":{"points":)" + empties + "}}";
        }
        return session(keys + "}");
    }
    if (name == "bad_fix_first") {
        return fixesWithBadOneAt(0);
    }
    if (name == "bad_fix_middle") {
        return fixesWithBadOneAt(kTrack / 2);
    }
    return fixesWithBadOneAt(kTrack - 1);
}

void BM_ReadLongList(benchmark::State& state, const std::string& name) {
    const std::string input = text(name);
    state.counters["bytes"] = static_cast<double>(input.size());
    double peakMb = 0;
    bool refused = false;
    for (auto _ : state) {
        resetPeak();
        const long before = statusKb("VmRSS");
        try {
            KvtSnapshotLists lists;
            const Json json = parseKvtSnapshotJson(input, kUtc, lists);
            benchmark::DoNotOptimize(KvtSnapshot::fromJson(json, kUtc, &lists));
        } catch (const std::exception&) {
            refused = true;
        }
        peakMb = std::max(peakMb, static_cast<double>(statusKb("VmHWM") - before) / 1024.0);
    }
    state.counters["peak_MB"] = peakMb;
    state.counters["refused"] = refused ? 1 : 0;
}

const char* const kCases[] = {"fixes_500k",     "compass_log", "other_mode_track", "find_attempts",
                              "georef_events",  "unknown_key", "empty_objects",    "bad_fix_first",
                              "bad_fix_middle", "bad_fix_last"};

const bool kRegistered = [] {
    for (const char* name : kCases) {
        benchmark::RegisterBenchmark(("BM_ReadLongList/" + std::string(name)).c_str(),
                                     BM_ReadLongList, std::string(name))
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(2);
    }
    return true;
}();

}  // namespace
