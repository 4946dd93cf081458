#include "base/seams/folders.h"

#include <stdlib.h>

#include <string>

#include "base/errors.h"

namespace korvalt {

namespace fs = std::filesystem;

TempFolders::TempFolders(bool withDownloads) : withDownloads_(withDownloads) {
    std::string pattern = (fs::temp_directory_path() / "korvalt-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw IoError("Cannot create a temporary folder");
    }
    root_ = pattern;
    fs::create_directories(documents());
    fs::create_directories(temporary());
    fs::create_directories(workingFolder());
    fs::create_directories(home());
    fs::create_directories(root_ / "pictures");
    if (withDownloads_) {
        fs::create_directories(root_ / "downloads");
    }
}

TempFolders::~TempFolders() {
    std::error_code ec;
    fs::remove_all(root_, ec);
}

std::optional<fs::path> TempFolders::downloads() const {
    if (!withDownloads_) {
        return std::nullopt;
    }
    return root_ / "downloads";
}

}  // namespace korvalt
