// The field screen's settings in the real window: what the user types into the map cube's
// settings sheet is stored, and a field screen opened later shows it again; the language picked
// there reaches the footer and the help sheet at once, both ways.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/screens/field/field_frame_widgets.h"
#include "app/screens/field/field_screen.h"
#include "app/services/settings_keys.h"
#include "app/tests/e2e/cp_cube_window.h"
#include "app/tests/support/ui_test_harness.h"

namespace korvalt {
namespace {

// The shipped scenario texts of a language ("en", "ru"), as the file lies beside the program.
QString shippedText(const QString& lang, const std::string& key) {
    std::ifstream in(std::filesystem::path(KORVALT_EXECUTABLE_DIR) / "assets" / "scenarios" /
                     ("strings_" + lang.toStdString() + ".json"));
    const nlohmann::json texts = nlohmann::json::parse(in);
    EXPECT_TRUE(texts.contains(key)) << key;
    return QString::fromStdString(texts.value(key, key));
}

class FieldSettingsWindowTest : public e2e::CpCubeWindow {
  protected:
    QWidget* openSettings() {
        click(barCell(QStringLiteral("settings")));
        QWidget* sheet = nullptr;
        EXPECT_TRUE(waitFor([&] { return (sheet = find(QStringLiteral("paramSheet"))); }))
            << shown();
        return sheet;
    }

    // The text of the one footer line the field screen shows now, which lies whole in the window.
    QString footerShown() const {
        QStringList texts;
        for (ScenarioFooterBar* bar : fieldScreen()->findChildren<ScenarioFooterBar*>()) {
            if (bar->isVisible()) {
                texts << bar->text();
                const QRect at(bar->mapTo(&window(), QPoint(0, 0)), bar->size());
                EXPECT_TRUE(window().rect().contains(at)) << "the footer is cut";
            }
        }
        EXPECT_EQ(texts.size(), 1) << texts.join(QStringLiteral(" | ")).toStdString();
        return texts.value(0);
    }

    // Help from the top bar: its heading and lines as shown, a screenshot, then OK.
    QStringList helpShown(const QString& step) {
        click(barCell(QStringLiteral("help")));
        QWidget* sheet = nullptr;
        EXPECT_TRUE(waitFor([&] { return (sheet = find(QStringLiteral("helpSheet"))); }))
            << shown();
        if (sheet == nullptr) {
            return {};
        }
        QStringList shownTexts{
            ui_test::findByName<QLabel>(sheet, QStringLiteral("helpTitle"))->text()};
        for (QLabel* line : sheet->findChildren<QLabel*>(QStringLiteral("helpLine"))) {
            shownTexts << line->accessibleName();
        }
        shot(step);
        click(ui_test::findByName<QPushButton>(sheet, QStringLiteral("helpOk")));
        EXPECT_TRUE(waitFor([&] { return find(QStringLiteral("helpSheet")) == nullptr; }));
        return shownTexts;
    }

    // The footer and the help sheet of `cube` speak `lang`, in the shipped texts.
    void expectSpoken(const QString& lang, const QString& cube, const QString& step) {
        SCOPED_TRACE(step.toStdString());
        const std::string key = "cube." + cube.toStdString();
        const QString title = shippedText(lang, key + ".title");
        const QString next = shippedText(lang, key + ".help.next");
        const bool ru = lang == QLatin1String("ru");
        ui_test::settle();
        shot(QStringLiteral("language_%1_footer").arg(step));
        EXPECT_TRUE(footerShown().startsWith(title + QStringLiteral(" \u00B7 ") + next))
            << footerShown().toStdString();
        const QStringList help = helpShown(QStringLiteral("language_%1_help").arg(step));
        ASSERT_EQ(help.size(), 3) << help.join(QStringLiteral(" | ")).toStdString();
        EXPECT_TRUE(help[0].startsWith(QStringLiteral("Map-plan: ") + cube + QLatin1Char(' ') +
                                       title + QStringLiteral(" (")))
            << help[0].toStdString();
        const QString now = shippedText(lang, key + ".help.now");
        EXPECT_EQ(
            help[1].toStdString(),
            ((ru ? QStringLiteral("Сейчас: ") : QStringLiteral("Now: ")) + now).toStdString());
        EXPECT_EQ(
            help[2].toStdString(),
            ((ru ? QStringLiteral("Дальше: ") : QStringLiteral("Next: ")) + next).toStdString());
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

// The language picked in the settings sheet, by the user's clicks, at once in the footer and the
// help sheet: at the map cube both ways (the footer under the hint, the map settings), then over
// the loaded map at the course cube (the footer on the map, the stretch and help settings). The
// choice holds for this screen: the hub keeps its own, and the next field screen speaks the
// system's language again.
TEST_F(FieldSettingsWindowTest, TheChosenLanguageReachesTheFooterAndTheHelpSheetAtOnce) {
    openWindow();
    // A 1280 x 720 screen under a title bar: the longer Russian texts must fit it too.
    window().resize(1280, 690);
    startMapScenario(QStringLiteral("S01"));
    waitForCube(QStringLiteral("CP01"));
    const QString cp01 = QStringLiteral("CP01");
    ASSERT_NO_FATAL_FAILURE(expectSpoken(QStringLiteral("en"), cp01, QStringLiteral("CP01_en")));

    ASSERT_NO_FATAL_FAILURE(setFieldLanguage(QStringLiteral("ru")));
    ASSERT_NO_FATAL_FAILURE(expectSpoken(QStringLiteral("ru"), cp01, QStringLiteral("CP01_ru")));
    ASSERT_NO_FATAL_FAILURE(setFieldLanguage(QStringLiteral("en")));
    ASSERT_NO_FATAL_FAILURE(
        expectSpoken(QStringLiteral("en"), cp01, QStringLiteral("CP01_en_again")));

    loadMapByFile();
    const QString cp02 = QStringLiteral("CP02");
    waitForCube(cp02);
    ASSERT_NE(find(QStringLiteral("mapStageFooterBar")), nullptr) << "no footer on the map";
    ASSERT_NO_FATAL_FAILURE(setFieldLanguage(QStringLiteral("ru")));
    ASSERT_NO_FATAL_FAILURE(expectSpoken(QStringLiteral("ru"), cp02, QStringLiteral("CP02_ru")));
    ASSERT_NO_FATAL_FAILURE(setFieldLanguage(QStringLiteral("en")));
    ASSERT_NO_FATAL_FAILURE(expectSpoken(QStringLiteral("en"), cp02, QStringLiteral("CP02_en")));
    ASSERT_NO_FATAL_FAILURE(setFieldLanguage(QStringLiteral("ru")));

    // Russian to the end of this screen; the hub's language is its own and nothing is stored.
    click(barCell(QStringLiteral("exit")));
    ASSERT_TRUE(waitFor([&] { return hubShown(); })) << shown();
    EXPECT_FALSE(preferences().contains("scenario_help_lang"));
    shot(QStringLiteral("language_hub_after"));
    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("continueCard")) != nullptr; }));
    click(find<QPushButton>(QStringLiteral("continueCard")));
    ASSERT_TRUE(waitFor([&] { return fieldScreen() != nullptr && stage() != nullptr; })) << shown();
    waitForCube(cp02);
    ui_test::settle();
    shot(QStringLiteral("language_continued"));
    EXPECT_TRUE(footerShown().startsWith(shippedText(QStringLiteral("en"), "cube.CP02.title")))
        << footerShown().toStdString();
    EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
}

}  // namespace
}  // namespace korvalt
