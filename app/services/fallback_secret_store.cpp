/*
 * Puts two secret stores behind one interface and picks between them on each call. While the
 * keychain answers it is the one used, and the file is only drained of older copies; once it is
 * found missing, `usingFile_` stays set and later calls go straight to the file. Each operation
 * asks `keychainServes()` both before and after touching the keychain.
 */
#include "app/services/fallback_secret_store.h"

#include <iostream>

namespace korvalt {

FallbackSecretStore::FallbackSecretStore(SecretStore& keychain, std::filesystem::path fallbackFile,
                                         WarningSink warn)
    : keychain_(&keychain), file_(std::move(fallbackFile)), warn_(std::move(warn)) {}

bool FallbackSecretStore::keychainServes() const {
    if (usingFile_) {
        return false;
    }
    if (keychain_->serviceAvailable()) {
        return true;
    }
    // Set before the text is built: `fallbackWarning()` returns none while the flag is false, and
    // the dereference below needs a value.
    usingFile_ = true;
    const std::string message = *fallbackWarning();
    if (warn_) {
        warn_(message);
    } else {
        std::cerr << message << '\n';
    }
    return false;
}

std::optional<std::string> FallbackSecretStore::fallbackWarning() const {
    if (!usingFile_) {
        return std::nullopt;
    }
    return "No system keychain answered; login tokens are kept in " + file_.file().string() +
           ", readable only by you.";
}

std::optional<std::string> FallbackSecretStore::get(std::string_view key) const {
    if (keychainServes()) {
        std::optional<std::string> value = keychain_->get(key);
        // The service may turn out to be missing during the call itself, so an empty result counts
        // as "no such secret" only if it still answers.
        if (keychainServes()) {
            if (value) {
                return value;
            }
            // Left behind by a run that had no keychain: move it over, keep it where it is when
            // the keychain refuses it.
            value = file_.get(key);
            if (value && keychain_->set(key, *value)) {
                file_.remove(key);
            }
            return value;
        }
    }
    return file_.get(key);
}

bool FallbackSecretStore::set(std::string_view key, std::string_view value) {
    if (keychainServes()) {
        const bool stored = keychain_->set(key, value);
        if (keychainServes()) {
            if (stored) {
                // No stale copy of a secret may stay in the file.
                file_.remove(key);
            }
            // A refusal by a keychain that still answers is reported as false; the value does not
            // go to the file instead.
            return stored;
        }
    }
    return file_.set(key, value);
}

bool FallbackSecretStore::remove(std::string_view key) {
    if (keychainServes()) {
        const bool removed = keychain_->remove(key);
        if (keychainServes()) {
            // The file's removal stands first so that `&&` cannot skip it when the keychain's
            // failed; otherwise `get` could bring the secret back from the file.
            return file_.remove(key) && removed;
        }
    }
    return file_.remove(key);
}

}  // namespace korvalt
