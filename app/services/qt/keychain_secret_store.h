#pragma once

#include <QString>

#include <chrono>

#include "base/seams/secret_store.h"

namespace QKeychain {
class Job;
}

namespace korvalt {

// Secrets in the operating system's keychain through QtKeychain: the Credential Manager on
// Windows, the Secret Service on Linux. The keychain answers asynchronously; each call here
// waits for it in a local event loop, at most `timeout`. When no keychain service answers, or it
// does not answer in time, serviceAvailable() turns false for the rest of the run and later calls
// fail at once. QtKeychain's own fallback, which writes secrets into plain settings, stays off.
class KeychainSecretStore final : public SecretStore {
  public:
    explicit KeychainSecretStore(QString service = QStringLiteral("Korvalt"),
                                 std::chrono::milliseconds timeout = std::chrono::seconds{10});

    std::optional<std::string> get(std::string_view key) const override;
    bool set(std::string_view key, std::string_view value) override;
    bool remove(std::string_view key) override;
    bool serviceAvailable() const override { return available_; }

    // The keychain's last error text, for the debug output.
    const QString& lastError() const { return lastError_; }

  private:
    // Runs the job to its end; false when it timed out (the job then deletes itself later).
    bool run(QKeychain::Job* job) const;
    // Records the job's error; false for a missing service.
    bool noteError(const QKeychain::Job& job) const;

    QString service_;
    std::chrono::milliseconds timeout_;
    mutable bool available_ = true;
    mutable QString lastError_;
};

}  // namespace korvalt
