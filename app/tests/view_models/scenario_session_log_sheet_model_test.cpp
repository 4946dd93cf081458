#include "app/view_models/scenario_session_log_sheet_model.h"

#include <gtest/gtest.h>

#include "app/services/account/auth_session_store.h"
#include "app/services/account/lk_autosave_prefs.h"
#include "app/services/account/lk_autosave_queue.h"
#include "app/services/fake_app_services.h"
#include "app/services/local_session_store.h"
#include "base/iso8601.h"

namespace korvalt {
namespace {

Instant at(const char* text) {
    return parseIsoInstant(text, FixedOffsetZone(std::chrono::seconds(0)));
}

ScenarioSessionLog runLog(std::string id, const char* started, std::size_t cubes,
                          std::size_t events = 0) {
    ScenarioSessionLog log(std::move(id), at(started), "S01", "windows", std::nullopt, false);
    log.scenarioCompleted = true;
    for (std::size_t i = 0; i < cubes; ++i) {
        log.completedCubes.push_back("CP0" + std::to_string(i + 1));
    }
    for (std::size_t i = 0; i < events; ++i) {
        ScenarioLogEvent event;
        event.atUtc = at(started) + std::chrono::seconds(i);
        event.kind = ScenarioLogEventKind::cubeEnter;
        event.cubeId = "CP01";
        log.events.push_back(event);
    }
    return log;
}

class SessionLogSheetModelTest : public ::testing::Test {
  protected:
    SessionLogSheetModelTest() {
        fake_.clock.setZone(std::make_shared<FixedOffsetZone>(std::chrono::hours(3)));
    }

    std::unique_ptr<ScenarioSessionLogSheetModel> open(
        std::optional<ScenarioSessionLog> highlight = std::nullopt) {
        auto model = std::make_unique<ScenarioSessionLogSheetModel>(
            services_, http_,
            ScenarioCopy(std::vector<ScenarioCopy::Entry>{{"log.queuePending", "{n} waiting"}}),
            UiCopy::of(HelpLang::en), std::move(highlight), [this] { ++changes_; });
        model->load();
        http_.deliverAll();
        return model;
    }

    void signIn() {
        ASSERT_TRUE(AuthSessionStore(fake_.preferences, fake_.secrets)
                        .save("device", "user-1", "refresh", "token"));
    }

    FakeAppServices fake_;
    AppServices services_ = fake_.services();
    FakeHttpTransport http_;
    int changes_ = 0;
};

TEST_F(SessionLogSheetModelTest, LocalRowsStartWithTheRunningLogInLocalTime) {
    fake_.sessionLogStore.appendCompleted(runLog("old", "2026-03-04T07:08:09Z", 0));
    fake_.sessionLogStore.appendCompleted(runLog("done", "2026-03-05T07:08:09Z", 3, 55));
    ScenarioSessionLog running = runLog("running", "2026-03-06T20:59:59Z", 1);
    running.scenarioCompleted = false;
    running.lkPending = true;

    auto model = open(running);
    EXPECT_FALSE(model->loading());
    EXPECT_EQ(model->error(), std::nullopt);
    const auto rows = model->localRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].subtitle, "2026-03-06 23:59:59 · log.statusPartial · 1 cubes");
    EXPECT_EQ(rows[0].mark, SessionLogRowText::Mark::uploadPending);
    EXPECT_EQ(rows[1].title, "S01 · windows");
    EXPECT_EQ(rows[1].subtitle, "2026-03-05 10:08:09 · log.statusDone · 3 cubes");
    EXPECT_EQ(rows[2].subtitle, "2026-03-04 10:08:09 · log.statusDone");

    const auto lines = model->eventLines(*model->localLogs()[1]);
    ASSERT_EQ(lines.size(), 40u);
    EXPECT_EQ(lines[0], "10:08:09 cubeEnter CP01");
    EXPECT_EQ(lines[39], "10:08:48 cubeEnter CP01");
    // Without a login nothing is asked of the server and the account tab is simply empty.
    EXPECT_TRUE(http_.requests().empty());
    EXPECT_TRUE(model->packages().empty());
    EXPECT_EQ(model->queuePendingLine(), std::nullopt);

    // Once the run is archived it is listed once, in its place.
    fake_.sessionLogStore.appendCompleted(running);
    EXPECT_EQ(open(running)->localRows().size(), 3u);
}

TEST_F(SessionLogSheetModelTest, AnUnreachableServerLeavesTheQueueAndShowsTheError) {
    signIn();
    LkAutosavePrefs::setEnabled(fake_.preferences, true);
    LkAutosaveQueue queue(fake_.folders, fake_.clock, fake_.random);
    for (int i = 0; i < 3; ++i) {
        queue.enqueue("PK", "S01", std::nullopt, "run" + std::to_string(i) + ".kvt", "run");
    }
    for (int i = 0; i < 2; ++i) {
        http_.enqueueJson(503, "down");
    }
    auto model = open();
    EXPECT_FALSE(model->loading());
    EXPECT_EQ(model->queuedUploads(), 3);
    EXPECT_EQ(model->queuePendingLine(), "3 waiting");
    EXPECT_EQ(model->error(), "ApiException(503): down");
    EXPECT_TRUE(model->packages().empty());
}

TEST_F(SessionLogSheetModelTest, PackagesEndInTheirCubeAndContinueReportsFailure) {
    signIn();
    http_.enqueueJson(200, R"({"items":[
        {"id":"p1","createdAt":"2026-03-05T07:08:09Z","scenarioId":"S02","osId":"linux",
         "scenarioCompleted":true,"selectedCubeId":"CF03","completedCubes":["CP01"]},
        {"id":"p2","createdAt":"2026-03-05T07:08:09Z","completedCubes":["CP01","CP02"]},
        {"id":"p3","createdAt":"2026-03-05T07:08:09Z"}]})");
    auto model = open();
    ASSERT_EQ(model->error(), std::nullopt);
    const auto rows = model->packageRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].title, "S02 · linux");
    EXPECT_EQ(rows[0].subtitle, "2026-03-05 10:08:09 · log.statusDone · CF03");
    EXPECT_EQ(rows[1].title, "— · ?");
    EXPECT_EQ(rows[1].subtitle, "2026-03-05 10:08:09 · log.statusPartial · CP02");
    EXPECT_EQ(rows[2].subtitle, "2026-03-05 10:08:09 · log.statusPartial · —");

    EXPECT_FALSE(model->continueNeedsConfirmation());
    http_.enqueueJson(404, "gone");
    int continued = 0;
    model->continuePackage(2, [&](KvtHubImportResult) { ++continued; });
    EXPECT_TRUE(model->loading());
    http_.deliverAll();
    EXPECT_EQ(continued, 0);
    EXPECT_FALSE(model->loading());
    EXPECT_EQ(model->error(), "ApiException(404): gone");
    EXPECT_NE(http_.lastRequest().url.find("p3"), std::string::npos);
}

TEST_F(SessionLogSheetModelTest, AnswersAfterTheSheetWentAreDropped) {
    signIn();
    auto model = std::make_unique<ScenarioSessionLogSheetModel>(
        services_, http_, ScenarioCopy(), UiCopy::of(HelpLang::en), std::nullopt,
        [this] { ++changes_; });
    model->load();
    model.reset();
    http_.deliverAll();
    EXPECT_EQ(changes_, 0);
}

}  // namespace
}  // namespace korvalt
