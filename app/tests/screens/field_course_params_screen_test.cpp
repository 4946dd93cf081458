#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include "app/main/main_window.h"
#include "app/screens/field/field_screen.h"
#include "app/services/fake_app_services.h"
#include "app/services/qt/qt_image_decoder.h"
#include "app/tests/screens/shipped_field_window.h"
#include "app/tests/support/ui_test_harness.h"
#include "app/views/message_bar.h"
#include "app/views/overlay_host.h"
#include "base/atomic_file_writer.h"

namespace korvalt {
namespace {

// The field screen in the real window over the shipped catalogue, on cube CP06 of S01 with a
// start and a finish placed: the top bar's Params opens the real course-parameters editor.
class FieldCourseParamsScreenTest : public ::testing::Test {
  protected:
    FieldCourseParamsScreenTest() {
        screen_test::putShippedScenarioFiles(fake_.assets);
        services_ = std::make_unique<AppServices>(
            screen_test::withImageDecoder(fake_.services(), decoder_));
        window_ = std::make_unique<MainWindow>(*services_);
        window_->resize(1280, 800);
        window_->show();
        ui_test::settle();
        screen_ = new FieldScreen(*services_, {.scenarioId = "S01"});
        window_->pushScreen(screen_);
        frames();
    }

    void frames() {
        for (int i = 0; i < 4; ++i) {
            ui_test::settle();
            fake_.timers.runFrame();
        }
        ui_test::settle();
    }

    std::filesystem::path mapPicture() {
        return screen_test::writeRingsMapPicture(fake_.folders.root());
    }

    // The map loaded, the course placed and the route at CP06.
    void reachCp06() {
        FieldController& c = screen_->controller();
        c.setBackgroundFile(mapPicture());
        frames();
        ScenarioProgress progress = ScenarioProgress::fresh("S01");
        for (const char* id : {"CP01", "CP02", "CP04"}) {
            progress.completedCubes.insert(id);
        }
        c.session().scenario.progress = progress;
        c.session().scenario.workMode = WorkMode::mapPlan;
        c.session().map.tip = Pixel{100, 200};
        c.onStart();
        c.session().map.tip = Pixel{540, 200};
        c.onFinish();
        c.refreshScenarioUi();
        frames();
    }

    QWidget* toolCell(const QString& label) { return ui_test::findToolCell(window_.get(), label); }

    template <class T>
    T* inEditor(const QString& name) {
        return ui_test::findByName<T>(&window_->screens().overlays(), name);
    }

    void typeDistance(const QString& text) {
        auto* distance = inEditor<QLineEdit>(QStringLiteral("distanceField"));
        ASSERT_NE(distance, nullptr);
        distance->selectAll();
        QTest::keyClicks(distance, text);
    }

    FakeAppServices fake_;
    QtImageDecoder decoder_;
    std::unique_ptr<AppServices> services_;
    std::unique_ptr<MainWindow> window_;
    FieldScreen* screen_ = nullptr;
};

TEST_F(FieldCourseParamsScreenTest, ATypedLengthTakesHoldAtOnceAndOutlivesCancel) {
    reachCp06();
    FieldController& c = screen_->controller();
    ASSERT_TRUE(c.session().scenario.selectedCube);
    ASSERT_EQ(c.session().scenario.selectedCube->id, "CP06");
    QWidget* params = toolCell(QStringLiteral("Params"));
    ASSERT_NE(params, nullptr);
    ASSERT_TRUE(params->isEnabled());
    ui_test::screenshot(window_.get(), QStringLiteral("field_course_params_row"));

    QTest::mouseClick(params, Qt::LeftButton);
    ui_test::settle();
    ASSERT_EQ(window_->screens().overlays().count(), 1);
    ASSERT_NE(inEditor<QWidget>(QStringLiteral("courseParamsEditor")), nullptr);
    typeDistance(QStringLiteral("7"));
    EXPECT_EQ(window_->screens().messages().message(), QStringLiteral("L = 7.0 km"));
    EXPECT_DOUBLE_EQ(c.session().course.distanceKm, 7.0);
    ui_test::screenshot(window_.get(), QStringLiteral("field_course_params_editor"));
    inEditor<QPushButton>(QStringLiteral("cancelButton"))->click();
    frames();
    EXPECT_EQ(window_->screens().overlays().count(), 0);
    EXPECT_DOUBLE_EQ(c.session().course.distanceKm, 7.0);
    EXPECT_FALSE(c.session().course.paramsEditorOpen);
    EXPECT_FALSE(c.session().course.splitParamsSet);

    params = toolCell(QStringLiteral("Params"));
    ASSERT_NE(params, nullptr);
    QTest::mouseClick(params, Qt::LeftButton);
    ui_test::settle();
    ASSERT_EQ(window_->screens().overlays().count(), 1);
    EXPECT_EQ(inEditor<QLineEdit>(QStringLiteral("distanceField"))->text(),
              QStringLiteral("7.000"));
    typeDistance(QStringLiteral("7,5"));
    EXPECT_EQ(window_->screens().messages().message(), QStringLiteral("L = 7.5 km"));
    inEditor<QPushButton>(QStringLiteral("applyButton"))->click();
    frames();
    EXPECT_EQ(window_->screens().overlays().count(), 0);
    EXPECT_DOUBLE_EQ(c.session().course.distanceKm, 7.5);
    EXPECT_TRUE(c.session().course.splitParamsSet);
    EXPECT_EQ(window_->screens().messages().message(), QStringLiteral("Params synced to course"));
    ui_test::screenshot(window_.get(), QStringLiteral("field_course_params_applied"));
}

}  // namespace
}  // namespace korvalt
