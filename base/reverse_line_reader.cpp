#include "base/reverse_line_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/errors.h"
#include "base/pending_files.h"

namespace korvalt {

namespace {
constexpr std::size_t kFirstBlock = 64 * 1024;
constexpr std::size_t kLargestBlock = 64 * 1024 * 1024;
}  // namespace

ReverseLineReader::ReverseLineReader(const std::filesystem::path& path)
    : path_(path), fd_(openFileForReading(path)), blockSize_(kFirstBlock) {
    if (fd_ < 0) {
        throw IoError("Cannot open " + path.string());
    }
    struct stat info {};
    if (::fstat(fd_, &info) != 0 || info.st_size < 0) {
        ::close(fd_);
        throw IoError("Cannot read " + path.string());
    }
    bufferStart_ = static_cast<std::uint64_t>(info.st_size);
}

ReverseLineReader::~ReverseLineReader() {
    ::close(fd_);
}

void ReverseLineReader::readEarlierBlock() {
    const auto count = static_cast<std::size_t>(
        std::min<std::uint64_t>(bufferStart_, static_cast<std::uint64_t>(blockSize_)));
    std::string block(count, '\0');
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = ::pread(fd_, block.data() + got, count - got,
                                  static_cast<off_t>(bufferStart_ - count + got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            throw IoError("Cannot read " + path_.string());
        }
        got += static_cast<std::size_t>(n);
    }
    bufferStart_ -= count;
    buffer_.insert(0, block);
}

std::optional<std::string> ReverseLineReader::previousLine() {
    if (finished_) {
        return std::nullopt;
    }
    if (!started_) {
        started_ = true;
        if (bufferStart_ == 0) {
            finished_ = true;
            return std::nullopt;
        }
        readEarlierBlock();
        if (!buffer_.empty() && buffer_.back() == '\n') {
            buffer_.pop_back();
        }
    }
    // Bytes before `searchEnd` may hold a line feed; the tail after it was searched already.
    std::size_t searchEnd = buffer_.size();
    for (bool readForThisLine = false;; readForThisLine = true) {
        const std::size_t feed =
            searchEnd == 0 ? std::string::npos : buffer_.rfind('\n', searchEnd - 1);
        if (feed != std::string::npos) {
            std::string line = buffer_.substr(feed + 1);
            buffer_.resize(feed);
            return line;
        }
        if (bufferStart_ == 0) {
            finished_ = true;
            return std::move(buffer_);
        }
        if (readForThisLine) {
            // A line longer than a block is gathered in growing steps, so it costs linear
            // time rather than one copy of the gathered part per block.
            blockSize_ = std::min(blockSize_ * 2, kLargestBlock);
        }
        const std::size_t before = buffer_.size();
        readEarlierBlock();
        searchEnd = buffer_.size() - before;
    }
}

}  // namespace korvalt
