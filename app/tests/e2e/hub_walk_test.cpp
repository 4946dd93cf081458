#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

#include "app/screens/field/field_screen.h"
#include "app/screens/hub/hub_tiles.h"
#include "app/tests/e2e/e2e_window.h"
#include "app/tests/support/ui_test_harness.h"
#include "app/views/overlay_host.h"
#include "app/views/screen_stack.h"

// The hub walked as a user walks it: every intent with its list and details panel, the Continue
// card after each way back from the field screen, and the settings sheet with its filter bar and
// the language switch.

namespace korvalt {
namespace {

using e2e::E2eWindow;
namespace fs = std::filesystem;

class HubWalkTest : public E2eWindow {
  protected:
    template <class T = QWidget>
    T* hwAwait(const QString& name) {
        T* w = nullptr;
        EXPECT_TRUE(waitFor([&] { return (w = find<T>(name)) != nullptr; }))
            << "no " << name.toStdString() << "; messages: " << shown();
        return w;
    }

    void hwExit() {
        click(barCell(QStringLiteral("exit")));
        ASSERT_TRUE(waitFor([&] { return hubShown(); })) << shown();
    }

    QString hwContinueCard() const {
        auto* card = find<QPushButton>(QStringLiteral("continueCard"));
        return card != nullptr ? card->text() : QString();
    }

    QString hwPanelHeading() const {
        auto* heading = find<QLabel>(QStringLiteral("panelHeading"));
        return heading != nullptr ? heading->text() : QString();
    }

    // The ids of the visible tiles whose names start with `prefix`, in the list's order.
    QStringList hwTiles(const QString& prefix) const {
        std::vector<std::pair<int, QString>> found;
        const QRegularExpression name(QLatin1Char('^') + prefix + QStringLiteral("(.+)$"));
        for (QWidget* tile : window().findChildren<QWidget*>(name)) {
            if (tile->isVisible()) {
                found.emplace_back(tile->mapTo(&window(), QPoint()).y(),
                                   name.match(tile->objectName()).captured(1));
            }
        }
        std::sort(found.begin(), found.end());
        QStringList ids;
        for (const auto& f : found) {
            ids << f.second;
        }
        return ids;
    }

    void hwCloseOverlays() {
        for (int i = 0; i < 4 && window().screens().overlays().top() != nullptr; ++i) {
            window().screens().overlays().top()->dismiss();
            ui_test::settle();
        }
    }

    void hwOpenSettings() {
        click(hwAwait(QStringLiteral("hubSettingsButton")));
        ASSERT_NE(hwAwait(QStringLiteral("hubSettingsSheet")), nullptr);
    }

