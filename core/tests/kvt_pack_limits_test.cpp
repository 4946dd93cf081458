#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/atomic_file_writer.h"
#include "base/errors.h"
#include "base/text.h"
#include "core/kvt/kvt_exchange.h"
#include "core/kvt/kvt_session_limits.h"
#include "core/models/pixel_track.h"
#include "core/tests/support/pack_fixture.h"
#include "core/tests/zip_test_support.h"

namespace korvalt {
namespace {

using namespace std::chrono_literals;
using PackLimits = KvtSessionLimits;

using testing::kPackImage;
using testing::kPackUtc;
using testing::packFixture;

std::string packErrorOf(const std::optional<std::string>& image, const KvtSnapshot& snapshot) {
    try {
        KvtExchange::pack(image, snapshot);
    } catch (const FormatError& e) {
        return e.what();
    }
    return "<packed>";
}

// What the package reader would refuse, the writer will not write: a session beyond a bound is
// refused with the reader's message for the package it would have made.
TEST(KvtPackLimitsTest, ASessionBeyondTheLimitsIsNotPacked) {
    struct Case {
        const char* name;
        bool withMap;
        std::function<void(KvtSnapshot&)> change;
        std::string message;
    };
    const auto tooMany = [](const char* what, std::size_t bound, const char* path) {
        return "session.json for .kvt holds too many " + std::string(what) + ": more than " +
               std::to_string(bound) + " at \"" + path + "\"";
    };
    const std::vector<Case> cases{
        {"FlatControls", true,
         [](KvtSnapshot& s) { s.controls.resize(PackLimits::kMaxControls + 1, s.controls[0]); },
         tooMany("controls", PackLimits::kMaxControls, "controls")},
        // Without its map a package carries only the course's GPS side, held like the rest.
        {"GpsSideOfAPackageWithoutMap", false,
         [](KvtSnapshot& s) {
             s.dualCourse.gps.controls.resize(PackLimits::kMaxControls + 1,
                                              s.dualCourse.gps.controls[0]);
         },
         tooMany("controls", PackLimits::kMaxControls, "course.gps.controls")},
        {"Landmarks", true,
         [](KvtSnapshot& s) {
             s.session.landmarks.resize(PackLimits::kMaxLandmarks + 1, s.session.landmarks[0]);
         },
         tooMany("landmarks", PackLimits::kMaxLandmarks, "landmarks")},
        {"LegComment", true,
         [](KvtSnapshot& s) {
             s.session.legComments[3] = std::string(PackLimits::kMaxTextBytes + 1, 'c');
         },
         "session.json for .kvt holds too long a text: more than 16 KiB at \"legComments.3\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KvtSnapshot snapshot = packFixture();
        c.change(snapshot);
        EXPECT_EQ(packErrorOf(c.withMap ? std::optional(kPackImage) : std::nullopt, snapshot),
                  c.message);
    }
}

// An entry over its bound, written or read, is refused as a size refusal that names the entry,
// the bytes it would take (to the reader, what its header declares; unknown when the header
// claims less, as the reader stops inflating at the bound) and the bound, so that a screen can
// say it in its own language.
TEST(KvtPackLimitsTest, AnEntryOverItsBoundIsASizeRefusalNamingItsPartSizeAndBound) {
    struct Case {
        const char* name;
        std::function<void()> run;
        std::string part;
        std::optional<std::uint64_t> bytes;
        std::uint64_t bound;
    };
    const std::vector<Case> cases{
        {"MapImageWritten",
         [] {
             KvtExchange::pack(std::string(KvtExchange::kMaxImageBytes + 1, 'j'), packFixture());
         },
         KvtExchange::kImageEntryName, KvtExchange::kMaxImageBytes + 1,
         KvtExchange::kMaxImageBytes},
        {"SessionRead",
         [] {
             // Blanks after a whole object: only the size is wrong.
             std::string text = "{}";
             text.resize(PackLimits::kMaxSessionBytes + 1, ' ');
             KvtExchange::unpack(testing::makeZip({{"session.json", text}}), kPackUtc);
         },
         KvtExchange::kSessionEntryName, PackLimits::kMaxSessionBytes + 1,
         PackLimits::kMaxSessionBytes},
        {"SessionReadDeclaredSmall",
         [] {
             std::string text = "{}";
             text.resize(PackLimits::kMaxSessionBytes + 1, ' ');
             KvtExchange::unpack(
                 testing::declareSizeInZip(testing::makeZip({{"session.json", text}}),
                                           "session.json", 1024),
                 kPackUtc);
         },
         KvtExchange::kSessionEntryName, std::nullopt, PackLimits::kMaxSessionBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.run();
            ADD_FAILURE() << "not refused";
        } catch (const SizeBoundError& e) {
            EXPECT_EQ(e.part(), c.part);
            EXPECT_EQ(e.bytes(), c.bytes);
            EXPECT_EQ(e.bound(), c.bound);
        }
    }
}

TEST(KvtPackLimitsTest, AMapImageOverItsBoundIsNotPacked) {
    const std::optional<std::string> image(std::in_place, KvtExchange::kMaxImageBytes + 1, 'j');
    EXPECT_EQ(packErrorOf(image, packFixture()),
              "map_image.jpg for .kvt would take 256.1 MB, more than 256 MB");
    // Without the map layer the image does not travel, so its size does not matter.
    KvtSnapshot noMap = packFixture();
    noMap.layers = noMap.layers.without(KvtLayerId::map);
    EXPECT_NO_THROW(KvtExchange::pack(image, noMap));
}

}  // namespace
}  // namespace korvalt
