// Kills (kill -9) a process that replaces the saved session over and over, at random moments,
// and starts again after each kill, counting what the start finds. Two writers:
//   hub:  restores two packages at the hub in turn (map, session and track of each);
//   file: File → map in the field screen with two pictures in turn (map and session).
// After each kill the session store opens, as at the program's start, and the SHA-256 of each
// file of the saved set (map image, session, current track; a missing file counts as such) is
// compared with the two whole sets. Files in the set's folders that are not its own are counted
// before the start and after it.
//   saved_set_kills [KILLS [SEED]]        (300 kills of each writer by default)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QCryptographicHash>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/field/field_controller.h"
#include "app/services/fake_app_services.h"
#include "app/services/import_kvt_at_hub.h"
#include "app/services/local_session_store.h"
#include "app/services/track_store.h"
#include "app/tests/support/quiet_field_ports.h"
#include "base/atomic_file_writer.h"
#include "base/seams/file_dialogs.h"
#include "core/kvt/kvt_exchange.h"

namespace korvalt {
namespace {

namespace fs = std::filesystem;

// The hash of every file of the saved set; "-" for a missing one.
using SetHashes = std::vector<std::string>;

std::vector<fs::path> setFiles(const Folders& folders) {
    const fs::path map = folders.documents() / "korvalt" / "local_map";
    return {map / "map_image.jpg", map / "session.json", *folders.downloads() / "current.jsonl"};
}

SetHashes hashes(const Folders& folders) {
    SetHashes out;
    for (const fs::path& f : setFiles(folders)) {
        const auto bytes = readFileBytes(f);
        out.push_back(bytes ? QCryptographicHash::hash(QByteArray::fromStdString(*bytes),
                                                       QCryptographicHash::Sha256)
                                  .toHex()
                                  .toStdString()
                            : "-");
    }
    return out;
}

int strangers(const Folders& folders) {
    int out = 0;
    for (const fs::path& folder :
         {folders.documents() / "korvalt" / "local_map", *folders.downloads()}) {
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            out += name != "map_image.jpg" && name != "session.json" && name != "current.jsonl";
        }
    }
    return out;
}

struct Tally {
    int kills = 0;
    int wholeOld = 0;  // the set the writer started from
    int wholeNew = 0;  // the other one
    int mixed = 0;
    int strangersBeforeStart = 0;
    int strangersAfterStart = 0;
    int hashesCompared = 0;
};

// Runs `writeForever` (which alternates the two sets, the first write making `second`) in a child
// killed after a random pause, `kills` times; `putBackFirst` restores the first set before each.
Tally killLoop(const Folders& folders, const SetHashes& first, const SetHashes& second, int kills,
               std::mt19937& random, const std::function<void()>& putBackFirst,
               const std::function<void()>& writeForever, int maxPauseUs) {
    Tally t;
    std::uniform_int_distribution<int> pause(0, maxPauseUs);
    for (int i = 0; i < kills; ++i) {
        putBackFirst();
        const pid_t child = ::fork();
        if (child < 0) {
            std::perror("fork");
            std::exit(1);
        }
        if (child == 0) {
            try {
                writeForever();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "writer failed: %s\n", e.what());
            }
            ::_exit(1);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!WIFSIGNALED(status)) {
            std::fprintf(stderr, "the writer ended by itself (%d)\n", status);
            std::exit(1);
        }
        ++t.kills;
        t.strangersBeforeStart += strangers(folders);
        // The next start: the stores open.
        LocalSessionStore{folders};
        TrackStore{folders};
        const SetHashes now = hashes(folders);
        t.hashesCompared += static_cast<int>(now.size());
        if (now == first) {
            ++t.wholeOld;
        } else if (now == second) {
            ++t.wholeNew;
        } else {
            ++t.mixed;
        }
        t.strangersAfterStart += strangers(folders);
    }
    return t;
}

void print(const char* writer, const Tally& t) {
    std::printf(
        "%-5s kills %d: whole first set %d, whole second set %d, mixed %d; "
        "hashes compared %d; stray files before start %d, after start %d\n",
        writer, t.kills, t.wholeOld, t.wholeNew, t.mixed, t.hashesCompared, t.strangersBeforeStart,
        t.strangersAfterStart);
}

