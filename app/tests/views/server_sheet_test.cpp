#include "app/views/server_sheet.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QPushButton>

#include "app/services/account/api_config.h"
#include "app/services/account/auth_session_store.h"
#include "app/services/fake_app_services.h"
#include "app/services/qt/qt_http_transport.h"
#include "app/tests/support/fake_lk_server.h"
#include "app/tests/views/stack_fixture.h"

namespace korvalt {
namespace {

using Reply = FakeLkServer::Reply;

// The start of a ZIP archive, which is all the sheet looks at.
const std::string kServerSheetPackage("PK\x03\x04package", 11);

const Json kTwoPackages = {{"items", Json::array({{{"id", "p1"},
                                                   {"createdAt", "2026-03-05T07:08:09Z"},
                                                   {"title", "Sosnovka sprint"},
                                                   {"sizeBytes", 1536},
                                                   {"workMode", "gpsFact"}},
                                                  {{"id", "p2"},
                                                   {"createdAt", "2026-03-05T07:08:09Z"},
                                                   {"scenarioId", "S01"},
                                                   {"osId", "windows"},
                                                   {"sizeBytes", 511}}})}};

// The sheet over the real transport against the stand-in server on 127.0.0.1.
class ServerSheetTest : public StackFixture {
  protected:
    ServerSheetTest() {
        manager_.setProxy(QNetworkProxy::NoProxy);
        EXPECT_TRUE(server_.start());
        EXPECT_TRUE(ApiConfig::saveBaseUrl(fake_.preferences, server_.baseUrl()));
    }

    void open(std::optional<ReplaceSessionQuestion> replaceQuestion = std::nullopt) {
        ServerSheetActions actions;
        actions.onDownloaded = [this](std::string bytes) { downloaded_.push_back(bytes); };
        actions.uploadCurrentKvt = [this] { ++uploads_; };
        actions.replaceQuestion = std::move(replaceQuestion);
        showServerSheet(*home_, client_, services_, std::move(actions), [this] { ++closed_; });
        ui_test::settle();
        ASSERT_NE(sheet(), nullptr);
    }

    void signIn() {
        server_.addToken("at-1", "user-1");
        ASSERT_TRUE(AuthSessionStore(fake_.preferences, fake_.secrets)
                        .save("device", "user-1", "rt-1", "at-1"));
    }

