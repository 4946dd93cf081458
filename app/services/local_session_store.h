#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/local_zone.h"
#include "base/seams/folders.h"
#include "core/kvt/kvt_snapshot.h"

namespace korvalt {

// The session being worked on, kept as "session.json" beside "map_image.jpg" in
// "korvalt/local_map" so that it can be continued after the program closes. Holds no state:
// every call resolves its folder anew.
class LocalSessionStore {
  public:
    // Removes the temporary files that writers which died mid-write left in the folder (the
    // session, the map image, the replay pages). Does not create the folder; never throws.
    explicit LocalSessionStore(const Folders& folders, const LocalZone& zone = systemLocalZone());

    // Created with its parents when missing.
    std::filesystem::path directory() const;
    std::filesystem::path sessionFile() const;
    std::filesystem::path mapImageFile() const;

    // The snapshot as "session.json" text (two-space indent). Throws JsonValueError.
    static std::string sessionText(const KvtSnapshot& snapshot);

    // Replaces "session.json" atomically. Throws JsonValueError and IoError.
    void saveSession(const KvtSnapshot& snapshot) const;
    void writeSessionText(std::string_view text) const;
    // None when the file is missing, unreadable, not a JSON object, of a version other than 1
    // or 2, or not a snapshot.
    std::optional<KvtSnapshot> loadSession() const;
    // Both the map image and the session exist.
    bool hasPersistedSession() const;
    // Removes the map image, then the session; never fails.
    void clearSession() const;

    // Replaces "map_image.jpg" atomically with the bytes as given. Throws IoError.
    void writeMapImage(std::string_view bytes) const;
    // Replaces "map_image.jpg" atomically with a copy of `source`, read a piece at a time.
    // Throws IoError.
    void copyMapImageFrom(const std::filesystem::path& source) const;
    // Removes "map_image.jpg" when it exists. Throws IoError when it cannot.
    void removeMapImage() const;

  private:
    const Folders& folders_;
    const LocalZone& zone_;
};

}  // namespace korvalt
