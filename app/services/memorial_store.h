#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/flush_line.h"
#include "base/seams/clock.h"
#include "base/seams/folders.h"
#include "base/seams/preferences_store.h"
#include "base/seams/random_source.h"
#include "core/models/memorial_place.h"
#include "core/models/memorial_track.h"
#include "core/models/track_point.h"

namespace korvalt {

// The local memorial places: "korvalt/memorials" under the documents folder, with
// "catalog.json" and one "<id>.jpg" photo per place. Read only; other tools fill it.
class MemorialStore {
  public:
    MemorialStore(const Folders& folders, const Clock& clock) : folders_(folders), clock_(clock) {}

    // Created with its parents when missing.
    std::filesystem::path directory() const;
    // Every place, or none at all when any part of the catalogue is unreadable.
    std::vector<MemorialPlace> loadAll() const;
    // The photo of a place; none for an id that is not a plain file name (a separator, ":",
    // "..", an absolute path), since ids also come from the server and must not reach outside
    // the folder.
    std::optional<std::filesystem::path> photoFile(std::string_view placeId) const;
    // None when the file is missing or the id has no photo file.
    std::optional<std::string> loadPhotoBytes(std::string_view placeId) const;
    // A memorial pack of every place, with the non-empty photos of those marked as having one.
    std::string exportPack() const;

  private:
    const Folders& folders_;
    const Clock& clock_;
};

// The local memorial tracks: "korvalt/memorial_tracks/catalog.json" under the documents folder,
// {"version": 1, "items": [...]}.
class MemorialTrackStore {
  public:
    // Removes the temporary files that writers which died mid-write left in the folder. Does
    // not create the folder; never throws.
    MemorialTrackStore(const Folders& folders, const Clock& clock, RandomSource& random);

    std::filesystem::path directory() const;
    std::filesystem::path catalogFile() const;
    // Every track, or none at all when any part of the catalogue is unreadable.
    std::vector<MemorialTrack> loadAll() const;
    // Stores the track (stamped now and dirty) in place of the entry with its id, else at the
    // end, and returns it. Throws StateError with the save rule's code when the track may not
    // be saved, and StateError "catalog_unreadable" when an existing catalogue cannot be read:
    // rewriting it would throw away every other track, so the file is left untouched. Throws
    // IoError when the catalogue cannot be written. `done` is told the write's outcome as
    // AtomicFileWriter::commit tells it (on the window's thread, by the flush line later).
    MemorialTrack save(const MemorialTrack& track, WriteDone done = {}) const;
    // A new unsaved track titled "Memorial track", made now with a fresh id.
    MemorialTrack newDraft(std::vector<MemorialTrackPoint> points,
                           std::vector<MemorialTrackWaypoint> waypoints) const;
    // A waypoint copied from a memorial place.
    static MemorialTrackWaypoint waypointFromMemorialCopy(GpsPoint position, std::string id,
                                                          std::string name, std::string memorialId);

  private:
    const Folders& folders_;
    const Clock& clock_;
    RandomSource& random_;
};

// The memorial place of the CF41 cube before it is saved.
struct MemorialDraft {
    // Stays none on the desktop, which has no live position.
    std::optional<TrackPoint> gps;
    std::optional<std::string> photoBytes;

    void clear() {
        gps.reset();
        photoBytes.reset();
    }
};

// Metres, 3000 when unset, always within 50 to 50000.
inline constexpr double kMemorialRadiusDefaultM = 3000;
inline constexpr double kMemorialRadiusMinM = 50;
inline constexpr double kMemorialRadiusMaxM = 50000;
double loadMemorialRadiusM(const PreferencesStore& store);
bool saveMemorialRadiusM(PreferencesStore& store, double radiusM);

}  // namespace korvalt
