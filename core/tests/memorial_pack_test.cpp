/*
 * Pins the two zip packs written for memorials: one with a catalog of places and their photos, the
 * other with a single track. Each pack is built in memory, listed and read back entry by entry,
 * and its JSON is compared with the records' own JSON form. The catalog lists the places that were
 * passed in, while photos must pass checks on content and id, so a place can appear without its
 * photo.
 */
#include "core/kvt/memorial_pack.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "base/iso8601.h"
#include "base/seams/clock.h"
#include "core/tests/zip_test_support.h"

namespace korvalt {
namespace {

using namespace std::chrono_literals;
using testing::listZip;
using testing::readZipEntry;

// The places below are given no instants of their own, so a fixed clock keeps their JSON
// repeatable.
const FakeClock kClock(parseIsoInstant("2026-03-01T09:30:00Z", FixedOffsetZone(0s)));

TEST(MemorialPackTest, HoldsTheCatalogThenTheNonEmptyPhotosDeflated) {
    const std::vector<MemorialPlace> places{
        {"a1", "Old Oak", {55.1, 37.2}, std::nullopt, true, kClock},
        {"b2", "Pine", {55.3, 37.4}, 5.0, true, kClock},
    };
    // The photos go in as b2 then a1, the reverse of the places, so the catalog order checked
    // below must come from the places.
    InsertionOrderedMap<std::string, std::string> photos;
    photos.set("b2", std::string("\xFF\xD8 jpeg b2"));
    photos.set("a1", std::string());
    const std::string bytes = MemorialPack::pack(photos, places);

    const auto listing = listZip(bytes);
    // Two entries: the catalog and the photo of b2. The photo of a1 is an empty string and gets no
    // entry.
    ASSERT_EQ(listing.size(), 2u);
    EXPECT_EQ(listing[0].name, "catalog.json");
    EXPECT_EQ(listing[1].name, "photos/b2.jpg");
    for (const auto& e : listing) {
        EXPECT_EQ(e.method, ZIP_CM_DEFLATE) << e.name;
    }
    EXPECT_EQ(readZipEntry(bytes, "photos/b2.jpg"), "\xFF\xD8 jpeg b2");

    const std::string catalog = readZipEntry(bytes, "catalog.json");
    EXPECT_EQ(catalog.find('\n'), std::string::npos);
    const Json parsed = Json::parse(catalog);
    EXPECT_EQ(parsed["packType"], "memorials");
    EXPECT_EQ(parsed["version"], 1);
    ASSERT_EQ(parsed["items"].size(), 2u);
    EXPECT_EQ(parsed["items"][0], places[0].toJson());
    // Both places stay in the catalog, whatever became of their photos.
    EXPECT_EQ(parsed["items"][1], places[1].toJson());
}

TEST(MemorialPackTest, PhotosUnderIdsThatAreNoSafeFileNameAreLeftOut) {
    const std::vector<MemorialPlace> places{
        {"../evil", "Trap", {1, 1}, std::nullopt, true, kClock},
        {"ok_id-1", "Fine", {1, 1}, std::nullopt, true, kClock},
    };
    InsertionOrderedMap<std::string, std::string> photos;
    // A slash, dots, a space or an empty id would make a bad or misleading entry name. Letters,
    // digits, "_" and "-" pass, as "ok_id-1" shows.
    for (const char* id : {"../evil", "a/b", "", "x y", "ok_id-1"}) {
        photos.set(std::string(id), std::string("jpeg"));
    }
    // The length limit lies between this id of 129 characters and the one of 128 accepted at the
    // end.
    photos.set(std::string(129, 'a'), std::string("jpeg"));
    const std::string bytes = MemorialPack::pack(photos, places);

    const auto listing = listZip(bytes);
    ASSERT_EQ(listing.size(), 2u);
    EXPECT_EQ(listing[1].name, "photos/ok_id-1.jpg");
    const Json catalog = Json::parse(readZipEntry(bytes, "catalog.json"));
    // The id check guards entry names only: the place itself is still listed under its id.
    EXPECT_EQ(catalog["items"][0]["id"], "../evil");

    EXPECT_TRUE(isSafeMemorialPhotoId(std::string(128, 'Z')));
}

TEST(MemorialTrackPackTest, HoldsOneCompactTrackEntry) {
    MemorialTrack track;
    track.id = "t1";
    // The line break in the title must come out escaped in the JSON, so the check for a raw line
    // break in the text still holds.
    track.title = "Line\nbreak in title";
    track.track = {{{1, 2}, std::nullopt, std::nullopt}, {{1.5, 2.5}, std::nullopt, 100.0}};
    track.waypoints = {{"w1", "A", {1, 2}, "stamp", std::nullopt}};
    const std::string bytes = MemorialTrackPack::pack(track);

    const auto listing = listZip(bytes);
    ASSERT_EQ(listing.size(), 1u);
    EXPECT_EQ(listing[0].name, "track.json");
    EXPECT_EQ(listing[0].method, ZIP_CM_DEFLATE);
    const std::string text = readZipEntry(bytes, "track.json");
    EXPECT_EQ(text.find('\n'), std::string::npos);
    const Json parsed = Json::parse(text);
    EXPECT_EQ(parsed["packType"], "memorial_track");
    EXPECT_EQ(parsed["version"], 1);
    EXPECT_EQ(parsed["track"], track.toJson());
}

}  // namespace
}  // namespace korvalt
