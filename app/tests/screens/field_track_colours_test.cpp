// The track colours sheet in the real window: the field screen's settings open it in the mode
// stage, on a cube that opens there and once no cube is current.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include "app/main/main_window.h"
#include "app/screens/field/field_screen.h"
#include "app/services/fake_app_services.h"
#include "app/services/qt/qt_image_decoder.h"
#include "app/services/settings_keys.h"
#include "app/tests/screens/shipped_field_window.h"
#include "app/tests/support/ui_test_harness.h"
#include "app/views/overlay_host.h"
#include "app/views/screen_stack.h"
#include "base/atomic_file_writer.h"
#include "base/json.h"

namespace korvalt {
namespace {

// The window over the shipped catalogue and texts, where the grid cube CQ02 opens in the stage a
// catalogue's unknown or "params" stage gives: the mode stage. No shipped cube opens there.
class FieldTrackColoursTest : public ::testing::Test {
  protected:
    FieldTrackColoursTest() {
        const auto shipped = [](const char* name) {
            return *readFileBytes(std::filesystem::path(KORVALT_SOURCE_DIR) / "assets" /
                                  "scenarios" / name);
        };
        for (const char* name : {"scenarios.json", "strings_en.json", "strings_ru.json",
                                 "scenario_qualities_audience.json"}) {
            fake_.assets.put(std::string("assets/scenarios/") + name, shipped(name));
        }
        Json cubes = Json::parse(shipped("cubes.json"));
        for (Json& cube : cubes["cubes"]) {
            if (cube["id"] == "CQ02") {
                cube["stage"] = "params";
            }
        }
        fake_.assets.put("assets/scenarios/cubes.json", cubes.dump());
        services_ = std::make_unique<AppServices>(
            screen_test::withImageDecoder(fake_.services(), decoder_));
        window_ = std::make_unique<MainWindow>(*services_);
        window_->resize(1280, 800);
        window_->show();
        ui_test::settle();
    }

    // Lets the window paint and the frame callbacks of the fake timers run.
    void frames() {
        for (int i = 0; i < 4; ++i) {
            ui_test::settle();
            fake_.timers.runFrame();
        }
        ui_test::settle();
    }

    template <class T = QWidget>
    T* find(const QString& name) const {
        for (T* w : window_->findChildren<T*>(name)) {
            if (w->isVisible()) {
                return w;
            }
        }
        return nullptr;
    }

    void tap(QWidget* target) {
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        frames();
    }

    // Which swatches of a mode's row are marked, as the sheet is drawn now.
    std::vector<int> marked(const char* mode) const {
        std::vector<int> out;
        for (int i = 0; i < 8; ++i) {
            const auto* swatch =
                find<QAbstractButton>(QStringLiteral("swatch.%1.%2").arg(mode).arg(i));
            EXPECT_NE(swatch, nullptr) << mode << " " << i;
            if (swatch != nullptr && swatch->property("marked").toBool()) {
                out.push_back(i);
            }
        }
        return out;
    }

    void tapSwatch(const char* mode, int index) {
        tap(find(QStringLiteral("swatch.%1.%2").arg(mode).arg(index)));
    }

    // The settings cell opens the track colours sheet.
    void openSheet() {
        tap(find(QStringLiteral("settingsCell")));
        ASSERT_NE(find(QStringLiteral("paramSheet")), nullptr);
        auto* title = find<QLabel>(QStringLiteral("sheetTitle"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text().toStdString(), "Track colors");
    }

    OverlayHost& overlays() { return window_->screens().overlays(); }

    std::optional<std::int64_t> stored(std::string_view key) const {
        return fake_.preferences.getInt(std::string(key));
    }

    FakeAppServices fake_;
    QtImageDecoder decoder_;
    std::unique_ptr<AppServices> services_;
    std::unique_ptr<MainWindow> window_;
};

TEST_F(FieldTrackColoursTest, TheSheetStoresAColourPerModeAndOpensAgainWithNoCubeCurrent) {
    auto* screen = new FieldScreen(
        *services_, FieldLaunch{.scenarioId = "S01", .entryCubeId = "CQ02", .cubeBrowser = true});
    window_->pushScreen(screen);
    frames();
    const FieldSession& session = screen->controller().session();
    ASSERT_TRUE(session.scenario.selectedCube);
    ASSERT_EQ(session.scenario.selectedCube->id, "CQ02");
    ASSERT_EQ(session.scenario.stage, FieldStage::mode);

    ASSERT_NO_FATAL_FAILURE(openSheet());
    // Orange for the map plan and blue for the GPS fact until the user picks others.
    EXPECT_EQ(marked("mapPlan"), std::vector<int>{2});
    EXPECT_EQ(marked("gpsFact"), std::vector<int>{0});
    tapSwatch("mapPlan", 1);  // purple
    tapSwatch("gpsFact", 4);  // red
    EXPECT_EQ(marked("mapPlan"), std::vector<int>{1});
    EXPECT_EQ(marked("gpsFact"), std::vector<int>{4});
    ui_test::screenshot(window_.get(), QStringLiteral("track_colours_picked"));
    // Nothing is taken before Apply.
    EXPECT_EQ(session.tracks.modeTrackColors.of(WorkMode::mapPlan), 0xFFEF6C00u);
    tap(find(QStringLiteral("okButton")));
    EXPECT_EQ(find(QStringLiteral("paramSheet")), nullptr);
    EXPECT_EQ(session.tracks.modeTrackColors.of(WorkMode::mapPlan), 0xFF6A1B9Au);
    EXPECT_EQ(session.tracks.modeTrackColors.of(WorkMode::gpsFact), 0xFFC62828u);
    EXPECT_EQ(stored(settings_keys::kTrackColorMapPlan), std::int64_t{0xFF6A1B9A});
    EXPECT_EQ(stored(settings_keys::kTrackColorGpsFact), std::int64_t{0xFFC62828});

    // Back leaves the cube and offers the others; with the offer closed no cube is current and
    // the screen stays in the mode stage, where the settings are the track colours again.
    tap(find(QStringLiteral("backCell")));
    ASSERT_NE(overlays().top(), nullptr);
    QTest::keyClick(overlays().top(), Qt::Key_Escape);
    frames();
    ASSERT_EQ(overlays().top(), nullptr);
    ASSERT_FALSE(session.scenario.selectedCube);
    ASSERT_NO_FATAL_FAILURE(openSheet());
    EXPECT_EQ(marked("mapPlan"), std::vector<int>{1});
    EXPECT_EQ(marked("gpsFact"), std::vector<int>{4});
    // A pick then cancelled changes nothing.
    tapSwatch("mapPlan", 6);
    EXPECT_EQ(marked("mapPlan"), std::vector<int>{6});
    ui_test::screenshot(window_.get(), QStringLiteral("track_colours_no_cube"));
    tap(find(QStringLiteral("cancelButton")));
    EXPECT_EQ(find(QStringLiteral("paramSheet")), nullptr);
    EXPECT_EQ(session.tracks.modeTrackColors.of(WorkMode::mapPlan), 0xFF6A1B9Au);
    EXPECT_EQ(stored(settings_keys::kTrackColorMapPlan), std::int64_t{0xFF6A1B9A});
}

}  // namespace
}  // namespace korvalt
