#include "app/views/scenario_session_log_sheet.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include "app/services/account/auth_session_store.h"
#include "app/services/fake_app_services.h"
#include "app/tests/views/stack_fixture.h"
#include "base/iso8601.h"

namespace korvalt {
namespace {

class ScenarioSessionLogSheetTest : public StackFixture {
  protected:
    ScenarioSessionLogSheetTest() {
        fake_.clock.setZone(std::make_shared<FixedOffsetZone>(std::chrono::hours(3)));
    }

    void open(SessionLogSheetOptions options) {
        showScenarioSessionLogSheet(*home_, services_, copy_, std::move(options),
                                    [this] { ++closed_; });
        ui_test::settle();
        ASSERT_FALSE(fake_.screenTransports.empty());
        fake_.screenTransports.back()->deliverAll();
        ui_test::settle();
    }

    QWidget* sheet() const {
        return ui_test::findByName<QWidget>(&stack_, QStringLiteral("sessionLogSheet"));
    }

    FakeAppServices fake_;
    AppServices services_ = fake_.services();
    ScenarioCopy copy_{std::vector<ScenarioCopy::Entry>{{"log.title", "Session log"},
                                                        {"log.tabLocal", "On this computer"},
                                                        {"log.tabLk", "Personal account"},
                                                        {"log.lkEmpty", "No packages yet"},
                                                        {"log.statusDone", "Done"},
                                                        {"log.statusPartial", "Not finished"},
                                                        {"log.continue", "Continue"}}};
    int closed_ = 0;
};

TEST_F(ScenarioSessionLogSheetTest, TheRunningLogIsTheFirstRowAndAccountTabIsEmpty) {
    ScenarioSessionLog running(
        "run-1", parseIsoInstant("2026-03-05T07:08:09Z", FixedOffsetZone(std::chrono::seconds(0))),
        "S01", "windows", std::nullopt, false);
    running.completedCubes = {"CP01", "CP02", "CP03"};
    running.scenarioCompleted = true;
    running.lkPending = true;
    SessionLogSheetOptions options;
    options.highlight = running;
    options.anchorUnderToolbar = true;
    open(std::move(options));
    ASSERT_NE(sheet(), nullptr);
    auto* row = ui_test::findByName<QWidget>(sheet(), QStringLiteral("localRow0"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(ui_test::findByName<QLabel>(row, QStringLiteral("rowTitle"))->text(),
              QStringLiteral("S01 · windows"));
    EXPECT_EQ(ui_test::findByName<QLabel>(row, QStringLiteral("rowSubtitle"))->text(),
              QStringLiteral("2026-03-05 10:08:09 · Done · 3 cubes"));
    EXPECT_NE(ui_test::findByName<QLabel>(row, QStringLiteral("markPending")), nullptr);
    EXPECT_EQ(ui_test::findByName<QLabel>(sheet(), QStringLiteral("logError")), nullptr);
    ui_test::screenshot(&stack_, "scenario_session_log_sheet");

    auto* tabs = ui_test::findByName<QTabWidget>(sheet(), QStringLiteral("logTabs"));
    ASSERT_NE(tabs, nullptr);
    tabs->setCurrentIndex(1);
    ui_test::settle();
    auto* empty = ui_test::findByName<QLabel>(sheet(), QStringLiteral("accountEmpty"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text(), QStringLiteral("No packages yet"));
    EXPECT_TRUE(fake_.screenTransports.back()->requests().empty());
}

TEST_F(ScenarioSessionLogSheetTest, AServerErrorShowsAboveTheTabs) {
    ASSERT_TRUE(AuthSessionStore(fake_.preferences, fake_.secrets)
                    .save("device", "user-1", "refresh", "token"));
    SessionLogSheetOptions options;
    options.onContinueFromImport = [](KvtHubImportResult) {};
    showScenarioSessionLogSheet(*home_, services_, copy_, std::move(options),
                                [this] { ++closed_; });
    ui_test::settle();
    ASSERT_FALSE(fake_.screenTransports.empty());
    fake_.screenTransports.back()->enqueueJson(503, "down");
    fake_.screenTransports.back()->deliverAll();
    ui_test::settle();
    auto* error = ui_test::findByName<QLabel>(sheet(), QStringLiteral("logError"));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text(), QStringLiteral("ApiException(503): down"));
    EXPECT_LT(error->y(), ui_test::findByName<QTabWidget>(sheet(), QStringLiteral("logTabs"))->y());
    ui_test::screenshot(&stack_, "scenario_session_log_sheet_error");
}

}  // namespace
}  // namespace korvalt
