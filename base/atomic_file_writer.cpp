#include "base/atomic_file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>

#include "base/errors.h"
#include "base/memory_reuse.h"

namespace korvalt {

namespace fs = std::filesystem;

namespace {

std::shared_ptr<std::mutex> lockFor(const fs::path& target) {
    static std::mutex registryMutex;
    static std::map<std::string, std::weak_ptr<std::mutex>> registry;
    std::error_code ec;
    fs::path key = fs::weakly_canonical(target, ec);
    if (ec) {
        key = fs::absolute(target, ec);
    }
    const std::lock_guard guard(registryMutex);
    auto& slot = registry[key.string()];
    auto existing = slot.lock();
    if (!existing) {
        existing = std::make_shared<std::mutex>();
        slot = existing;
    }
    return existing;
}

IoError ioError(const std::string& what, const fs::path& path, int err) {
    return IoError(what + " " + path.string() + ": " + std::strerror(err));
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(fs::path target, FileAccess access)
    : target_(std::move(target)), pathLock_(lockFor(target_)), lock_(*pathLock_), access_(access) {
    const fs::path folder = target_.has_parent_path() ? target_.parent_path() : fs::path(".");
    std::error_code ec;
    fs::create_directories(folder, ec);
    std::string pattern = (folder / ("." + target_.filename().string() + ".tmp-XXXXXX")).string();
    fd_ = ::mkstemp(pattern.data());
    if (fd_ < 0) {
        throw ioError("Cannot create a temporary file for", target_, errno);
    }
    tempPath_ = pattern;
}

AtomicFileWriter::~AtomicFileWriter() {
    if (!committed_) {
        discard();
    }
}

void AtomicFileWriter::discard() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!tempPath_.empty()) {
        std::error_code ec;
        fs::remove(tempPath_, ec);
    }
}

void AtomicFileWriter::write(std::string_view bytes) {
    if (fd_ < 0 || committed_) {
        throw IoError("Write after the file was closed: " + target_.string());
    }
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw ioError("Cannot write", tempPath_, errno);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

void AtomicFileWriter::commit() {
    if (fd_ < 0 || committed_) {
        throw IoError("Commit after the file was closed: " + target_.string());
    }
    if (::fsync(fd_) != 0) {
        throw ioError("Cannot flush", tempPath_, errno);
    }
    // mkstemp creates 0600 files, so an owner-only file is never readable by others, not even
    // for a moment; an ordinary file is opened up only now, once its bytes are complete.
    if (access_ == FileAccess::ordinary) {
        ::fchmod(fd_, 0644);
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        throw ioError("Cannot close", tempPath_, errno);
    }
    if (::rename(tempPath_.c_str(), target_.c_str()) != 0) {
        throw ioError("Cannot replace", target_, errno);
    }
    committed_ = true;
}

void writeFileAtomically(const fs::path& target, std::string_view bytes, FileAccess access) {
    AtomicFileWriter writer(target, access);
    writer.write(bytes);
    writer.commit();
}

std::optional<std::string> readFileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    // Sized once from the file's length, then read in chunks until the end, so a file that
    // grows meanwhile, or reports no length, is still read whole.
    std::string out;
    std::error_code error;
    if (const auto size = fs::file_size(path, error); !error) {
        out.reserve(static_cast<std::size_t>(size));
        prepareForWriting(out.data(), out.capacity());
    }
    char chunk[1 << 16];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        out.append(chunk, static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) {
        return std::nullopt;
    }
    return out;
}

}  // namespace korvalt
