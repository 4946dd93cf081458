#include "base/seams/file_dialogs.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "base/errors.h"
#include "base/pending_files.h"
#include "base/text.h"

namespace korvalt {

FilePick statPickedFile(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    // As this program's writes asked so far leave it: a file it has just written reads whole.
    const std::optional<std::uintmax_t> found = regularFileSize(path);
    std::error_code error;
    const std::uintmax_t size = found ? *found : std::filesystem::file_size(path, error);
    if (error) {
        return FilePick::failed("Cannot read " + name + ": " + error.message());
    }
    if (size > kMaxPickedFileBytes) {
        return FilePick::refusedForSize(
            PickedFile{path, name, {}, size, true},
            SizeBoundError(name + " is larger than 512 MB and cannot be opened", kPickedFilePart,
                           size, kMaxPickedFileBytes));
    }
    return FilePick::picked(PickedFile{path, name, {}, size, true});
}

FilePick readPickedFile(const std::filesystem::path& path) {
    FilePick pick = statPickedFile(path);
    if (!pick.ok()) {
        return pick;
    }
    try {
        pick.file.bytes = readPickedBytes(pick.file, kMaxPickedFileBytes, kPickedFilePart);
        pick.file.size = pick.file.bytes.size();
        pick.file.unread = false;
    } catch (const SizeBoundError& e) {
        return FilePick::refusedForSize(PickedFile{path, pick.file.name, {}, pick.file.size, true},
                                        e);
    } catch (const std::exception&) {
        return FilePick::failed("Cannot read " + pick.file.name);
    }
    return pick;
}

namespace {

SizeBoundError overBound(const std::string& name, std::optional<std::uint64_t> size,
                         std::uintmax_t maxBytes, const char* part) {
    const std::string said =
        size ? " takes " + describeSize(*size) + ", more than " : " takes more than ";
    return SizeBoundError(name + said + describeSize(maxBytes), part, size, maxBytes);
}

}  // namespace

std::optional<SizeBoundError> pickedFileOverBound(const PickedFile& file, std::uintmax_t maxBytes,
                                                  const char* part) {
    const std::uintmax_t size = file.unread ? file.size : file.bytes.size();
    if (size <= maxBytes) {
        return std::nullopt;
    }
    return overBound(file.name, size, maxBytes, part);
}

std::optional<SizeBoundError> pickedFileOverBound(const FilePick& pick, std::uintmax_t maxBytes,
                                                  const char* part) {
    if (pick.tooLarge) {
        if (maxBytes >= pick.tooLarge->bound()) {
            return pick.tooLarge;  // the dialog's bound is the tighter one
        }
        return overBound(pick.file.name, pick.tooLarge->bytes(), maxBytes, part);
    }
    if (!pick.ok()) {
        return std::nullopt;
    }
    return pickedFileOverBound(pick.file, maxBytes, part);
}

std::string readPickedBytes(PickedFile& file, std::uintmax_t maxBytes, const char* part) {
    if (!file.unread) {
        if (const auto over = pickedFileOverBound(file, maxBytes, part)) {
            throw *over;
        }
        return std::move(file.bytes);
    }
    const int fd = openFileForReading(file.path);
    if (fd < 0) {
        throw IoError("Cannot read " + file.name);
    }
    // Reads until the end or `want` bytes; false on a read error.
    const auto readUpTo = [fd](char* into, std::size_t want, std::size_t& got) {
        got = 0;
        while (got < want) {
            const ssize_t n = ::read(fd, into + got, want - got);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                return false;
            }
            if (n == 0) {
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        return true;
    };
    // Room for the size it was picked with; a file grown since stops one byte past the bound.
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(std::min(file.size, maxBytes)));
    std::size_t got = 0;
    bool ok = readUpTo(bytes.data(), bytes.size(), got);
    if (ok && got == bytes.size()) {
        constexpr std::size_t kPiece = std::size_t{1} << 20;
        std::string piece(kPiece, '\0');
        for (;;) {
            const std::uintmax_t room = maxBytes - got;
            const std::size_t want = room < kPiece ? static_cast<std::size_t>(room) + 1 : kPiece;
            std::size_t n = 0;
            ok = readUpTo(piece.data(), want, n);
            if (!ok || n == 0) {
                break;
            }
            if (n > room) {
                ::close(fd);
                throw SizeBoundError(file.name + " has grown past " + describeSize(maxBytes), part,
                                     std::nullopt, maxBytes);
            }
            bytes.append(piece.data(), n);
            got += n;
        }
    }
    ::close(fd);
    if (!ok) {
        throw IoError("Cannot read " + file.name);
    }
    bytes.resize(got);
    file.bytes.clear();
    return bytes;
}

void FakeFileDialogs::openFile(std::optional<std::filesystem::path> startFolder,
                               PickCallback done) {
    requests_.push_back({Kind::openFile, std::move(startFolder), {}, ImageSource::gallery});
    pending_.push_back({std::move(done), nullptr});
}

void FakeFileDialogs::saveFile(std::optional<std::filesystem::path> startFolder,
                               std::string suggestedName, PathCallback done) {
    requests_.push_back(
        {Kind::saveFile, std::move(startFolder), std::move(suggestedName), ImageSource::gallery});
    pending_.push_back({nullptr, std::move(done)});
}

void FakeFileDialogs::chooseFolder(std::optional<std::filesystem::path> startFolder,
                                   PathCallback done) {
    requests_.push_back({Kind::chooseFolder, std::move(startFolder), {}, ImageSource::gallery});
    pending_.push_back({nullptr, std::move(done)});
}

void FakeFileDialogs::pickImage(ImageSource source, PickCallback done) {
    requests_.push_back({Kind::pickImage, std::nullopt, {}, source});
    pending_.push_back({std::move(done), nullptr});
}

bool FakeFileDialogs::answerPick(FilePick pick) {
    const auto it = std::find_if(pending_.begin(), pending_.end(),
                                 [](const Pending& p) { return p.pick != nullptr; });
    if (it == pending_.end()) {
        return false;
    }
    const PickCallback done = std::move(it->pick);
    pending_.erase(it);
    done(std::move(pick));
    return true;
}

bool FakeFileDialogs::answerPath(std::optional<std::filesystem::path> path) {
    const auto it = std::find_if(pending_.begin(), pending_.end(),
                                 [](const Pending& p) { return p.path != nullptr; });
    if (it == pending_.end()) {
        return false;
    }
    const PathCallback done = std::move(it->path);
    pending_.erase(it);
    done(std::move(path));
    return true;
}

}  // namespace korvalt
