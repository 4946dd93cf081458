#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"

namespace korvalt {

// The largest file a dialog hands over as bytes; a bigger one is refused before it is read, so a
// stray pick of a disk image cannot exhaust memory.
inline constexpr std::uintmax_t kMaxPickedFileBytes = std::uintmax_t{512} * 1024 * 1024;
// The part a SizeBoundError names when a whole file chosen by the user passes that bound.
inline constexpr const char* kPickedFilePart = "picked file";

// A file the user chose, read into memory.
struct PickedFile {
    std::filesystem::path path;
    std::string name;  // the file name as shown to the user
    std::string bytes;
};

// What an open dialog gave back: a file, nothing (the user cancelled), or a failure with the
// message to show (the file was too large or could not be read).
struct FilePick {
    enum class Status { picked, cancelled, failed };
    Status status = Status::cancelled;
    // When picked; its path and name (no bytes) when refused for its size.
    PickedFile file;
    std::string message;  // when failed, in English
    // When the failure is the file's size, so that a screen can tell it in its own language.
    std::optional<SizeBoundError> tooLarge;

    static FilePick picked(PickedFile file) { return {Status::picked, std::move(file), {}, {}}; }
    static FilePick cancelled() { return {}; }
    static FilePick failed(std::string message) {
        return {Status::failed, {}, std::move(message), {}};
    }
    static FilePick refusedForSize(PickedFile file, SizeBoundError error) {
        std::string message = error.what();
        return {Status::failed, std::move(file), std::move(message), std::move(error)};
    }
    bool ok() const { return status == Status::picked; }
};

// Reads a chosen file for a dialog: refused with a message when it is larger than
// kMaxPickedFileBytes (before any byte is read) or cannot be read.
FilePick readPickedFile(const std::filesystem::path& path);

// Where a picked image comes from. On the desktop a camera photo is an image file chosen in an
// open dialog and then scaled down like a camera's photo.
enum class ImageSource { gallery, camera };

// The platform's file dialogs. Each call returns at once; `done` runs exactly once, later, when
// the user has answered. A start folder of none leaves the dialog's own default.
class FileDialogs {
  public:
    using PickCallback = std::function<void(FilePick)>;
    using PathCallback = std::function<void(std::optional<std::filesystem::path>)>;

    virtual ~FileDialogs() = default;
    // Any file type; its bytes are read (refused above kMaxPickedFileBytes).
    virtual void openFile(std::optional<std::filesystem::path> startFolder, PickCallback done) = 0;
    // A path to write to, with `suggestedName` filled in. None when cancelled.
    virtual void saveFile(std::optional<std::filesystem::path> startFolder,
                          std::string suggestedName, PathCallback done) = 0;
    virtual void chooseFolder(std::optional<std::filesystem::path> startFolder,
                              PathCallback done) = 0;
    // A JPEG or PNG image. A camera photo comes back as a JPEG of quality 85, at most 1600 pixels
    // wide.
    virtual void pickImage(ImageSource source, PickCallback done) = 0;
};

// Recorded dialogs for tests: every call waits until the test answers it, oldest first.
class FakeFileDialogs final : public FileDialogs {
  public:
    enum class Kind { openFile, saveFile, chooseFolder, pickImage };
    struct Request {
        Kind kind;
        std::optional<std::filesystem::path> startFolder;
        std::string suggestedName;
        ImageSource source = ImageSource::gallery;
    };

    void openFile(std::optional<std::filesystem::path> startFolder, PickCallback done) override;
    void saveFile(std::optional<std::filesystem::path> startFolder, std::string suggestedName,
                  PathCallback done) override;
    void chooseFolder(std::optional<std::filesystem::path> startFolder, PathCallback done) override;
    void pickImage(ImageSource source, PickCallback done) override;

    // Every request made so far, answered or not.
    const std::vector<Request>& requests() const { return requests_; }
    std::size_t waiting() const { return pending_.size(); }
    // Answers the oldest waiting open or image request. Returns false when there is none.
    bool answerPick(FilePick pick);
    // Answers the oldest waiting save or folder request.
    bool answerPath(std::optional<std::filesystem::path> path);

  private:
    struct Pending {
        PickCallback pick;
        PathCallback path;
    };
    std::vector<Request> requests_;
    std::deque<Pending> pending_;
};

}  // namespace korvalt