    // A language switch has ended once its buttons take clicks again.
    bool hwLanguageSettled() {
        return waitFor([&] {
            auto* lang = find<QPushButton>(QStringLiteral("langEn"));
            return lang == nullptr || lang->isEnabled();
        });
    }
};

// Every intent: its button is the selected one, the list shows what it lists, and a tap on
// any entry puts that entry, and only it, into the details panel.
TEST_F(HubWalkTest, EveryIntentKeepsItsListAndPanelTogether) {
    openWindow();
    struct Case {
        const char* intent;
        bool cubes;  // the cube browser
    };
    const Case cases[] = {{"tests", false},        {"homeMaps", false},
                          {"fieldWithMap", false}, {"navNoMap", false},
                          {"constructor", true},   {"showPlayCompetition", false}};
    for (const Case& c : cases) {
        const QString key = QLatin1String(c.intent);
        intent(c.intent);
        for (HubEntryButton* other : window().findChildren<HubEntryButton*>(
                 QRegularExpression(QStringLiteral("^intent_")))) {
            EXPECT_EQ(other->isSelected(), other->objectName() == "intent_" + key)
                << c.intent << ": " << other->objectName().toStdString();
        }
        const QStringList scenarios = hwTiles(QStringLiteral("scenarioTile_"));
        const QStringList cubes = hwTiles(QStringLiteral("cubeTile_"));
        if (c.cubes) {
            EXPECT_TRUE(scenarios.isEmpty()) << c.intent;
            ASSERT_GE(cubes.size(), 10) << c.intent;
            EXPECT_EQ(find(QStringLiteral("continueCard")), nullptr) << "Continue in the browser";
        } else {
            EXPECT_TRUE(cubes.isEmpty()) << c.intent;
            ASSERT_FALSE(scenarios.isEmpty()) << c.intent;
        }
        const QStringList& ids = c.cubes ? cubes : scenarios;
        const QString prefix =
            c.cubes ? QStringLiteral("cubeTile_") : QStringLiteral("scenarioTile_");
        for (const QString& id : {ids.front(), ids.back()}) {
            click(find(prefix + id));
            EXPECT_TRUE(waitFor([&] { return hwPanelHeading().startsWith(id + " \u00B7 "); }))
                << c.intent << ": tapped " << id.toStdString() << ", the panel shows "
                << hwPanelHeading().toStdString();
        }
        shot(QStringLiteral("hubwalk_intent_") + key);
    }
    // Without any progress "Show my run" has nothing to continue: the hub stays.
    intent("showPlayCurrent");
    EXPECT_TRUE(hubShown());
    EXPECT_EQ(fieldScreen(), nullptr);
    EXPECT_TRUE(warnings().unexpected().empty());
}

// After each way back from the field screen the Continue card offers what was saved.
TEST_F(HubWalkTest, TheContinueCardAfterEachWayBack) {
    openWindow();
    EXPECT_EQ(hwContinueCard(), QString()) << "Continue on a fresh root";

    // Exit from a scenario.
    intent("fieldWithMap");
    startTile(QStringLiteral("scenarioTile_S04"), QStringLiteral("CF01"));
    hwExit();
    ASSERT_TRUE(waitFor([&] { return hwContinueCard() == QStringLiteral("Continue S04"); }))
        << hwContinueCard().toStdString();
    EXPECT_TRUE(hwPanelHeading().startsWith(QStringLiteral("S04 \u00B7 ")));
    shot(QStringLiteral("hubwalk_continue_after_exit"));

    // The card goes on with the scenario where it was left.
    click(find(QStringLiteral("continueCard")));
    ASSERT_TRUE(waitFor([&] { return cubeShown() == QStringLiteral("CF01"); })) << shown();
    hwExit();

    // A single cube leaves it alone.
    intent("constructor");
    startTile(QStringLiteral("cubeTile_CQ03"), QStringLiteral("CQ03"));
    hwExit();
    intent("homeMaps");
    ASSERT_TRUE(waitFor([&] { return hwContinueCard() == QStringLiteral("Continue S04"); }))
        << hwContinueCard().toStdString();

    // An imported package restored at the hub: its scenario is the one to continue.
    qsizetype from = messages().size();
    click(find(QStringLiteral("exchangeButton")));
    click(hwAwait(QStringLiteral("importRow")));
    answerFileDialog(fs::path(KORVALT_TESTDATA_DIR) / "lk_server" / "task_material.kvt");
    ASSERT_TRUE(waitForMessage(QStringLiteral("Imported .kvt \u00B7 S02"), from)) << shown();
    EXPECT_TRUE(hubShown());
    ASSERT_TRUE(waitFor([&] { return hwContinueCard() == QStringLiteral("Continue S02"); }))
        << hwContinueCard().toStdString();
    EXPECT_TRUE(waitFor([&] { return hwPanelHeading().startsWith(QStringLiteral("S02 \u00B7 ")); }))
        << hwPanelHeading().toStdString();
    shot(QStringLiteral("hubwalk_continue_after_import"));

    // An activity file opens the field screen on the saved scenario; back at the hub the card
    // still offers it.
    from = messages().size();
    click(find(QStringLiteral("exchangeButton")));
    click(hwAwait(QStringLiteral("importRow")));
    answerFileDialog(fs::path(KORVALT_TESTDATA_DIR) / "e2e" / "tiny.gpx");
    // The package brought a map and a session: the hub asks before a fresh one replaces them.
    QWidget* replace = hwAwait(QStringLiteral("dialog"));
    ASSERT_NE(replace, nullptr);
    click(ui_test::findByName<QPushButton>(replace, QStringLiteral("okButton")));
    QWidget* sheet = hwAwait(QStringLiteral("metricImportSheet"));
    ASSERT_NE(sheet, nullptr);
    click(ui_test::findByName<QPushButton>(sheet, QStringLiteral("applyButton")));
    ASSERT_TRUE(waitFor([&] { return fieldScreen() != nullptr; })) << shown();
    hwExit();
    ASSERT_TRUE(waitFor([&] { return hwContinueCard() == QStringLiteral("Continue S02"); }))
        << hwContinueCard().toStdString();
    EXPECT_TRUE(warnings().unexpected().empty());
}

// The settings sheet: the filter bar narrows the hub's list and is kept, and the language
// switch turns the hub and the sheet Russian and back.
TEST_F(HubWalkTest, SettingsFilterBarAndLanguage) {
    openWindow();
    intent("homeMaps");
    const QStringList all = hwTiles(QStringLiteral("scenarioTile_"));
    ASSERT_TRUE(all.contains(QStringLiteral("S01")) && all.contains(QStringLiteral("S02")))
        << all.join(QLatin1Char(',')).toStdString();

    hwOpenSettings();
    QWidget* bar = hwAwait(QStringLiteral("hubFilterBar"));
    ASSERT_NE(bar, nullptr);
    auto* any = ui_test::findByName<QPushButton>(bar, QStringLiteral("limitAny"));
    ASSERT_NE(any, nullptr);
    EXPECT_TRUE(any->isChecked());
    shot(QStringLiteral("hubwalk_settings"));

    // Highlight keeps every scenario; the filter mode drops those above the limit.
    click(ui_test::findByName<QPushButton>(bar, QStringLiteral("difficulty2")));
    ASSERT_TRUE(waitFor([&] {
        auto* d2 = find<QPushButton>(QStringLiteral("difficulty2"));
        return d2 != nullptr && d2->isChecked() && !find<QPushButton>("limitAny")->isChecked();
    }));
    EXPECT_EQ(hwTiles(QStringLiteral("scenarioTile_")), all) << "highlight dropped scenarios";
    auto* mode = find<QComboBox>(QStringLiteral("modeBox"));
    ASSERT_NE(mode, nullptr);
    mode->setFocus();
    QTest::keyClick(mode, Qt::Key_Down);
    ui_test::settle();
    ASSERT_TRUE(waitFor([&] { return find<QComboBox>("modeBox")->currentIndex() == 1; }));
    ASSERT_TRUE(waitFor([&] {
        const QStringList now = hwTiles(QStringLiteral("scenarioTile_"));
        return now.contains(QStringLiteral("S01")) && !now.contains(QStringLiteral("S02"));
    })) << hwTiles(QStringLiteral("scenarioTile_")).join(QLatin1Char(',')).toStdString();
    shot(QStringLiteral("hubwalk_settings_filtered"));
    click(find(QStringLiteral("settingsClose")));
    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("hubSettingsSheet")) == nullptr; }));
    const QStringList narrowed = hwTiles(QStringLiteral("scenarioTile_"));
    EXPECT_FALSE(narrowed.contains(QStringLiteral("S02")));
    shot(QStringLiteral("hubwalk_filtered_list"));

    // The sheet opened again shows the filter as it was left; "any" gives the list back.
    hwOpenSettings();
    bar = hwAwait(QStringLiteral("hubFilterBar"));
    EXPECT_TRUE(ui_test::findByName<QPushButton>(bar, QStringLiteral("difficulty2"))->isChecked());
    EXPECT_EQ(find<QComboBox>(QStringLiteral("modeBox"))->currentIndex(), 1);
    click(ui_test::findByName<QPushButton>(bar, QStringLiteral("limitAny")));
    ASSERT_TRUE(waitFor([&] { return hwTiles(QStringLiteral("scenarioTile_")) == all; }))
        << hwTiles(QStringLiteral("scenarioTile_")).join(QLatin1Char(',')).toStdString();

    // Russian, then English again: the sheet and the hub behind it change their texts.
    click(hwAwait(QStringLiteral("langRu")));
    ASSERT_TRUE(hwLanguageSettled());
    EXPECT_TRUE(waitFor([&] {
        auto* title = find<QLabel>(QStringLiteral("settingsTitle"));
        return title != nullptr && title->text() == QStringLiteral("Настройки");
    })) << find<QLabel>(QStringLiteral("settingsTitle"))->text().toStdString();
    EXPECT_EQ(find<QPushButton>(QStringLiteral("intent_homeMaps"))->text(),
              QStringLiteral("Карты дома"));
    EXPECT_EQ(preferences().getString("scenario_help_lang").value_or(""), "ru");
    shot(QStringLiteral("hubwalk_settings_ru"));
    hwCloseOverlays();
    shot(QStringLiteral("hubwalk_hub_ru"));
    hwOpenSettings();
    click(hwAwait(QStringLiteral("langEn")));
    ASSERT_TRUE(hwLanguageSettled());
    EXPECT_TRUE(waitFor([&] {
        return find<QPushButton>(QStringLiteral("intent_homeMaps"))->text() ==
               QStringLiteral("Maps at home");
    }));
    EXPECT_EQ(find<QLabel>(QStringLiteral("settingsTitle"))->text(), QStringLiteral("Settings"));
    hwCloseOverlays();
    EXPECT_TRUE(warnings().unexpected().empty());
}

