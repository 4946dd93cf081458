/*
 * Tests the hub's package exchange sheet and its coach mode against a fake server whose answers
 * each test sets beforehand. A typical run signs in, opens the hub, injects answers per route,
 * clicks the real buttons and waits until the widgets or the controller show the result. Answers
 * come back asynchronously, so an injection has to precede the click that asks for it, and checks
 * on the outcome follow a wait. The sheet's stacked widget tells the outcomes apart: page 0 while
 * waiting, page 1 for a message, page 2 for the rows.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>

#include "app/tests/screens/hub_screen_fixture.h"
#include "app/views/hub_package_list.h"
#include "core/kvt/kvt_exchange.h"

namespace korvalt {
namespace {

using hubtest::HubScreenFixture;
using namespace std::chrono_literals;

// Without a scenario the key is left out altogether, not set to an empty string; the row's details
// then end after the package kind.
Json packageRow(const std::string& id, const std::string& title, bool withScenario) {
    Json row = {{"id", id},
                {"title", title},
                {"createdAt", "2026-03-05T07:08:09.123Z"},
                {"packageKind", "full_run"},
                {"layersIncluded", Json::array({"map", "gps"})}};
    if (withScenario) {
        row["scenarioId"] = "S02";
    }
    return row;
}

// Swaps the scenario id in a stored snapshot and packs it with the production packer, so the
// download can be restored like a real package. The zero-offset zone keeps the parsed times
// independent of the machine.
std::string packageFor(const std::string& scenarioId) {
    Json json = Json::parse(*readFileBytes(std::filesystem::path(KORVALT_TESTDATA_DIR) / "kvt" /
                                           "session_snapshot_full.json"));
    json["scenario"]["id"] = scenarioId;
    const FixedOffsetZone utc{0s};
    return KvtExchange::pack(std::string("IMAGE"), KvtSnapshot::fromJson(json, utc));
}

class HubExchangeTest : public HubScreenFixture {
  protected:
    QStackedWidget* packageArea() { return find<QStackedWidget>(QStringLiteral("lkPackages")); }
    void openExchange() { click(find<QPushButton>(QStringLiteral("exchangeButton"))); }
    // Keeps the event loop running while it polls, for at most 5 seconds. A timeout only returns
    // false, so callers must assert the result.
    bool waitFor(const std::function<bool()>& done) {
        return QTest::qWaitFor([&] { return done(); }, 5000);
    }
    // Counts exact matches of the raw path, whatever the method.
    int requestsTo(const std::string& path) const {
        int n = 0;
        for (const auto& r : server_.requests()) {
            n += r.rawPath == path ? 1 : 0;
        }
        return n;
    }
};

TEST_F(HubExchangeTest, ThePackageListShowsWaitingErrorsEmptyAndRows) {
    signIn();
    openHub();
    FakeLkServer::Reply slow = FakeLkServer::Reply::json(200, {{"items", Json::array()}});
    // The delay holds the answer back long enough for the waiting page to be seen right after the
    // click.
    slow.delay = 300ms;
    server_.inject("GET", "/lk/kvt", slow);
    openExchange();
    ASSERT_NE(packageArea(), nullptr);
    EXPECT_EQ(packageArea()->currentIndex(), 0);
    EXPECT_TRUE(find<QProgressBar>(QStringLiteral("lkWaiting"))->isVisible());
    ASSERT_TRUE(waitFor([&] { return packageArea()->currentIndex() == 1; }));
    const ScenarioCopy& copy = *hub_->controller().copy();
    // An empty list is not shown as a list without rows: it shares page 1 with the errors, and
    // only the text differs.
    EXPECT_EQ(find<QLabel>(QStringLiteral("lkMessage"))->text().toStdString(),
              copy["hub.bag.lkEmpty"]);
    // The sheet has to go before the hub's button can open a new one, which asks the server again.
    overlays().top()->dismiss();
    frames();

    server_.inject("GET", "/lk/kvt", FakeLkServer::Reply::json(500, {{"detail", "down"}}));
    openExchange();
    ASSERT_TRUE(waitFor([&] { return packageArea()->currentIndex() == 1; }));
    EXPECT_TRUE(find<QLabel>(QStringLiteral("lkMessage"))->text().contains(QStringLiteral("down")))
        << find<QLabel>(QStringLiteral("lkMessage"))->text().toStdString();
    overlays().top()->dismiss();
    frames();

    // One injection serves both passes of the loop below.
    server_.inject("GET", "/lk/kvt",
                   FakeLkServer::Reply::json(
                       200, {{"items", Json::array({packageRow("p1", "Forest", true),
                                                    packageRow("p2", "Park", false)})}}));
    // Solo comes first because the loop switches coach mode on and never off again.
    for (bool coach : {false, true}) {
        if (coach) {
            server_.inject("GET", "/me/assignments",
                           FakeLkServer::Reply::json(
                               200, Json::parse(R"({"items": [{"scenarioIdHint": "S02"}]})")));
            click(find<QPushButton>(QStringLiteral("modeCoach")));
            ASSERT_TRUE(waitFor([&] { return hub_->controller().coachMode(); }));
        }
        openExchange();
        ASSERT_TRUE(waitFor([&] { return packageArea()->currentIndex() == 2; }));
        auto* list = find<QListView>(QStringLiteral("lkList"));
        auto* model = static_cast<HubPackageModel*>(list->model());
        ASSERT_EQ(model->rowCount(), 2);
        // The timestamp loses its T, its fraction and its Z: 2026-03-05T07:08:09.123Z reads
        // 2026-03-05 07:08:09.
        EXPECT_EQ(model->rowText(0).details,
                  QStringLiteral("2026-03-05 07:08:09 \u00B7 full_run \u00B7 S02"));
        EXPECT_EQ(model->rowText(1).details, QStringLiteral("2026-03-05 07:08:09 \u00B7 full_run"));
        EXPECT_EQ(model->rowText(0).layers, QStringLiteral("map, gps"));
        auto* delegate = static_cast<HubPackageDelegate*>(list->itemDelegate());
        // Button 1 exists only in coach mode; otherwise its rectangle is invalid. The row
        // rectangle passed in is just a sample size.
        EXPECT_EQ(delegate->buttonRect(QRect(0, 0, 500, 64), 1).isValid(), coach);
        ui_test::screenshot(window_.get(), coach ? QStringLiteral("hub_exchange_sheet_coach")
                                                 : QStringLiteral("hub_exchange_sheet"));
        overlays().top()->dismiss();
        frames();
    }
}

TEST_F(HubExchangeTest, ContinueRestoresThePackageAndTheCardFollows) {
    signIn();
    openHub();
    server_.inject("GET", "/lk/kvt",
                   FakeLkServer::Reply::json(
                       200, {{"items", Json::array({packageRow("p1", "Forest", true)})}}));
    server_.inject("GET", "/lk/kvt/{id}/download",
                   FakeLkServer::Reply::text(200, packageFor("S02"), "application/octet-stream"));
    openExchange();
    ASSERT_TRUE(waitFor([&] { return packageArea()->currentIndex() == 2; }));
    auto* list = find<QListView>(QStringLiteral("lkList"));
    auto* delegate = static_cast<HubPackageDelegate*>(list->itemDelegate());
    // The delegate's buttons are not widgets that could be found by name, so the click point is
    // computed from the row's rectangle. That rectangle is in viewport coordinates, hence the
    // click on the viewport.
    const QRect row = list->visualRect(list->model()->index(0, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, delegate->buttonRect(row, 0).center());
    ASSERT_TRUE(waitFor([&] { return hub_->controller().hasLocalSession(); }));
    frames();
    // Restoring closes the sheet by itself and launches nothing; the user stays on the hub.
    EXPECT_EQ(overlays().count(), 0);
    EXPECT_TRUE(launches_.empty());
    const ScenarioCopy& copy = *hub_->controller().copy();
    EXPECT_EQ(message().toStdString(), copy["hub.bag.continue"] + ": S02");
    auto* card = find<QPushButton>(QStringLiteral("continueCard"));
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->text().contains(QStringLiteral("S02")));
}

// Under the Russian interface a package over the download's bound is refused in Russian on the
// message bar, and the list of packages over the bound of an answer in the sheet; nothing is
// restored.
TEST_F(HubExchangeTest, AnswersOverTheirBoundAreRefusedInTheScreensLanguage) {
    // Set before the hub opens, so that it comes up in Russian; the assertion below confirms it.
    fake_.preferences.setString("scenario_help_lang", "ru");
    signIn();
    openHub();
    ASSERT_EQ(hub_->controller().lang(), HelpLang::ru);
    // The body is a single byte and only the announced length is large, so the refusal is tested
    // without sending megabytes.
    const auto announced = [](std::size_t size) {
        FakeLkServer::Reply r = FakeLkServer::Reply::text(200, "{", "application/octet-stream");
        r.declaredLength = size;
        return r;
    };
    // 17 << 20 is 17825792 bytes, just over the 16 MB that the message names.
    server_.inject("GET", "/lk/kvt", announced(std::size_t{17} << 20));
    openExchange();
    ASSERT_TRUE(waitFor([&] { return packageArea()->currentIndex() == 1; }));
    EXPECT_EQ(find<QLabel>(QStringLiteral("lkMessage"))->text(),
              QStringLiteral("Ответ отклонён: ответ сервера занимает больше 16 МБ — больше, чем "
                             "можно принять."));
    ui_test::screenshot(window_.get(), QStringLiteral("hub_exchange_list_too_large_ru"));
    overlays().top()->dismiss();
    frames();

    server_.inject("GET", "/lk/kvt",
                   FakeLkServer::Reply::json(
                       200, {{"items", Json::array({packageRow("p1", "Forest", true)})}}));
    // 400 << 20 is 419430400 bytes. The message names the bound of 321 MB, not the size announced.
    server_.inject("GET", "/lk/kvt/{id}/download", announced(std::size_t{400} << 20));
    openExchange();
    ASSERT_TRUE(waitFor([&] { return packageArea()->currentIndex() == 2; }));
    auto* list = find<QListView>(QStringLiteral("lkList"));
    auto* delegate = static_cast<HubPackageDelegate*>(list->itemDelegate());
    const QRect row = list->visualRect(list->model()->index(0, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, delegate->buttonRect(row, 0).center());
    const QString refusal = QStringLiteral(
        "Скачивание отклонено: пакет занимает больше 321 МБ — больше, чем можно скачать.");
    ASSERT_TRUE(waitFor([&] { return message() == refusal; })) << message().toStdString();
    frames();
    EXPECT_FALSE(hub_->controller().hasLocalSession());
    ui_test::screenshot(window_.get(), QStringLiteral("hub_package_download_too_large_ru"));
}

TEST_F(HubExchangeTest, CoachHintsNarrowTheListAndAnEmptyTaskHintStillCounts) {
    signIn();
    openHub();
    server_.inject(
        "GET", "/me/assignments",
        FakeLkServer::Reply::json(200, Json::parse(R"({"items": [{"scenarioIdHint": "S05",
                       "tasks": [{"scenarioIdHint": ""}]}]})")));
    click(find<QPushButton>(QStringLiteral("modeCoach")));
    ASSERT_TRUE(waitFor([&] { return hub_->controller().coachMode(); }));
    frames();
    EXPECT_FALSE(hub_->controller().coachLocked());
    // Hints are gathered from the assignment and from its tasks: S05 from the outer level and the
    // empty string from the task, which is kept as an entry of its own.
    EXPECT_EQ(hub_->controller().coachScenarioIds(), (std::set<std::string>{"", "S05"}));
    EXPECT_FALSE(find<QLabel>(QStringLiteral("coachLocked"))->isVisible());
}

TEST_F(HubExchangeTest, WithoutALoginCoachModeIsLockedAndAsksNothing) {
    openHub();
    // Forgets what opening the hub asked for, so the zero expected below covers only the switch to
    // coach mode.
    server_.clearRequests();
    click(find<QPushButton>(QStringLiteral("modeCoach")));
    ASSERT_TRUE(waitFor([&] { return hub_->controller().coachMode(); }));
    frames();
    EXPECT_TRUE(hub_->controller().coachLocked());
    EXPECT_TRUE(find<QLabel>(QStringLiteral("coachLocked"))->isVisible());
    EXPECT_EQ(find<QLabel>(QStringLiteral("coachLocked"))->text().toStdString(),
              (*hub_->controller().copy())["hub.mode.coachLocked"]);
    EXPECT_TRUE(hub_->controller().scenarioList().empty());
    EXPECT_EQ(server_.requests().size(), 0u);
    ui_test::screenshot(window_.get(), QStringLiteral("hub_coach_locked"));
}

TEST_F(HubExchangeTest, ALateCoachAnswerAfterSoloIsDropped) {
    signIn();
    openHub();
    // Gives the context an assignment, so that the switch to solo has something to clear.
    fake_.assignmentContext.setFromCopy("a1", std::nullopt, "pkg", "t1");
    FakeLkServer::Reply slow =
        FakeLkServer::Reply::json(200, Json::parse(R"({"items": [{"scenarioIdHint": "S05"}]})"));
    slow.delay = 300ms;
    server_.inject("GET", "/me/assignments", slow);
    click(find<QPushButton>(QStringLiteral("modeCoach")));
    // Clicked with no wait in between, so solo is chosen while the coach answer is still held
    // back.
    click(find<QPushButton>(QStringLiteral("modeSolo")));
    EXPECT_FALSE(fake_.assignmentContext.hasAssignment());
    // Proves that the request did go out; otherwise the checks below would pass with no late
    // answer at all.
    ASSERT_TRUE(waitFor([&] { return requestsTo("/me/assignments") == 1; }));
    // Twice the 300 ms delay, so the answer has had time to arrive before the state is checked.
    QTest::qWait(600);
    frames();
    EXPECT_FALSE(hub_->controller().coachMode());
    EXPECT_FALSE(hub_->controller().coachLocked());
    // Had the late answer been taken, this would hold a set with S05 instead of nothing.
    EXPECT_EQ(hub_->controller().coachScenarioIds(), std::nullopt);
}

}  // namespace
}  // namespace korvalt
