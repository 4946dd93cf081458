/*
 * Checks the e-mail login of ApiClient, the device id it sends and the store that keeps the login.
 * An answer is queued on the fake transport, the operation is run by call(), and the test then
 * looks at the request sent and at what landed in the two stores. Account and device id belong in
 * the preferences, and the tokens in the secret store. A login is stored whole or not at all, and
 * several tests make one store refuse writes to prove it.
 */
#include <gtest/gtest.h>

#include <regex>

#include "app/services/account/auth_session_store.h"
#include "app/services/account/device_id.h"
#include "app/tests/services/api_client_fixture.h"

namespace korvalt::testing {
namespace {

// The base fixture starts with an access token; removing it makes these tests begin signed out.
class LoginTest : public ApiClientFixture {
  protected:
    LoginTest() { secrets.remove("lk_access_token"); }

    // Address and code are passed with surrounding spaces, so a test that compares the request
    // body also checks the trimming.
    Result<LoginResult> confirm(const char* answer, int status = 200) {
        transport.enqueueJson(status, answer);
        return call<LoginResult>(
            [&](auto done) { client.confirmEmail(" a@b.c ", " 123456 ", done); });
    }
};

TEST_F(LoginTest, RequestCodeSendsTrimmedAddressAndGivesTheDevToken) {
    transport.enqueueJson(200, R"({"devToken": "654321"})");
    auto r = call<std::optional<std::string>>(
        [&](auto done) { client.requestEmailCode("  a@b.c\t", done); });
    EXPECT_EQ(r.value(), "654321");
    EXPECT_EQ(sent().url, "http://lk.test/auth/email/request");
    EXPECT_EQ(sent().body, R"({"email":"a@b.c"})");

    // Another success status without a devToken is still a success, with an empty optional as its
    // value.
    transport.enqueueJson(202, R"({"sent": true})");
    r = call<std::optional<std::string>>([&](auto done) { client.requestEmailCode("x", done); });
    EXPECT_EQ(r.value(), std::nullopt);

    transport.enqueueJson(429, R"({"detail": "Too many codes"})");
    r = call<std::optional<std::string>>([&](auto done) { client.requestEmailCode("x", done); });
    EXPECT_EQ(r.errorText(), "ApiException(429): Too many codes");
}

TEST_F(LoginTest, ConfirmSendsTrimmedValuesAndStoresTheLoginWithTokensInSecretStore) {
    const auto r = confirm(R"({"userId": "u-1", "accessToken": "A", "refreshToken": "R"})");
    ASSERT_TRUE(r.ok()) << r.errorText();
    EXPECT_EQ(r.value().userId, "u-1");
    EXPECT_EQ(r.value().accessToken, "A");

    // Nothing set this id beforehand: confirming the login created and stored it, and the request
    // body must carry the same one.
    const std::string deviceId = *prefs.getString("kvt_auth_device_id");
    EXPECT_EQ(sent().body, R"({"email":"a@b.c","token":"123456","deviceId":")" + deviceId + "\"}");
    // The whole header list is compared, so an Authorization header sent while signed out would
    // fail here.
    EXPECT_TRUE(sent().headers == (HttpHeaders{{"Content-Type", "application/json"},
                                               {"Accept", "application/json"}}));

    // The setting named for the e-mail holds the userId from the answer, not the address that was
    // typed.
    EXPECT_EQ(prefs.getString("lk_user_email"), "u-1");
    EXPECT_EQ(prefs.getString("lk_bound_device_id"), deviceId);
    EXPECT_EQ(secrets.get("lk_access_token"), "A");
    EXPECT_EQ(secrets.get("lk_refresh_token"), "R");
    EXPECT_FALSE(prefs.contains("lk_access_token"));
    EXPECT_FALSE(prefs.contains("lk_refresh_token"));

