/*
 * Keeps one login across two stores, where a token key may exist in both: the secret copy wins and
 * the plain one is removed. Loading therefore also writes, moving plain tokens over one key at a
 * time. A save that fails part way falls back on the same wipe that logging out uses.
 */
#include "app/services/account/auth_session_store.h"

namespace korvalt {

std::optional<std::string> AuthSessionStore::loadToken(std::string_view key) {
    std::optional<std::string> secret = secrets_.get(key);
    const std::optional<std::string> plain = prefs_.getString(key);
    if (secret) {
        // A leftover plain copy is a credential in the clear: drop it.
        if (prefs_.contains(key)) {
            prefs_.remove(key);
        }
        return secret;
    }
    if (!plain) {
        return std::nullopt;
    }
    // The plain copy goes only once the secret store has the token; after a refusal the next load
    // tries again.
    if (secrets_.set(key, *plain)) {
        prefs_.remove(key);
    }
    return plain;
}

AuthSession AuthSessionStore::load() {
    AuthSession session;
    session.deviceId = prefs_.getString(kDeviceIdKey);
    session.email = prefs_.getString(kEmailKey);
    session.refreshToken = loadToken(kRefreshTokenKey);
    session.token = loadToken(kAccessTokenKey);
    return session;
}

bool AuthSessionStore::save(std::string_view deviceId, std::string_view email,
                            std::string_view refreshToken, std::string_view token) {
    // Stops at the first refusal; the wipe below then also removes the login stored before.
    const bool ok =
        prefs_.setString(kDeviceIdKey, deviceId) && prefs_.setString(kEmailKey, email) &&
        secrets_.set(kRefreshTokenKey, refreshToken) && secrets_.set(kAccessTokenKey, token);
    if (!ok) {
        clear();
        return false;
    }
    // Plain copies from an older install would otherwise shadow nothing but still leak.
    prefs_.remove(kRefreshTokenKey);
    prefs_.remove(kAccessTokenKey);
    return true;
}

bool AuthSessionStore::clear() {
    bool ok = true;
    // The removal stands left of `&& ok` so that it runs even after an earlier one failed.
    ok = prefs_.remove(kDeviceIdKey) && ok;
    ok = prefs_.remove(kEmailKey) && ok;
    ok = secrets_.remove(kRefreshTokenKey) && ok;
    ok = secrets_.remove(kAccessTokenKey) && ok;
    // Plain copies an older install may have left.
    if (prefs_.contains(kRefreshTokenKey)) {
        ok = prefs_.remove(kRefreshTokenKey) && ok;
    }
    if (prefs_.contains(kAccessTokenKey)) {
        ok = prefs_.remove(kAccessTokenKey) && ok;
    }
    return ok;
}

}  // namespace korvalt
