#pragma once

#include <filesystem>

#include "base/seams/secret_store.h"

namespace korvalt {

// Secrets in one JSON file that only its owner may read (mode 0600 from the moment it exists),
// replaced whole on every change. Only for machines without a keychain service. A file that
// cannot be read as secrets holds none; the next write replaces it.
class FileSecretStore final : public SecretStore {
  public:
    // Removes the temporary files of this file that writers which died mid-write left beside
    // it; the folder's other files are not this store's. Never throws.
    explicit FileSecretStore(std::filesystem::path file);

    std::optional<std::string> get(std::string_view key) const override;
    bool set(std::string_view key, std::string_view value) override;
    bool remove(std::string_view key) override;

    const std::filesystem::path& file() const { return file_; }

  private:
    std::filesystem::path file_;
};

}  // namespace korvalt
