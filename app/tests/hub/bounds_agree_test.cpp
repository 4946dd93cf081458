// The bounds agree both ways: what any way in lets into a session (a map, a session's text, a
// package), every way out can take out again, and what a way out writes, every way in that reads
// packages reads back. Each bound is the one the way itself keeps, found where it is cheap by
// what the way refuses one byte past it.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "app/field/field_map_loading.h"
#include "app/hub/hub_controller.h"
#include "app/services/account/api_client.h"
#include "app/services/map_catalog/skarbo_client.h"
#include "base/atomic_file_writer.h"
#include "base/errors.h"
#include "base/json.h"
#include "base/local_zone.h"
#include "core/kvt/kvt_exchange.h"
#include "core/kvt/kvt_session_limits.h"
#include "core/kvt/kvt_session_measure.h"
#include "core/tests/zip_test_support.h"

namespace korvalt {
namespace {

constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();

// The most of each part a way takes: for a way in, 0 for a part it never brings; for a way out,
// kNone where it keeps no bound of its own.
struct Bounds {
    std::uint64_t map = 0;
    std::uint64_t session = 0;
    std::uint64_t package = 0;
};

// The bound a refusal names, from the error `run` throws.
std::uint64_t refusedBound(const std::function<void()>& run) {
    try {
        run();
    } catch (const SizeBoundError& e) {
        return e.bound();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "refused for another reason, past the bound: " << e.what();
        return 0;
    }
    ADD_FAILURE() << "not refused for size";
    return 0;
}

// What the package reader lets in: an entry declared one byte past a candidate bound is refused,
// naming the bound it keeps.
Bounds packageReader() {
    Bounds b;
    const std::string session = "{\"kvtVersion\": 2}";
    b.session = refusedBound([&] {
        KvtExchange::unpack(testing::declareSizeInZip(
            testing::makeZip({{"session.json", session}}), "session.json",
            static_cast<std::uint32_t>(KvtSessionLimits::kMaxSessionBytes + 1)));
    });
    b.map = refusedBound([&] {
        KvtExchange::unpack(testing::declareSizeInZip(
            testing::makeZip({{"session.json", session}, {"map_image.jpg", "jpeg"}}),
            "map_image.jpg", static_cast<std::uint32_t>(KvtExchange::kMaxImageBytes + 1)));
    });
    return b;
}

// What the package writer (Export, the upload, the autosave) takes: a map one byte past its
// bound is refused naming it; the session's text is held to the session bound the reader scans
// by (kvt_pack_limits_test). The largest package it writes: both entries at their bounds, stored.
Bounds packageWriter() {
    Bounds b;
    // A session that carries its map, as one loaded over a map file does.
    const KvtSnapshot withMap =
        KvtSnapshot::fromJson(Json::parse(readFileBytes(std::string(KORVALT_TESTDATA_DIR) +
                                                        "/kvt/session_snapshot_full.json")
                                              .value()),
                              FixedOffsetZone(std::chrono::seconds(0)));
    b.map = refusedBound(
        [&] { KvtExchange::pack(std::string(KvtExchange::kMaxImageBytes + 1, 'j'), withMap); });
    b.session = KvtExchange::kMaxSessionBytes;
    b.package = KvtExchange::kMaxPackageBytes;
    return b;
}

// The largest session text an import of an activity leaves: one byte more passes the bound.
std::uint64_t activityImportSession() {
    std::uint64_t bytes = KvtSessionLimits::kMaxSessionBytes;
    EXPECT_FALSE(kvtSessionBoundPassed(KvtSessionMeasure{bytes, 0}));
    EXPECT_EQ(kvtSessionBoundPassed(KvtSessionMeasure{bytes + 1, 0}), KvtSessionBound::bytes);
    return bytes;
}

TEST(BoundsAgreeTest, WhatComesInGoesOutAndWhatGoesOutComesBackIn) {
    const Bounds reader = packageReader();
    const Bounds writer = packageWriter();
    const struct {
        const char* way;
        Bounds admits;
        // A way that reads a package reads back what a way out wrote.
        bool readsPackages;
    } ins[] = {
        // Both start a fresh session on the map.
        {"File > map", {kMaxMapFileBytes, 0, 0}, false},
        {"catalogue map", {SkarboClientLimits{}.maxImageBytes, 0, 0}, false},
        {"hub import",
         {reader.map, reader.session, HubController::importedFileBound("a.kvt").bytes},
         true},
        {"field import",
         {reader.map, reader.session, HubController::importedFileBound("a.pkg").bytes},
         true},
        {"account download", {reader.map, reader.session, ApiBodyLimits{}.package}, true},
        {"activity import", {0, activityImportSession(), 0}, false},
    };
    // The local save and the autosave's queue read back whatever they wrote; Export, the upload
    // and the autosave itself write through the package writer.
    const struct {
        const char* way;
        Bounds takes;
    } outs[] = {
        {"save", {kNone, kNone, kNone}},
        {"export", writer},
        {"upload", writer},
        {"autosave", writer},
    };
    for (const auto& in : ins) {
        for (const auto& out : outs) {
            SCOPED_TRACE(std::string(in.way) + " then " + out.way);
            EXPECT_LE(in.admits.map, out.takes.map) << "a map that comes in cannot go out";
            EXPECT_LE(in.admits.session, out.takes.session)
                << "a session that comes in cannot go out";
            if (in.readsPackages && out.takes.package != kNone) {
                EXPECT_GE(in.admits.package, out.takes.package)
                    << "a package written is not read back";
            }
        }
    }
}

}  // namespace
}  // namespace korvalt
