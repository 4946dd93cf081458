// Writes the large activity files the whole-process benchmark reads; they are never committed.
//   make_bench_activity fit|gpx|gpx-dense|gpx-untimed POINTS FILE
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "base/atomic_file_writer.h"
#include "bench/bench_activity_files.h"

// Builds one activity file's content in memory and writes it to the path in the third argument.
// The first argument picks the builder and the second gives its point count. The exit code tells
// the outcome: 0 when written, 1 when an exception stopped the work, 2 for a wrong argument count
// or an unknown kind.
int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: make_bench_activity fit|gpx|gpx-dense|gpx-untimed POINTS FILE\n",
                   stderr);
        return 2;
    }
    const std::string_view kind = argv[1];
    const int points = std::atoi(argv[2]);
    try {
        if (kind == "fit") {
            // The FIT builder returns a range of bytes, copied into a string to be handed to the
            // writer.
            const auto bytes = korvalt::bench::makeBenchFit(points);
            korvalt::writeFileAtomically(argv[3], std::string(bytes.begin(), bytes.end()));
        } else if (kind == "gpx") {
            korvalt::writeFileAtomically(argv[3], korvalt::bench::makeBenchGpx(points));
        } else if (kind == "gpx-dense") {
            korvalt::writeFileAtomically(argv[3], korvalt::bench::makeDenseGpx(points));
        } else if (kind == "gpx-untimed") {
            korvalt::writeFileAtomically(argv[3], korvalt::bench::makeUntimedGpx(points));
        } else {
            std::fputs("kind must be fit, gpx, gpx-dense or gpx-untimed\n", stderr);
            return 2;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
