// Reads one FIT or GPX file as the application does when the user opens it, and exits: the file
// read, ActivityFiles::load, and, unless --load-only, the import into metric series that the
// field screen makes (importGpxOrFit, the track points, and the series bundle of every channel
// the file offers). Prints the point, sample and series counts. Built to be timed as a whole
// process (bench/activity_vs_gpsbabel.sh), where the first load pays every page it touches.
//   read_activity [--load-only] FILE
#include <cstdint>
#include <cstdio>
#include <exception>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "activity_files/api/activity_files_facade.h"
#include "base/atomic_file_writer.h"
#include "base/memory_reuse.h"
#include "core/import/activity_import.h"

namespace {

int usage() {
    std::fputs("usage: read_activity [--load-only] FILE\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace korvalt;
    bool loadOnly = false;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--load-only") {
            loadOnly = true;
        } else if (path.empty() && !arg.starts_with("--")) {
            path = arg;
        } else {
            return usage();
        }
    }
    if (path.empty()) {
        return usage();
    }
    keepFreedMemoryForReuse();  // as the application sets memory up at start-up
    try {
        auto text = readFileBytes(path);
        if (!text) {
            std::fprintf(stderr, "cannot read %s\n", path.c_str());
            return 1;
        }
        const std::span<const std::uint8_t> bytes(
            reinterpret_cast<const std::uint8_t*>(text->data()), text->size());
        const auto format = detectActivityImportFormat(bytes);
        if (!format) {
            std::fprintf(stderr, "%s is neither FIT nor GPX\n", path.c_str());
            return 1;
        }
        if (loadOnly) {
            const ActivityLoadResult result =
                ActivityFiles::load(std::move(*text), activityFileFormatOf(*format));
            std::size_t samples = 0;
            for (const auto& entry : result.activity.channels) {
                samples += entry.samples.size();
            }
            std::printf("points %zu channel-samples %zu diagnostics %zu\n",
                        result.activity.points.size(), samples, result.diagnostics.size());
            return 0;
        }
        const ImportedActivity activity = importGpxOrFit(std::move(*text), format);
        const auto track = activity.trackPoints();
        const MetricSeriesBundle series = activity.toSeriesBundle(activity.channels);
        std::printf("points %zu samples %zu series %zu\n", track.size(), activity.samples.size(),
                    series.series().size());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
