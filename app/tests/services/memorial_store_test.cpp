#include "app/services/memorial_store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/services/settings_keys.h"
#include "base/atomic_file_writer.h"
#include "base/errors.h"
#include "base/iso8601.h"
#include "core/kvt/zip_archive.h"

namespace korvalt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const FixedOffsetZone kMemorialUtc(0s);

struct MemorialFixture : ::testing::Test {
    TempFolders folders;
    FakeClock clock{parseIsoInstant("2026-03-05T07:00:00Z", kMemorialUtc)};
    FixedRandomSource random{7};
    MemorialStore places{folders, clock};
    MemorialTrackStore trackStore{folders, clock, random};

    fs::path placesDir() const { return folders.documents() / "korvalt" / "memorials"; }
    void writePlaces(const std::string& text) const {
        writeFileAtomically(placesDir() / "catalog.json", text);
    }

    MemorialTrack validTrack(std::string id = "t1") const {
        MemorialTrack t = trackStore.newDraft(
            {{{1.0, 2.0}, std::nullopt, std::nullopt}, {{1.001, 2.0}, std::nullopt, std::nullopt}},
            {MemorialTrackStore::waypointFromMemorialCopy({1.0, 2.0}, "mem-a", "A", "a"),
             MemorialTrackStore::waypointFromMemorialCopy({1.001, 2.0}, "mem-b", "B", "b")});
        t.id = std::move(id);
        return t;
    }
};

constexpr const char* kPlace = R"({"id": "a", "name": "Oak", "lat": 1.5, "lon": 2.5})";

TEST_F(MemorialFixture, PlaceCataloguesReadWholeOrNotAtAll) {
    EXPECT_TRUE(places.loadAll().empty());

    writePlaces(std::string("[") + kPlace + "]");
    const auto bare = places.loadAll();
    writePlaces(std::string(R"({"version": 1, "items": [)") + kPlace + "]}");
    const auto wrapped = places.loadAll();
    ASSERT_EQ(bare.size(), 1u);
    ASSERT_EQ(wrapped.size(), 1u);
    EXPECT_EQ(bare[0].toJson(), wrapped[0].toJson());
    EXPECT_EQ(bare[0].name, "Oak");

    for (const std::string& text :
         {std::string(R"({"version": 1})"),
          std::string("[") + kPlace + R"(, {"name": "no id", "lat": 1, "lon": 2}])",
          std::string("[") + kPlace + ", 3]", std::string("not json"), std::string("7")}) {
        writePlaces(text);
        EXPECT_TRUE(places.loadAll().empty()) << text;
    }
}

TEST_F(MemorialFixture, ExportPacksOnlyPhotosThatExistAndStayInsideTheFolder) {
    writePlaces(R"([
      {"id": "with", "lat": 1, "lon": 2, "hasPhoto": true},
      {"id": "missing", "lat": 1, "lon": 2, "hasPhoto": true},
      {"id": "empty", "lat": 1, "lon": 2, "hasPhoto": true},
      {"id": "unmarked", "lat": 1, "lon": 2},
      {"id": "../x", "lat": 1, "lon": 2, "hasPhoto": true}])");
    writeFileAtomically(placesDir() / "with.jpg", "JPEGDATA");
    writeFileAtomically(placesDir() / "empty.jpg", "");
    writeFileAtomically(placesDir() / "unmarked.jpg", "UNMARKED");
    // The file "../x" would name, outside the folder.
    writeFileAtomically(placesDir().parent_path() / "x.jpg", "SECRET");

    for (const char* id : {"../x", "a/b", "a\\b", "c:x", "..", "/etc/passwd", ""}) {
        EXPECT_FALSE(places.photoFile(id).has_value()) << id;
        EXPECT_FALSE(places.loadPhotoBytes(id).has_value()) << id;
    }
    EXPECT_EQ(places.photoFile("with"), placesDir() / "with.jpg");
    EXPECT_EQ(places.loadPhotoBytes("with"), "JPEGDATA");
    EXPECT_FALSE(places.loadPhotoBytes("missing").has_value());

    const std::string pack = places.exportPack();
    const ZipReader zip(pack);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < zip.entryCount(); ++i) {
        names.push_back(zip.entry(i).name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"catalog.json", "photos/with.jpg"}));
    const Json catalog = parseJson(zip.read(0, 1 << 20).value());
    EXPECT_EQ(catalog["items"].size(), 5u);
}

