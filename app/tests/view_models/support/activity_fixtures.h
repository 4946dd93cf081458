#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "activity_files/tests/fit_test_builder.h"

// Small activity files for the import sheet, written the way devices write them.
namespace korvalt::activity_fixtures {

// A GPX track of `points` positions one second apart, with times but no metadata time, no
// elevation and no sensor values.
inline std::vector<std::uint8_t> plainGpx(int points) {
    std::string text =
        R"(<?xml version="1.0" encoding="UTF-8"?>)"
        R"(<gpx version="1.1" creator="test" xmlns="http://www.topografix.com/GPX/1/1">)"
        "<trk><trkseg>";
    for (int i = 0; i < points; ++i) {
        char point[160];
        std::snprintf(
            point, sizeof point,
            "<trkpt lat=\"%.6f\" lon=\"%.6f\"><time>2024-05-01T10:00:%02dZ</time></trkpt>",
            59.9 + i * 1e-5, 30.3 + i * 1e-5, i % 60);
        text += point;
    }
    text += "</trkseg></trk></gpx>";
    return {text.begin(), text.end()};
}

// A FIT activity of `records` records one second apart with position, heart rate and cadence.
inline std::vector<std::uint8_t> fitWithHeartRateAndCadence(int records) {
    using testing::FitPayload;
    using testing::FitTestBuilder;
    using namespace testing::fitbase;
    constexpr int kRecord = 20;
    const auto semicircles = [](double degrees) {
        return static_cast<std::int32_t>(std::lround(degrees * 2147483648.0 / 180.0));
    };
    FitTestBuilder b;
    b.define(0, kRecord,
             {{253, 4, kUint32}, {0, 4, kSint32}, {1, 4, kSint32}, {3, 1, kUint8}, {4, 1, kUint8}});
    for (int i = 0; i < records; ++i) {
        b.data(0, FitPayload()
                      .u32(1'000'000'000u + static_cast<std::uint32_t>(i))
                      .s32(semicircles(59.9 + i * 1e-5))
                      .s32(semicircles(30.3))
                      .u8(140 + static_cast<std::uint32_t>(i % 10))
                      .u8(85));
    }
    return b.build();
}

}  // namespace korvalt::activity_fixtures
