#pragma once

#include <chrono>
#include <string>

#include "base/atomic_file_writer.h"
#include "base/json.h"
#include "base/local_zone.h"
#include "core/kvt/kvt_snapshot.h"

// The session the package tests pack: the fullest stored session of the fixtures, read in UTC,
// with a small stand-in for a map image.

namespace korvalt::testing {

inline const FixedOffsetZone kPackUtc{std::chrono::seconds(0)};

inline KvtSnapshot packFixture() {
    const auto text =
        readFileBytes(std::string(KORVALT_TESTDATA_DIR) + "/kvt/session_snapshot_full.json");
    return KvtSnapshot::fromJson(Json::parse(text.value()), kPackUtc);
}

inline const std::string kPackImage(64, 'j');

}  // namespace korvalt::testing
