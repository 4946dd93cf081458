#include "app/main/main_window.h"

#include <gtest/gtest.h>

#include "app/services/fake_app_services.h"
#include "app/tests/support/ui_test_harness.h"

namespace korvalt {
namespace {

using std::chrono::seconds;

// A screen whose Exit path takes a while: it holds `done` until the test lets it go.
class SlowExitScreen : public Screen {
  public:
    std::function<void(bool)> pendingDone;
    std::vector<ScreenLifecycle> heard;
    // Still saving: the window's time limit waits.
    bool saving = false;
    bool holdsClose() const override { return saving; }
    void finishBeforeClose(std::function<void(bool)> done) override {
        pendingDone = std::move(done);
    }

  protected:
    void onLifecycle(ScreenLifecycle state) override { heard.push_back(state); }
};

class MainWindowTest : public ::testing::Test {
  protected:
    MainWindowTest() : window_(run_.services()) {
        window_.show();
        ui_test::settle();
    }

    FakeAppServices run_;
    MainWindow window_;
};

TEST_F(MainWindowTest, ClosingWaitsForTheTopScreenToFinish) {
    auto* screen = new SlowExitScreen;
    window_.pushScreen(screen);
    window_.close();
    ui_test::settle();
    EXPECT_TRUE(window_.isVisible());
    EXPECT_TRUE(window_.isClosing());
    ASSERT_TRUE(screen->pendingDone);
    EXPECT_TRUE(screen->heard.empty());

    window_.close();  // asking again starts nothing new
    screen->pendingDone(true);
    ui_test::settle();
    EXPECT_FALSE(window_.isVisible());
    EXPECT_EQ(screen->heard, std::vector<ScreenLifecycle>{ScreenLifecycle::detached});
}

// The hub has nothing to finish: the window goes at the first close, from the window system's
// close button as from a call, with no second close needed.
TEST_F(MainWindowTest, AScreenWithNothingToFinishClosesAtOnce) {
    window_.pushScreen(new Screen);
    EXPECT_TRUE(window_.close());
    ui_test::settle();
    EXPECT_FALSE(window_.isVisible());
}

TEST_F(MainWindowTest, AScreenThatNeverFinishesHoldsTheWindowForTenSecondsAtMost) {
    window_.pushScreen(new SlowExitScreen);
    window_.close();
    run_.timers.advance(seconds(9));
    EXPECT_TRUE(window_.isVisible());
    run_.timers.advance(seconds(1));
    ui_test::settle();
    EXPECT_FALSE(window_.isVisible());
}

// A screen whose save failed and whose user stays keeps the window open; the next close asks
// it again.
TEST_F(MainWindowTest, AScreenThatCannotFinishKeepsTheWindowOpen) {
    auto* screen = new SlowExitScreen;
    window_.pushScreen(screen);
    window_.close();
    ASSERT_TRUE(screen->pendingDone);
    std::exchange(screen->pendingDone, nullptr)(false);
    ui_test::settle();
    run_.timers.advance(seconds(30));
    ui_test::settle();
    EXPECT_TRUE(window_.isVisible());
    EXPECT_FALSE(window_.isClosing());
    EXPECT_TRUE(screen->heard.empty());

    window_.close();
    ASSERT_TRUE(screen->pendingDone) << "the second close did not ask the screen again";
    screen->pendingDone(true);
    ui_test::settle();
    EXPECT_FALSE(window_.isVisible());
}

// The time limit does not cut a save short: while the screen holds the close the window waits,
// and closes once the screen answers (or, holding no more, at the next limit).
TEST_F(MainWindowTest, AScreenStillSavingHoldsTheWindowPastTheTimeLimit) {
    auto* screen = new SlowExitScreen;
    screen->saving = true;
    window_.pushScreen(screen);
    window_.close();
    run_.timers.advance(seconds(35));
    ui_test::settle();
    EXPECT_TRUE(window_.isVisible());
    screen->saving = false;
    run_.timers.advance(seconds(10));
    ui_test::settle();
    EXPECT_FALSE(window_.isVisible());
}

// The screen asked to finish leaves the stack before it answers (its own Exit took it off): the
// close is final, so the screen beneath is asked at once, and the window does not wait for the
// time limit with that screen in the user's hands. One asked that way and still busy holds the
// window as the first would have.
TEST_F(MainWindowTest, AScreenThatLeavesBeforeItAnswersHandsTheCloseToTheOneBeneath) {
    auto* beneath = new SlowExitScreen;
    window_.pushScreen(beneath);
    window_.pushScreen(new SlowExitScreen);
    window_.close();
    window_.popScreen();
    ui_test::settle();
    ASSERT_TRUE(beneath->pendingDone) << "the screen beneath was not asked to finish";
    beneath->saving = true;
    run_.timers.advance(seconds(30));
    ui_test::settle();
    EXPECT_TRUE(window_.isVisible());
    beneath->pendingDone(true);
    ui_test::settle();
    EXPECT_FALSE(window_.isVisible());

    // Without a close under way a pop asks nothing.
    MainWindow second(run_.services());
    auto* quiet = new SlowExitScreen;
    second.pushScreen(quiet);
    second.pushScreen(new Screen);
    second.popScreen();
    ui_test::settle();
    EXPECT_FALSE(quiet->pendingDone);
}

TEST_F(MainWindowTest, WorkOfAPoppedScreenCompletesBeforeTheWindowGoes) {
    auto* screen = new Screen;
    window_.pushScreen(screen);
    BackgroundWork::Done finishFlush;
    bool flushed = false;
    run_.backgroundWork.start("upload queue flush", [&](BackgroundWork::Done done) {
        finishFlush = [&flushed, done] {
            flushed = true;
            done();
        };
    });
    window_.popScreen();
    window_.close();
    run_.timers.advance(seconds(5));
    ui_test::settle();
    EXPECT_TRUE(window_.isVisible());

    finishFlush();
    ui_test::settle();
    EXPECT_TRUE(flushed);
    EXPECT_FALSE(window_.isVisible());
}

TEST_F(MainWindowTest, MinimisingTellsTheTopScreenOnceThatItIsHidden) {
    auto* screen = new SlowExitScreen;
    window_.pushScreen(screen);
    window_.showMinimized();
    window_.showMinimized();
    ui_test::settle();
    window_.showNormal();
    ui_test::settle();
    EXPECT_EQ(screen->heard,
              (std::vector<ScreenLifecycle>{ScreenLifecycle::hidden, ScreenLifecycle::resumed}));
}

TEST_F(MainWindowTest, PushedScreensStackAndHomeStays) {
    int popped = 0;
    auto* screen = new Screen;
    window_.pushScreen(screen, [&popped] { ++popped; });
    EXPECT_EQ(window_.currentScreen(), screen);
    window_.popScreen();
    window_.popScreen();
    EXPECT_EQ(popped, 1);
    EXPECT_EQ(window_.screenCount(), 1);
    EXPECT_EQ(window_.currentScreen()->objectName(), QStringLiteral("home"));
}

}  // namespace
}  // namespace korvalt
