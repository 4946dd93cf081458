#include "app/services/local_session_store.h"

#include <exception>
#include <fstream>
#include <system_error>

#include "app/services/local_folders.h"
#include "base/atomic_file_writer.h"
#include "base/errors.h"
#include "base/json.h"

namespace korvalt {

namespace fs = std::filesystem;

LocalSessionStore::LocalSessionStore(const Folders& folders, const LocalZone& zone)
    : folders_(folders), zone_(zone) {
    try {
        removeStaleTemporaryFiles(folders_.documents() / "korvalt" / "local_map");
    } catch (const std::exception&) {
        // A platform that cannot name its documents folder has nothing there to tidy.
    }
}

fs::path LocalSessionStore::directory() const {
    return localMapDirectory(folders_);
}

fs::path LocalSessionStore::sessionFile() const {
    return directory() / "session.json";
}

fs::path LocalSessionStore::mapImageFile() const {
    return directory() / "map_image.jpg";
}

std::string LocalSessionStore::sessionText(const KvtSnapshot& snapshot) {
    return dumpJson(snapshot.toJson());
}

void LocalSessionStore::saveSession(const KvtSnapshot& snapshot) const {
    writeSessionText(sessionText(snapshot));
}

void LocalSessionStore::writeSessionText(std::string_view text) const {
    writeFileAtomically(sessionFile(), text);
}

std::optional<KvtSnapshot> LocalSessionStore::loadSession() const {
    const auto bytes = readFileBytes(sessionFile());
    if (!bytes) {
        return std::nullopt;
    }
    const auto json = tryParseJson(*bytes);
    if (!json || !json->is_object()) {
        return std::nullopt;
    }
    // A session written by a later program would be misread, so it counts as none.
    if (const auto it = json->find("kvtVersion"); it != json->end()) {
        const auto version = json::integerValue<int>(*it);
        if (!version || (*version != 1 && *version != 2)) {
            return std::nullopt;
        }
    }
    try {
        return KvtSnapshot::fromJson(*json, zone_);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool LocalSessionStore::hasPersistedSession() const {
    std::error_code ec;
    return fs::exists(mapImageFile(), ec) && fs::exists(sessionFile(), ec);
}

void LocalSessionStore::clearSession() const {
    try {
        std::error_code ec;
        fs::remove(mapImageFile(), ec);
        fs::remove(sessionFile(), ec);
    } catch (const std::exception&) {
        // Clearing is best effort: a fresh scenario starts either way.
    }
}

void LocalSessionStore::writeMapImage(std::string_view bytes) const {
    writeFileAtomically(mapImageFile(), bytes);
}

void LocalSessionStore::copyMapImageFrom(const fs::path& source) const {
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        throw IoError("Cannot read " + source.string());
    }
    AtomicFileWriter out(mapImageFile());
    // A big map is copied through a small buffer rather than held whole beside its pixels.
    std::string buffer(std::size_t{1} << 20, '\0');
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const std::streamsize got = in.gcount();
        if (got > 0) {
            out.write(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        }
    }
    if (in.bad()) {
        throw IoError("Cannot read " + source.string());
    }
    out.commit();
}

void LocalSessionStore::removeMapImage() const {
    const fs::path file = mapImageFile();
    std::error_code ec;
    fs::remove(file, ec);
    if (ec) {
        throw IoError("Cannot remove " + file.string() + ": " + ec.message());
    }
}

}  // namespace korvalt
