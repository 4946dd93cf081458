#include <gtest/gtest.h>

#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QPushButton>
#include <QTest>

#include "app/main/main_window.h"
#include "app/scenario/isom_quiz_pack.h"
#include "app/scenario/isom_quiz_session.h"
#include "app/scenario/isom_symbol_assets.h"
#include "app/scenario/visual_memory_session.h"
#include "app/screens/field/cognitive_stage_host.h"
#include "app/screens/field/field_screen.h"
#include "app/services/account/auth_session_store.h"
#include "app/services/fake_app_services.h"
#include "app/services/qt/qt_http_transport.h"
#include "app/services/qt/qt_image_decoder.h"
#include "app/tests/screens/shipped_field_window.h"
#include "app/tests/support/fake_lk_server.h"
#include "app/tests/support/ui_test_harness.h"
#include "app/views/isom_symbol_thumb.h"
#include "app/views/message_bar.h"
#include "base/atomic_file_writer.h"

namespace korvalt {
namespace {

using namespace std::chrono_literals;

// The field screen in the real window over the shipped catalogue, texts and quiz pack, with
// fake time; the screen's own transports reach a local stand-in server.
class CognitiveStageScreenTest : public ::testing::Test {
  protected:
    CognitiveStageScreenTest() : server_(std::string(KORVALT_SOURCE_DIR) + "/testdata/lk_server") {
        screen_test::putShippedScenarioFiles(
            fake_.assets, {"cubes.json", "scenarios.json", "strings_en.json", "strings_ru.json",
                           "scenario_qualities_audience.json", "cq01_quiz_pack_v1.json"});
        const FolderAssetSource shipped(KORVALT_SOURCE_DIR);
        for (const std::string& picture : shipped.list(kIsomSymbolPictureFolder)) {
            fake_.assets.put(picture, *shipped.read(picture));
        }
        manager_.setProxy(QNetworkProxy::NoProxy);
        EXPECT_TRUE(server_.start());
        fake_.preferences.setString("api_base_url", server_.baseUrl());
        // A login is stored, and the catalogue must still go without it.
        fake_.secrets.set(AuthSessionStore::kAccessTokenKey, "tok");
        const AppServices f = fake_.services();
        services_ = std::make_unique<AppServices>(AppServices{
            f.preferences, f.secrets, f.folders, f.clock, f.random, f.assignmentContext, f.assets,
            f.fileDialogs, decoder_, f.share, f.urlLauncher, f.timers, f.backgroundWork, f.runHttp,
            [this]() -> std::unique_ptr<HttpTransport> {
                return std::make_unique<QtHttpTransport>(&manager_);
            },
            f.scenarioRegistryCache, f.scenarioCopyCache, f.sessionLogStore});
        window_ = std::make_unique<MainWindow>(*services_);
        window_->resize(1280, 800);
        window_->show();
        ui_test::settle();
    }

    FieldScreen* push(const std::string& scenarioId) {
        return push(FieldLaunch{.scenarioId = scenarioId, .hubEntryKey = "cognitiveTest"});
    }

    FieldScreen* push(FieldLaunch launch) {
        auto* screen = new FieldScreen(*services_, std::move(launch));
        window_->pushScreen(screen);
        frames();
        return screen;
    }

    void frames() {
        for (int i = 0; i < 4; ++i) {
            ui_test::settle();
            fake_.timers.runFrame();
        }
        ui_test::settle();
    }

    void advance(Duration by) {
        fake_.timers.advance(by);
        frames();
    }

    void click(FieldScreen* screen, const QString& name) {
        auto* w = ui_test::findByName<QWidget>(screen, name);
        ASSERT_NE(w, nullptr) << name.toStdString();
        ASSERT_TRUE(w->isVisible()) << name.toStdString();
        QTest::mouseClick(w, Qt::LeftButton);
        frames();
    }

    QString label(FieldScreen* screen, const QString& name) {
        auto* l = ui_test::findByName<QLabel>(screen, name);
        return l != nullptr && l->isVisible() ? l->text() : QString();
    }

    // The thumbs of `codes` show their shipped pictures, and no picture went to the server.
    void expectShippedPictures(FieldScreen* screen, const std::vector<std::string>& codes) {
        for (const std::string& code : codes) {
            auto* thumb = ui_test::findByName<IsomSymbolThumb>(
                screen, QStringLiteral("isomThumb_") + QString::fromStdString(code));
            ASSERT_NE(thumb, nullptr) << code;
            EXPECT_EQ(thumb->status(), IsomPictureStatus::picture) << code;
        }
        for (const auto& r : server_.requests()) {
            EXPECT_FALSE(r.rawPath.ends_with("/image")) << r.rawPath;
        }
    }

    int requestsTo(const std::string& path) const {
        int n = 0;
        for (const auto& r : server_.requests()) {
            n += r.rawPath == path ? 1 : 0;
        }
        return n;
    }

    MessageBar& messages() { return window_->screens().messages(); }

