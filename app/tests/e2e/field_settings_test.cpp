// The field screen's settings in the real window: what the user types into the map cube's
// settings sheet is stored, and a field screen opened later shows it again.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/screens/field/field_screen.h"
#include "app/services/settings_keys.h"
#include "app/tests/e2e/cp_cube_window.h"
#include "app/tests/support/ui_test_harness.h"

namespace korvalt {
namespace {

class FieldSettingsWindowTest : public e2e::CpCubeWindow {
  protected:
    QWidget* openSettings() {
        click(barCell(QStringLiteral("settings")));
        QWidget* sheet = nullptr;
        EXPECT_TRUE(waitFor([&] { return (sheet = find(QStringLiteral("paramSheet"))); }))
            << shown();
        return sheet;
    }
};

TEST_F(FieldSettingsWindowTest, TheMapCubesSettingsAreStoredAndShownAgain) {
    struct Field {
        const char* name;
        const char* typed;
        std::string_view key;
        double stored;
    };
    const Field fields[] = {
        {"baselinePace", "7.5", settings_keys::kBaselinePaceMinPerKm, 7.5},
        {"compassThreshold", "25", settings_keys::kCompassDeviationThresholdDeg, 25},
        {"trackTail", "90", settings_keys::kTrackTailSeconds, 90},
        {"georefMaxOrder", "3", settings_keys::kGeorefMaxOrder, 3},
    };
    openWindow();
    startMapScenario(QStringLiteral("S02"));
    waitForCube(QStringLiteral("CP01"));
    QWidget* sheet = openSettings();
    ASSERT_NE(sheet, nullptr);
    for (const Field& f : fields) {
        auto* field = ui_test::findByName<QLineEdit>(sheet, QStringLiteral("field.") + f.name);
        ASSERT_NE(field, nullptr) << f.name;
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QString::fromLatin1(f.typed));
    }
    shot(QStringLiteral("settings_typed"));
    click(ui_test::findByName<QPushButton>(sheet, QStringLiteral("okButton")));
    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("paramSheet")) == nullptr; }));
    for (const Field& f : fields) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(preferences().getDouble(std::string(f.key)), f.stored);
    }

    // Another field screen later: the sheet opens with the stored values.
    click(barCell(QStringLiteral("exit")));
    ASSERT_TRUE(waitFor([&] { return hubShown(); })) << shown();
    startMapScenario(QStringLiteral("S01"));
    waitForCube(QStringLiteral("CP01"));
    sheet = openSettings();
    ASSERT_NE(sheet, nullptr);
    for (const Field& f : fields) {
        SCOPED_TRACE(f.name);
        auto* field = ui_test::findByName<QLineEdit>(sheet, QStringLiteral("field.") + f.name);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text().toDouble(), f.stored) << field->text().toStdString();
    }
    shot(QStringLiteral("settings_shown_again"));
    EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
}

}  // namespace
}  // namespace korvalt
