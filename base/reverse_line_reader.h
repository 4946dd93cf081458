#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace korvalt {

// Reads a text file's lines from the last to the first without reading the rest of the file,
// so the newest records of an ever-growing JSON Lines file cost the same however long it gets.
// Lines are split at line feeds and given without them; a final line feed ends the last line
// rather than starting an empty one.
class ReverseLineReader {
  public:
    // The file as the writes asked so far leave it (base/pending_files.h). Throws IoError when it
    // cannot be opened (a missing file included).
    explicit ReverseLineReader(const std::filesystem::path& path);
    ~ReverseLineReader();
    ReverseLineReader(const ReverseLineReader&) = delete;
    ReverseLineReader& operator=(const ReverseLineReader&) = delete;

    // The line before the one given last; none once the first line has been given. Throws
    // IoError when reading fails.
    std::optional<std::string> previousLine();

  private:
    void readEarlierBlock();

    std::filesystem::path path_;
    int fd_ = -1;
    // The bytes from `bufferStart_` up to the end of the lines not yet given.
    std::string buffer_;
    std::uint64_t bufferStart_ = 0;
    std::size_t blockSize_;
    bool started_ = false;
    bool finished_ = false;
};

}  // namespace korvalt
