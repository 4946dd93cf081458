#include "core/kvt/zip_archive.h"

#include <zip.h>

#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/errors.h"
#include "base/text.h"

namespace korvalt {
namespace {

std::string libraryReason(zip_error_t* error) {
    return zip_error_strerror(error);
}

[[noreturn]] void failWith(std::string_view what, zip_error_t* error) {
    std::string message(what);
    message += ": ";
    message += libraryReason(error);
    throw FormatError(message);
}

struct SourceDeleter {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using SourcePtr = std::unique_ptr<zip_source_t, SourceDeleter>;

struct ArchiveDiscarder {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveDiscarder>;

// The whole content of a buffer source after the archive was written into it.
std::string drainSource(zip_source_t* source) {
    if (zip_source_open(source) < 0) {
        failWith("Cannot read the written ZIP archive", zip_source_error(source));
    }
    std::string out;
    std::array<char, 64 * 1024> chunk{};
    for (;;) {
        const zip_int64_t n = zip_source_read(source, chunk.data(), chunk.size());
        if (n < 0) {
            const std::string reason = libraryReason(zip_source_error(source));
            zip_source_close(source);
            throw FormatError("Cannot read the written ZIP archive: " + reason);
        }
        if (n == 0) {
            break;
        }
        out.append(chunk.data(), static_cast<std::size_t>(n));
    }
    zip_source_close(source);
    return out;
}

std::uint32_t readLe(std::string_view bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return value;
}

constexpr std::uint32_t kZip64Marker = 0xFFFFFFFFu;
constexpr std::uint32_t kZip64FieldId = 0x0001u;

// An entry whose central record leaves a field to a ZIP64 extra field it does not carry.
struct LackingZip64 {
    std::string name;
    bool inflatedSize = false;  // the field left is the inflated size
};

bool hasZip64Field(std::string_view extra) {
    for (std::size_t at = 0; at + 4 <= extra.size();) {
        if (readLe(extra, at, 2) == kZip64FieldId) {
            return true;
        }
        at += 4 + readLe(extra, at + 2, 2);
    }
    return false;
}

// The first entry of the central directory that marks a size or its offset for ZIP64
// (0xFFFFFFFF) without a ZIP64 field. The library (1.7) looks that field up as it reads the
// directory, finds none, and refuses the whole archive as ZIP_ER_NOENT, "No such file", a reason
// that names neither the entry nor the size. None when the directory cannot be walked here (a
// ZIP64 directory, one cut short) or no entry lacks the field.
std::optional<LackingZip64> entryLackingZip64(std::string_view bytes) {
    // The end record: 22 bytes and a comment of at most 64 KiB, found from the end.
    constexpr std::size_t kEndRecord = 22;
    if (bytes.size() < kEndRecord) {
        return std::nullopt;
    }
    const std::size_t lowest =
        bytes.size() - kEndRecord > 0xFFFF ? bytes.size() - kEndRecord - 0xFFFF : 0;
    std::optional<std::size_t> end;
    for (std::size_t at = bytes.size() - kEndRecord + 1; at-- > lowest;) {
        if (readLe(bytes, at, 4) == 0x06054b50u) {
            end = at;
            break;
        }
    }
    if (!end) {
        return std::nullopt;
    }
    const std::uint32_t count = readLe(bytes, *end + 10, 2);
    std::size_t at = readLe(bytes, *end + 16, 4);
    // Central record: sizes at 20 and 24, name, extra and comment lengths at 28, 30 and 32,
    // offset at 42, name at 46.
    for (std::uint32_t i = 0; i < count && at + 46 <= bytes.size(); ++i) {
        if (readLe(bytes, at, 4) != 0x02014b50u) {
            return std::nullopt;
        }
        const std::size_t nameLength = readLe(bytes, at + 28, 2);
        const std::size_t extraLength = readLe(bytes, at + 30, 2);
        const std::size_t next = at + 46 + nameLength + extraLength + readLe(bytes, at + 32, 2);
        if (next > bytes.size()) {
            return std::nullopt;
        }
        const bool inflated = readLe(bytes, at + 24, 4) == kZip64Marker;
        const bool marked = inflated || readLe(bytes, at + 20, 4) == kZip64Marker ||
                            readLe(bytes, at + 42, 4) == kZip64Marker;
        if (marked && !hasZip64Field(bytes.substr(at + 46 + nameLength, extraLength))) {
            return LackingZip64{std::string(bytes.substr(at + 46, nameLength)), inflated};
        }
        at = next;
    }
    return std::nullopt;
}

// Why the library refused the archive, told by the entry when that is the reason.
[[noreturn]] void failToOpen(std::string_view bytes, zip_error_t* error) {
    if (zip_error_code_zip(error) == ZIP_ER_NOENT) {
        if (const auto lacking = entryLackingZip64(bytes)) {
            if (lacking->inflatedSize) {
                throw ZipDeclaredSizeError(lacking->name, kZip64Marker);
            }
            throw FormatError("Not a readable ZIP archive: " + lacking->name +
                              " leaves a field to a ZIP64 extra field it does not have");
        }
    }
    failWith("Not a readable ZIP archive", error);
}

}  // namespace

ZipDeclaredSizeError::ZipDeclaredSizeError(std::string entry, std::uint64_t declaredSize)
    : FormatError("Not a readable ZIP archive: " + entry + " declares " +
                  describeSize(declaredSize) +
                  " (the ZIP64 marker) without the ZIP64 field that holds its size"),
      entry_(std::move(entry)),
      declaredSize_(declaredSize) {}

std::string writeZipArchive(std::span<const ZipEntryToWrite> entries,
                            const ZipWriteProgress& progress) {
    if (entries.empty()) {
        // libzip removes an archive left without entries instead of writing one; an empty
        // archive is its end-of-central-directory record alone.
        return std::string("PK\x05\x06", 4) + std::string(18, '\0');
    }
    zip_error_t error;
    zip_error_init(&error);
    SourcePtr target(zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!target) {
        failWith("Cannot create a ZIP archive", &error);
    }
    // zip_close releases the source it wrote to; keep it so the bytes can be taken out.
    zip_source_keep(target.get());
    ArchivePtr archive(zip_open_from_source(target.get(), ZIP_TRUNCATE, &error));
    if (!archive) {
        // The archive never took its reference, so drop the one kept above.
        zip_source_free(target.get());
        failWith("Cannot create a ZIP archive", &error);
    }

    for (const ZipEntryToWrite& entry : entries) {
        zip_source_t* data =
            zip_source_buffer(archive.get(), entry.bytes.data(), entry.bytes.size(), 0);
        if (data == nullptr) {
            failWith("Cannot add " + entry.name + " to the ZIP archive",
                     zip_get_error(archive.get()));
        }
        const zip_int64_t index =
            zip_file_add(archive.get(), entry.name.c_str(), data, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(data);
            failWith("Cannot add " + entry.name + " to the ZIP archive",
                     zip_get_error(archive.get()));
        }
        if (zip_set_file_compression(archive.get(), static_cast<zip_uint64_t>(index),
                                     ZIP_CM_DEFLATE,
                                     static_cast<zip_uint32_t>(entry.deflateLevel)) < 0) {
            failWith("Cannot compress " + entry.name, zip_get_error(archive.get()));
        }
    }

    // The library calls back from inside its own C code, where nothing may be thrown: a
    // give-up is noted and answered from its cancel callback.
    struct Told {
        const ZipWriteProgress& progress;
        bool givenUp = false;
    } told{progress};
    if (progress) {
        zip_register_progress_callback_with_state(
            archive.get(), 0.01,
            [](zip_t*, double done, void* state) {
                auto& t = *static_cast<Told*>(state);
                t.givenUp = t.givenUp || !t.progress(done);
            },
            nullptr, &told);
        zip_register_cancel_callback_with_state(
            archive.get(),
            [](zip_t*, void* state) { return static_cast<Told*>(state)->givenUp ? 1 : 0; }, nullptr,
            &told);
    }
    if (zip_close(archive.get()) < 0) {
        if (told.givenUp) {
            throw FormatError("The ZIP archive was given up while it was written");
        }
        failWith("Cannot write the ZIP archive", zip_get_error(archive.get()));
    }
    // zip_close freed the archive.
    (void)archive.release();
    return drainSource(target.get());
}

ZipReader::ZipReader(std::string_view bytes) {
    // libzip opens zero bytes as a new, empty archive; as input they are no archive at all.
    if (bytes.empty()) {
        throw FormatError("Not a readable ZIP archive: no bytes");
    }
    zip_error_t error;
    zip_error_init(&error);
    SourcePtr source(zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error));
    if (!source) {
        failWith("Not a readable ZIP archive", &error);
    }
    zip_t* archive = zip_open_from_source(source.get(), ZIP_RDONLY, &error);
    if (archive == nullptr) {
        failToOpen(bytes, &error);
    }
    // The archive now owns the source.
    (void)source.release();
    archive_ = archive;
    const zip_int64_t n = zip_get_num_entries(archive_, 0);
    count_ = n < 0 ? 0 : static_cast<std::size_t>(n);
}

ZipReader::~ZipReader() {
    zip_discard(archive_);
}

ZipReader::Entry ZipReader::entry(std::size_t index) const {
    const char* name = zip_get_name(archive_, index, ZIP_FL_ENC_GUESS);
    if (name == nullptr) {
        failWith("Unreadable ZIP entry", zip_get_error(archive_));
    }
    Entry out;
    out.name = name;
    out.isDirectory = !out.name.empty() && out.name.back() == '/';
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive_, index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) != 0) {
        out.declaredSize = stat.size;
    }
    return out;
}

