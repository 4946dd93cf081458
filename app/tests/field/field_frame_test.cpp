#include "app/tests/field/field_fixture.h"

namespace korvalt::field_test {
namespace {

class FieldFrameTest : public FieldFixture {
  protected:
    FieldFrameTest() { putStandardCatalogue(); }
};

TEST_F(FieldFrameTest, TheEmptyStageHint) {
    struct Case {
        const char* name;
        bool withScenario;
        std::optional<WorkMode> mode;
        FieldStage stage;
        const char* en;
    };
    const std::vector<Case> cases{
        {"no mode, no scenario", false, std::nullopt, FieldStage::mode,
         "Choose Map-plan or GPS-fact"},
        {"no mode, a scenario", true, std::nullopt, FieldStage::mode, "Initializing…"},
        {"track stage", true, WorkMode::gpsFact, FieldStage::track,
         "Track without a map: Import. Then Map."},
        {"other stages", true, WorkMode::mapPlan, FieldStage::course,
         "Map → File or skarbo to load a map"},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        FieldController c(fake.services(), ports, {.scenarioId = "S01"});
        if (t.withScenario) {
            c.init();
        }
        c.session().scenario.workMode = t.mode;
        c.session().scenario.stage = t.stage;
        EXPECT_EQ(c.emptyStageHint(), t.en);
        EXPECT_EQ(c.body(), FieldBody::emptyHint);
    }
    FieldController ru(fake.services(), ports, {.scenarioId = "S01"});
    ru.session().scenario.lang = HelpLang::ru;
    EXPECT_EQ(ru.emptyStageHint(), "Выберите Map-plan или GPS-fact");
}

TEST_F(FieldFrameTest, TheFooterCarriesDifficultyAndTerrainWhenKnown) {
    FieldController& c = open({.scenarioId = "S01"});
    EXPECT_EQ(c.scenarioDtLabel(), "D3\u00B7T?");
    EXPECT_EQ(c.scenarioFooterLine(), "Title CP01 · Then CP01 · D3\u00B7T?");
    controller.reset();

    FieldController& other = open({.scenarioId = "S04"});
    EXPECT_EQ(other.scenarioDtLabel(), std::nullopt);
    EXPECT_EQ(other.scenarioFooterLine(), "Title CP05 · Then CP05");
}

TEST_F(FieldFrameTest, TheCubeBrowserAlwaysGoesBackAndNeverExports) {
    FieldController& c = open({.scenarioId = "S01", .entryCubeId = "CP05", .cubeBrowser = true});
    ASSERT_EQ(c.session().scenario.selectedCube->id, "CP05");
    const FieldTopBarModel bar = c.topBarModel();
    EXPECT_TRUE(bar.canBack);
    EXPECT_TRUE(bar.canNext);
    EXPECT_FALSE(bar.exportEnabled());
    EXPECT_EQ(bar.cubeCode, "Browser: CP05 (1)");
}

TEST_F(FieldFrameTest, BackIsOffAtTheFirstStepAndOnTheCloseOfRun) {
    FieldController& c = open({.scenarioId = "S01"});
    EXPECT_FALSE(c.topBarModel().canBack);
    c.setBackgroundFile(writeImageFile());
    runFrames();
    ASSERT_EQ(c.session().scenario.selectedCube->id, "CP02");
    EXPECT_TRUE(c.topBarModel().canBack);
    c.session().scenario.eligible->terminal = true;
    EXPECT_FALSE(c.topBarModel().canBack);
}

TEST_F(FieldFrameTest, TheCubeLabelFallsBackToTheEntryCube) {
    FieldController c(fake.services(), ports, {.scenarioId = "S01", .entryCubeId = "CP05"});
    EXPECT_EQ(c.topBarModel().cubeCode, "CP05");
    EXPECT_EQ(c.topBarModel().cubeCodeText(), "CP05");
    FieldController none(fake.services(), ports, {.scenarioId = "S01"});
    EXPECT_EQ(none.topBarModel().cubeCodeText(), "\u2014");
}

TEST_F(FieldFrameTest, TheBodyFollowsCubeAndMap) {
    FieldController& c = open({.scenarioId = "S01"});
    const auto& registry = *c.session().scenario.registry;
    c.session().scenario.selectedCube = *registry.cube("CF43");
    EXPECT_EQ(c.body(), FieldBody::cf43Hint);
    c.session().scenario.selectedCube = *registry.cube("CQ01");
    EXPECT_EQ(c.body(), FieldBody::cognitiveTest);
    EXPECT_TRUE(c.topBarModel().compact);
    c.setBackgroundFile(writeImageFile());
    c.session().scenario.selectedCube = *registry.cube("CP02");
    EXPECT_EQ(c.body(), FieldBody::mapStage);
}

TEST_F(FieldFrameTest, TheMarkerRadiusFollowsStageAndZoom) {
    FieldController& c = open({.scenarioId = "S01"});
    c.setBackgroundFile(writeImageFile());  // 640 × 480
    EXPECT_DOUBLE_EQ(c.markerRadiusImagePx(), 12.0);
    c.setStageSize({1280, 960});  // drawn at twice the image size
    EXPECT_NEAR(c.markerRadiusImagePx(), 4.0 / 25.4 * 160 / 2 / 2, 1e-9);
    c.session().map.zoom = 4.0;  // 7 mm at most, over a scale of 8
    EXPECT_NEAR(c.markerRadiusImagePx(), 7.0 / 25.4 * 160 / 8 / 2, 1e-9);
}

}  // namespace
}  // namespace korvalt::field_test