std::string packageOf(const char* scenarioId, char mapByte, bool withTrack) {
    Json json = Json::parse(readFileBytes(fs::path(KORVALT_SOURCE_DIR) / "testdata" / "kvt" /
                                          "session_snapshot_full.json")
                                .value());
    json["scenario"]["id"] = scenarioId;
    if (!withTrack) {
        json["rawGpsPoints"] = Json::array();
    }
    return KvtExchange::pack(std::string(400 * 1024 + 5, mapByte), KvtSnapshot::fromJson(json));
}

Tally hubLoop(int kills, std::mt19937& random) {
    TempFolders folders;
    MemoryPreferencesStore prefs;
    FakeImageDecoder images;
    const std::string a = packageOf("S02", 'A', true);
    const std::string b = packageOf("S04", 'B', false);
    const auto import = [&](const std::string& bytes) {
        importKvtAtHub(bytes, prefs, folders, images);
    };
    import(b);
    const SetHashes setB = hashes(folders);
    import(a);
    const SetHashes setA = hashes(folders);
    // One import's time, so that the pauses cover a few of them.
    const auto start = std::chrono::steady_clock::now();
    import(a);
    const auto oneUs = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
    return killLoop(
        folders, setA, setB, kills, random, [&] { import(a); },
        [&] {
            for (int i = 0;; ++i) {
                import(i % 2 == 0 ? b : a);
            }
        },
        static_cast<int>(3 * oneUs + 200));
}

// The scenario catalogue the program ships, as its asset source reads it.
void putShippedAssets(MemoryAssetSource& assets) {
    const fs::path root = fs::path(KORVALT_SOURCE_DIR) / "assets";
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            if (auto bytes = readFileBytes(entry.path())) {
                assets.put("assets/" + fs::relative(entry.path(), root).string(),
                           std::move(*bytes));
            }
        }
    }
}

Tally fileLoop(int kills, std::mt19937& random) {
    FakeAppServices fake;
    putShippedAssets(fake.assets);
    QuietFieldPorts ports;
    const fs::path pictureA = fake.folders.root() / "pictures" / "a.png";
    const fs::path pictureB = fake.folders.root() / "pictures" / "b.png";
    writeFileAtomically(pictureA, std::string(400 * 1024 + 1, 'a'));
    writeFileAtomically(pictureB, std::string(300 * 1024 + 7, 'b'));
    FieldLaunch launch;
    launch.scenarioId = "S01";
    FieldController c(fake.services(), ports, std::move(launch));
    c.start("en");
    // The two pictures decode to different sizes, so their sessions differ.
    const auto pick = [&](const fs::path& picture) {
        fake.images.setSize(picture == pictureA ? 640 : 800, picture == pictureA ? 480 : 600);
        c.onFile();
        fake.fileDialogs.answerPick(readPickedFile(picture));
    };
    // The first picks settle what the scenario notes at a map's first load.
    for (int i = 0; i < 3; ++i) {
        pick(pictureB);
        pick(pictureA);
    }
    pick(pictureB);
    const SetHashes setB = hashes(fake.folders);
    pick(pictureA);
    const SetHashes setA = hashes(fake.folders);
    std::map<fs::path, std::optional<std::string>> filesA;
    for (const fs::path& f : setFiles(fake.folders)) {
        filesA[f] = readFileBytes(f);
    }
    const auto start = std::chrono::steady_clock::now();
    pick(pictureA);
    const auto oneUs = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
    return killLoop(
        fake.folders, setA, setB, kills, random,
        [&] {
            for (const auto& [file, bytes] : filesA) {
                if (bytes) {
                    writeFileAtomically(file, *bytes);
                } else {
                    fs::remove(file);
                }
            }
        },
        [&] {
            for (int i = 0;; ++i) {
                pick(i % 2 == 0 ? pictureB : pictureA);
            }
        },
        static_cast<int>(3 * oneUs + 200));
}

}  // namespace
}  // namespace korvalt

int main(int argc, char** argv) {
    using namespace korvalt;
    const int kills = argc > 1 ? std::atoi(argv[1]) : 300;
    std::mt19937 random(argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 1u);
    try {
        print("hub", hubLoop(kills, random));
        print("file", fileLoop(kills, random));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
