#pragma once

// The hub in the real window over fake services, with the real file dialogs and the real HTTP
// transport (talking to a stand-in server on 127.0.0.1), and the field screen replaced by a
// recorder of its launches.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTest>

#include <filesystem>
#include <memory>
#include <vector>

#include "app/main/main_window.h"
#include "app/screens/hub/hub_middle_section.h"
#include "app/screens/hub/scenario_hub_screen.h"
#include "app/services/fake_app_services.h"
#include "app/services/qt/qt_file_dialogs.h"
#include "app/services/qt/qt_http_transport.h"
#include "app/tests/support/fake_lk_server.h"
#include "app/tests/support/ui_test_harness.h"
#include "app/views/message_bar.h"
#include "app/views/overlay_host.h"
#include "app/views/screen_stack.h"
#include "base/atomic_file_writer.h"

namespace korvalt::hubtest {

class HubScreenFixture : public ::testing::Test {
  public:
    // A shipped data file's text.
    static std::string shipped(const std::string& name) {
        return *readFileBytes(std::filesystem::path(KORVALT_SOURCE_DIR) / "assets" / "scenarios" /
                              name);
    }

  protected:
    HubScreenFixture() : server_(KORVALT_TESTDATA_DIR "/lk_server") {
        manager_.setProxy(QNetworkProxy::NoProxy);
        EXPECT_TRUE(server_.start());
        server_.addToken("tok", "user-1");
        fake_.preferences.setString("api_base_url", server_.baseUrl());
        for (const char* name : {"cubes.json", "scenarios.json", "strings_en.json",
                                 "strings_ru.json", "scenario_qualities_audience.json"}) {
            fake_.assets.put(std::string("assets/scenarios/") + name, shipped(name));
        }
        const AppServices f = fake_.services();
        services_ = std::make_unique<AppServices>(AppServices{
            f.preferences, f.secrets, f.folders, f.clock, f.random, f.assignmentContext, f.assets,
            dialogs_, f.images, f.share, f.urlLauncher, f.timers, f.backgroundWork, f.runHttp,
            [this]() -> std::unique_ptr<HttpTransport> {
                return std::make_unique<QtHttpTransport>(&manager_);
            },
            f.scenarioRegistryCache, f.scenarioCopyCache, f.sessionLogStore});
    }

    void signIn() { fake_.secrets.set("lk_access_token", "tok"); }

    // Opens the window with the hub and lets its start run.
    ScenarioHubScreen* openHub(int width = 1280, int height = 800) {
        hub_ = new ScenarioHubScreen(*services_, [this](FieldLaunch launch) -> Screen* {
            launches_.push_back(std::move(launch));
            auto* screen = new Screen;
            screen->setObjectName(QStringLiteral("recordedField"));
            return screen;
        });
        window_ = std::make_unique<MainWindow>(*services_, hub_);
        dialogs_.setDialogParent(window_.get());
        window_->resize(width, height);
        window_->show();
        frames();
        return hub_;
    }

    // Four frames; then, when the hub runs work aside (a package being restored), until it has
    // come back and the hub takes input again.
    void frames() {
        for (int i = 0; i < 4; ++i) {
            ui_test::settle();
            fake_.timers.runFrame();
        }
        ui_test::settle();
        QElapsedTimer waited;
        waited.start();
        while (hub_ != nullptr && hub_->busy() && waited.elapsed() < 60'000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        ui_test::settle();
    }

    template <class T = QWidget>
    T* find(const QString& name) const {
        return ui_test::findByName<T>(window_.get(), name);
    }
    QString message() { return window_->screens().messages().message(); }
    OverlayHost& overlays() { return window_->screens().overlays(); }
    void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton);
        frames();
    }

    FakeAppServices fake_;
    QtFileDialogs dialogs_{fake_.preferences, fake_.folders};
    QNetworkAccessManager manager_;
    FakeLkServer server_;
    std::unique_ptr<AppServices> services_;
    std::unique_ptr<MainWindow> window_;
    ScenarioHubScreen* hub_ = nullptr;
    std::vector<FieldLaunch> launches_;
};

}  // namespace korvalt::hubtest
