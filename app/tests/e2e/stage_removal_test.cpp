#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "app/tests/e2e/e2e_window.h"

namespace korvalt {
namespace {

using e2e::E2eWindow;

struct MemoriseStageRow {
    const char* id;
    // The stage's status line and how it begins while the memorise countdown runs.
    const char* status;
    const char* memorising;
};

class StageRemovalCase : public E2eWindow,
                         public ::testing::WithParamInterface<MemoriseStageRow> {};

// A cognitive cube opened from the cube browser and started; Back while its memorise countdown
// runs, then CP01 from the list the browser offers. The test the stage drew is freed at Back:
// the stage goes with it and its countdown stops, so no tick reads the freed test (the
// sanitizer build of this test catches one that does).
TEST_P(StageRemovalCase, BackDuringTheMemorisePhaseTakesTheStageDown) {
    const MemoriseStageRow row = GetParam();
    const QString id = QString::fromLatin1(row.id);
    openWindow();
    window().resize(1280, 720);
    intent("constructor");
    startTile(QStringLiteral("cubeTile_") + id, id);
    ASSERT_FALSE(HasFatalFailure());
    QWidget* start = nullptr;
    ASSERT_TRUE(waitFor([&] { return (start = toolCell(QStringLiteral("Start"))) != nullptr; }));
    click(start);
    ASSERT_TRUE(waitFor([&] {
        auto* status = find<QLabel>(QString::fromLatin1(row.status));
        return status != nullptr && status->text().startsWith(QString::fromUtf8(row.memorising));
    })) << "no countdown; messages: "
        << shown();
    const QPointer<QWidget> stage = find(id.toLower() + QStringLiteral("Stage"));
    ASSERT_FALSE(stage.isNull());

    click(barCell(QStringLiteral("back")));
    pickCube(QStringLiteral("CP01"), QStringLiteral("Load the map"));
    ASSERT_TRUE(waitFor([&] { return cubeShown().startsWith(QStringLiteral("Browser: CP01 ")); }))
        << cubeShown().toStdString() << " | " << shown();
    EXPECT_TRUE(waitFor([&] { return stage.isNull(); }))
        << row.id << "'s stage outlived its test, its countdown still running";
    EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Cube, StageRemovalCase,
                         ::testing::Values(MemoriseStageRow{"CQ02", "cq02Status", "Memorize"},
                                           MemoriseStageRow{"CQ04", "cq04Status", "Memorize path"},
                                           MemoriseStageRow{"CQ09", "cq09Prompt", "Memorize"}),
                         [](const ::testing::TestParamInfo<MemoriseStageRow>& info) {
                             return std::string(info.param.id);
                         });

}  // namespace
}  // namespace korvalt
