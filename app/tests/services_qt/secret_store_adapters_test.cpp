/*
 * Checks that login tokens stay out of the preferences file and that a file takes over when the
 * keychain gives no answer. Both tests wrap a keychain in a FallbackSecretStore whose file lies in
 * a temporary directory, then write and read through that wrapper. The first uses an in-memory
 * keychain that can be switched off, the second the real one, so it runs only where no session bus
 * is set.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>

#include "app/services/fallback_secret_store.h"
#include "app/services/qt/keychain_secret_store.h"
#include "app/services/qt/qt_preferences_store.h"
#include "app/services/settings_keys.h"
#include "base/seams/secret_store.h"

namespace korvalt {
namespace {

namespace keys = settings_keys;

QByteArray secretFileBytes(const QString& path) {
    // A file that cannot be opened gives empty bytes, so a test must also look for something that
    // has to be there.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whichever store ends up holding them, the tokens never reach the preferences file.
TEST(SecretStoreAdaptersTest, TokensNeverAppearInThePreferencesFile) {
    for (const bool keychainAnswers : {true, false}) {
        SCOPED_TRACE(keychainAnswers ? "keychain" : "fallback file");
        QTemporaryDir dir;
        QtPreferencesStore preferences(dir.filePath("korvalt.ini"));
        preferences.setString(keys::kLkUserEmail, "user-17");
        MemorySecretStore keychain;
        keychain.setServiceAvailable(keychainAnswers);
        FallbackSecretStore secrets(keychain, dir.filePath("data/login_tokens.json").toStdString(),
                                    [](const std::string&) {});
        ASSERT_TRUE(secrets.set(keys::kLkAccessToken, "access-secret-1"));
        ASSERT_TRUE(secrets.set(keys::kLkRefreshToken, "refresh-secret-2"));
        // Changes a setting once the tokens are stored, so the bytes read next also cover a later
        // change of preferences.
        preferences.setBool(keys::kLkAutosaveEnabled, true);

        const QByteArray ini = secretFileBytes(preferences.fileName());
        EXPECT_TRUE(ini.contains("user-17"));
        // Both token values contain "secret", so this one search finds either of them under
        // whatever key it was written.
        EXPECT_FALSE(ini.contains("secret")) << ini.toStdString();
        EXPECT_FALSE(preferences.contains(keys::kLkAccessToken));
        EXPECT_FALSE(preferences.contains(keys::kLkRefreshToken));
        EXPECT_EQ(secrets.get(keys::kLkAccessToken), "access-secret-1");
    }
}

// Without a session bus no Secret Service can answer: the keychain says so promptly, the
// fallback file takes over, and nothing lands in plain settings.
TEST(SecretStoreAdaptersTest, TheKeychainWithoutASessionBusReportsNoService) {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (bus != nullptr && *bus != '\0') {
        GTEST_SKIP() << "a session bus is present; the user's real keychain is left alone";
    }
    QTemporaryDir dir;
    KeychainSecretStore keychain(QStringLiteral("KorvaltTest"), std::chrono::seconds{20});
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(keychain.set(keys::kLkAccessToken, "t"));
    EXPECT_FALSE(keychain.serviceAvailable()) << keychain.lastError().toStdString();
    // The bound is below the 20 seconds handed to the store, so a call that took that long would
    // fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds{15});
    // Later calls fail at once.
    EXPECT_EQ(keychain.get(keys::kLkAccessToken), std::nullopt);

    int warnings = 0;
    FallbackSecretStore secrets(keychain, dir.filePath("login_tokens.json").toStdString(),
                                [&](const std::string&) { ++warnings; });
    ASSERT_TRUE(secrets.set(keys::kLkAccessToken, "t"));
    EXPECT_EQ(secrets.get(keys::kLkAccessToken), "t");
    EXPECT_EQ(warnings, 1);
}

}  // namespace
}  // namespace korvalt
