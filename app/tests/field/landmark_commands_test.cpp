#include "app/tests/field/field_fixture.h"

namespace korvalt::field_test {
namespace {

using namespace std::chrono_literals;

// A 640 × 480 map without a stage: R is the fallback of 12 image pixels.
class LandmarkCommandsTest : public FieldFixture {
  protected:
    LandmarkCommandsTest() { putStandardCatalogue(); }

    FieldController& openPlan() {
        FieldController& c = open({.scenarioId = "S01", .initialWorkMode = WorkMode::mapPlan});
        c.setBackgroundFile(writeImageFile());
        c.applyWorkModeLocally(WorkMode::mapPlan);
        return c;
    }

    // Landmark at `tip`, answering the hint prompt with `hint`.
    void planAt(FieldController& c, Pixel tip, std::optional<std::string> hint = std::nullopt) {
        c.session().map.tip = tip;
        const std::size_t prompts = ports.hintAnswers.size();
        c.onLandmark();
        ASSERT_EQ(ports.hintAnswers.size(), prompts + 1);
        ports.hintAnswers.back()(std::move(hint));
    }

    const std::vector<LandmarkAnchor>& landmarks() {
        return controller->session().georef.landmarks;
    }
};

TEST_F(LandmarkCommandsTest, SequenceIsLargestPlusOneAndIdsKeepGrowing) {
    FieldController& c = openPlan();
    const double r = c.markerRadiusImagePx();
    ASSERT_DOUBLE_EQ(r, 12.0);
    planAt(c, {100, 100}, "  big stone ");
    EXPECT_EQ(ports.lastToast(), "Landmark L#1 planned");
    planAt(c, {100 + 2 * r, 100});  // exactly 2R away is allowed
    EXPECT_EQ(ports.lastToast(), "Landmark L#2 planned");
    ASSERT_EQ(landmarks().size(), 2u);
    EXPECT_EQ(landmarks()[0].hintText, "big stone");
    EXPECT_FALSE(landmarks()[1].hintText);
    EXPECT_EQ(landmarks()[0].planKind, LandmarkPlanKind::ownPlanned);
    EXPECT_EQ(landmarks()[0].findStatus, LandmarkFindStatus::pending);
    EXPECT_EQ(landmarks()[0].gps, (GpsPoint{0, 0}));

    // Landmark on L#2 opens its dialog; Remove takes it out.
    c.session().map.tip = Pixel{100 + 2 * r, 100};
    c.onLandmark();
    ASSERT_EQ(ports.landmarkDialogs.size(), 1u);
    EXPECT_EQ(ports.landmarkDialogs[0].title, "Landmark L#2");
    EXPECT_EQ(ports.landmarkDialogs[0].content, "No hint");
    ports.landmarkAnswers.back()(LandmarkDialogChoice::remove);
    EXPECT_EQ(ports.lastToast(), "Landmark removed");
    ASSERT_EQ(landmarks().size(), 1u);

    planAt(c, {300, 300});
    EXPECT_EQ(ports.lastToast(), "Landmark L#2 planned");
    EXPECT_EQ(landmarks().back().id, 3);
}

TEST_F(LandmarkCommandsTest, SpacingDialogAndDisabledLandmarks) {
    FieldController& c = openPlan();
    planAt(c, {100, 100}, "big stone");

    c.session().map.tip = Pixel{110, 100};  // inside R: the dialog, with the hint
    c.onLandmark();
    ASSERT_EQ(ports.landmarkDialogs.size(), 1u);
    EXPECT_EQ(ports.landmarkDialogs[0].content, "Hint: big stone");
    // Hint: a new text replaces it and is saved at once.
    const int saves = c.sessionSaves();
    ports.landmarkAnswers.back()(LandmarkDialogChoice::hint);
    ASSERT_EQ(ports.hintPrompts.back().initial, "big stone");
    ports.hintAnswers.back()(std::string("fallen tree"));
    EXPECT_EQ(landmarks()[0].hintText, "fallen tree");
    EXPECT_EQ(c.sessionSaves(), saves + 1);

    c.session().map.tip = Pixel{120, 100};  // outside R, closer than 2R
    const std::size_t prompts = ports.hintAnswers.size();
    c.onLandmark();
    EXPECT_EQ(ports.lastToast(), "Landmark: too close to Landmark #1 (\u22652R)");
    EXPECT_EQ(ports.hintAnswers.size(), prompts);

    // A disabled landmark neither blocks nor opens its dialog, but its sequence counts.
    c.session().georef.landmarks[0].enabled = false;
    c.session().georef.landmarks[0].sequence = 7;
    planAt(c, {105, 100});
    EXPECT_EQ(ports.lastToast(), "Landmark L#8 planned");
    EXPECT_EQ(ports.landmarkDialogs.size(), 1u);
}

TEST_F(LandmarkCommandsTest, OutsidePlanningTheCommandRefusesAndAddsNothing) {
    FieldController& c = openPlan();
    c.session().map.tip = Pixel{200, 200};

    c.applyWorkModeLocally(WorkMode::gpsFact);
    c.onLandmark();
    EXPECT_EQ(ports.lastToast(), "Landmark: Record in GPS mode first");

    c.session().scenario.workMode.reset();
    c.onLandmark();
    EXPECT_EQ(ports.lastToast(), "Landmark: switch to GPS mode first");

    // CF04 with recorded fixes: the stamp asks the live position, which the desktop never has.
    c.session().scenario.workMode = WorkMode::gpsFact;
    CubeDef cf04;
    cf04.id = "CF04";
    c.session().scenario.selectedCube = cf04;
    TrackPoint fix;
    fix.lat = 60;
    fix.lon = 30;
    fix.t = fake.clock.nowUtc();
    c.session().tracks.rawGps = {fix};
    c.onLandmark();
    EXPECT_EQ(ports.lastToast(), "No fresh GPS (86400s)");
    EXPECT_TRUE(landmarks().empty());
    EXPECT_TRUE(ports.hintAnswers.empty());
}

TEST_F(LandmarkCommandsTest, ScreenClosedDuringThePromptAddsNothing) {
    FieldController& c = openPlan();
    c.session().map.tip = Pixel{100, 100};
    c.onLandmark();
    ASSERT_EQ(ports.hintAnswers.size(), 1u);
    ports.shown = false;
    ports.hintAnswers.back()(std::string("late"));
    EXPECT_TRUE(landmarks().empty());
}

TEST_F(LandmarkCommandsTest, FinishSearchMarksTheProgressAndSavesIt) {
    FieldController& c = openPlan();
    ASSERT_TRUE(c.session().scenario.engine);
    c.onFinishHuntSearch();
    EXPECT_EQ(ports.lastToast(), "Landmark search finished");
    ASSERT_TRUE(c.session().scenario.progress);
    EXPECT_TRUE(c.session().scenario.progress->huntSearchFinished);
    const auto saved = ScenarioPrefs(fake.preferences).loadProgress();
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->huntSearchFinished);
}

}  // namespace
}  // namespace korvalt::field_test
