/*
 * Builds two ZIP exports in memory: a place catalogue with its photos, and a single track. Each
 * turns its models into JSON text, then hands views of that text to writeZipArchive, which returns
 * the archive's bytes.
 */
#include "core/kvt/memorial_pack.h"

#include "base/json.h"
#include "core/kvt/zip_archive.h"

namespace korvalt {

namespace {

// Photos are JPEG already; harder deflating only costs time.
constexpr int kPhotoDeflateLevel = 1;

}  // namespace

bool isSafeMemorialPhotoId(std::string_view id) {
    if (id.empty() || id.size() > 128) {
        return false;
    }
    for (const char c : id) {
        // Plain ASCII ranges, so dots, slashes and every byte of a multi-byte UTF-8 letter are
        // refused.
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

std::string MemorialPack::pack(const InsertionOrderedMap<std::string, std::string>& photos,
                               const std::vector<MemorialPlace>& places) {
    Json items = Json::array();
    for (const MemorialPlace& place : places) {
        items.push_back(place.toJson());
    }
    Json catalog = Json::object();
    catalog["packType"] = "memorials";
    catalog["version"] = 1;
    catalog["items"] = std::move(items);
    // Must stay a named local: the entry only views this text until writeZipArchive returns, and a
    // temporary would dangle.
    const std::string catalogText = dumpJsonLine(catalog);

    std::vector<ZipEntryToWrite> entries;
    entries.push_back({"catalog.json", catalogText});
    for (const auto& [id, bytes] : photos) {
        // Ids are not matched against `places`, so a photo without a listed place is still packed.
        if (bytes.empty() || !isSafeMemorialPhotoId(id)) {
            continue;
        }
        entries.push_back({"photos/" + id + ".jpg", bytes, kPhotoDeflateLevel});
    }
    return writeZipArchive(entries);
}

std::string MemorialTrackPack::pack(const MemorialTrack& track) {
    Json root = Json::object();
    root["packType"] = "memorial_track";
    root["version"] = 1;
    root["track"] = track.toJson();
    const std::string text = dumpJsonLine(root);
    const ZipEntryToWrite entry{"track.json", text};
    return writeZipArchive({&entry, 1});
}

}  // namespace korvalt
