/*
 * Checks when the memo of coloured track pieces builds anew and when it hands back pieces it kept,
 * and which entry it gives up once it is full. The build passed in numbers its own calls through
 * the colour of its one piece, so a returned colour tells which call made the answer and the
 * counter tells whether the build ran at all. Each test has its own memo and counter, and the
 * order of requests matters because both carry state from one request to the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "app/field/pace_segments_memo.h"

namespace korvalt {
namespace {

// The shift moves x only. Equal arguments give equal points, so two separate calls stand for the
// same track.
std::vector<PixelTrackPoint> track(int points, double shift = 0.0) {
    std::vector<PixelTrackPoint> out;
    for (int i = 0; i < points; ++i) {
        out.push_back({i * 3.0 + shift, std::sin(i) * 5.0, double(i)});
    }
    return out;
}

// A build that tells its calls apart: one piece whose colour is the build's number.
struct CountingBuild {
    int calls = 0;
    std::vector<ColoredPixelSegment> operator()() {
        ++calls;
        return {{{0, 0}, {1, 1}, static_cast<std::uint32_t>(calls)}};
    }
};

std::uint32_t colorOf(const std::vector<ColoredPixelSegment>& segments) {
    return segments.at(0).color;
}

TEST(PaceSegmentsMemo, TakesTheKeptPiecesOnlyForTheSameBytesAndKey) {
    PaceSegmentsMemo memo;
    CountingBuild build;
    const auto get = [&](const std::vector<PixelTrackPoint>& points,
                         const PaceSegmentsMemo::Key& key) {
        // std::ref keeps the count in the one build object that the test reads; a copy would count
        // for itself.
        return colorOf(memo.get(points, key, std::ref(build)));
    };
    std::vector<PixelTrackPoint> points = track(50);
    const PaceSegmentsMemo::Key key{30.0, std::nullopt, 4.0, 8.0};
    EXPECT_EQ(get(points, key), 1u);
    EXPECT_EQ(get(points, key), 1u) << "the blink asks again for the same track";
    EXPECT_EQ(get(track(50), key), 1u) << "another vector with the same points";

    struct Case {
        const char* what;
        PaceSegmentsMemo::Key key;
    };
    const Case changedKeys[] = {
        {"playhead moved", {31.0, std::nullopt, 4.0, 8.0}},
        {"no playhead", {std::nullopt, std::nullopt, 4.0, 8.0}},
        {"scale known", {30.0, 2.0, 4.0, 8.0}},
        {"green pace", {30.0, std::nullopt, 5.0, 8.0}},
        {"red pace", {30.0, std::nullopt, 4.0, 9.0}},
    };
    // The count is read anew in each round, so a case expects just one more call: the first finds
    // 1 and expects colour 2.
    for (const Case& c : changedKeys) {
        const int before = build.calls;
        EXPECT_EQ(get(points, c.key), std::uint32_t(before + 1)) << c.what;
    }

    // Edited in place: same size, same storage, one coordinate moved.
    const int before = build.calls;
    // Moves x from 75.0 to 75.5, which a comparison by address or size alone would miss.
    points[25].x += 0.5;
    EXPECT_EQ(get(points, key), std::uint32_t(before + 1));
    points.push_back({200.0, 0.0, 50.0});
    EXPECT_EQ(get(points, key), std::uint32_t(before + 2)) << "a point appended";
    EXPECT_EQ(get(std::vector<PixelTrackPoint>{}, key), std::uint32_t(before + 3));
}

TEST(PaceSegmentsMemo, NanKeysMatchThemselvesAndTheOldestEntryMakesRoom) {
    PaceSegmentsMemo memo;
    CountingBuild build;
    // NaN is unequal to itself under ==, so keys compared that way would build on every request.
    const PaceSegmentsMemo::Key nanKey{std::numeric_limits<double>::quiet_NaN(), std::nullopt, 4.0,
                                       8.0};
    const std::vector<PixelTrackPoint> first = track(10);
    memo.get(first, nanKey, std::ref(build));
    memo.get(first, nanKey, std::ref(build));
    EXPECT_EQ(build.calls, 1);

    // Fill the memo with other tracks while the first stays in use: it is never the oldest.
    const PaceSegmentsMemo::Key key{std::nullopt, std::nullopt, 4.0, 8.0};
    std::vector<std::vector<PixelTrackPoint>> others;
    for (std::size_t i = 0; i < PaceSegmentsMemo::kEntries + 2; ++i) {
        others.push_back(track(10, 100.0 * double(i + 1)));
    }
    for (const auto& other : others) {
        memo.get(other, key, std::ref(build));
        memo.get(first, nanKey, std::ref(build));
    }
    // One call for the first track and one for each other; a first track pushed out in between
    // would add more.
    EXPECT_EQ(build.calls, 1 + int(others.size()));
    EXPECT_EQ(colorOf(memo.get(first, nanKey, std::ref(build))), 1u);
    // The earliest of the others went to make room; the latest is still kept.
    const int before = build.calls;
    memo.get(others.back(), key, std::ref(build));
    EXPECT_EQ(build.calls, before);
    memo.get(others.front(), key, std::ref(build));
    EXPECT_EQ(build.calls, before + 1);
}

}  // namespace
}  // namespace korvalt
