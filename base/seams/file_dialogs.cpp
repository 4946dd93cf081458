#include "base/seams/file_dialogs.h"

#include <algorithm>
#include <system_error>

#include "base/atomic_file_writer.h"
#include "base/errors.h"

namespace korvalt {

FilePick readPickedFile(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) {
        return FilePick::failed("Cannot read " + name + ": " + error.message());
    }
    if (size > kMaxPickedFileBytes) {
        return FilePick::refusedForSize(
            PickedFile{path, name, {}},
            SizeBoundError(name + " is larger than 512 MB and cannot be opened", kPickedFilePart,
                           size, kMaxPickedFileBytes));
    }
    auto bytes = readFileBytes(path);
    if (!bytes) {
        return FilePick::failed("Cannot read " + name);
    }
    return FilePick::picked(PickedFile{path, name, std::move(*bytes)});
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
