/*
 * Reads memorial places with their photos, reads and saves memorial tracks, and keeps the memorial
 * radius preference. Places and tracks live in separate folders under the documents folder, each
 * with a catalog.json that readCatalog loads afresh on every call. That function tells a missing
 * catalogue, which is an empty list, from an unreadable one, which is no list at all. Both loadAll
 * methods show the two alike as empty, but saving a track stops at an unreadable catalogue so as
 * not to overwrite it.
 */
#include "app/services/memorial_store.h"

#include <exception>
#include <functional>
#include <system_error>

#include "app/services/preference_values.h"
#include "app/services/settings_keys.h"
#include "base/atomic_file_writer.h"
#include "base/errors.h"
#include "base/insertion_ordered_map.h"
#include "base/json.h"
#include "base/pending_files.h"
#include "core/kvt/memorial_pack.h"

namespace korvalt {

namespace fs = std::filesystem;

namespace {

fs::path ensureFolder(const fs::path& dir) {
    std::error_code ec;
    // The error is dropped and the path returned anyway. If the folder could not be made, that
    // shows when a file in it is read or written.
    fs::create_directories(dir, ec);
    return dir;
}

// The records of a catalogue: none when the file exists but any part of it is unreadable, an
// empty list when it is missing. Both an object with "items" and a bare array are catalogues.
template <class T>
std::optional<std::vector<T>> readCatalog(const fs::path& file,
                                          const std::function<T(const Json&)>& read) {
    // A missing file is the normal state before the first save, so it must not count as
    // unreadable, or MemorialTrackStore::save could never create the catalogue.
    if (!fileExists(file)) {
        return std::vector<T>{};
    }
    const auto bytes = readFileBytes(file);
    if (!bytes) {
        return std::nullopt;
    }
    try {
        const Json root = parseJson(*bytes);
        // Points into `root` without owning anything, so `root` must stay alive until the records
        // have been read.
        const Json* items = nullptr;
        if (root.is_array()) {
            items = &root;
        } else if (root.is_object()) {
            items = json::optionalArray(root, "items");
            // An object without "items", such as {"version": 1}, is an empty catalogue and not a
            // broken one.
            if (items == nullptr) {
                return std::vector<T>{};
            }
            if (!items->is_array()) {
                return std::nullopt;
            }
        } else {
            return std::nullopt;
        }
        std::vector<T> out;
        out.reserve(items->size());
        for (const Json& item : *items) {
            // One bad item makes the whole catalogue unreadable. Skipping it instead would let the
            // next save write the list back without it and lose the record for good.
            if (!item.is_object()) {
                return std::nullopt;
            }
            out.push_back(read(item));
        }
        return out;
    } catch (const std::exception&) {
        // Reached for malformed JSON and also when `read` throws for a single record.
        return std::nullopt;
    }
}

// A plain file name: no separators, no drive, no "..", nothing that leaves the folder.
bool isPlainName(std::string_view id) {
    // Any ".." is refused, even inside a name such as "a..b", which keeps the test simple.
    if (id.empty() || id == "." || id.find("..") != std::string_view::npos) {
        return false;
    }
    for (const char c : id) {
        // Both kinds of slash are refused on every platform. The colon would allow a drive such as
        // "C:x", and a zero byte would cut the name short in system calls that take C strings.
        if (c == '/' || c == '\\' || c == ':' || c == '\0') {
            return false;
        }
    }
    return true;
}

}  // namespace

// Creates the folder if needed, so even a plain read can leave an empty folder behind.
fs::path MemorialStore::directory() const {
    return ensureFolder(folders_.documents() / "korvalt" / "memorials");
}

std::vector<MemorialPlace> MemorialStore::loadAll() const {
    return readCatalog<MemorialPlace>(
               directory() / "catalog.json",
               [this](const Json& j) { return MemorialPlace::fromJson(j, clock_); })
        .value_or(std::vector<MemorialPlace>{});
}

// Turns an id such as "abc" into the path of "abc.jpg" in the memorials folder. A returned path
// does not mean that the photo exists.
std::optional<fs::path> MemorialStore::photoFile(std::string_view placeId) const {
    if (!isPlainName(placeId)) {
        return std::nullopt;
    }
    const fs::path dir = directory();
    const fs::path file = dir / (std::string(placeId) + ".jpg");
    // A second test, on the finished path: after normalising, its parent must be exactly the
    // memorials folder. It works on the text of the path alone and does not touch the disk.
    if (file.is_absolute() != dir.is_absolute() ||
        file.lexically_normal().parent_path() != dir.lexically_normal()) {
        return std::nullopt;
    }
    return file;
}

// No value means that the id is not a plain name or that there is no photo. A photo that exists
// but cannot be read throws, so the caller can tell the two apart.
std::optional<std::string> MemorialStore::loadPhotoBytes(std::string_view placeId) const {
    const auto file = photoFile(placeId);
    if (!file) {
        return std::nullopt;
    }
    if (!fileExists(*file)) {
        return std::nullopt;
    }
    auto bytes = readFileBytes(*file);
    if (!bytes) {
        throw IoError("Cannot read " + file->string());
    }
    return bytes;
}

// An IoError from loadPhotoBytes is let through, so one unreadable photo fails the export instead
// of being left out unnoticed.
std::string MemorialStore::exportPack() const {
    const std::vector<MemorialPlace> places = loadAll();
    InsertionOrderedMap<std::string, std::string> photos;
    for (const MemorialPlace& place : places) {
        if (!place.hasPhoto) {
            continue;
        }
        // A missing or empty photo is left out of the pack's photos, but its place is still
        // packed, since `places` is passed on whole.
        if (auto bytes = loadPhotoBytes(place.id); bytes && !bytes->empty()) {
            photos.set(place.id, std::move(*bytes));
        }
    }
    return MemorialPack::pack(photos, places);
}

MemorialTrackStore::MemorialTrackStore(const Folders& folders, const Clock& clock,
                                       RandomSource& random)
    : folders_(folders), clock_(clock), random_(random) {
    try {
        // The path is spelled out instead of taken from directory(), which would create the folder
        // just to tidy it.
        removeStaleTemporaryFiles(folders_.documents() / "korvalt" / "memorial_tracks");
    } catch (const std::exception&) {
        // A platform that cannot name its documents folder has nothing there to tidy.
    }
}

fs::path MemorialTrackStore::directory() const {
    return ensureFolder(folders_.documents() / "korvalt" / "memorial_tracks");
}

fs::path MemorialTrackStore::catalogFile() const {
    return directory() / "catalog.json";
}

// An unreadable catalogue looks empty here, so this list must not serve as the base for writing
// one back; save reads the catalogue itself for that reason.
std::vector<MemorialTrack> MemorialTrackStore::loadAll() const {
    return readCatalog<MemorialTrack>(
               catalogFile(), [this](const Json& j) { return MemorialTrack::fromJson(j, clock_); })
        .value_or(std::vector<MemorialTrack>{});
}

// Reads the whole catalogue, changes one record and writes everything back, so saves have to
// follow one another. The checks that throw StateError come before any write and leave the file as
// it was.
MemorialTrack MemorialTrackStore::save(const MemorialTrack& track, WriteDone done) const {
    if (const auto error = memorialTrackSaveError(track)) {
        throw StateError(*error);
    }
    const fs::path file = catalogFile();
    auto catalog = readCatalog<MemorialTrack>(
        file, [this](const Json& j) { return MemorialTrack::fromJson(j, clock_); });
    if (!catalog) {
        throw StateError("catalog_unreadable");
    }
    // This copy, made with the current time, is both stored and returned, so the caller should go
    // on with the returned track and not with its own.
    const MemorialTrack saved = track.copyWith(clock_.nowUtc());
    bool replaced = false;
    for (MemorialTrack& entry : *catalog) {
        if (entry.id == saved.id) {
            // Replaced in its old place, so the order of the catalogue survives; an unknown id
            // goes to the end.
            entry = saved;
            replaced = true;
            break;
        }
    }
    if (!replaced) {
        catalog->push_back(saved);
    }
    Json items = Json::array();
    for (const MemorialTrack& entry : *catalog) {
        items.push_back(entry.toJson());
    }
    // The file is always written as an object, so a catalogue that was a bare array takes this
    // form at its first save. readCatalog accepts both and does not look at the version.
    Json root = Json::object();
    root["version"] = 1;
    root["items"] = std::move(items);
    AtomicFileWriter writer(file);
    writer.write(dumpJson(root));
    // The new content has to be written in full before the commit. `done` is handed over to the
    // writer and is not called here.
    writer.commit(std::move(done));
    return saved;
}

// Only builds the track in memory; nothing reaches the disk until save is called with it. Its
// fresh id matches no stored record, so that first save appends it.
MemorialTrack MemorialTrackStore::newDraft(std::vector<MemorialTrackPoint> points,
                                           std::vector<MemorialTrackWaypoint> waypoints) const {
    MemorialTrack track;
    track.id = random_.uuidV4();
    track.title = "Memorial track";
    track.track = std::move(points);
    track.waypoints = std::move(waypoints);
    track.createdAtUtc = clock_.nowUtc();
    // Copied from the creation time instead of asking the clock again, so the two are exactly
    // equal in a new draft.
    track.updatedAtUtc = track.createdAtUtc;
    track.dirty = true;
    return track;
}

// The waypoint gets an id of its own and keeps the memorial's id only as its source. Position and
// name are copies, so later changes to the memorial do not reach it.
MemorialTrackWaypoint MemorialTrackStore::waypointFromMemorialCopy(GpsPoint position,
                                                                   std::string id, std::string name,
                                                                   std::string memorialId) {
    MemorialTrackWaypoint waypoint;
    waypoint.id = std::move(id);
    waypoint.name = std::move(name);
    waypoint.position = position;
    waypoint.source = "memorial_copy";
    waypoint.sourceMemorialId = std::move(memorialId);
    return waypoint;
}

// Uses the same default and bounds as saveMemorialRadiusM; the two must change together, or a
// value accepted on saving could be altered on loading.
double loadMemorialRadiusM(const PreferencesStore& store) {
    return preference_values::loadClampedDouble(store, settings_keys::kMemorialRadiusM,
                                                kMemorialRadiusDefaultM, kMemorialRadiusMinM,
                                                kMemorialRadiusMaxM);
}

bool saveMemorialRadiusM(PreferencesStore& store, double radiusM) {
    return preference_values::saveClampedDouble(store, settings_keys::kMemorialRadiusM, radiusM,
                                                kMemorialRadiusDefaultM, kMemorialRadiusMinM,
                                                kMemorialRadiusMaxM);
}

}  // namespace korvalt
