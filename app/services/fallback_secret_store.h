#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/services/file_secret_store.h"
#include "base/seams/secret_store.h"

namespace korvalt {

// The login tokens' store: the system keychain while its service answers; where none does, a
// file only the user may read, with a warning the first time in a run. A secret left in the file
// by an earlier run without a keychain moves into the keychain once one answers.
class FallbackSecretStore final : public SecretStore {
  public:
    using WarningSink = std::function<void(const std::string& message)>;

    // `keychain` must outlive this store. `warn` receives the one warning of the run; without it
    // the warning goes to standard error.
    FallbackSecretStore(SecretStore& keychain, std::filesystem::path fallbackFile,
                        WarningSink warn = {});

    std::optional<std::string> get(std::string_view key) const override;
    bool set(std::string_view key, std::string_view value) override;
    bool remove(std::string_view key) override;

    // True once the keychain was found missing in this run: secrets then live in the file.
    bool usingFallbackFile() const { return usingFile_; }
    // The warning for the server sheet to show; none while the keychain serves.
    std::optional<std::string> fallbackWarning() const;
    const std::filesystem::path& fallbackFile() const { return file_.file(); }

  private:
    // Checks the keychain after a call; switches to the file the first time it is missing.
    bool keychainServes() const;

    SecretStore* keychain_;
    mutable FileSecretStore file_;
    WarningSink warn_;
    mutable bool usingFile_ = false;
};

}  // namespace korvalt
