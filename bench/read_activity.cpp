// Reads one FIT or GPX file as the application does when the user opens it, and exits: the file
// read, ActivityFiles::load, and, unless --load-only, the import into metric series that the
// field screen makes (importGpxOrFit, the track points, and the series bundle of every channel
// the file offers). Prints the point, sample and series counts. Built to be timed as a whole
// process (bench/activity_vs_gpsbabel.sh), where the first load pays every page it touches.
//   read_activity [--load-only] [--mapped] FILE
// The file is read into memory as the application's file dialog reads it; with --mapped it is
// mapped instead, so that the reading is measured without the copy of the file.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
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
    std::fputs("usage: read_activity [--load-only] [--mapped] FILE\n", stderr);
    return 2;
}

// A file mapped read-only for the life of the object.
class MappedFile {
  public:
    explicit MappedFile(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return;
        }
        struct stat info {};
        if (::fstat(fd, &info) == 0 && info.st_size > 0) {
            size_ = static_cast<std::size_t>(info.st_size);
            void* data = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
            data_ = data == MAP_FAILED ? nullptr : data;
        }
        ::close(fd);
    }
    ~MappedFile() {
        if (data_ != nullptr) {
            ::munmap(data_, size_);
        }
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    bool ok() const { return data_ != nullptr; }
    std::span<const std::uint8_t> bytes() const {
        return {static_cast<const std::uint8_t*>(data_), size_};
    }

  private:
    void* data_ = nullptr;
    std::size_t size_ = 0;
};

void printLoad(const korvalt::ActivityLoadResult& result) {
    std::size_t samples = 0;
    for (const auto& entry : result.activity.channels) {
        samples += entry.samples.size();
    }
    std::printf("points %zu channel-samples %zu diagnostics %zu\n", result.activity.points.size(),
                samples, result.diagnostics.size());
}

void printImport(const korvalt::ImportedActivity& activity) {
    const auto track = activity.trackPoints();
    const korvalt::MetricSeriesBundle series = activity.toSeriesBundle(activity.channels);
    std::printf("points %zu samples %zu series %zu\n", track.size(), activity.samples.size(),
                series.series().size());
}

}  // namespace

int main(int argc, char** argv) {
    using namespace korvalt;
    bool loadOnly = false;
    bool mapped = false;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--load-only") {
            loadOnly = true;
        } else if (arg == "--mapped") {
            mapped = true;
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
        if (mapped) {
            const MappedFile file(path);
            if (!file.ok()) {
                std::fprintf(stderr, "cannot map %s\n", path.c_str());
                return 1;
            }
            const auto format = detectActivityImportFormat(file.bytes());
            if (!format) {
                std::fprintf(stderr, "%s is neither FIT nor GPX\n", path.c_str());
                return 1;
            }
            if (loadOnly) {
                printLoad(ActivityFiles::load(file.bytes(), activityFileFormatOf(*format)));
            } else {
                printImport(importGpxOrFit(file.bytes(), format));
            }
            return 0;
        }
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
            printLoad(ActivityFiles::load(std::move(*text), activityFileFormatOf(*format)));
        } else {
            printImport(importGpxOrFit(std::move(*text), format));
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