// The two data sheets: the layer checklist keeps dependent layers together and is kept only on
// Apply; the exchange sheet's export and upload point to the field screen, and the upload asks
// for a title first.
TEST_F(HubWalkTest, DataAndExchangeSheets) {
    openWindow();
    const auto box = [&](const char* layer) {
        return find<QCheckBox>(QStringLiteral("layer_") + QLatin1String(layer));
    };
    const auto ticked = [&] {
        QStringList on;
        for (const char* layer : {"gps", "map", "pixel", "course_metrics", "georef", "cognitive"}) {
            if (box(layer) != nullptr && box(layer)->isChecked()) {
                on << QLatin1String(layer);
            }
        }
        return on.join(QLatin1Char(','));
    };
    click(find(QStringLiteral("currentDataButton")));
    ASSERT_NE(hwAwait(QStringLiteral("hubCurrentDataSheet")), nullptr);
    EXPECT_EQ(ticked(), QStringLiteral("gps,map,pixel,course_metrics,georef,cognitive"));
    click(box("map"));
    EXPECT_EQ(ticked(), QStringLiteral("gps,course_metrics,cognitive"));
    click(box("georef"));
    EXPECT_EQ(ticked(), QStringLiteral("gps,map,course_metrics,georef,cognitive"));
    shot(QStringLiteral("hubwalk_current_data"));
    // Dismissed: the next opening shows the hub's mask as it was.
    hwCloseOverlays();
    click(find(QStringLiteral("currentDataButton")));
    ASSERT_NE(hwAwait(QStringLiteral("hubCurrentDataSheet")), nullptr);
    EXPECT_EQ(ticked(), QStringLiteral("gps,map,pixel,course_metrics,georef,cognitive"));
    click(box("gps"));
    click(hwAwait(QStringLiteral("applyButton")));
    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("hubCurrentDataSheet")) == nullptr; }));
    click(find(QStringLiteral("currentDataButton")));
    ASSERT_NE(hwAwait(QStringLiteral("hubCurrentDataSheet")), nullptr);
    EXPECT_EQ(ticked(), QStringLiteral("map,pixel,course_metrics,cognitive"));
    hwCloseOverlays();

    qsizetype from = messages().size();
    click(find(QStringLiteral("exchangeButton")));
    // Not signed in: the package area says why instead of a list.
    auto* why = hwAwait<QLabel>(QStringLiteral("lkMessage"));
    ASSERT_NE(why, nullptr);
    EXPECT_TRUE(why->text().contains(QStringLiteral("Not logged in"))) << why->text().toStdString();
    shot(QStringLiteral("hubwalk_exchange_signed_out"));
    click(hwAwait(QStringLiteral("exportRow")));
    EXPECT_TRUE(waitForMessage(QStringLiteral("Export from the field screen"), from)) << shown();

    from = messages().size();
    click(find(QStringLiteral("exchangeButton")));
    click(hwAwait(QStringLiteral("uploadRow")));
    QWidget* dialog = hwAwait(QStringLiteral("uploadTitleDialog"));
    ASSERT_NE(dialog, nullptr);
    auto* title = ui_test::findByName<QLineEdit>(dialog, QStringLiteral("uploadTitleField"));
    auto* note = ui_test::findByName<QLineEdit>(dialog, QStringLiteral("uploadNoteField"));
    ASSERT_TRUE(title != nullptr && note != nullptr);
    QTest::keyClicks(title, QStringLiteral("   "));
    click(ui_test::findByName<QPushButton>(dialog, QStringLiteral("uploadButton")));
    EXPECT_NE(find(QStringLiteral("uploadTitleDialog")), nullptr) << "a blank title was taken";
    QTest::keyClicks(title, QStringLiteral("Night run"));
    QTest::keyClicks(note, QStringLiteral("  "));
    shot(QStringLiteral("hubwalk_upload_title"));
    click(ui_test::findByName<QPushButton>(dialog, QStringLiteral("uploadButton")));
    EXPECT_TRUE(waitForMessage(QStringLiteral("Upload from the field screen: Night run"), from))
        << shown();
    EXPECT_TRUE(warnings().unexpected().empty());
}

}  // namespace
}  // namespace korvalt
