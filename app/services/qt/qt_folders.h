#pragma once

#include "base/seams/folders.h"

namespace korvalt {

// The platform's standard folders through QStandardPaths. Asked anew on every call, since the
// user may change them while the program runs.
class QtFolders final : public Folders {
  public:
    std::filesystem::path documents() const override;
    std::optional<std::filesystem::path> downloads() const override;
    std::filesystem::path temporary() const override;
    std::filesystem::path workingFolder() const override;
    std::filesystem::path home() const override;
    std::optional<std::filesystem::path> pictures() const override;

    // The per-user folder of this application's own data (for the login-token fallback file).
    std::filesystem::path applicationData() const;
};

}  // namespace korvalt