TEST_F(MemorialFixture, TrackSaveRulesFailWithTheirCodes) {
    struct Case {
        const char* code;
        void (*spoil)(MemorialTrack&);
    };
    const std::vector<Case> cases{
        {"title_required", [](MemorialTrack& t) { t.title = "  \t "; }},
        {"track_too_short", [](MemorialTrack& t) { t.track.resize(1); }},
        {"waypoints_min_2", [](MemorialTrack& t) { t.waypoints.resize(1); }},
    };
    for (const Case& c : cases) {
        MemorialTrack track = validTrack();
        c.spoil(track);
        try {
            trackStore.save(track);
            ADD_FAILURE() << "saved despite " << c.code;
        } catch (const StateError& e) {
            EXPECT_STREQ(e.what(), c.code);
        }
    }
    EXPECT_FALSE(fs::exists(trackStore.catalogFile()));
}

TEST_F(MemorialFixture, SavingTwiceKeepsOneEntryStampedLater) {
    const MemorialTrack draft = validTrack("same");
    EXPECT_EQ(draft.title, "Memorial track");
    EXPECT_TRUE(draft.dirty);
    EXPECT_EQ(draft.waypoints[0].source, "memorial_copy");
    EXPECT_EQ(draft.waypoints[0].sourceMemorialId, "a");

    trackStore.save(validTrack("other"));
    clock.advance(60s);
    trackStore.save(draft);
    clock.advance(60s);
    const MemorialTrack second = trackStore.save(draft);

    EXPECT_EQ(second.updatedAtUtc, clock.nowUtc());
    const auto all = trackStore.loadAll();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].id, "other");
    EXPECT_EQ(all[1].id, "same");
    EXPECT_EQ(all[1].updatedAtUtc, clock.nowUtc());
    EXPECT_EQ(all[1].createdAtUtc, draft.createdAtUtc);
    EXPECT_TRUE(all[1].dirty);

    const Json stored = parseJson(*readFileBytes(trackStore.catalogFile()));
    EXPECT_EQ(stored["version"], 1);
    EXPECT_EQ(stored["items"].size(), 2u);
}

TEST_F(MemorialFixture, SavingOverAnUnreadableCatalogueLeavesItUntouched) {
    const std::string broken = R"({"items": [{"title": "x"}]})";
    writeFileAtomically(trackStore.catalogFile(), broken);
    try {
        trackStore.save(validTrack());
        ADD_FAILURE() << "saved over an unreadable catalogue";
    } catch (const StateError& e) {
        EXPECT_STREQ(e.what(), "catalog_unreadable");
    }
    EXPECT_EQ(readFileBytes(trackStore.catalogFile()), broken);
    EXPECT_TRUE(trackStore.loadAll().empty());
}

TEST(MemorialRadiusTest, StaysWithinItsBounds) {
    MemoryPreferencesStore prefs;
    EXPECT_EQ(loadMemorialRadiusM(prefs), 3000);
    saveMemorialRadiusM(prefs, 20);
    EXPECT_EQ(prefs.getDouble(settings_keys::kMemorialRadiusM), 50);
    prefs.setDouble(settings_keys::kMemorialRadiusM, 60000);
    EXPECT_EQ(loadMemorialRadiusM(prefs), 50000);
}

TEST(MemorialDraftTest, ClearForgetsThePhoto) {
    MemorialDraft draft;
    draft.photoBytes = "JPEG";
    draft.clear();
    EXPECT_FALSE(draft.photoBytes.has_value());
    EXPECT_FALSE(draft.gps.has_value());
}

}  // namespace
}  // namespace korvalt