    // The next call uses the new login; a second login sends the same device id.
    transport.enqueueJson(200, R"({"items": []})");
    // The result is ignored; the call is made for its Authorization header.
    call<std::vector<LkKvtItem>>([&](auto done) { client.listKvt(done); });
    EXPECT_EQ(findHttpHeader(sent().headers, "authorization"), "Bearer A");
    confirm(R"({"userId": "u-1", "accessToken": "B"})");
    EXPECT_EQ(sentJson()["deviceId"], deviceId);
}

// A refresh token is optional in the answer: without it the user still counts as signed in.
TEST_F(LoginTest, MissingRefreshTokenIsStoredEmpty) {
    ASSERT_TRUE(confirm(R"({"userId": "u", "accessToken": "A"})").ok());
    EXPECT_EQ(secrets.get("lk_refresh_token"), "");
    EXPECT_TRUE(AuthSessionStore(prefs, secrets).load().isSignedIn());
}

TEST_F(LoginTest, FailedConfirmStoresNothingAndKeepsAnEarlierLogin) {
    // An earlier login gives the failures below something to damage: its token t0 and account must
    // survive each of them.
    AuthSessionStore(prefs, secrets).save("dev-old-1", "old", "r0", "t0");
    struct Case {
        int status;
        const char* answer;
    };
    // The first three answers have status 200 but lack a usable field, so both fields must be
    // checked before anything is written. The last one is refused by the server.
    const Case cases[] = {
        {200, R"({"userId": "u"})"},                    // no accessToken
        {200, R"({"accessToken": "A"})"},               // no userId
        {200, R"({"userId": 5, "accessToken": "A"})"},  // wrong type
        {400, R"({"detail": "Invalid or expired code"})"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(confirm(c.answer, c.status).ok()) << c.answer;
        // A new store object is made each time, so the values come from the underlying stores.
        const AuthSession s = AuthSessionStore(prefs, secrets).load();
        EXPECT_EQ(s.token, "t0") << c.answer;
        EXPECT_EQ(s.email, "old") << c.answer;
    }
    EXPECT_EQ(confirm(R"({"detail": "Invalid or expired code"})", 400).errorText(),
              "ApiException(400): Invalid or expired code");
}

TEST_F(LoginTest, FailingStoreLeavesNoHalfLogin) {
    // The secret store refuses: the settings written first must not stay behind.
    secrets.setFailWrites(true);
    auto r = confirm(R"({"userId": "u", "accessToken": "A"})");
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.errorAs<IoError>());
    EXPECT_FALSE(prefs.contains("lk_user_email"));
    EXPECT_FALSE(prefs.contains("lk_bound_device_id"));
    EXPECT_FALSE(secrets.get("lk_access_token"));

    // The settings refuse the account id after the device id was written.
    secrets.setFailWrites(false);
    // Only this key refuses, so the failure falls between two preference writes: the device id is
    // already stored and has to be taken back.
    prefs.failWritesOf("lk_user_email");
    r = confirm(R"({"userId": "u", "accessToken": "A"})");
    ASSERT_FALSE(r.ok());
    const AuthSession s = AuthSessionStore(prefs, secrets).load();
    EXPECT_FALSE(s.deviceId);
    EXPECT_FALSE(s.token);
    EXPECT_FALSE(s.refreshToken);
}

TEST(DeviceIdTest, ShortIdIsReplacedByNewHexIdAndEightCharactersAreKept) {
    // Lower-case hex in groups of 8, 4, 4, 4 and 12 digits, 32 in all, which is 16 bytes.
    const std::regex shape("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");
    MemoryPreferencesStore prefs;
    FixedRandomSource random(1);

    // Seven characters are one too few, so the id is replaced; the eight-character id further down
    // is kept as it is.
    prefs.setString("kvt_auth_device_id", "1234567");
    const std::string fresh = loadOrCreateDeviceId(prefs, random);
    EXPECT_TRUE(std::regex_match(fresh, shape)) << fresh;
    EXPECT_EQ(prefs.getString("kvt_auth_device_id"), fresh);
    EXPECT_EQ(loadOrCreateDeviceId(prefs, random), fresh);

    prefs.setString("kvt_auth_device_id", "12345678");
    EXPECT_EQ(loadOrCreateDeviceId(prefs, random), "12345678");

    // No version bits: the bytes are written as they come.
    class AllOnes final : public RandomSource {
      public:
        // With all bits set, any bits forced to mark a UUID version would show: a version 4 id
        // would have a 4 at the start of its third group.
        std::vector<std::uint8_t> secureBytes(std::size_t n) override {
            return std::vector<std::uint8_t>(n, 0xFF);
        }
        std::uint64_t seed() override { return 0; }
    } ones;
    MemoryPreferencesStore empty;
    EXPECT_EQ(loadOrCreateDeviceId(empty, ones), "ffffffff-ffff-ffff-ffff-ffffffffffff");

    MemoryPreferencesStore refusing;
    // An id that cannot be stored is an error; returning it anyway would give the device a
    // different id on a later call.
    refusing.setFailWrites(true);
    EXPECT_THROW(loadOrCreateDeviceId(refusing, random), IoError);
}

TEST(AuthSessionStoreTest, PlainTokensMoveIntoTheSecretStore) {
    MemoryPreferencesStore prefs;
    MemorySecretStore secrets;
    prefs.setString("lk_access_token", "plainA");
    prefs.setString("lk_refresh_token", "plainR");
    prefs.setString("lk_user_email", "u");

    // Loading also moves the tokens: it copies them to the secret store and then removes them from
    // the preferences. The second load at the end finds the token with the plain copy gone.
    const AuthSession s = AuthSessionStore(prefs, secrets).load();
    EXPECT_EQ(s.token, "plainA");
    EXPECT_EQ(s.refreshToken, "plainR");
    EXPECT_EQ(secrets.get("lk_access_token"), "plainA");
    EXPECT_FALSE(prefs.contains("lk_access_token"));
    EXPECT_FALSE(prefs.contains("lk_refresh_token"));
    EXPECT_EQ(AuthSessionStore(prefs, secrets).load().token, "plainA");
}

// The plain copy may be removed only after the secret store has accepted the token; in the other
// order a refused write would lose the login. Loading still returns the token meanwhile.
TEST(AuthSessionStoreTest, PlainTokenStaysWhenTheSecretStoreRefuses) {
    MemoryPreferencesStore prefs;
    MemorySecretStore secrets;
    secrets.setFailWrites(true);
    prefs.setString("lk_access_token", "plainA");
    EXPECT_EQ(AuthSessionStore(prefs, secrets).load().token, "plainA");
    EXPECT_EQ(prefs.getString("lk_access_token"), "plainA");  // not lost
}

TEST(AuthSessionStoreTest, ClearRemovesAllFourAndKeepsTheDeviceIdSetting) {
    MemoryPreferencesStore prefs;
    MemorySecretStore secrets;
    AuthSessionStore store(prefs, secrets);
    // This is the installation's own id, kept under a different key from the device id saved with
    // a login, so signing out must leave it alone.
    prefs.setString("kvt_auth_device_id", "installation-id");
    ASSERT_TRUE(store.save("d", "u", "r", "t"));
    ASSERT_TRUE(store.clear());
    const AuthSession s = store.load();
    // One check covers four optionals: it fails if any of them still has a value.
    EXPECT_FALSE(s.deviceId || s.email || s.refreshToken || s.token);
    EXPECT_TRUE(secrets.values().empty());
    EXPECT_EQ(prefs.getString("kvt_auth_device_id"), "installation-id");
}

}  // namespace
}  // namespace korvalt::testing
