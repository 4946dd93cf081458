// The CE cubes (Show, Play, Share, Export, and Compare beside them) worked through the real
// window at the close of a run, reached from the hub as a user reaches them.

#include <gtest/gtest.h>

#include <QLineEdit>

#include <iostream>

#include "app/tests/e2e/cf_ce_driver.h"

namespace korvalt {
namespace {

using e2e::CfCeDriver;
namespace fs = std::filesystem;

class CeCubesTest : public CfCeDriver {};

// S09 from the hub, navigation without a map: the run, two memorial places made a memorial
// track, and the close of the run.
TEST_F(CeCubesTest, TheCloseOfARunWithoutAMap) {
    writeMemorialCatalogue({{"Old oak", {330, 300}}, {"Spring", {520, 380}}});
    openWindow();
    intent("navNoMap");
    startTile(QStringLiteral("scenarioTile_S09"), QStringLiteral("CF01"));
    exitField();
    importRun(fs::path(KORVALT_TESTDATA_DIR) / "e2e" / "course_run.gpx");
    ASSERT_TRUE(waitFor([&] { return fieldScreen() != nullptr && cubeShown() == "CF01"; }))
        << cubeShown().toStdString() << " | " << shown();
    next(QStringLiteral("CF41"));
    next(QStringLiteral("CF42"));
    for (int i = 0; i < 2; ++i) {
        tool(QStringLiteral("Memorial"));
        QWidget* row = nullptr;
        ASSERT_TRUE(waitFor([&] { return (row = find(QStringLiteral("memorialRow%1").arg(i))); }))
            << shown();
        click(row);
        ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("memorialRow0")) == nullptr; }));
    }
    next(QStringLiteral("CE01"));

    // Show of the run: without a map, its charts.
    QWidget* show = nullptr;
    ASSERT_TRUE(waitFor([&] {
        return (show = ui_test::findToolCell(&window(), QStringLiteral("Show"), true));
    })) << "no Show at the close of the run: "
        << toolLabels().join(QLatin1Char(0x2c)).toStdString();
    click(show);
    QWidget* sheet = nullptr;
    ASSERT_TRUE(waitFor([&] { return (sheet = find(QStringLiteral("gpsShowChoiceSheet"))); }));
    QStringList choices;
    QAbstractButton* distance = nullptr;
    for (auto* row : sheet->findChildren<QAbstractButton*>()) {
        if (row->objectName().startsWith(QStringLiteral("showChoiceRow"))) {
            choices << row->text();
            if (row->text() == QStringLiteral("Distance vs time")) {
                distance = row;
            }
        }
    }
    EXPECT_FALSE(choices.contains(QStringLiteral("Track on map")))
        << choices.join('|').toStdString();
    ASSERT_NE(distance, nullptr) << choices.join('|').toStdString();
    click(distance);
    QWidget* chart = nullptr;
    ASSERT_TRUE(waitFor([&] { return (chart = find(QStringLiteral("showChart"))); })) << shown();
    // Show closes the route; the close of the run keeps the chart.
    QWidget* complete = nullptr;
    ASSERT_TRUE(waitFor([&] {
        return (complete = find(QStringLiteral("scenarioCompleteDialog")));
    })) << shown();
    click(ui_test::findByName<QPushButton>(complete, QStringLiteral("okButton")));
    shot(QStringLiteral("ce_CE01_main"));
    EXPECT_NE(find(QStringLiteral("showChart")), nullptr);
    EXPECT_TRUE(warnings().unexpected().empty());
}

}  // namespace
}  // namespace korvalt
