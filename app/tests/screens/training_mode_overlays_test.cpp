/*
 * Opens the training modes' dialogs and sheets through the field controller and checks that what
 * is typed or chosen reaches the session, the message line or the next opening of the dialog. The
 * fixture builds the window and pushes one screen, and tests then alternate a controller call or
 * input with settle(), so that widgets exist before they are looked up. Some modes need their
 * session object placed in the controller's session before their command is called. The number of
 * open overlays tells an accepted input from a refused one.
 */
#include "app/screens/field/training_mode_overlays.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/main/main_window.h"
#include "app/scenario/map_north_align_session.h"
#include "app/scenario/support_features_session.h"
#include "app/screens/field/field_screen.h"
#include "app/services/fake_app_services.h"
#include "app/tests/screens/shipped_field_window.h"
#include "app/tests/support/ui_test_harness.h"
#include "app/views/message_bar.h"
#include "app/views/overlay_host.h"
#include "base/atomic_file_writer.h"

namespace korvalt {
namespace {

// The field screen in the real window over the shipped catalogue, with the training modes'
// dialogs and dark sheets opened through its controller.
class TrainingModeOverlaysTest : public ::testing::Test {
  protected:
    // The scenario files go into the fake assets first, because the screen is created for scenario
    // S01 from them. Four rounds of events and timer frames let work that schedules further work
    // finish before a test starts.
    TrainingModeOverlaysTest() {
        screen_test::putShippedScenarioFiles(fake_.assets);
        window_ = std::make_unique<MainWindow>(fake_.services());
        window_->resize(1280, 800);
        window_->show();
        ui_test::settle();
        screen_ = new FieldScreen(fake_.services(), {.scenarioId = "S01"});
        window_->pushScreen(screen_);
        for (int i = 0; i < 4; ++i) {
            ui_test::settle();
            fake_.timers.runFrame();
        }
        ui_test::settle();
    }

    FieldController& controller() { return screen_->controller(); }
    template <class T>
    T* find(const char* name) {
        return ui_test::findByName<T>(window_.get(), QString::fromUtf8(name));
    }
    // A failed ASSERT leaves only this helper, not the calling test, so the test goes on after a
    // missing button and its later checks may fail as well.
    void click(const char* name) {
        auto* button = find<QPushButton>(name);
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
        ui_test::settle();
    }
    // Clears the field and then sends real key presses, so the text passes through the same input
    // handling as a user's typing.
    void type(const char* field, const char* text) {
        auto* edit = find<QLineEdit>(field);
        ASSERT_NE(edit, nullptr) << field;
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, QString::fromUtf8(text));
        ui_test::settle();
    }
    int openOverlays() { return window_->screens().overlays().count(); }

    // Declared before window_ so that it is destroyed after the window that was built over its
    // services.
    FakeAppServices fake_;
    std::unique_ptr<MainWindow> window_;
    // Not owned by the fixture: the screen was handed to window_ and is valid only while the
    // window keeps it.
    FieldScreen* screen_ = nullptr;
};

TEST_F(TrainingModeOverlaysTest, TheCf43DialogKeepsTheSwitchAndTheRadiusTakenWithOk) {
    controller().cf43ShowParams();
    ui_test::settle();
    auto* record = find<QCheckBox>("cf43RecordRoute");
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->isChecked());
    EXPECT_EQ(find<QLineEdit>("cf43RadiusField")->text(), QStringLiteral("1000"));
    // The click is aimed near the left edge, at the box itself. The default point is the widget's
    // centre, which in a wide check box can lie beyond the label and toggle nothing.
    QTest::mouseClick(record, Qt::LeftButton, {}, QPoint(8, record->height() / 2));
    // The comma is taken as a decimal separator: "1,5" is stored as 1.5 below.
    type("cf43RadiusField", "1,5");
    ui_test::screenshot(window_.get(), QStringLiteral("cf43_params_dialog"));
    click("okButton");
    EXPECT_EQ(openOverlays(), 0);
    EXPECT_EQ(controller().session().modes.cf43CoverageRadiusM, 1.5);

