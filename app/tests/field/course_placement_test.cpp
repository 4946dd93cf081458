#include <gtest/gtest.h>

#include "app/tests/field/course_fixture.h"

namespace korvalt::field_test {
namespace {

class CoursePlacementTest : public CourseFixture {
  protected:
    std::vector<int> labels() {
        std::vector<int> out;
        for (const AnalysisControl& control : analysis().controls) {
            out.push_back(control.isFinish ? 0 : control.label.value_or(-1));
        }
        return out;
    }
};

TEST_F(CoursePlacementTest, StartKeepsTwoRadiiFromTheFinish) {
    ASSERT_DOUBLE_EQ(c->markerRadiusImagePx(), kR);
    at(0, 250);
    c->onFinish();
    EXPECT_EQ(ports.lastToast(), "Finish marked");

    at(2 * kR - 1e-6, 250);
    c->onStart();
    EXPECT_EQ(ports.lastToast(), "Start: too close to Finish (\u22652R)");
    EXPECT_FALSE(analysis().start);
    EXPECT_FALSE(c->session().course.course.start);

    at(2 * kR, 250);
    c->onStart();
    EXPECT_EQ(ports.lastToast(), "Start fixed");
    EXPECT_EQ(analysis().start, (Pixel{2 * kR, 250}));
    EXPECT_TRUE(c->courseReady());

    // Finish too close to the start is refused the same way.
    at(2 * kR + 10, 250);
    c->onFinish();
    EXPECT_EQ(ports.lastToast(), "Finish: too close to Start (\u22652R)");
    EXPECT_EQ(analysis().finish()->pixel, (Pixel{0, 250}));
}

TEST_F(CoursePlacementTest, ControlsLandBeforeTheFinishAndOnlyTheLastCanBeTakenBack) {
    at(900, 250);
    c->onFinish();
    for (const double x : {200.0, 400.0, 600.0}) {
        at(x, 100);
        c->onControl();
    }
    EXPECT_EQ(labels(), (std::vector<int>{1, 2, 3, 0}));
    EXPECT_EQ(ports.lastToast(), "Control 3");
    for (const WorkMode mode : kWorkModes) {
        EXPECT_EQ(c->session().course.modeParams[mode].slots.size(), 3u);
    }

    const std::size_t toasts = ports.toasts.size();
    at(205, 100);
    c->onControl();
    EXPECT_EQ(labels(), (std::vector<int>{1, 2, 3, 0}));
    EXPECT_EQ(ports.toasts.size(), toasts);

    at(605, 100);
    c->onControl();
    EXPECT_EQ(labels(), (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(ports.lastToast(), "Control removed");
    for (const WorkMode mode : kWorkModes) {
        EXPECT_EQ(c->session().course.modeParams[mode].slots.size(), 2u);
    }

    // Taking the finish back leaves the controls.
    at(900, 250);
    c->onFinish();
    EXPECT_EQ(ports.lastToast(), "Finish removed");
    EXPECT_EQ(labels(), (std::vector<int>{1, 2}));
}

TEST_F(CoursePlacementTest, RefusalsChangeNothing) {
    c->session().map.tip.reset();
    c->onFinish();
    EXPECT_EQ(ports.lastToast(), "Need map with arrow");
    c->onStart();
    c->onControl();
    EXPECT_EQ(ports.toasts.size(), 1u);

    at(100, 100);
    c->session().scenario.workMode = WorkMode::gpsFact;
    c->onControl();
    EXPECT_EQ(ports.lastToast(), "Need GPS and map with arrow");
    c->onStart();
    EXPECT_EQ(ports.lastToast(), "No fresh GPS (86400s)");
    c->onFinish();
    EXPECT_EQ(ports.lastToast(), "No fresh GPS (86400s)");
    EXPECT_FALSE(c->session().course.course.start);
    EXPECT_FALSE(c->session().course.course.finish);
    EXPECT_TRUE(analysis().controls.empty());
}

TEST_F(CoursePlacementTest, OnlyAStartFixedInTheFieldKeepsItsGpsWhenMoved) {
    MapEntity fixed;
    fixed.gps = {60.1, 30.2};
    fixed.pixel = Pixel{100, 100};
    fixed.gpsFixedFromGpsMode = true;
    fixed.accuracyM = 4;
    c->session().course.course.start = fixed;
    c->session().course.analysisCourse.start = Pixel{100, 100};
    at(400, 300);
    c->onStart();
    const MapEntity& moved = *c->session().course.course.start;
    EXPECT_EQ(moved.pixel, (Pixel{400, 300}));
    EXPECT_EQ(moved.gps, (GpsPoint{60.1, 30.2}));
    EXPECT_TRUE(moved.gpsFixedFromGpsMode);
    EXPECT_FALSE(moved.accuracyM);

    MapEntity computed = fixed;
    computed.gpsFixedFromGpsMode = false;
    c->session().course.course.start = computed;
    at(600, 300);
    c->onStart();
    EXPECT_EQ(c->session().course.course.start->gps, (GpsPoint{0, 0}));
    EXPECT_FALSE(c->session().course.course.start->gpsFixedFromGpsMode);

    // A tap inside the start's marker takes it back.
    c->onStart();
    EXPECT_EQ(ports.lastToast(), "Start removed");
    EXPECT_FALSE(c->session().course.course.start);
    EXPECT_FALSE(analysis().start);
}

TEST_F(CoursePlacementTest, MarksOfCp13BindInsteadOfPlacing) {
    CubeDef cp13;
    cp13.id = "CP13";
    c->session().scenario.selectedCube = cp13;
    at(100, 100);
    c->onStart();
    c->onControl();
    c->onFinish();
    // Each goes to the binding, which wants a shown map, and none is placed.
    EXPECT_EQ(std::vector<std::string>(ports.toasts.end() - 3, ports.toasts.end()),
              std::vector<std::string>(3, "Need map with arrow"));
    EXPECT_FALSE(analysis().start);
}

}  // namespace
}  // namespace korvalt::field_test
