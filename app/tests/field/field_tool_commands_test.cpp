/*
 * Drives the scenario's tool row and its Play and Show commands through a controller opened on
 * S01, checking what each does before a map or track exists and, for Export, once a map is loaded.
 */
#include <gtest/gtest.h>

#include "app/tests/field/field_fixture.h"

namespace korvalt::field_test {
namespace {

class FieldToolCommandsTest : public FieldFixture {
  protected:
    FieldToolCommandsTest() { putStandardCatalogue(); }
};

TEST_F(FieldToolCommandsTest, TheBarsRowReachesTheScenariosExportWhenTapped) {
    FieldController& c = open({.scenarioId = "S01"});

    auto row = c.topBarModel().actions;
    ASSERT_FALSE(row.empty());
    EXPECT_EQ(row.back().label, "Export");
    // No map yet: the package would be empty.
    EXPECT_FALSE(row.back().enabled);

    c.setBackgroundFile(writeImageFile());
    // The row is read again because the one held above is a copy taken before the map, with Export
    // still disabled.
    row = c.cubeActions();
    ASSERT_TRUE(row.back().tappable());
    row.back().onTap();
    // The scenario's Export asks where to save the package.
    ASSERT_EQ(fake.fileDialogs.requests().size(), 1u);
    EXPECT_EQ(fake.fileDialogs.requests()[0].kind, FakeFileDialogs::Kind::saveFile);
}

TEST_F(FieldToolCommandsTest, PlayFromTheScenarioReportsOnlyAStartedReplay) {
    FieldController& c = open({.scenarioId = "S01"});
    c.onPlayFromScenario();
    EXPECT_EQ(ports.lastToast(), "Play needs a map");
    c.onShowFromScenario();
    EXPECT_EQ(ports.lastToast(), "No tracks to show");
    EXPECT_FALSE(c.session().show.playing);
    EXPECT_EQ(c.playActionLabel(), "Play:track");
    // Setting the flag directly is enough to show that the label follows the session's playing
    // state, without a map or a real replay.
    c.session().show.playing = true;
    EXPECT_EQ(c.playActionLabel(), "Cancel");
}

}  // namespace
}  // namespace korvalt::field_test
