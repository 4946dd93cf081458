#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace korvalt {

// Who may read a file the atomic writer creates.
enum class FileAccess {
    ordinary,   // 0644: the owner writes, everyone reads
    ownerOnly,  // 0600 from the moment the file exists: for secrets
};

// Replaces a whole file so that readers see either the old content or the new, never a mix:
// the bytes go to a temporary file in the same folder, which is flushed to disk and then
// renamed over the target. Until commit() nothing visible changes; a writer destroyed without
// commit() removes its temporary file. Writers of one path are serialised.
class AtomicFileWriter {
  public:
    // Creates the temporary file (and the target's folder when missing). Throws IoError.
    explicit AtomicFileWriter(std::filesystem::path target,
                              FileAccess access = FileAccess::ordinary);
    ~AtomicFileWriter();

    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Throws IoError.
    void write(std::string_view bytes);
    // Flushes, syncs and renames over the target. Throws IoError; the target is then unchanged.
    void commit();

    const std::filesystem::path& temporaryPath() const { return tempPath_; }

  private:
    void discard() noexcept;

    std::filesystem::path target_;
    std::filesystem::path tempPath_;
    std::shared_ptr<std::mutex> pathLock_;
    std::unique_lock<std::mutex> lock_;
    int fd_ = -1;
    FileAccess access_;
    bool committed_ = false;
};

// The whole file in one call. Throws IoError.
void writeFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                         FileAccess access = FileAccess::ordinary);

// The whole file's bytes; none when it is missing or unreadable.
std::optional<std::string> readFileBytes(const std::filesystem::path& path);

}  // namespace korvalt
