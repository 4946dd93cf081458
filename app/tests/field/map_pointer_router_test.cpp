#include "app/field/map_pointer_router.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/scenario/home_run_session.h"
#include "app/scenario/marking_session.h"

namespace korvalt {
namespace {

using std::chrono::milliseconds;

constexpr ViewSize kRouterStage{500, 500};

std::string routerPixelText(const std::optional<Pixel>& p) {
    if (!p) {
        return "none";
    }
    return "(" + std::to_string(static_cast<int>(std::lround(p->x))) + "," +
           std::to_string(static_cast<int>(std::lround(p->y))) + ")";
}

// Records which command each press reaches, with the tip as it stood at that moment.
class RouterTestHost : public MapPointerHost {
  public:
    explicit RouterTestHost(const FieldSession& session) : session_(session) {}

    bool shown() const override { return isShown; }
    void changed() override { ++changes; }
    void toast(const std::string& message) override { toasts.push_back(message); }
    int georefPlacedAnchorCount() const override { return 0; }
    void placeMarkingAtTip() override { note("placeMarking at " + tipText()); }
    bool trySelectLegAt(const Pixel& p) override {
        note("trySelectLeg " + routerPixelText(p));
        return legTaken;
    }
    void selectTrackTargetAt(const Pixel& pixel, bool reportMiss) override {
        note("selectTarget " + routerPixelText(pixel) + (reportMiss ? " reporting" : ""));
    }
    void onCp10PlaceAtTip() override { note("cp10Place at " + tipText()); }
    void onHomeRunTargetHit(const HomeRunTarget& target) override {
        note("homeRunHit " + target.key);
    }

    bool isShown = true;
    bool legTaken = false;
    int changes = 0;
    std::vector<std::string> toasts;
    std::vector<std::string> commands;

  private:
    std::string tipText() const { return routerPixelText(session_.map.tip); }
    void note(std::string command) { commands.push_back(std::move(command)); }
    const FieldSession& session_;
};

// A 1000 × 500 map at zoom 1 in a 500 × 500 stage: image (x, y) lies at stage
// (x / 2, 125 + y / 2), and R is about 25.2 image pixels. A course control stands at (600, 250).
class MapPointerRouterTest : public ::testing::Test {
  protected:
    MapPointerRouterTest() : timers(&clock), host(session) {
        auto& map = session.map;
        map.image = DecodedImage{1000, 500, nullptr};
        map.imageWidthPx = 1000;
        map.imageHeightPx = 500;
        map.stageSize = kRouterStage;
        map.tip = Pixel{500, 250};
        session.course.course.controls.emplace_back(1, Pixel{600, 250});
        session.scenario.stage = FieldStage::course;
        session.scenario.workMode = WorkMode::mapPlan;
        router = std::make_unique<MapPointerRouter>(session, timers, clock, host);
    }

    static StageOffset at(double imageX, double imageY) {
        return {imageX / 2.0, 125 + imageY / 2.0};
    }
    void cube(const std::string& id) {
        CubeDef def;
        def.id = id;
        session.scenario.selectedCube = def;
    }
    void startHomeRun() {
        cube("CP12");
        session.modes.homeRun = std::make_unique<HomeRunSession>(
            clock, HomeRunDerived{1, 100, 1}, std::vector<HomeRunTarget>{},
            std::vector<HomeRunTarget>{}, Pixel{500, 250}, 3.0, 6.0, 100);
    }
    void down(StageOffset p, PointerDevice d, unsigned buttons = kPrimaryButton) {
        router->pointerDown({p, d, buttons}, kRouterStage);
    }
    void move(StageOffset p, PointerDevice d, unsigned buttons = kPrimaryButton) {
        router->pointerMove({p, d, buttons}, kRouterStage);
    }
    void up(StageOffset p, PointerDevice d) { router->pointerUp({p, d, 0}, kRouterStage); }
    void wait(milliseconds ms) { timers.advance(ms); }
    // One-finger drag as the scale detector reports it.
    void fingerDrag(StageOffset from, StageOffset to) {
        router->scaleStart({1, from, 1.0});
        router->scaleUpdate({1, to, 1.0}, kRouterStage);
        router->scaleEnd();
    }
    double pace() const { return session.modes.pace.currentMinPerKm(); }
    double baseline() const { return session.modes.pace.baselineMinPerKm(); }

