#include "app/views/memory_fragment_stages.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/tests/support/ui_test_harness.h"
#include "base/seams/random_generator.h"

namespace korvalt {
namespace {

using std::chrono::milliseconds;

// A host window of a phone-like stage area, the fake timers of the CQ02 countdown and a log of
// the actions the stage called.
class MemoryFragmentStagesTest : public ::testing::Test {
  protected:
    MemoryFragmentStagesTest() {
        host_.setLayout(new QVBoxLayout);
        host_.layout()->setContentsMargins(0, 0, 0, 0);
        host_.resize(420, 620);
        host_.show();
    }

    void put(QWidget* stage) {
        host_.layout()->addWidget(stage);
        ui_test::settle();
    }

    QString text(const QString& name) {
        auto* l = ui_test::findByName<QLabel>(&host_, name);
        return l != nullptr && l->isVisible() ? l->text() : QString();
    }

    void click(const QString& name) {
        auto* w = ui_test::findByName<QWidget>(&host_, name);
        ASSERT_NE(w, nullptr) << name.toStdString();
        QTest::mouseClick(w, Qt::LeftButton);
        ui_test::settle();
    }

    FakeTimers timers_;
    QWidget host_;
    std::vector<std::string> calls_;
};

class Cq02Fixture : public MemoryFragmentStagesTest {
  protected:
    void make() {
        Cq02MemoryStageInputs in;
        in.session = &session_;
        in.onTapCell = [this](int index) {
            calls_.push_back("cell " + std::to_string(index));
            session_.tap(index);
            stage_->rebuild();
        };
        // Stops the test, as the field screen does on Stop: the grid and its Check button give
        // way to the closing text while the click is still being delivered.
        in.onCheck = [this] {
            calls_.push_back("check");
            session_.stop();
            stage_->rebuild();
        };
        stage_ = new Cq02MemoryStage(std::move(in), timers_);
        put(stage_);
    }
    void rebuild() {
        stage_->rebuild();
        ui_test::settle();
    }
    // Marks the pattern and checks: the next N is dealt and shown.
    void solveLevel() {
        const auto pattern = session_.pattern();
        session_.beginReproduce();
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            if (pattern[i]) {
                session_.tap(static_cast<int>(i));
            }
        }
        ASSERT_TRUE(session_.submit());
    }

    VisualMemorySession session_{std::make_unique<SeededRandomGenerator>(21)};
    Cq02MemoryStage* stage_ = nullptr;
};

TEST_F(Cq02Fixture, CountdownRunsDownInWholeSecondsAndRestartsAfterAWrongCheck) {
    make();
    EXPECT_EQ(text("cq02Hint"), QStringLiteral("Start — show pattern"));
    EXPECT_EQ(text("cq02Status"), QString());
    ui_test::screenshot(&host_, QStringLiteral("cq02_idle"));

    session_.startLevel();
    solveLevel();
    rebuild();
    EXPECT_EQ(stage_->remainingMs(), 2750);
    EXPECT_EQ(text("cq02Status"), QStringLiteral("Memorize · N=3 · 3 s"));
    EXPECT_EQ(text("cq02Score"), QStringLiteral("OK 1 · tries 1"));
    timers_.advance(milliseconds(800));
    EXPECT_EQ(text("cq02Status"), QStringLiteral("Memorize · N=3 · 2 s"));
    ui_test::screenshot(&host_, QStringLiteral("cq02_memorise"));
    timers_.advance(milliseconds(5000));
    EXPECT_EQ(text("cq02Status"), QStringLiteral("Memorize · N=3 · 0 s"));
    EXPECT_EQ(timers_.pending(), 0u);

    // A wrong check at the same N goes through reproduce, so the full time comes back.
    session_.beginReproduce();
    rebuild();
    EXPECT_EQ(stage_->remainingMs(), 0);
    // An empty answer is always wrong: a pattern lights at least one cell.
    EXPECT_FALSE(session_.submit());
    rebuild();
    EXPECT_EQ(stage_->remainingMs(), 2750);
    EXPECT_EQ(timers_.pending(), 1u);
}

TEST_F(Cq02Fixture, CellsTakeTapsOnlyAfterTheMemorisePhase) {
    session_.startLevel();
    make();
    auto* check = ui_test::findByName<QPushButton>(&host_, QStringLiteral("cq02Check"));
    ASSERT_NE(check, nullptr);
    EXPECT_FALSE(check->isVisible());
    click(QStringLiteral("cq02Cell0"));
    EXPECT_TRUE(calls_.empty());

    session_.beginReproduce();
    auto* cell = ui_test::findByName<QWidget>(&host_, QStringLiteral("cq02Cell2"));
    rebuild();
    // The same cells, updated in place.
    EXPECT_EQ(ui_test::findByName<QWidget>(&host_, QStringLiteral("cq02Cell2")), cell);
    click(QStringLiteral("cq02Cell2"));
    EXPECT_TRUE(session_.answer()[2]);
    EXPECT_EQ(text("cq02Status"), QStringLiteral("Reproduce pattern · then Check"));
    EXPECT_TRUE(check->isVisible());
    ui_test::screenshot(&host_, QStringLiteral("cq02_reproduce"));

    click(QStringLiteral("cq02Check"));
    EXPECT_EQ(calls_, (std::vector<std::string>{"cell 2", "check"}));
    EXPECT_EQ(text("cq02Done"), QStringLiteral("Done · achieved N=2\nNext"));
    ui_test::screenshot(&host_, QStringLiteral("cq02_done"));
}

TEST_F(Cq02Fixture, ATickAfterTheStageIsGoneDoesNothing) {
    session_.startLevel();
    make();
    ASSERT_EQ(timers_.pending(), 1u);
    delete stage_;
    stage_ = nullptr;
    timers_.advance(milliseconds(500));
    EXPECT_EQ(timers_.pending(), 0u);
}

class Cq03Fixture : public MemoryFragmentStagesTest {
  protected:
    void make(bool isRussian = false) {
        Cq03FragmentsStageInputs in;
        in.session = &session_;
        in.isRussian = isRussian;
        in.onTapCell = [this](int index) {
            calls_.push_back("cell " + std::to_string(index));
            session_.tapCell(index);
            stage_->rebuild();
        };
        in.onRotate = [this] {
            calls_.push_back("rotate");
            session_.rotateSelected();
            stage_->rebuild();
        };
        in.onCheck = [this] { calls_.push_back("check"); };
        stage_ = new Cq03FragmentsStage(std::move(in));
        put(stage_);
    }
    void rebuild() {
        stage_->rebuild();
        ui_test::settle();
    }