    // Opening the dialog again shows that the switch was stored, not just changed on screen. The
    // widget is looked up anew because the earlier pointer belonged to the closed dialog.
    controller().cf43ShowParams();
    ui_test::settle();
    record = find<QCheckBox>("cf43RecordRoute");
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->isChecked());
    // Typing nothing usable keeps the last good radius.
    type("cf43RadiusField", "0");
    click("okButton");
    EXPECT_EQ(controller().session().modes.cf43CoverageRadiusM, 1.5);
}

TEST_F(TrainingModeOverlaysTest, TheAngleDialogStaysOpenUntilTheAngleIsAWholeNumberTo180) {
    // The command works on this session, and the last check reads the accepted angle back from it.
    controller().session().modes.mapNorthAlign = std::make_unique<MapNorthAlignSession>();
    controller().onCp11Angle();
    ui_test::settle();
    auto* field = find<QLineEdit>("angleField");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("1"));
    EXPECT_TRUE(field->hasFocus());

    // 181 is one above the limit: OK leaves the dialog open. 180, typed next, is the largest
    // accepted value and closes it.
    type("angleField", "181");
    click("okButton");
    ASSERT_EQ(openOverlays(), 1);
    EXPECT_TRUE(find<QWidget>("mapStepAngleDialog")->isVisible());
    ui_test::screenshot(window_.get(), QStringLiteral("cp11_angle_dialog_refused"));

    type("angleField", "180");
    click("okButton");
    EXPECT_EQ(openOverlays(), 0);
    EXPECT_EQ(controller().session().modes.mapNorthAlign->angleButtonLabel(false),
              "Angle = 180deg");
}

TEST_F(TrainingModeOverlaysTest, TheDarkTypeAndCategorySheetsToggleTheFilters) {
    auto& modes = controller().session().modes;
    modes.supportFeatures = std::make_unique<SupportFeaturesSession>(
        fake_.clock, Pixel{10, 10},
        std::vector<SupportFeatureTarget>{{"finish", {100, 300}, std::nullopt, "finish"}});
    controller().onCp10Type();
    ui_test::settle();
    ASSERT_NE(find<QWidget>("symbolTypeSheet"), nullptr);
    ui_test::screenshot(window_.get(), QStringLiteral("cp10_type_sheet"));
    click("choice_P");
    EXPECT_EQ(openOverlays(), 0);
    EXPECT_EQ(window_->screens().messages().message(), QStringLiteral("Type P"));

    IsomSymbolInfo contour;
    contour.code = "101";
    // The symbol list is replaced here, while the categories below are appended after whatever the
    // session already holds.
    controller().session().cognitive.isomSymbols = {contour};
    for (const auto& [key, title] :
         {std::pair{"1", "Landforms"}, std::pair{"2", "Rock"}, std::pair{"3", "Water and marsh"}}) {
        IsomCategoryInfo category;
        category.key = key;
        category.title = title;
        controller().session().cognitive.isomCategories.push_back(category);
    }
    // Category 2 is switched on before the sheet opens, so its row must appear checked, and the
    // click further down switches it off and reports it cleared.
    modes.supportFeatures->toggleCategory("2");
    controller().onCp10Category();
    ui_test::settle();
    auto* rock = find<QPushButton>("choice_2");
    ASSERT_NE(rock, nullptr);
    EXPECT_TRUE(rock->isChecked());
    EXPECT_EQ(rock->text(), QStringLiteral("2  Rock"));
    ui_test::screenshot(window_.get(), QStringLiteral("cp10_category_sheet"));
    click("choice_2");
    EXPECT_EQ(window_->screens().messages().message(), QStringLiteral("Category cleared"));
}

}  // namespace
}  // namespace korvalt