ZipEntryStream::ZipEntryStream(ZipEntryStream&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)) {}

ZipEntryStream::~ZipEntryStream() {
    if (file_ != nullptr) {
        zip_fclose(file_);
    }
}

std::size_t ZipEntryStream::read(char* out, std::size_t size) {
    const zip_int64_t n = zip_fread(file_, out, size);
    if (n < 0) {
        failWith("Damaged ZIP entry", zip_file_get_error(file_));
    }
    return static_cast<std::size_t>(n);
}

ZipEntryStream ZipReader::open(std::size_t index) const {
    zip_file_t* file = zip_fopen_index(archive_, index, 0);
    if (file == nullptr) {
        failWith("Unreadable ZIP entry", zip_get_error(archive_));
    }
    return ZipEntryStream(file);
}

std::optional<std::string> ZipReader::read(std::size_t index, std::uint64_t maxBytes) const {
    std::string out;
    if (!readTo(index, maxBytes, [&out](std::string_view piece) { out.append(piece); })) {
        return std::nullopt;
    }
    return out;
}

bool ZipReader::readTo(std::size_t index, std::uint64_t maxBytes,
                       const std::function<void(std::string_view)>& sink) const {
    ZipEntryStream stream = open(index);
    std::uint64_t total = 0;
    std::array<char, 64 * 1024> chunk{};
    for (;;) {
        // Ask for at most one byte past the cap, so an oversized entry stops right there.
        const std::uint64_t room = maxBytes - total;
        const std::uint64_t want = room < chunk.size() ? room + 1 : chunk.size();
        const std::size_t n = stream.read(chunk.data(), static_cast<std::size_t>(want));
        if (n == 0) {
            return true;
        }
        if (static_cast<std::uint64_t>(n) > room) {
            return false;
        }
        total += n;
        sink(std::string_view(chunk.data(), n));
    }
}

}  // namespace korvalt