    MapFragmentSession session_{std::make_unique<SeededRandomGenerator>(8)};
    Cq03FragmentsStage* stage_ = nullptr;
};

TEST_F(Cq03Fixture, RotateWaitsForASelectionAndTapsReachTheActions) {
    make();
    EXPECT_EQ(text("cq03Hint"),
              QStringLiteral("Start — shuffle fragments\nThen click cells on the grid (no Tap "
                             "button)"));
    EXPECT_FALSE(ui_test::findByName<QWidget>(&host_, QStringLiteral("cq03Rotate"))->isVisible());
    ui_test::screenshot(&host_, QStringLiteral("cq03_idle"));

    session_.startLevel();
    rebuild();
    auto* rotate = ui_test::findByName<QPushButton>(&host_, QStringLiteral("cq03Rotate"));
    ASSERT_NE(rotate, nullptr);
    EXPECT_FALSE(rotate->isEnabled());
    EXPECT_EQ(rotate->text(), QStringLiteral("Select a cell first"));
    click(QStringLiteral("cq03Rotate"));
    EXPECT_TRUE(calls_.empty());
    EXPECT_EQ(text("cq03StatusBox"), QStringLiteral("Click a fragment on the grid to select it"));

    const int before = session_.rotations()[2];
    click(QStringLiteral("cq03Cell2"));
    EXPECT_EQ(text("cq03StatusBox"),
              QStringLiteral("Selected cell 3 · click another to swap · or Rotate"));
    EXPECT_TRUE(rotate->isEnabled());
    click(QStringLiteral("cq03Rotate"));
    EXPECT_EQ(session_.rotations()[2], (before + 90) % 360);
    EXPECT_EQ(text("cq03Level"), QStringLiteral("Level 1 · grid 2×2"));
    ui_test::screenshot(&host_, QStringLiteral("cq03_running"));
    click(QStringLiteral("cq03Check"));
    EXPECT_EQ(calls_, (std::vector<std::string>{"cell 2", "rotate", "check"}));

    session_.stop();
    rebuild();
    EXPECT_EQ(text("cq03Done"), QStringLiteral("Done · level 0\nNext"));
    EXPECT_FALSE(rotate->isVisible());
    ui_test::screenshot(&host_, QStringLiteral("cq03_done"));
}

TEST_F(Cq03Fixture, RussianTextsFitTheStage) {
    session_.startLevel();
    session_.tapCell(1);
    make(true);
    EXPECT_EQ(text("cq03Title"), QStringLiteral("Сборка карты из фрагментов"));
    EXPECT_EQ(ui_test::findByName<QPushButton>(&host_, QStringLiteral("cq03Rotate"))->text(),
              QStringLiteral("Поворот выбранного"));
    ui_test::screenshot(&host_, QStringLiteral("cq03_running_ru"));
}

}  // namespace
}  // namespace korvalt
