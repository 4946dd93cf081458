// A package read through the program's package reader (KvtExchange::unpack) in a process of its
// own, for its whole-process peak memory and time measured from outside:
//   kvt_package_read make <case> <file.kvt>   writes the package of a case of
//                                             kvt_long_lists_texts.h (its session alone)
//   kvt_package_read read <file.kvt>          reads it and says what it held or why it was refused
// e.g. /usr/bin/time -f "%e s %M kB" kvt_package_read read empty_objects.kvt
#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "base/atomic_file_writer.h"
#include "bench/kvt_long_lists_texts.h"
#include "core/kvt/kvt_exchange.h"
#include "core/kvt/zip_archive.h"

int main(int argc, char** argv) {
    using namespace korvalt;
    const std::string_view command = argc > 1 ? argv[1] : "";
    if (command == "make" && argc == 4) {
        const std::string session = bench::text(argv[2]);
        const ZipEntryToWrite entries[] = {{KvtExchange::kSessionEntryName, session}};
        writeFileAtomically(argv[3], writeZipArchive(entries));
        std::printf("%zu bytes of session\n", session.size());
        return 0;
    }
    if (command == "read" && argc == 3) {
        std::optional<std::string> bytes = readFileBytes(argv[2]);
        if (!bytes) {
            std::fprintf(stderr, "cannot read %s\n", argv[2]);
            return 2;
        }
        try {
            const FixedOffsetZone utc{std::chrono::seconds{0}};
            const KvtUnpackResult result = KvtExchange::unpack(*bytes, utc);
            std::printf("read: %zu fixes\n", result.snapshot.session.rawGpsPoints.size());
        } catch (const std::exception& e) {
            std::printf("refused: %s\n", e.what());
        }
        return 0;
    }
    std::fprintf(stderr, "usage: kvt_package_read make <case> <file.kvt> | read <file.kvt>\n");
    return 2;
}
