/*
 * Drives the map click stage with simulated mouse clicks and checks its labels, its buttons and
 * the calls it makes as a session moves from authoring to sealing, running and done. A click runs
 * one of the callbacks set up in make, which logs the call, changes session_ and rebuilds the
 * stage, so the next check sees the new phase. The tests that need the author phase begin it
 * before calling make, so that the first build already shows it.
 */
#include "app/views/cq07_map_click_stage.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <string>
#include <vector>

#include "app/tests/support/ui_test_harness.h"

namespace korvalt {
namespace {

// The stage in a host window, with actions that do what the field screen does with them and
// log each call.
class Cq07MapClickStageTest : public ::testing::Test {
  protected:
    Cq07MapClickStageTest() {
        host_.setLayout(new QVBoxLayout);
        host_.layout()->setContentsMargins(0, 0, 0, 0);
        host_.resize(420, 620);
        host_.show();
    }

    // The stage reads the session passed in, but the callbacks work on session_, so clicks are
    // still logged when the argument is null.
    void make(const MapClickSession* session, bool isRussian = false) {
        Cq07MapClickStageInputs in;
        in.session = session;
        in.isRussian = isRussian;
        in.onTapCell = [this](int index, double x, double y) {
            calls_.push_back("tap " + std::to_string(index) + " " + std::to_string(int(x)) + " " +
                             std::to_string(int(y)));
            if (session_.phase() == MapClickPhase::author) {
                // The name comes from the count before the add, so the first point is P1. After an
                // undo the next point takes the freed number again.
                session_.authorAdd("P" + std::to_string(session_.authored().size() + 1), x, y);
            } else {
                session_.tap(x, y);
            }
            stage_->rebuild();
        };
        in.onSeal = [this] {
            calls_.push_back("seal");
            session_.sealPack();
            stage_->rebuild();
        };
        in.onStartRun = [this] {
            calls_.push_back("run");
            session_.startRun();
            stage_->rebuild();
        };
        in.onUndo = [this] {
            calls_.push_back("undo");
            session_.authorRemoveLast();
            stage_->rebuild();
        };
        // Created without a parent; adding it to the layout makes host_ its owner, so stage_ is
        // never deleted by hand.
        stage_ = new Cq07MapClickStage(std::move(in));
        host_.layout()->addWidget(stage_);
        ui_test::settle();
    }

    // A missing or hidden label gives an empty string, so a comparison with a non-empty text fails
    // for both.
    QString text(const QString& name) {
        auto* l = ui_test::findByName<QLabel>(&host_, name);
        return l != nullptr && l->isVisible() ? l->text() : QString();
    }
    // False also for a name that does not exist, so a mistyped name would pass an EXPECT_FALSE.
    bool visible(const QString& name) {
        auto* w = ui_test::findByName<QWidget>(&host_, name);
        return w != nullptr && w->isVisible();
    }
    // The ASSERT leaves this helper only; the calling test goes on after the failure.
    void click(const QString& name) {
        auto* w = ui_test::findByName<QWidget>(&host_, name);
        ASSERT_NE(w, nullptr) << name.toStdString();
        QTest::mouseClick(w, Qt::LeftButton);
        ui_test::settle();
    }
    void clickCell(int index) { click(QStringLiteral("cq07Cell%1").arg(index)); }

    FakeClock clock_;
    // Built from clock_, so it has to stay declared after it.
    MapClickSession session_{clock_};
    QWidget host_;
    Cq07MapClickStage* stage_ = nullptr;
    std::vector<std::string> calls_;
};

TEST_F(Cq07MapClickStageTest, WithoutASessionTheAuthorButtonsShow) {
    make(nullptr);
    EXPECT_EQ(text("cq07Status"), QStringLiteral("Tap Start"));
    EXPECT_TRUE(visible("cq07Undo"));
    EXPECT_TRUE(visible("cq07Seal"));
    EXPECT_FALSE(visible("cq07Run"));
    // Cells 0 to 35 make a 6 by 6 grid with 100 units to a cell: the last centre is 5 * 100 + 50 =
    // 550 on both axes.
    clickCell(35);
    EXPECT_EQ(calls_, std::vector<std::string>{"tap 35 550 550"});
    ui_test::screenshot(&host_, QStringLiteral("cq07_idle"));
}

TEST_F(Cq07MapClickStageTest, AuthorSealRunAndFindEveryTarget) {
    session_.beginAuthor();
    make(&session_);
    for (int cell : {0, 7, 35, 20}) {
        clickCell(cell);
    }
    // Takes back cell 20, the fourth tap, so three points remain and the last of them is cell 35.
    click(QStringLiteral("cq07Undo"));
    EXPECT_EQ(text("cq07Status"), QStringLiteral("Author: tap 3 cells (min 3), then Seal"));
    ASSERT_EQ(session_.authored().size(), 3u);
    EXPECT_EQ(session_.authored()[2].x, 550);
    EXPECT_EQ(session_.authored()[2].y, 550);
    ui_test::screenshot(&host_, QStringLiteral("cq07_author"));

    click(QStringLiteral("cq07Seal"));
    EXPECT_EQ(text("cq07Status"), QStringLiteral("Pack 3 pts — Run"));
    EXPECT_FALSE(visible("cq07Undo"));
    EXPECT_FALSE(visible("cq07Seal"));
    EXPECT_TRUE(visible("cq07Run"));

    click(QStringLiteral("cq07Run"));
    EXPECT_EQ(text("cq07Status"), QStringLiteral("Find: P1 · 1/3"));
    EXPECT_FALSE(visible("cq07Buttons"));
    clickCell(0);
    ui_test::screenshot(&host_, QStringLiteral("cq07_running"));
    clickCell(1);  // a miss
    clickCell(7);
    clickCell(35);
    EXPECT_EQ(session_.phase(), MapClickPhase::done);
    // Compares only the 13 characters before the number, leaving the score itself unchecked.
    EXPECT_EQ(text("cq07Status").left(13), QStringLiteral("Done · score "));
    EXPECT_EQ(calls_.front(), "tap 0 50 50");
    EXPECT_EQ(calls_.back(), "tap 35 550 550");
    ui_test::screenshot(&host_, QStringLiteral("cq07_done"));
}

TEST_F(Cq07MapClickStageTest, RussianAuthorPhase) {
    session_.beginAuthor();
    session_.authorAdd("P1", 50, 50);
    make(&session_, true);
    EXPECT_EQ(text("cq07Title"), QStringLiteral("Укажи на карте"));
    EXPECT_EQ(text("cq07Status"),
              QStringLiteral("Автор: тапните 1/36 клеток (мин. 3), затем «Пакет»"));
    EXPECT_EQ(ui_test::findByName<QPushButton>(&host_, QStringLiteral("cq07Seal"))->text(),
              QStringLiteral("Пакет"));
    ui_test::screenshot(&host_, QStringLiteral("cq07_author_ru"));
}

}  // namespace
}  // namespace korvalt
