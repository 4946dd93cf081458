// The import and the open of a session whose one collection is as long as a session may hold it,
// each in a process of its own, for its time and whole-process peak memory measured from outside
// (bench/kvt_collections.sh runs them all under /usr/bin/time -v):
//   kvt_collections_read make <case> <file.kvt> [<session>]   writes the package of a case
//                                                      (its session alone), and the session's
//                                                      text alone too when named
//   kvt_collections_read import <file.kvt> <session>   reads the package (KvtExchange::unpack)
//                                                      and writes the session as the local store
//                                                      saves it: one line, a piece at a time
//   kvt_collections_read open <session>                reads the saved session as the local
//                                                      store loads it
// Cases: parallel_picks, completed_cubes, skipped_optional, reopened_cubes, fit_locks (100,000
// members each), colliding_names (a test payload, kept whole, of 100,000 names), and fixes_500k
// (the long-list reference of kvt_long_lists_texts.h).
#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "base/atomic_file_writer.h"
#include "bench/kvt_collection_texts.h"
#include "bench/kvt_long_lists_texts.h"
#include "core/kvt/kvt_exchange.h"
#include "core/kvt/kvt_snapshot.h"
#include "core/kvt/kvt_snapshot_lists.h"
#include "core/kvt/zip_archive.h"

namespace {

using namespace korvalt;

const FixedOffsetZone kUtc{std::chrono::seconds{0}};

// How much the snapshot holds, so that a reader that dropped a collection shows.
void describe(const KvtSnapshot& snapshot) {
    const auto& scenario = snapshot.session.scenario;
    std::size_t picks = 0;
    std::size_t cubes = 0;
    if (scenario) {
        const ScenarioProgress& p = scenario->progress;
        picks = p.parallelPicks.size();
        cubes = p.completedCubes.size() + p.skippedOptional.size() + p.reopenedCubes.size();
    }
    std::size_t payload = 0;
    for (const auto& test : snapshot.cognitive.tests) {
        payload += test.payload.size();
    }
    std::printf("read: %zu fixes, %zu picks, %zu cubes, %zu locks, %zu payload members\n",
                snapshot.session.rawGpsPoints.size(), picks, cubes,
                snapshot.session.gpsFitOverlay.locks.size(), payload);
}

int run(std::string_view command, int argc, char** argv) {
    if (command == "make" && (argc == 4 || argc == 5)) {
        const std::string name = argv[2];
        const std::string session =
            name == "fixes_500k" ? bench::text(name) : bench::collectionText(name);
        // A map image, so that what is placed on the map (the fit's locks) is kept: the reader
        // never decodes it.
        const std::string image = "\xFF\xD8\xFF\xD9";
        const ZipEntryToWrite entries[] = {{KvtExchange::kSessionEntryName, session},
                                           {KvtExchange::kImageEntryName, image}};
        writeFileAtomically(argv[3], writeZipArchive(entries));
        if (argc == 5) {
            writeFileAtomically(argv[4], session);
        }
        std::printf("%zu bytes of session\n", session.size());
        return 0;
    }
    if (command == "import" && argc == 4) {
        const std::optional<std::string> bytes = readFileBytes(argv[2]);
        if (!bytes) {
            std::fprintf(stderr, "cannot read %s\n", argv[2]);
            return 2;
        }
        const KvtUnpackResult result = KvtExchange::unpack(*bytes, kUtc);
        describe(result.snapshot);
        AtomicFileWriter writer(argv[3]);
        result.snapshot.writeJson(-1, [&writer](std::string_view piece) { writer.write(piece); });
        writer.commit();
        return 0;
    }
    if (command == "open" && argc == 3) {
        std::optional<std::string> bytes = readFileBytes(argv[2]);
        if (!bytes) {
            std::fprintf(stderr, "cannot read %s\n", argv[2]);
            return 2;
        }
        KvtSnapshotLists lists;
        const Json json = parseKvtSnapshotJson(*bytes, kUtc, lists);
        bytes.reset();
        describe(KvtSnapshot::fromJson(json, kUtc, &lists));
        return 0;
    }
    std::fprintf(stderr,
                 "usage: kvt_collections_read make <case> <file.kvt> [<session>] | import "
                 "<file.kvt> <session> | open <session>\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc > 1 ? argv[1] : "", argc, argv);
    } catch (const std::exception& e) {
        std::printf("refused: %s\n", e.what());
        return 1;
    }
}
