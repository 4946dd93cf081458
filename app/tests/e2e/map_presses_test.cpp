// Presses on the map stage of the real window, at image positions turned into the stage's widget
// positions, and what they make the window show.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <set>

#include "app/field/map_view.h"
#include "app/scenario/marking_session.h"
#include "app/scenario/support_features_session.h"
#include "app/screens/field/field_screen.h"
#include "app/tests/e2e/cp_cube_window.h"
#include "app/tests/e2e/e2e_window.h"
#include "app/tests/support/ui_test_harness.h"
#include "app/views/isom_palette_item_views.h"
#include "app/views/overlay_host.h"

namespace korvalt {
namespace {

using e2e::cpColourPixels;
using e2e::kCpControl;
using e2e::kCpFinish;
using e2e::kCpStart;

// The orange of the CP10 crosses and their codes (0xFF6D00).
bool isCrossOrange(const QColor& c) {
    return c.red() > 200 && c.green() > 70 && c.green() < 170 && c.blue() < 110;
}

// The yellow ring of a leg target that has no time yet (0xFFD600).
bool isTargetYellow(const QColor& c) {
    return c.red() > 220 && c.green() > 190 && c.blue() < 90;
}

// The dark purple of the leg loss label (0x6A1B9A), not the light magenta of the leg under it.
bool isLossLabelPurple(const QColor& c) {
    return c.red() > 60 && c.red() < 160 && c.green() < 80 && c.blue() > 110 && c.blue() < 210;
}

// The map's cubes worked through presses on the stage (e2e::CpCubeWindow).
class MapPressTest : public e2e::CpCubeWindow {
  protected:
    // The map cube: a picture picked with File.
    void loadMap() {
        waitForCube(QStringLiteral("CP01"));
        loadMapByFile();
    }

    // The course cube: start, one control and the finish, each put under the tip by a click.
    void placeCourseOnCp02() {
        waitForCube(QStringLiteral("CP02"));
        placeCourse();
    }
};

TEST_F(MapPressTest, AClickInCp10PlacesTheCross) {
    openWindow();
    startMapScenario(QStringLiteral("S02"));
    loadMap();
    placeCourseOnCp02();
    tapNext();
    pickCube(QStringLiteral("CP10"), QStringLiteral("Support features"));
    ASSERT_TRUE(waitFor([&] { return cubeShown() == QStringLiteral("CP10"); }))
        << cubeShown().toStdString() << " " << shown();
    ASSERT_TRUE(waitFor([&] { return session().modes.supportFeatures != nullptr; })) << shown();
    // The work starts at the first control, not at the finish.
    EXPECT_EQ(session().modes.supportFeatures->currentTarget().key, "control:1");

    // Away from every target: the click puts a pending cross there and asks for its symbol.
    const Pixel cross{330, 200};
    const QImage before = stage()->grab().toImage();
    pressMap(cross);
    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("isomPalette")) != nullptr; }))
        << "the click opened no symbol palette; messages: " << shown();
    auto* table = find<QTableView>(QStringLiteral("isomPaletteTable"));
    ASSERT_NE(table, nullptr);
    const QModelIndex symbol = table->model()->index(0, 1);
    const QString code = symbol.data(kIsomCodeRole).toString();
    ASSERT_FALSE(code.isEmpty());
    const qsizetype from = messages().size();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(symbol).center());
    ui_test::settle();
    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("isomPalette")) == nullptr; }));

    // The message line names the symbol, and the cross carries its code beside it on the map.
    ASSERT_FALSE(messages().mid(from).isEmpty()) << shown();
    EXPECT_EQ(messages().last(), code);
    const QImage after = stage()->grab().toImage();
    const QPoint at = stagePoint(cross);
    const QRect label(at + QPoint(6, -8), QSize(40, 16));
    EXPECT_GT(cpColourPixels(after, label, isCrossOrange), 3) << "no cross label beside the click";
    EXPECT_EQ(cpColourPixels(before, label, isCrossOrange), 0);
    shot(QStringLiteral("cp10_cross_by_click"));
    EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
}

