#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/errors.h"

struct zip;
struct zip_file;

namespace korvalt {

// One regular file to write into an archive. The bytes are only borrowed until writeZipArchive
// returns.
struct ZipEntryToWrite {
    std::string name;  // UTF-8
    std::string_view bytes;
    // Deflate level 1 (fastest) to 9 (smallest); 0 takes the library's default.
    int deflateLevel = 0;
};

// Told how far the writing of an archive has come, from 0 to 1, as its entries are compressed;
// false gives the writing up.
using ZipWriteProgress = std::function<bool(double done)>;

// Builds a ZIP archive in memory with the entries in the given order, each compressed with
// Deflate and flagged with its UTF-8 name. Throws FormatError when the ZIP library refuses, and
// when `progress` gives the writing up.
std::string writeZipArchive(std::span<const ZipEntryToWrite> entries,
                            const ZipWriteProgress& progress = {});

// One entry of an archive inflated a piece at a time, for readers that look at its content as it
// comes. The archive's reader must outlive it.
class ZipEntryStream {
  public:
    ZipEntryStream(ZipEntryStream&& other) noexcept;
    ZipEntryStream& operator=(ZipEntryStream&&) = delete;
    ZipEntryStream(const ZipEntryStream&) = delete;
    ZipEntryStream& operator=(const ZipEntryStream&) = delete;
    ~ZipEntryStream();

    // Inflates up to `size` more bytes into `out`; 0 at the end of the entry. Throws FormatError
    // for a damaged entry (bad data, CRC mismatch, unsupported method).
    std::size_t read(char* out, std::size_t size);

  private:
    friend class ZipReader;
    explicit ZipEntryStream(::zip_file* file) : file_(file) {}
    ::zip_file* file_;
};

// An archive refused whole because the central record of one entry declares its inflated size
// as 0xFFFFFFFF, the ZIP64 marker, without the ZIP64 field that would hold the real size: the
// library looks for that field before it describes a single entry. The declared size is the
// marker itself, 4 GiB less a byte, as a reader without ZIP64 takes it: past any bound an entry
// of ours has, so a reader that bounds the entry refuses it for its size.
class ZipDeclaredSizeError : public FormatError {
  public:
    ZipDeclaredSizeError(std::string entry, std::uint64_t declaredSize);

    const std::string& entry() const { return entry_; }
    std::uint64_t declaredSize() const { return declaredSize_; }

  private:
    std::string entry_;
    std::uint64_t declaredSize_;
};

// A ZIP archive read from memory. The bytes must outlive the reader.
class ZipReader {
  public:
    struct Entry {
        std::string name;
        // A folder entry: its name ends in "/".
        bool isDirectory = false;
        // The size the archive declares the entry inflates to, when it declares one. Only a
        // claim: a damaged or hostile archive may declare less than the entry holds, so a reader
        // refuses an entry declared over its bound at once and still caps what it inflates.
        std::optional<std::uint64_t> declaredSize;
    };

    // Throws FormatError with the ZIP library's reason when the bytes are not a readable archive,
    // ZipDeclaredSizeError when that reason is an entry's size left to a ZIP64 field it lacks,
    // and a FormatError naming the entry when another of its fields is.
    explicit ZipReader(std::string_view bytes);
    // The reader keeps a view of the bytes: a temporary would be gone before the first read.
    explicit ZipReader(std::string&& bytes) = delete;
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    std::size_t entryCount() const { return count_; }
    // Throws FormatError when the entry cannot be described.
    Entry entry(std::size_t index) const;

    // Inflates the entry, counting the bytes as they come rather than trusting the size the
    // archive declares: none as soon as more than `maxBytes` arrive, without inflating further.
    // Throws FormatError for a damaged entry (bad data, CRC mismatch, unsupported method).
    std::optional<std::string> read(std::size_t index, std::uint64_t maxBytes) const;
    // The same, handing the entry to `sink` a piece at a time instead of holding it: false as
    // soon as more than `maxBytes` arrive, the sink having had at most `maxBytes` of them.
    bool readTo(std::size_t index, std::uint64_t maxBytes,
                const std::function<void(std::string_view)>& sink) const;
    // The entry to inflate a piece at a time. Throws FormatError when it cannot be opened.
    ZipEntryStream open(std::size_t index) const;

  private:
    zip* archive_ = nullptr;
    std::size_t count_ = 0;
};

}  // namespace korvalt
