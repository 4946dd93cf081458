#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/scenario/scenario_session_log_store.h"
#include "base/atomic_file_writer.h"
#include "base/errors.h"
#include "base/iso8601.h"
#include "base/seams/clock.h"
#include "base/seams/folders.h"
#include "base/seams/random_source.h"

namespace korvalt::session_log_test {

inline Instant utc(std::string_view text) {
    static const FixedOffsetZone zone{std::chrono::seconds{0}};
    return parseIsoInstant(text, zone);
}

// Random bytes from a script: the n-th UUID (from 1) is made of bytes all equal to n, so
// tests know every id in advance.
class ScriptedUuids final : public RandomSource {
  public:
    std::vector<std::uint8_t> secureBytes(std::size_t count) override {
        ++calls_;
        return std::vector<std::uint8_t>(count, static_cast<std::uint8_t>(calls_));
    }
    std::uint64_t seed() override { return calls_; }

    static std::string nth(int n) {
        ScriptedUuids source;
        std::string id;
        for (int i = 0; i < n; ++i) {
            id = source.uuidV4();
        }
        return id;
    }

  private:
    int calls_ = 0;
};

// A store over a temporary documents folder whose writes can be made to fail between writing
// the new bytes and making them the file.
struct StoreFixture {
    TempFolders folders;
    bool failCommits = false;
    // When set, only writes of the file with this name fail.
    std::string failOnly;
    ScenarioSessionLogStore store{
        folders, [this](const std::filesystem::path& target) {
            if (failCommits && (failOnly.empty() || target.filename() == failOnly)) {
                throw IoError("injected fault before replacing " + target.string());
            }
        }};

    std::filesystem::path active() { return store.activePath(); }
    std::filesystem::path archive() { return store.archivePath(); }
    std::optional<std::string> bytes(const std::filesystem::path& path) {
        return readFileBytes(path);
    }
    void put(const std::filesystem::path& path, std::string_view content) {
        writeFileAtomically(path, content);
    }
    // The archive's lines, without their line feeds.
    std::vector<std::string> archiveLines() {
        std::vector<std::string> out;
        const auto text = bytes(archive());
        if (!text) {
            return out;
        }
        std::size_t start = 0;
        while (start < text->size()) {
            const std::size_t feed = text->find('\n', start);
            out.push_back(text->substr(start, feed - start));
            start = feed == std::string::npos ? text->size() : feed + 1;
        }
        return out;
    }
};

}  // namespace korvalt::session_log_test