    QNetworkAccessManager manager_;
    FakeLkServer server_;
    FakeAppServices fake_;
    QtImageDecoder decoder_;
    std::unique_ptr<AppServices> services_;
    std::unique_ptr<MainWindow> window_;
};

TEST_F(CognitiveStageScreenTest, Cq02RunsInPlaceOfTheMap) {
    FieldScreen* screen = push("S11");
    FieldController& c = screen->controller();
    ASSERT_EQ(c.session().scenario.selectedCube->id, "CQ02");
    auto* host =
        ui_test::findByName<CognitiveStageHost>(screen, QStringLiteral("cognitiveStageHost"));
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(host->isVisible());
    auto* footer = ui_test::findByName<QWidget>(host, QStringLiteral("stageFooterBar"));
    ASSERT_NE(footer, nullptr);
    EXPECT_TRUE(footer->isVisible());
    ui_test::screenshot(window_.get(), QStringLiteral("field_cq02_idle"));

    // The top bar's Start of the cube.
    QWidget* start = ui_test::findToolCell(screen, QStringLiteral("Start"));
    ASSERT_NE(start, nullptr);
    QTest::mouseClick(start, Qt::LeftButton);
    frames();
    const VisualMemorySession* test = c.session().cognitive.cq02.get();
    ASSERT_NE(test, nullptr);
    EXPECT_TRUE(test->showing());
    EXPECT_TRUE(label(screen, QStringLiteral("cq02Status")).startsWith(QStringLiteral("Memorize")));
    ui_test::screenshot(window_.get(), QStringLiteral("field_cq02_memorise"));

    advance(2300ms);
    EXPECT_FALSE(test->showing());
    const std::vector<bool> pattern = test->pattern();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        EXPECT_FALSE(test->answer()[i]);
        if (pattern[i]) {
            click(screen, QStringLiteral("cq02Cell%1").arg(i));
        }
    }
    EXPECT_EQ(test->answer(), pattern);
    ui_test::screenshot(window_.get(), QStringLiteral("field_cq02_reproduce"));
    click(screen, QStringLiteral("cq02Check"));
    EXPECT_EQ(messages().message(), QStringLiteral("OK · N=3"));
    EXPECT_EQ(c.session().cognitive.cq02.get(), test) << "the same test goes on at N=3";
    EXPECT_EQ(test->gridN(), 3);
    ui_test::screenshot(window_.get(), QStringLiteral("field_cq02_level_up"));
}

TEST_F(CognitiveStageScreenTest, TheSymbolQuizShowsItsView) {
    FieldScreen* screen = push("S10");
    FieldController& c = screen->controller();
    ASSERT_EQ(c.session().scenario.selectedCube->id, "CQ01");
    ui_test::screenshot(window_.get(), QStringLiteral("field_cq01_idle"));
    c.cognitiveStart("CQ01");
    frames();
    ASSERT_NE(c.session().cognitive.cq01, nullptr);
    EXPECT_TRUE(c.session().cognitive.cq01->running());
    expectShippedPictures(screen, {c.session().cognitive.cq01->current()->code});
    ui_test::screenshot(window_.get(), QStringLiteral("field_cq01_running"));
}

TEST_F(CognitiveStageScreenTest, TheLegendFindShowsItsView) {
    FieldScreen* screen =
        push(FieldLaunch{.scenarioId = "S10", .entryCubeId = "CQ08", .cubeBrowser = true});
    FieldController& c = screen->controller();
    ASSERT_EQ(c.session().scenario.selectedCube->id, "CQ08");
    c.cognitiveStart("CQ08");
    frames();
    ASSERT_NE(c.session().cognitive.cq08, nullptr);
    EXPECT_TRUE(label(screen, QStringLiteral("cq08Prompt")).startsWith(QStringLiteral("Find: ")));
    // The server is reachable and holds pictures, yet every symbol shows the shipped one.
    std::vector<std::string> codes;
    for (const auto& symbol : loadIsomQuizPack(fake_.assets).symbols) {
        codes.push_back(symbol.code);
    }
    expectShippedPictures(screen, codes);
    ui_test::screenshot(window_.get(), QStringLiteral("field_cq08_running"));
}

// The catalogue over the real transport: two callers share one load, and no token goes out.
TEST_F(CognitiveStageScreenTest, TheCatalogueLoadsOnceWithoutALogin) {
    FieldScreen* screen = push("S10");
    FieldController& c = screen->controller();
    server_.clearRequests();
    bool resumed = false;
    c.ensureIsomCatalog();
    c.ensureIsomCatalog([&] { resumed = true; });
    QTRY_VERIFY_WITH_TIMEOUT(resumed, 10000);
    EXPECT_FALSE(c.session().cognitive.isomSymbols.empty());
    EXPECT_FALSE(c.session().cognitive.isomCategories.empty());
    EXPECT_EQ(requestsTo("/isom/symbols"), 1);
    EXPECT_EQ(requestsTo("/isom/categories"), 1);
    for (const auto& r : server_.requests()) {
        EXPECT_FALSE(r.header("Authorization").has_value()) << r.rawPath;
    }
}

}  // namespace
}  // namespace korvalt
