// fuzz_replay <target> <folder or file>...: feeds every file of the given folders (or the given
// files) once through the entry point of fuzz/<target>_fuzz.cpp.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_entry.h"

namespace {

using Entry = int (*)(const std::uint8_t*, std::size_t);

void replay(Entry entry, const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
    entry(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

Entry findEntry(std::string_view name) {
    for (std::size_t i = 0; i < korvalt::kFuzzEntryCount; ++i) {
        if (name == korvalt::kFuzzEntries[i].name) {
            return korvalt::kFuzzEntries[i].run;
        }
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    const Entry entry = argc > 1 ? findEntry(argv[1]) : nullptr;
    if (entry == nullptr) {
        std::fprintf(stderr, "usage: fuzz_replay <target> <folder or file>...\ntargets:");
        for (std::size_t i = 0; i < korvalt::kFuzzEntryCount; ++i) {
            std::fprintf(stderr, " %s", korvalt::kFuzzEntries[i].name);
        }
        std::fprintf(stderr, "\n");
        return 2;
    }
    std::size_t count = 0;
    for (int i = 2; i < argc; ++i) {
        const std::filesystem::path path(argv[i]);
        if (std::filesystem::is_directory(path)) {
            for (const auto& entryFile : std::filesystem::recursive_directory_iterator(path)) {
                if (entryFile.is_regular_file()) {
                    replay(entry, entryFile.path());
                    ++count;
                }
            }
        } else if (std::filesystem::is_regular_file(path)) {
            replay(entry, path);
            ++count;
        }
    }
    std::printf("replayed %zu inputs\n", count);
    return 0;
}
