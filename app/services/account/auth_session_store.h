#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/services/settings_keys.h"
#include "base/seams/preferences_store.h"
#include "base/seams/secret_store.h"

namespace korvalt {

// The stored login. `email` holds the account id the server returned ("userId").
struct AuthSession {
    std::optional<std::string> deviceId;
    std::optional<std::string> email;
    std::optional<std::string> refreshToken;
    std::optional<std::string> token;

    // What the server sheet counts as signed in: an access token and an account id.
    bool isSignedIn() const { return token && !token->empty() && email && !email->empty(); }
};

// The login kept between runs: device id and account id as ordinary settings, the two tokens
// in the secret store only.
class AuthSessionStore {
  public:
    static constexpr std::string_view kDeviceIdKey = settings_keys::kLkBoundDeviceId;
    static constexpr std::string_view kEmailKey = settings_keys::kLkUserEmail;
    static constexpr std::string_view kRefreshTokenKey = settings_keys::kLkRefreshToken;
    static constexpr std::string_view kAccessTokenKey = settings_keys::kLkAccessToken;

    AuthSessionStore(PreferencesStore& prefs, SecretStore& secrets)
        : prefs_(prefs), secrets_(secrets) {}

    // Reads the four values. Tokens that an older install kept in the plain settings are moved
    // into the secret store and their plain copies removed; when the secret store refuses, the
    // plain value stays where it is (so the login is not lost) and is still returned.
    AuthSession load();

    // Writes all four values. When any write fails, every value is removed again, so there is
    // never half a login, and false is returned.
    bool save(std::string_view deviceId, std::string_view email, std::string_view refreshToken,
              std::string_view token);

    // Log-out: removes all four values. False when the stores refused a removal.
    bool clear();

  private:
    std::optional<std::string> loadToken(std::string_view key);

    PreferencesStore& prefs_;
    SecretStore& secrets_;
};

}  // namespace korvalt
