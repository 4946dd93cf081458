#include "app/view_models/server_sheet_model.h"

#include <gtest/gtest.h>

#include "app/services/account/api_config.h"
#include "app/services/account/auth_session_store.h"

namespace korvalt {
namespace {

class ServerSheetModelTest : public ::testing::Test {
  protected:
    ServerSheetModelTest() { model_.reload(); }

    void signIn() {
        ASSERT_TRUE(AuthSessionStore(prefs_, secrets_).save("device", "user-1", "refresh", "tok"));
        model_.reload();
    }

    MemoryPreferencesStore prefs_;
    MemorySecretStore secrets_;
    FixedRandomSource random_{3};
    FakeHttpTransport http_;
    ApiClient client_{http_, prefs_, secrets_, random_};
    std::vector<std::string> notes_;
    ServerSheetModel model_{
        client_,  prefs_,
        secrets_, UiCopy::of(HelpLang::en),
        [] {},    [this](std::string note) { notes_.push_back(std::move(note)); }};
};

TEST_F(ServerSheetModelTest, PackageSizesRoundToWholeKilobytes) {
    const struct {
        std::int64_t bytes;
        const char* text;
    } cases[] = {{1536, "2 KB"}, {2560, "3 KB"}, {511, "0 KB"},
                 {512, "1 KB"},  {0, "0 KB"},    {-5, "0 KB"}};
    for (const auto& c : cases) {
        EXPECT_EQ(ServerSheetModel::sizeText(c.bytes), c.text) << c.bytes;
    }
    signIn();
    http_.enqueueJson(200, R"({"items":[
        {"id":"a","createdAt":"2026-03-05T07:08:09Z","title":"Park run","sizeBytes":1536,
         "workMode":"gpsFact"},
        {"id":"b","createdAt":"2026-03-05T07:08:09Z","title":"Forest","sizeBytes":511}]})");
    model_.listPackages();
    http_.deliverAll();
    const auto rows = model_.packageRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].title, "Park run");
    EXPECT_EQ(rows[0].subtitle, "gpsFact · 2 KB");
    EXPECT_EQ(rows[1].subtitle, "— · 0 KB");
}

TEST_F(ServerSheetModelTest, SavesOnlyHttpAddressesWithAHost) {
    model_.addressField = "https://lk.example.org/";
    model_.saveBaseUrl();
    EXPECT_EQ(model_.currentLine(), "Current: https://lk.example.org");
    EXPECT_EQ(model_.addressField, "https://lk.example.org");
    EXPECT_EQ(model_.message(), std::nullopt);
    EXPECT_EQ(notes_, std::vector<std::string>{"API URL saved"});

    // A user name or password would sit in the plain settings and go with every call, whatever
    // else the address holds.
    for (const char* refused :
         {"ftp://x", "lk.example.org", "http://", "https://user:pw@lk.example.org", "http://:8000",
          "http://host:port", "javascript:alert(1)", "http://a b", "https://user@lk.example.org",
          "https://user:pw@lk.example.org:8443/api", "http://user:pw@[::1]:8000"}) {
        SCOPED_TRACE(refused);
        model_.addressField = refused;
        model_.saveBaseUrl();
        EXPECT_EQ(model_.message(), std::string(ServerSheetModel::kUrlRefused));
        EXPECT_EQ(ApiConfig::loadBaseUrl(prefs_), "https://lk.example.org");
        EXPECT_EQ(model_.currentLine(), "Current: https://lk.example.org");
    }
    for (const char* accepted :
         {"HTTP://127.0.0.1:8000", "http://[::1]:8000/api", "https://lk.example.org/u@home"}) {
        EXPECT_TRUE(ServerSheetModel::acceptableBaseUrl(accepted)) << accepted;
    }

    model_.addressField = "  ";
    model_.saveBaseUrl();
    EXPECT_EQ(model_.message(), std::nullopt);
    EXPECT_EQ(model_.currentLine(), "Current: " + std::string(ApiConfig::kDefaultBaseUrl));
}

TEST_F(ServerSheetModelTest, CodeThenLoginThenLogoutClearsEveryValue) {
    EXPECT_FALSE(model_.signedIn());
    model_.emailField = "a@b.c";
    http_.enqueueJson(200, R"({"devToken":"654321"})");
    model_.requestCode();
    EXPECT_TRUE(model_.busy());
    http_.deliverAll();
    EXPECT_FALSE(model_.busy());
    EXPECT_EQ(model_.codeField, "654321");
    EXPECT_EQ(notes_.back(), "Dev code filled (no SMTP)");

    // A refused login keeps both fields and says why.
    http_.enqueueJson(401, R"({"detail":"Invalid code"})");
    model_.logIn();
    http_.deliverAll();
    EXPECT_FALSE(model_.signedIn());
    EXPECT_EQ(model_.message(), "ApiException(401): Invalid code");
    EXPECT_EQ(model_.emailField, "a@b.c");
    EXPECT_EQ(model_.codeField, "654321");

    http_.enqueueJson(200, R"({"userId":"user-9","accessToken":"at","refreshToken":"rt"})");
    model_.logIn();
    EXPECT_EQ(model_.message(), std::nullopt);
    http_.deliverAll();
    ASSERT_TRUE(model_.signedIn());
    EXPECT_EQ(model_.signedInLine(), "Signed in as user-9");

    model_.logOut();
    EXPECT_FALSE(model_.signedIn());
    EXPECT_EQ(model_.packages(), std::nullopt);
    const AuthSession left = AuthSessionStore(prefs_, secrets_).load();
    EXPECT_FALSE(left.deviceId || left.email || left.refreshToken || left.token);
    EXPECT_TRUE(secrets_.values().empty());
}

TEST_F(ServerSheetModelTest, ADownloadHandsOverTheBytesOnlyOnSuccess) {
    signIn();
    http_.enqueueJson(200, R"({"items":[{"id":"p 1","createdAt":"2026-03-05T07:08:09Z"}]})");
    model_.listPackages();
    http_.deliverAll();
    std::vector<std::string> got;
    http_.enqueueJson(503, R"({"detail":"down"})");
    model_.downloadPackage(0, [&](std::string bytes) { got.push_back(bytes); });
    model_.downloadPackage(0, [&](std::string bytes) { got.push_back(bytes); });  // busy
    http_.deliverAll();
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(model_.message(), "ApiException(503): down");
    EXPECT_EQ(http_.requests().size(), 2u);

    const std::string zip("PK\x03\x04-bytes", 10);
    http_.enqueue(HttpResponse{200, "OK", {}, zip});
    model_.downloadPackage(0, [&](std::string bytes) { got.push_back(bytes); });
    http_.deliverAll();
    EXPECT_EQ(got, std::vector<std::string>{zip});
    EXPECT_NE(http_.lastRequest().url.find("/lk/kvt/p%201/download"), std::string::npos);
}

TEST(ServerSheetModelLifetime, AnswersAfterTheSheetWentAreDropped) {
    MemoryPreferencesStore prefs;
    MemorySecretStore secrets;
    FixedRandomSource random{3};
    FakeHttpTransport http;
    ApiClient client{http, prefs, secrets, random};
    int changes = 0;
    auto model = std::make_unique<ServerSheetModel>(
        client, prefs, secrets, UiCopy::of(HelpLang::en), [&] { ++changes; }, nullptr);
    model->requestCode();
    const int before = changes;
    model.reset();
    http.deliverAll();
    EXPECT_EQ(changes, before);
}

}  // namespace
}  // namespace korvalt