// CP10's Category narrows the symbol palette a click on the map opens to the category picked;
// the same category picked again clears the filter.
TEST_F(MapPressTest, Cp10CategoryNarrowsThePaletteAClickOpens) {
    openWindow();
    startMapScenario(QStringLiteral("S02"));
    loadMap();
    placeCourseOnCp02();
    tapNext();
    pickCube(QStringLiteral("CP10"), QStringLiteral("Support features"));
    ASSERT_TRUE(waitFor([&] { return session().modes.supportFeatures != nullptr; })) << shown();

    // The codes the palette shows, from its picture table or its name list.
    const auto paletteCodes = [&] {
        std::set<QString> codes;
        for (const char* name : {"isomPaletteTable", "isomPaletteList"}) {
            auto* view = find<QAbstractItemView>(QString::fromLatin1(name));
            if (view == nullptr) {
                continue;
            }
            const QAbstractItemModel* model = view->model();
            for (int r = 0; r < model->rowCount(); ++r) {
                for (int c = 0; c < model->columnCount(); ++c) {
                    const QVariant code = model->index(r, c).data(kIsomCodeRole);
                    if (code.isValid()) {
                        codes.insert(code.toString());
                    }
                }
            }
        }
        return codes;
    };
    // A click away from every target opens the palette; a click beside it closes it unpicked.
    const auto openPalette = [&] {
        pressMap({330, 200});
        EXPECT_TRUE(waitFor([&] { return find(QStringLiteral("isomPalette")) != nullptr; }))
            << shown();
    };
    const auto closePalette = [&] {
        QWidget* route = find(QStringLiteral("isomPalette"));
        while (route != nullptr && qobject_cast<OverlayRoute*>(route) == nullptr) {
            route = route->parentWidget();
        }
        ASSERT_NE(route, nullptr);
        QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(route->width() / 2, 10));
        ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("isomPalette")) == nullptr; }));
    };
    openPalette();
    const std::set<QString> all = paletteCodes();
    closePalette();

    QString key;
    struct Pick {
        const char* what;
        bool narrows;
    };
    for (const Pick pick : {Pick{"a category", true}, Pick{"the same category again", false}}) {
        SCOPED_TRACE(pick.what);
        const qsizetype from = messages().size();
        tapTool(QStringLiteral("Category"));
        QWidget* sheet = nullptr;
        ASSERT_TRUE(waitFor([&] { return (sheet = find(QStringLiteral("isomCategorySheet"))); }))
            << shown();
        QAbstractButton* row = nullptr;
        for (auto* b : sheet->findChildren<QAbstractButton*>()) {
            if (b->objectName().startsWith(QStringLiteral("choice_")) &&
                (key.isEmpty() ? b->objectName() != QStringLiteral("choice_") + "1"
                               : b->objectName() == QStringLiteral("choice_") + key)) {
                row = b;
                break;
            }
        }
        ASSERT_NE(row, nullptr);
        key = row->objectName().mid(7);
        click(row);
        ASSERT_TRUE(waitForMessage(
            pick.narrows ? QStringLiteral("Category ") + key : QStringLiteral("Category cleared"),
            from))
            << shown();
        openPalette();
        std::set<QString> expected;
        for (const IsomSymbolInfo& symbol : session().cognitive.isomSymbols) {
            if (!pick.narrows || QString::fromStdString(symbol.categoryKey) == key) {
                expected.insert(QString::fromStdString(symbol.code));
            }
        }
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(paletteCodes(), pick.narrows ? expected : all);
        EXPECT_EQ(pick.narrows, expected.size() < all.size());
        shot(pick.narrows ? QStringLiteral("cp10_category_palette")
                          : QStringLiteral("cp10_category_cleared"));
        closePalette();
    }
    EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
}