    QWidget* sheet() const {
        return ui_test::findByName<QWidget>(&stack_, QStringLiteral("serverSheet"));
    }
    template <class T = QPushButton>
    T* find(const char* name) const {
        return ui_test::findByName<T>(sheet(), QLatin1String(name));
    }
    void click(const char* name) {
        QPushButton* button = find(name);
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(button->isVisible() && button->isEnabled()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
        ui_test::settle();
    }
    void type(const char* name, const QString& text) {
        QLineEdit* edit = find<QLineEdit>(name);
        ASSERT_NE(edit, nullptr) << name;
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    // Waits for the answers the sheet is waiting for.
    bool settledIdle() {
        const bool idle = QTest::qWaitFor([this] {
            auto* progress = sheet() ? sheet()->findChild<QWidget*>("serverProgress") : nullptr;
            return progress == nullptr || !progress->isVisible();
        });
        ui_test::settle();
        return idle;
    }
    QString message() const {
        QLabel* label = find<QLabel>("serverMessage");
        return label != nullptr && label->isVisible() ? label->text() : QString();
    }
    QString toast() const {
        auto* bar = ui_test::findByName<MessageBar>(&stack_, QStringLiteral("messageBar"));
        return bar != nullptr ? bar->message() : QString();
    }

    FakeAppServices fake_;
    AppServices services_ = fake_.services();
    QNetworkAccessManager manager_;
    FakeLkServer server_{KORVALT_TESTDATA_DIR "/lk_server"};
    QtHttpTransport transport_{&manager_};
    ApiClient client_{transport_, fake_.preferences, fake_.secrets, fake_.random};
    std::vector<std::string> downloaded_;
    int uploads_ = 0;
    int closed_ = 0;
};

TEST_F(ServerSheetTest, SavesTheAddressAndRefusesOtherSchemes) {
    open();
    EXPECT_EQ(find<QLineEdit>("addressField")->text(), QString::fromStdString(server_.baseUrl()));
    EXPECT_TRUE(find("getCodeButton")->isVisible());
    EXPECT_FALSE(find("uploadButton")->isVisible());
    ui_test::screenshot(&stack_, "server_sheet_signed_out");

    type("addressField", QStringLiteral("https://lk.example.org/"));
    click("saveUrlButton");
    EXPECT_EQ(find<QLabel>("currentUrl")->text(),
              QStringLiteral("Current: https://lk.example.org"));
    EXPECT_EQ(find<QLineEdit>("addressField")->text(), QStringLiteral("https://lk.example.org"));
    EXPECT_EQ(toast(), QStringLiteral("API URL saved"));

    type("addressField", QStringLiteral("ftp://x"));
    click("saveUrlButton");
    EXPECT_EQ(message(), QStringLiteral("API URL not saved: use http:// or https:// with a host"));
    EXPECT_EQ(ApiConfig::loadBaseUrl(fake_.preferences), "https://lk.example.org");
    EXPECT_EQ(find<QLabel>("serverMessage")->palette().color(QPalette::WindowText),
              QColor(0xFF, 0x98, 0x00));
    ui_test::screenshot(&stack_, "server_sheet_url_refused");
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(ServerSheetTest, AFailedLoginKeepsTheFieldsThenALoginShowsTheAccount) {
    open();
    type("emailField", QStringLiteral("runner@example.org"));
    click("getCodeButton");
    ASSERT_TRUE(settledIdle());
    const QString code = find<QLineEdit>("codeField")->text();
    EXPECT_EQ(code.toStdString(), server_.loginCode("runner@example.org").value_or("?"));
    EXPECT_EQ(toast(), QStringLiteral("Dev code filled (no SMTP)"));

    server_.inject("POST", "/auth/email/confirm", Reply::json(401, {{"detail", "Not logged in"}}));
    click("loginButton");
    ASSERT_TRUE(settledIdle());
    EXPECT_EQ(message(), QStringLiteral("ApiException(401): Not logged in"));
    EXPECT_EQ(find<QLineEdit>("emailField")->text(), QStringLiteral("runner@example.org"));
    EXPECT_EQ(find<QLineEdit>("codeField")->text(), code);
    EXPECT_TRUE(find("loginButton")->isVisible());
    ui_test::screenshot(&stack_, "server_sheet_login_failed");

    server_.clearInjection("POST", "/auth/email/confirm");
    click("loginButton");
    ASSERT_TRUE(settledIdle());
    EXPECT_TRUE(message().isEmpty());
    ASSERT_TRUE(find("uploadButton")->isVisible());
    EXPECT_TRUE(
        find<QLabel>("signedInAs")->text().startsWith(QStringLiteral("Signed in as user-")));
}

TEST_F(ServerSheetTest, EveryButtonAndRowWaitsWhileAListLoads) {
    signIn();
    open();
    Reply late = Reply::json(200, kTwoPackages);
    late.delay = std::chrono::milliseconds(400);
    server_.inject("GET", "/lk/kvt", late);
    click("listButton");
    auto allDisabled = [this] {
        const auto buttons = sheet()->findChildren<QAbstractButton*>();
        return !buttons.empty() &&
               std::none_of(buttons.begin(), buttons.end(), [](auto* b) { return b->isEnabled(); });
    };
    EXPECT_TRUE(allDisabled());
    EXPECT_TRUE(find<QWidget>("serverProgress")->isVisible());
    ui_test::screenshot(&stack_, "server_sheet_busy");
    ASSERT_TRUE(settledIdle());
    auto* row = find("packageRow0");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(ui_test::findByName<QLabel>(row, QStringLiteral("packageSubtitle"))->text(),
              QStringLiteral("gpsFact · 2 KB"));
    EXPECT_EQ(
        ui_test::findByName<QLabel>(find("packageRow1"), QStringLiteral("packageSubtitle"))->text(),
        QStringLiteral("— · 0 KB"));
    ui_test::screenshot(&stack_, "server_sheet_packages");

    // A second list: the loaded rows wait too.
    click("listButton");
    EXPECT_TRUE(allDisabled());
    EXPECT_FALSE(find("packageRow0")->isEnabled());
    ASSERT_TRUE(settledIdle());
    EXPECT_TRUE(find("packageRow0")->isEnabled());

    click("logoutButton");
    EXPECT_TRUE(find("loginButton")->isVisible());
    const AuthSession left = AuthSessionStore(fake_.preferences, fake_.secrets).load();
    EXPECT_FALSE(left.deviceId || left.email || left.refreshToken || left.token);
    EXPECT_TRUE(fake_.secrets.values().empty());
}

TEST_F(ServerSheetTest, WithAMapSessionADownloadAsksFirst) {
    signIn();
    server_.inject("GET", "/lk/kvt", Reply::json(200, kTwoPackages));
    server_.inject("GET", "/lk/kvt/{id}/download",
                   Reply::text(200, kServerSheetPackage, "application/octet-stream"));
    open(ReplaceSessionQuestion{"Replace?", "S04 \u00B7 Night", "Yes", "No", {}, {}});
    click("listButton");
    ASSERT_TRUE(settledIdle());
    server_.clearRequests();

    click("packageRow1");
    QWidget* dialog = ui_test::findByName<QWidget>(&stack_, QStringLiteral("dialog"));
    ASSERT_NE(dialog, nullptr);
    // The question is the field screen's, which names the open session.
    EXPECT_EQ(ui_test::findByName<QLabel>(dialog, QStringLiteral("dialogTitle"))->text(),
              QStringLiteral("Replace?"));
    EXPECT_EQ(ui_test::findByName<QLabel>(dialog, QStringLiteral("dialogMessage"))->text(),
              QString::fromUtf8("S04 \u00B7 Night"));
    EXPECT_EQ(ui_test::findByName<QPushButton>(dialog, QStringLiteral("okButton"))->text(),
              QStringLiteral("Yes"));
    ui_test::screenshot(&stack_, "server_sheet_replace_question");
    QTest::mouseClick(ui_test::findByName<QPushButton>(dialog, QStringLiteral("cancelButton")),
                      Qt::LeftButton);
    ui_test::settle();
    QTest::qWait(50);
    EXPECT_TRUE(server_.requests().empty());
    EXPECT_NE(sheet(), nullptr);

    click("packageRow1");
    dialog = ui_test::findByName<QWidget>(&stack_, QStringLiteral("dialog"));
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(ui_test::findByName<QPushButton>(dialog, QStringLiteral("okButton")),
                      Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !downloaded_.empty(); }));
    ui_test::settle();
    EXPECT_EQ(downloaded_, std::vector<std::string>{kServerSheetPackage});
    EXPECT_EQ(closed_, 1);
    EXPECT_EQ(sheet(), nullptr);
    ASSERT_EQ(server_.requests().size(), 1u);
    EXPECT_EQ(server_.requests()[0].rawPath, "/lk/kvt/p2/download");
}

// The question before each package says what its download replaces, by the layers the server
// lists for it: a package without its map leaves the loaded map; one that lists the map, or no
// layer this program knows, may replace it.
TEST_F(ServerSheetTest, TheQuestionBeforeEachPackageSaysWhetherTheMapStays) {
    signIn();
    Json items = Json::array();
    const struct {
        Json layers;
        const char* title;
    } rows[] = {
        {Json::array({"gps", "map", "pixel"}), "Replace with its map?"},
        {Json::array({"gps", "course_metrics"}), "Replace, the map stays?"},
        {Json::array(), "Replace with its map?"},
        {Json::array({"layers of tomorrow"}), "Replace with its map?"},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        items.push_back({{"id", "p" + std::to_string(i)},
                         {"createdAt", "2026-03-05T07:08:09Z"},
                         {"layersIncluded", rows[i].layers}});
    }
    server_.inject("GET", "/lk/kvt", Reply::json(200, {{"items", items}}));
    open(ReplaceSessionQuestion{"Replace with its map?", "Session and map", "Yes", "No",
                                "Replace, the map stays?", "Session alone"});
    click("listButton");
    ASSERT_TRUE(settledIdle());
    server_.clearRequests();
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        const std::string row = "packageRow" + std::to_string(i);
        click(row.c_str());
        QWidget* dialog = ui_test::findByName<QWidget>(&stack_, QStringLiteral("dialog"));
        ASSERT_NE(dialog, nullptr);
        const std::string title = ui_test::findByName<QLabel>(dialog, QStringLiteral("dialogTitle"))
                                      ->text()
                                      .toStdString();
        EXPECT_EQ(title, rows[i].title);
        EXPECT_EQ(ui_test::findByName<QLabel>(dialog, QStringLiteral("dialogMessage"))
                      ->text()
                      .toStdString(),
                  title == "Replace with its map?" ? "Session and map" : "Session alone");
        if (i == 1) {
            ui_test::screenshot(&stack_, "server_sheet_replace_question_map_stays");
        }
        QTest::mouseClick(ui_test::findByName<QPushButton>(dialog, QStringLiteral("cancelButton")),
                          Qt::LeftButton);
        ui_test::settle();
    }
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(ServerSheetTest, UploadClosesTheSheetAtOnce) {
    signIn();
    open();
    click("uploadButton");
    EXPECT_EQ(uploads_, 1);
    EXPECT_EQ(closed_, 1);
    EXPECT_EQ(sheet(), nullptr);
}

}  // namespace
}  // namespace korvalt
