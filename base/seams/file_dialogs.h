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

// The largest file a dialog hands over; a bigger one is refused before it is read, so a stray
// pick of a disk image cannot exhaust memory. Whoever takes a file holds it to the tighter bound
// of what it reads it as (a package, a map image, an activity file).
inline constexpr std::uintmax_t kMaxPickedFileBytes = std::uintmax_t{512} * 1024 * 1024;
// The part a SizeBoundError names when a whole file chosen by the user passes that bound.
inline constexpr const char* kPickedFilePart = "picked file";
// ... when a file picked to be read as a package passes the largest package the reader takes.
inline constexpr const char* kPickedPackagePart = "picked package";
// ... when a file picked as the map passes the largest map image a package can carry.
inline constexpr const char* kPickedMapPart = "picked map";

// A file the user chose: read into memory, or still unread on disk with its size.
struct PickedFile {
    std::filesystem::path path;
    std::string name;  // the file name as shown to the user
    std::string bytes;
    // The file's size when it was picked (that of `bytes` when they were read then).
    std::uintmax_t size = 0;
    // The bytes are still on disk at `path`: whoever takes the file holds `size` to its bound
    // first and reads them away from the window's thread (readPickedBytes).
    bool unread = false;
};

// What an open dialog gave back: a file, nothing (the user cancelled), or a failure with the
// message to show (the file was too large or could not be read).
struct FilePick {
    enum class Status { picked, cancelled, failed };
    Status status = Status::cancelled;
    // When picked; its path and name (no bytes) when refused for its size.
    PickedFile file;
    std::string message;  // when failed, in English
    // When the failure is the file's size, so that a screen can tell it in its own language: the
    // dialog's bound (kMaxPickedFileBytes). A caller that reads the file as something tells the
    // bound of that instead (pickedFileOverBound of the pick).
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
// A chosen file looked up without a byte of it read: its name and size, unread; refused as
// readPickedFile refuses it when larger than kMaxPickedFileBytes or when it cannot be looked up.
FilePick statPickedFile(const std::filesystem::path& path);

// A picked file held to `maxBytes` by the size it was picked with: the SizeBoundError naming
// `part`, the size and the bound when it passes it, for the screen to tell; none when it fits.
std::optional<SizeBoundError> pickedFileOverBound(const PickedFile& file, std::uintmax_t maxBytes,
                                                  const char* part);
// The same for what a dialog gave back, refused or not: a file the dialog refused for passing
// kMaxPickedFileBytes passes a tighter `maxBytes` too, and is told with that bound and `part`,
// what the caller reads it as, never with the dialog's own; none for a file that fits, a
// cancelled pick or one that failed otherwise.
std::optional<SizeBoundError> pickedFileOverBound(const FilePick& pick, std::uintmax_t maxBytes,
                                                  const char* part);
// The bytes of a picked file: those it holds, or those read now from its path, never more than
// `maxBytes + 1` of them: SizeBoundError (`part`, the bound) for a file that has grown past
// `maxBytes` since it was picked, IoError for one that cannot be read. Slow for a big file: not
// on the window's thread.
std::string readPickedBytes(PickedFile& file, std::uintmax_t maxBytes, const char* part);

// Where a picked image comes from. On the desktop a camera photo is an image file chosen in an
// open dialog and then scaled down like a camera's photo.
enum class ImageSource { gallery, camera };

// The platform's file dialogs. Each call returns at once; `done` runs exactly once, later, when
// the user has answered. A dialog opens where the last dialog of its kind was answered, in this
// run or an earlier one (QtFileDialogs); a start folder is where it opens before any was, when
// that is on disk (none, or one that is not, leaves that first folder to the dialogs too).
class FileDialogs {
  public:
    using PickCallback = std::function<void(FilePick)>;
    using PathCallback = std::function<void(std::optional<std::filesystem::path>)>;

    virtual ~FileDialogs() = default;
    // Any file type, handed back unread with its size (refused above kMaxPickedFileBytes): no
    // byte is read on the window's thread, and the caller refuses a file too large for what it
    // reads it as before reading it.
    virtual void openFile(std::optional<std::filesystem::path> startFolder, PickCallback done) = 0;
    // A path to write to, with `suggestedName` filled in. None when cancelled.
    virtual void saveFile(std::optional<std::filesystem::path> startFolder,
                          std::string suggestedName, PathCallback done) = 0;
    virtual void chooseFolder(std::optional<std::filesystem::path> startFolder,
                              PathCallback done) = 0;
    // A JPEG or PNG image. One from the gallery comes back unread with its size, as openFile's;
    // a camera photo is read and comes back as a JPEG of quality 85, at most 1600 pixels wide.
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