// In the track stage a click on a control makes it the leg target; in the play stage a tap on a
// leg selects it and the map labels what the leg lost.
TEST_F(MapPressTest, TrackClickSelectsTheTargetAndAPlayTapPaintsTheLegLoss) {
    openWindow();
    startMapScenario(QStringLiteral("S01"));
    loadMap();
    placeCourseOnCp02();
    tapNext();
    ASSERT_TRUE(waitFor([&] { return cubeShown() == QStringLiteral("CP04"); }))
        << cubeShown().toStdString() << " " << shown();

    // The control's ring turns to the yellow of a target without a time.
    const QRect ring(stagePoint(kCpControl) - QPoint(16, 16), QSize(33, 33));
    EXPECT_EQ(cpColourPixels(stage()->grab().toImage(), ring, isTargetYellow), 0);
    qsizetype from = messages().size();
    pressMap({kCpControl.x + 6, kCpControl.y - 4});
    ASSERT_TRUE(waitForMessage(QStringLiteral("Target: KP1 (no time — yellow)"), from))
        << "the click selected no target; messages: " << shown();
    EXPECT_GT(cpColourPixels(stage()->grab().toImage(), ring, isTargetYellow), 20);
    shot(QStringLiteral("track_target_by_click"));

    // One bend closes the planned route; the split times, then Next, lead to Show and Play.
    pressMap({200, 400});
    tapTool(QStringLiteral("Path"));
    ASSERT_TRUE(waitFor([&] { return cubeShown() == QStringLiteral("CP06"); })) << shown();
    tapTool(QStringLiteral("Params"));
    QWidget* apply = nullptr;
    ASSERT_TRUE(waitFor([&] { return (apply = find(QStringLiteral("applyButton"))) != nullptr; }));
    click(apply);
    for (int i = 0; i < 3 && session().scenario.stage != FieldStage::play; ++i) {
        tapNext();
    }
    ASSERT_TRUE(waitFor([&] { return session().scenario.stage == FieldStage::play; }))
        << cubeShown().toStdString() << " " << shown();

    // A tap beside the first leg (start to control 1) selects it and opens its sheet.
    const Pixel middle{(kCpStart.x + kCpControl.x) / 2, (kCpStart.y + kCpControl.y) / 2};
    const QPoint mid = stagePoint(middle);
    const QRect label(mid - QPoint(60, 30), QSize(121, 30));
    EXPECT_EQ(cpColourPixels(stage()->grab().toImage(), label, isLossLabelPurple), 0);
    pressMap({middle.x + 8, middle.y});
    QWidget* sheet = nullptr;
    ASSERT_TRUE(waitFor([&] {
        return (sheet = find(QStringLiteral("legAnalysisSheet"))) != nullptr;
    })) << "the tap selected no leg; messages: "
        << shown();
    QTest::keyClick(sheet, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("legAnalysisSheet")) == nullptr; }));

    // Over the leg's middle the map writes the loss, "+0s · 0%" with nobody to compare with.
    EXPECT_GT(cpColourPixels(stage()->grab().toImage(), label, isLossLabelPurple), 10)
        << "no loss label over the selected leg";
    shot(QStringLiteral("leg_loss_label"));
    EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
}

// While the marking runner waits at a control, a press on the map marks where the user thinks
// it is.
TEST_F(MapPressTest, APressInCp16PlacesTheAwaitedMark) {
    openWindow();
    startMapScenario(QStringLiteral("S06"));
    loadMap();
    placeCourseOnCp02();
    tapNext();
    ASSERT_TRUE(waitFor([&] { return cubeShown() == QStringLiteral("CP04"); }))
        << cubeShown().toStdString() << " " << shown();
    // The planned route: the control made the target, one bend, and the leg closed on it.
    qsizetype from = messages().size();
    pressMap(kCpControl);
    ASSERT_TRUE(waitForMessage(QStringLiteral("Target: KP1 (no time — yellow)"), from)) << shown();
    pressMap({200, 400});
    tapTool(QStringLiteral("Path"));
    // The route goes on to the first marking cube and asks for its parameters: a short course,
    // so that the runner reaches the control within a few seconds.
    ASSERT_TRUE(waitFor([&] { return cubeShown() == QStringLiteral("CP16"); }))
        << cubeShown().toStdString() << " " << shown();
    QWidget* length = nullptr;
    ASSERT_TRUE(waitFor([&] { return (length = find(QStringLiteral("lengthField"))) != nullptr; }))
        << cubeShown().toStdString() << " " << shown();
    auto* field = qobject_cast<QLineEdit*>(length);
    ASSERT_NE(field, nullptr);
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("0.01"));
    click(find(QStringLiteral("okButton")));
    markTheControl(QStringLiteral("cp16_mark_by_press"));
    EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
}

}  // namespace
}  // namespace korvalt