    FakeClock clock;
    FakeTimers timers;
    FieldSession session;
    RouterTestHost host;
    std::unique_ptr<MapPointerRouter> router;
    std::vector<std::string>& toasts = host.toasts;
};

TEST_F(MapPointerRouterTest, TouchLongPressSnapsToAMarkAndThenHoldsTheTip) {
    down(at(590, 245), PointerDevice::touch);
    wait(milliseconds(399));
    EXPECT_EQ(session.map.tip, (Pixel{500, 250}));
    wait(milliseconds(1));
    EXPECT_EQ(session.map.tip, (Pixel{600, 250}));
    // The finger drags on after the long press: nothing moves until it is lifted.
    fingerDrag(at(590, 245), at(700, 400));
    EXPECT_EQ(session.map.tip, (Pixel{600, 250}));
    up(at(700, 400), PointerDevice::touch);
    fingerDrag(at(600, 250), at(700, 250));
    EXPECT_EQ(session.map.tip, (Pixel{700, 250}));
}

TEST_F(MapPointerRouterTest, MovingAwayCancelsTheLongPressUnlessOverAMark) {
    struct Case {
        const char* what;
        Pixel pressImage;
        StageOffset moveBy;
        bool keeps;
    };
    const Case cases[] = {
        {"24 px keeps it", {200, 250}, {24, 0}, true},
        {"25 px over empty map cancels", {200, 250}, {25, 0}, false},
        {"25 px onto a mark keeps it", {550, 250}, {25, 0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        down(at(c.pressImage.x, c.pressImage.y), PointerDevice::touch);
        move(at(c.pressImage.x, c.pressImage.y) + c.moveBy, PointerDevice::touch, 0);
        EXPECT_EQ(router->longPressArmed(), c.keeps);
        router->pointerCancel();
    }
}

TEST_F(MapPointerRouterTest, DesktopClicksAndDrags) {
    struct Case {
        const char* what;
        FieldStage stage;
        unsigned buttons;
        Pixel clickImage;
        Pixel tip;
    };
    const Case cases[] = {
        {"primary click puts the tip under the pointer",
         FieldStage::course,
         kPrimaryButton,
         {300, 100},
         {300, 100}},
        {"within R it snaps to the mark",
         FieldStage::course,
         kPrimaryButton,
         {620, 240},
         {600, 250}},
        {"a secondary click leaves it",
         FieldStage::course,
         kSecondaryButton,
         {300, 100},
         {500, 250}},
        {"outside course and track a click leaves it",
         FieldStage::play,
         kPrimaryButton,
         {300, 100},
         {500, 250}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        session.map.tip = Pixel{500, 250};
        session.scenario.stage = c.stage;
        down(at(c.clickImage.x, c.clickImage.y), PointerDevice::mouse, c.buttons);
        up(at(c.clickImage.x, c.clickImage.y), PointerDevice::mouse);
        EXPECT_EQ(session.map.tip, c.tip);
    }
    // A mouse drag off the image leaves the tip; a finger drag clamps it to the border.
    session.scenario.stage = FieldStage::course;
    session.map.tip = Pixel{500, 250};
    move({250, 10}, PointerDevice::mouse);
    EXPECT_EQ(session.map.tip, (Pixel{500, 250}));
    fingerDrag(at(500, 250), {250, 10});
    EXPECT_EQ(session.map.tip, (Pixel{500, 0}));

    up({250, 10}, PointerDevice::touch);  // the finger lifts

    // Outside course and track a mouse drag carries the tip by its movement, as a finger does;
    // short of the drag threshold it stays.
    for (const FieldStage stage : {FieldStage::map, FieldStage::play}) {
        SCOPED_TRACE(static_cast<int>(stage));
        session.scenario.stage = stage;
        session.map.tip = Pixel{500, 250};
        const StageOffset from = at(300, 100);
        down(from, PointerDevice::mouse);
        move({from.dx + 10, from.dy}, PointerDevice::mouse);
        EXPECT_EQ(session.map.tip, (Pixel{500, 250}));
        // 30 × 20 stage pixels after the first 10: 60 × 40 image pixels.
        move({from.dx + 40, from.dy + 20}, PointerDevice::mouse);
        EXPECT_EQ(session.map.tip, (Pixel{560, 290}));
        up({from.dx + 40, from.dy + 20}, PointerDevice::mouse);
    }
}

// Each press lands on the screen's command for it, after the tip has moved to where it acts.
TEST_F(MapPointerRouterTest, PressesReachTheirCommands) {
    struct Case {
        const char* what;
        const char* cube;
        FieldStage stage;
        WorkMode mode;
        PointerDevice device;
        Pixel pressImage;
        std::vector<std::string> commands;
    };
    const Case cases[] = {
        {"a CP10 click places at the pointer",
         "CP10",
         FieldStage::course,
         WorkMode::mapPlan,
         PointerDevice::mouse,
         {300, 100},
         {"cp10Place at (300,100)"}},
        {"a CP10 click on a control places on it",
         "CP10",
         FieldStage::course,
         WorkMode::mapPlan,
         PointerDevice::mouse,
         {620, 240},
         {"cp10Place at (600,250)"}},
        {"a track-stage click on a control selects its leg target",
         "CP04",
         FieldStage::track,
         WorkMode::mapPlan,
         PointerDevice::mouse,
         {620, 240},
         {"selectTarget (600,250)"}},
        {"a track-stage click off every mark selects nothing",
         "CP04",
         FieldStage::track,
         WorkMode::mapPlan,
         PointerDevice::mouse,
         {300, 100},
         {}},
        {"the course stage has no leg targets",
         "CP02",
         FieldStage::course,
         WorkMode::mapPlan,
         PointerDevice::mouse,
         {620, 240},
         {}},
        {"GPS fact draws no legs",
         "CP04",
         FieldStage::track,
         WorkMode::gpsFact,
         PointerDevice::mouse,
         {620, 240},
         {}},
        {"a play-stage tap asks for a leg",
         "CE02",
         FieldStage::play,
         WorkMode::mapPlan,
         PointerDevice::mouse,
         {300, 100},
         {"trySelectLeg (300,100)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cube(c.cube);
        session.scenario.stage = c.stage;
        session.scenario.workMode = c.mode;
        session.map.tip = Pixel{500, 250};
        host.commands.clear();
        down(at(c.pressImage.x, c.pressImage.y), c.device);
        up(at(c.pressImage.x, c.pressImage.y), c.device);
        EXPECT_EQ(host.commands, c.commands);
    }

    // A touch held on a control in the track stage selects its leg target too.
    cube("CP04");
    session.scenario.stage = FieldStage::track;
    session.scenario.workMode = WorkMode::mapPlan;
    host.commands.clear();
    down(at(590, 245), PointerDevice::touch);
    wait(milliseconds(400));
    EXPECT_EQ(host.commands, std::vector<std::string>{"selectTarget (600,250)"});
}

TEST_F(MapPointerRouterTest, APressWhileAMarkIsAwaitedPlacesItAndNothingElse) {
    cube("CP16");
    session.scenario.stage = FieldStage::track;
    const std::vector<Pixel> track{{0, 250}, {1000, 250}};
    session.modes.marking = std::make_unique<MarkingSession>(
        MarkingDerived{1000, 1, 50}, false,
        std::vector<MarkingTarget>{{"control", {40, 250}, 0.05, 1}}, track);
    session.modes.marking->setMoving(true);
    session.modes.marking->tick(6.0);
    ASSERT_TRUE(session.modes.marking->awaitingIndex());

    down(at(620, 240), PointerDevice::mouse);
    up(at(620, 240), PointerDevice::mouse);
    // The tip goes where the user pressed, not onto the nearby control.
    EXPECT_EQ(host.commands, std::vector<std::string>{"placeMarking at (620,240)"});
    // Off the image the press places nothing.
    host.commands.clear();
    down({250, 10}, PointerDevice::mouse);
    EXPECT_TRUE(host.commands.empty());
}

TEST_F(MapPointerRouterTest, HomeRunSteeringNeedsTwentyFourPixels) {
    for (const double length : {23.0, 24.0}) {
        SCOPED_TRACE(length);
        startHomeRun();
        toasts.clear();
        down({100, 250}, PointerDevice::mouse);
        move({100, 250 + length}, PointerDevice::mouse);
        up({100, 250 + length}, PointerDevice::mouse);
        if (length < 24) {
            EXPECT_FALSE(session.modes.homeRun->direction());
            EXPECT_TRUE(toasts.empty());
        } else {
            EXPECT_EQ(session.modes.homeRun->direction(), (Pixel{0, 1}));
            EXPECT_EQ(toasts, std::vector<std::string>{"Course set"});
        }
    }
}

// A steering drag handled after a stall brings the runner to the present first: the control it
// went through is found where the runner entered its circle and handed to the screen, which
// names it. Found so, or by a tick while the button was held, or by the late tick just before the
// press with no frame painted between or one painted too shortly before the press to be seen, the
// control is news the drag was made without: its own "Course set" would take its place on the
// message line. A find a frame showed a second before the press is old news.
TEST_F(MapPointerRouterTest, ASteeringDragAfterAStallHandsOnTheControlPassed) {
    enum class Tick { none, beforePress, beforePressFramed, beforePressSeen, whileHeld };
    struct Case {
        const char* what;
        Tick tick;
        std::vector<std::string> handedOn;
        std::vector<std::string> toasts;
    };
    const Case cases[] = {
        {"found by the drag", Tick::none, {"homeRunHit control:1"}, {}},
        {"found by a tick while held", Tick::whileHeld, {}, {}},
        {"found by a tick before the press, not shown", Tick::beforePress, {}, {}},
        {"shown by a frame as the press came", Tick::beforePressFramed, {}, {}},
        {"shown a second before the press", Tick::beforePressSeen, {}, {"Course set"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cube("CP12");
        session.modes.homeRun = std::make_unique<HomeRunSession>(
            clock, HomeRunDerived{1, 100, 1}, std::vector<HomeRunTarget>{},
            std::vector<HomeRunTarget>{{"control", {600, 250}, 1, std::nullopt, "control:1"}},
            Pixel{500, 250}, 3.0, 6.0, 100);
        session.modes.homeRunFindUnseen = false;
        session.modes.homeRunFindShownAt.reset();
        HomeRunSession& run = *session.modes.homeRun;
        host.commands.clear();
        toasts.clear();
        run.hideMap(0.0);
        clock.advance(std::chrono::seconds(300));  // a pixel a second: 200 px past the control
        // The screen marks a find unseen until the stage paints a frame.
        const auto tick = [&] {
            ASSERT_TRUE(run.tick(markerRadiusImagePx(session.map)));
            session.modes.homeRunFindUnseen = true;
        };
        if (c.tick == Tick::beforePress || c.tick == Tick::beforePressFramed ||
            c.tick == Tick::beforePressSeen) {
            tick();
        }
        // The frame that shows it, as the screen notes it.
        if (c.tick == Tick::beforePressFramed || c.tick == Tick::beforePressSeen) {
            session.modes.homeRunFindUnseen = false;
            session.modes.homeRunFindShownAt = clock.monotonicNow();
        }
        if (c.tick == Tick::beforePressSeen) {
            clock.advance(std::chrono::seconds(1));
        }
        down({100, 250}, PointerDevice::mouse);
        if (c.tick == Tick::whileHeld) {
            tick();
        }
        move({100, 300}, PointerDevice::mouse);
        up({100, 300}, PointerDevice::mouse);
        EXPECT_EQ(host.commands, c.handedOn);
        EXPECT_EQ(toasts, c.toasts);
        EXPECT_EQ(run.foundKeys(), std::vector<std::string>{"control:1"});
        EXPECT_NEAR(run.position().x, 600 - markerRadiusImagePx(session.map), 1e-6);
        EXPECT_EQ(run.direction(), (Pixel{0, 1}));
        EXPECT_FALSE(run.moving());
    }
}

TEST_F(MapPointerRouterTest, PaceGestureByHalfAndLength) {
    struct Case {
        const char* what;
        double x;
        milliseconds held;
        double factor;
    };
    const Case cases[] = {
        {"short left is slower", 100, milliseconds(499), 1.1},
        {"short right is faster", 400, milliseconds(499), 0.9},
        {"long left is slowest", 100, milliseconds(500), 1.8},
        {"long right is fastest", 400, milliseconds(500), 0.8},
    };
    cube("CP16");
    session.scenario.stage = FieldStage::play;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        session.modes.pace = SessionPaceController(6.0);
        down({c.x, 250}, PointerDevice::touch);
        clock.advance(c.held);
        up({c.x, 250}, PointerDevice::touch);
        EXPECT_NEAR(pace(), c.factor * baseline(), 1e-9);
    }
    // Every release is a pace gesture, a steering drag's too: this one, held 600 ms on the left
    // half, also jumps to the slowest pace.
    startHomeRun();
    session.modes.pace = SessionPaceController(6.0);
    down({100, 250}, PointerDevice::mouse);
    move({100, 300}, PointerDevice::mouse);
    clock.advance(milliseconds(600));
    up({100, 300}, PointerDevice::mouse);
    EXPECT_EQ(session.modes.homeRun->direction(), (Pixel{0, 1}));
    EXPECT_NEAR(pace(), 1.8 * baseline(), 1e-9);
}

// A drag ends with its pointer: the press after it starts fresh, so a tap is read as a tap and a
// finger that trembles a few pixels moves nothing.
TEST_F(MapPointerRouterTest, ADragEndsWithItsPointer) {
    // A mouse drag of the tip in CP16 ends in a pace gesture like any release; the click after
    // it is one more step.
    cube("CP16");
    session.modes.pace = SessionPaceController(6.0);
    down(at(500, 250), PointerDevice::mouse);
    move(at(600, 300), PointerDevice::mouse);
    up(at(600, 300), PointerDevice::mouse);
    EXPECT_NEAR(pace(), 0.9 * baseline(), 1e-9);
    down({400, 250}, PointerDevice::mouse);
    up({400, 250}, PointerDevice::mouse);
    EXPECT_NEAR(pace(), 0.8 * baseline(), 1e-9);

    // A finger drags the placement 40 px; the next press moves 5 px, under the 24 px a drag needs.
    cube("CP02");
    session.scenario.stage = FieldStage::map;
    down({250, 250}, PointerDevice::touch);
    fingerDrag({250, 250}, {290, 250});
    up({290, 250}, PointerDevice::touch);
    const Pixel dragged = *session.map.tip;
    down({200, 250}, PointerDevice::touch);
    fingerDrag({200, 250}, {205, 250});
    EXPECT_EQ(session.map.tip, dragged);
}

TEST_F(MapPointerRouterTest, FitLockTapReachesOneAndAHalfR) {
    session.scenario.stage = FieldStage::play;
    session.show.gpsFitMode = true;
    session.course.analysisCourse.start = Pixel{200, 250};
    const double reach = 1.5 * markerRadiusImagePx(session.map);
    EXPECT_FALSE(router->handleFitLockTap({200 + reach + 0.01, 250}));
    EXPECT_TRUE(router->handleFitLockTap({200 + reach, 250}));
    EXPECT_EQ(session.show.gpsFitOverlay.locks.find(0), (Pixel{200, 250}));
    // A second tap, through the press this time, unlocks it.
    down(at(200, 250), PointerDevice::mouse);
    EXPECT_TRUE(session.show.gpsFitOverlay.locks.empty());
}

TEST_F(MapPointerRouterTest, PinchZoomsPastTheThresholdAndPansOnFocalMovement) {
    session.map.zoom = 2.0;
    router->scaleStart({2, {250, 250}, 1.0});
    router->scaleUpdate({2, {250.2, 250}, 1.0004}, kRouterStage);
    EXPECT_DOUBLE_EQ(session.map.zoom, 2.0);
    EXPECT_NEAR(session.map.pan.dx, 0.2, 1e-9);
    router->scaleUpdate({2, {250.25, 250}, 1.0004}, kRouterStage);
    EXPECT_NEAR(session.map.pan.dx, 0.2, 1e-9);
    router->scaleUpdate({2, {250.25, 250}, 10.0}, kRouterStage);
    EXPECT_DOUBLE_EQ(session.map.zoom, 16.0);
}

TEST_F(MapPointerRouterTest, LongPressAfterDisposeDoesNothing) {
    down(at(600, 250), PointerDevice::touch);
    router->dispose();
    wait(milliseconds(500));
    EXPECT_EQ(session.map.tip, (Pixel{500, 250}));
    // Nor when the screen has gone out of sight first.
    router = std::make_unique<MapPointerRouter>(session, timers, clock, host);
    down(at(600, 250), PointerDevice::touch);
    host.isShown = false;
    wait(milliseconds(500));
    EXPECT_EQ(session.map.tip, (Pixel{500, 250}));
}

}  // namespace
}  // namespace korvalt
