#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/scenario/scenario_session_log_store.h"
#include "app/services/account/auth_session_store.h"
#include "app/services/account/lk_autosave_queue.h"
#include "app/services/file_secret_store.h"
#include "app/services/track_store.h"
#include "base/errors.h"
#include "base/local_zone.h"
#include "base/seams/clock.h"
#include "base/seams/folders.h"
#include "base/seams/preferences_store.h"
#include "base/seams/random_source.h"

// Any bytes found in one of the files the program keeps between runs (a file damaged by a crash,
// a full disk or a hand edit): the upload-queue index, the session log's active file and
// archive, the GPS track lines and the login-token file. Each store must read what it can and go
// on working; never crash, and never lose what it could read. A few properties are checked
// beyond "no crash": an item the queue lists survives the removal of another, a log the store
// read is written back unchanged, and track points read back as written.
//
// Input: byte 0 picks the file; the rest is its content.
namespace {

namespace fs = std::filesystem;

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

const korvalt::TempFolders& folders() {
    static const korvalt::TempFolders instance;
    return instance;
}

const korvalt::LocalZone& zone() {
    static const korvalt::FixedOffsetZone instance(std::chrono::hours(3));
    return instance;
}

void writeFile(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> idsOf(const std::vector<korvalt::LkAutosaveQueueItem>& items) {
    std::vector<std::string> ids;
    for (const auto& item : items) {
        ids.push_back(item.id);
    }
    return ids;
}

void uploadQueue(std::string_view bytes) {
    const korvalt::FakeClock clock(korvalt::Instant{} + std::chrono::hours(24 * 20000));
    korvalt::FixedRandomSource random(11);
    korvalt::LkAutosaveQueue queue(folders(), clock, random);
    const fs::path folder = queue.location();
    writeFile(folder / korvalt::LkAutosaveQueue::kIndexFileName, bytes);
    // A package the index may or may not name; a rebuilt index finds it.
    writeFile(folder / "0f0e0d0c-0b0a-4908-8706-050403020100_run.kvt", "PK");

    const auto before = queue.list();
    for (const auto& item : before) {
        (void)queue.readBytes(item);
    }
    try {
        const auto added =
            queue.enqueue("PK", std::string("S01"), std::nullopt, "run.kvt", std::string("Run"));
        auto expected = idsOf(before);
        expected.push_back(added.id);
        require(idsOf(queue.list()) == expected);
    } catch (const korvalt::KorvaltError&) {
    }
    const auto current = queue.list();
    if (!current.empty()) {
        const std::string doomed = current.front().id;
        try {
            queue.remove(doomed);
            std::vector<std::string> expected;
            for (const auto& id : idsOf(current)) {
                if (id != doomed) {
                    expected.push_back(id);
                }
            }
            require(idsOf(queue.list()) == expected);
        } catch (const korvalt::KorvaltError&) {
        }
    }
    (void)queue.pendingCount();
}

void activeLog(std::string_view bytes) {
    korvalt::ScenarioSessionLogStore store(folders(), {}, zone());
    writeFile(store.activePath(), bytes);
    const auto log = store.loadActive();
    if (!log) {
        return;
    }
    try {
        store.saveActive(*log);
    } catch (const korvalt::KorvaltError&) {
        // A number JSON cannot carry is refused on writing; the file then stays as it was.
        return;
    }
    require(store.loadActive() == log);
}

void logArchive(std::string_view bytes) {
    korvalt::ScenarioSessionLogStore store(folders(), {}, zone());
    writeFile(store.archivePath(), bytes);
    const auto recent = store.loadRecent();
    const std::string id = recent.empty() ? std::string("S") : recent.front().id();
    require(recent.empty() || store.archiveHolds(id));
    try {
        store.patchLkMeta(id, std::string("pkg-1"), true);
    } catch (const korvalt::KorvaltError&) {
        return;
    }
    const auto patched = store.loadRecent();
    // Patching never makes a readable log unreadable.
    require(patched.size() >= recent.size() || recent.size() == store.kRecentLimit);
    for (const auto& log : patched) {
        if (log.id() == id) {
            require(log.lkPackageId == "pkg-1" && log.lkPending);
        }
    }
}

void trackLines(std::string_view bytes, bool legacy) {
    const korvalt::TrackStore store(folders(), zone());
    writeFile(legacy ? store.legacyFile() : *folders().downloads() / "current.jsonl", bytes);
    const auto contents = store.loadCurrent();
    std::string lines;
    try {
        lines = korvalt::TrackStore::encodeLines(contents.points);
    } catch (const korvalt::JsonValueError&) {
        return;
    }
    const fs::path again = folders().temporary() / "track.jsonl";
    writeFile(again, lines);
    const auto reread = store.loadFile(again);
    require(reread.skippedLines == 0 && reread.points.size() == contents.points.size());
}

void tokenFile(std::string_view bytes) {
    const fs::path file = folders().root() / "secrets" / "secrets.json";
    writeFile(file, bytes);
    korvalt::FileSecretStore secrets(file);
    korvalt::MemoryPreferencesStore prefs;
    // A token an older install kept in the plain settings moves into the file.
    prefs.setString(korvalt::AuthSessionStore::kRefreshTokenKey, "refresh-0");
    prefs.setString(korvalt::AuthSessionStore::kEmailKey, "u1");
    (void)korvalt::AuthSessionStore(prefs, secrets).load();
    // Whatever the file held, it takes a new secret and gives it back.
    require(secrets.set("probe", "value"));
    require(secrets.get("probe") == "value");
    (void)secrets.remove(korvalt::AuthSessionStore::kAccessTokenKey);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    // Every input starts from empty folders.
    std::error_code ec;
    for (const auto& sub : {folders().documents(), *folders().downloads(), folders().temporary(),
                            folders().root() / "secrets"}) {
        fs::remove_all(sub, ec);
        fs::create_directories(sub, ec);
    }
    switch (data[0] % 6) {
        case 0:
            uploadQueue(bytes);
            break;
        case 1:
            activeLog(bytes);
            break;
        case 2:
            logArchive(bytes);
            break;
        case 3:
            trackLines(bytes, false);
            break;
        case 4:
            trackLines(bytes, true);
            break;
        default:
            tokenFile(bytes);
            break;
    }
    return 0;
}
