#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <string>
#include <vector>

#include "app/tests/e2e/e2e_window.h"
#include "app/tests/support/ui_test_harness.h"
#include "app/views/hub_sprint_card.h"

// The sprint card's homework beyond a skip, against the stand-in server: a slot moved to
// another day of the sprint, a slot's cubes replaced from the allowed list, and the retest link
// the card offers once a sprint is over.

namespace korvalt {
namespace {

using e2e::E2eWindow;

constexpr const char* kProgressRoute = "/me/sprints/{s}/progress";

// A progress with one overdue slot "sl-9" on `slotDay` and the period and allowed cubes given.
Json progressWith(const std::string& slotDay, const Json& extra) {
    Json progress = {{"done", 0},
                     {"total", 1},
                     {"skipped", 0},
                     {"pending", 1},
                     {"overdue", 1},
                     {"slots", Json::array({{{"id", "sl-9"},
                                             {"status", "pending"},
                                             {"effectiveDate", slotDay},
                                             {"overdue", true},
                                             {"task_text", "CQ02 memory"},
                                             {"cube_ids", Json::array({"CQ02"})}}})}};
    progress.update(extra);
    return progress;
}

std::string iso(const QDate& day) {
    return day.toString(Qt::ISODate).toStdString();
}

class SprintHomeworkTest : public E2eWindow {
  protected:
    template <class T = QWidget>
    T* awaitShown(const QString& name) {
        T* w = nullptr;
        EXPECT_TRUE(waitFor([&] { return (w = find<T>(name)) != nullptr; }))
            << "no " << name.toStdString() << "; messages: " << shown();
        return w;
    }

    std::size_t requestsTo(const std::string& method, const std::string& pathHead) const {
        std::size_t n = 0;
        for (const auto& r : const_cast<SprintHomeworkTest*>(this)->server().requests()) {
            n += r.method == method && r.rawPath.rfind(pathHead, 0) == 0 ? 1 : 0;
        }
        return n;
    }

    // The last POST the server received.
    const FakeLkServer::Request* lastPost() {
        const auto& sent = server().requests();
        for (auto it = sent.rbegin(); it != sent.rend(); ++it) {
            if (it->method == "POST") {
                return &*it;
            }
        }
        return nullptr;
    }

    // Signs in with `progress` as the active sprint's, opens the homework sheet from the hub's
    // card and presses the one slot's `action` button.
    QWidget* openSlotAction(const Json& progress, const QString& action) {
        server().inject("GET", kProgressRoute, FakeLkServer::Reply::json(200, progress));
        signIn();
        openWindow();
        click(awaitShown(QStringLiteral("hubSprintCard")));
        QWidget* slot = awaitShown(QStringLiteral("slot0"));
        if (slot == nullptr) {
            return nullptr;
        }
        EXPECT_EQ(find(QStringLiteral("slot1")), nullptr);
        progressLoads_ = requestsTo("GET", "/me/sprints/");
        click(ui_test::findByName<QPushButton>(slot, action));
        return slot;
    }

    // The sheet asks for the sprint again once the server took a change.
    void expectReloaded() {
        EXPECT_TRUE(waitFor([&] { return requestsTo("GET", "/me/sprints/") > progressLoads_; }))
            << shown();
        EXPECT_NE(awaitShown(QStringLiteral("slot0")), nullptr);
    }

    std::size_t progressLoads_ = 0;
};

// ---- reschedule ----

struct RescheduleCase {
    const char* name;
    const char* slotDay;
    QDate shownFirst;  // the day the picker selects when it opens
    QDate sent;        // after one step to the next day
};

void PrintTo(const RescheduleCase& c, std::ostream* os) {
    *os << c.name;
}

class SprintRescheduleTest : public SprintHomeworkTest,
                             public ::testing::WithParamInterface<RescheduleCase> {};

// The picker offers the sprint's period only, opens on the slot's day held inside it, and the
// day the user moves to is sent as YYYY-MM-DD; the sheet then loads again.
TEST_P(SprintRescheduleTest, ThePickedDayIsSentWithinTheSprintPeriod) {
    const RescheduleCase& c = GetParam();
    const Json period = {{"periodFrom", "2026-12-01"}, {"periodTo", "2026-12-20"}};
    ASSERT_NE(openSlotAction(progressWith(c.slotDay, period), QStringLiteral("slotReschedule")),
              nullptr);
    QWidget* dialog = awaitShown(QStringLiteral("dateDialog"));
    ASSERT_NE(dialog, nullptr);
    auto* picker = ui_test::findByName<QCalendarWidget>(dialog, QStringLiteral("datePicker"));
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(iso(picker->minimumDate()), "2026-12-01");
    EXPECT_EQ(iso(picker->maximumDate()), "2026-12-20");
    EXPECT_EQ(iso(picker->selectedDate()), iso(c.shownFirst));
    shot(QStringLiteral("sprint_reschedule_") + QLatin1String(c.name));

    // One day on with the keyboard, as on the calendar's grid.
    auto* grid = picker->findChild<QAbstractItemView*>(QStringLiteral("qt_calendar_calendarview"));
    ASSERT_NE(grid, nullptr);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Right);
    ui_test::settle();
    EXPECT_EQ(iso(picker->selectedDate()), iso(c.sent));
    click(ui_test::findByName<QPushButton>(dialog, QStringLiteral("dialogOk")));

    ASSERT_TRUE(waitFor([&] { return requestsTo("POST", "/me/sprints/") == 1; })) << shown();
    const FakeLkServer::Request* posted = lastPost();
    ASSERT_NE(posted, nullptr);
    EXPECT_TRUE(posted->rawPath.ends_with("/slots/sl-9/reschedule")) << posted->rawPath;
    EXPECT_EQ(Json::parse(posted->body).value("date", ""), iso(c.sent)) << posted->body;
    EXPECT_EQ(find(QStringLiteral("dateDialog")), nullptr);
    expectReloaded();
}

INSTANTIATE_TEST_SUITE_P(
    SlotDays, SprintRescheduleTest,
    ::testing::Values(
        RescheduleCase{"InsideThePeriod", "2026-12-11", QDate(2026, 12, 11), QDate(2026, 12, 12)},
        RescheduleCase{"BeforeThePeriod", "2026-11-20", QDate(2026, 12, 1), QDate(2026, 12, 2)},
        RescheduleCase{"AfterThePeriod", "2027-01-05", QDate(2026, 12, 20), QDate(2026, 12, 20)}),
    [](const auto& info) { return std::string(info.param.name); });

// A cancelled picker sends nothing.
TEST_F(SprintHomeworkTest, ACancelledRescheduleSendsNothing) {
    ASSERT_NE(openSlotAction(progressWith("2026-12-11", Json::object()),
                             QStringLiteral("slotReschedule")),
              nullptr);
    QWidget* dialog = awaitShown(QStringLiteral("dateDialog"));
    ASSERT_NE(dialog, nullptr);
    click(ui_test::findByName<QPushButton>(dialog, QStringLiteral("dialogCancel")));
    EXPECT_TRUE(waitFor([&] { return find(QStringLiteral("dateDialog")) == nullptr; }));
    ui_test::settle(10);
    EXPECT_EQ(requestsTo("POST", "/me/sprints/"), 0U);
    EXPECT_NE(find(QStringLiteral("slot0")), nullptr);
}

// ---- substitute ----

struct SubstituteCase {
    const char* name;
    std::vector<const char*> taps;  // tick rows tapped in this order
    bool confirm;                   // OK, else Cancel
    std::vector<std::string> sent;  // empty: nothing is sent
};

void PrintTo(const SubstituteCase& c, std::ostream* os) {
    *os << c.name;
}

class SprintSubstituteTest : public SprintHomeworkTest,
                             public ::testing::WithParamInterface<SubstituteCase> {};

// One unticked row per allowed cube; OK sends the ticked cubes in the order they were ticked,
// and nothing when none is ticked or the dialog is cancelled.
TEST_P(SprintSubstituteTest, TheTickedCubesAreSentInTheOrderTicked) {
    const SubstituteCase& c = GetParam();
    const Json allowed = {{"substituteWhitelist", Json::array({"CP03", "CQ01", "CF02"})}};
    ASSERT_NE(openSlotAction(progressWith("2026-12-11", allowed), QStringLiteral("slotSubstitute")),
              nullptr);
    QWidget* dialog = awaitShown(QStringLiteral("substituteDialog"));
    ASSERT_NE(dialog, nullptr);
    QStringList rows;
    for (QCheckBox* box : dialog->findChildren<QCheckBox*>()) {
        rows << box->objectName();
        EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
    }
    EXPECT_EQ(rows, (QStringList{QStringLiteral("cube_CP03"), QStringLiteral("cube_CQ01"),
                                 QStringLiteral("cube_CF02")}));
    for (const char* tap : c.taps) {
        // On the box itself: the row is wider than its box and label.
        auto* box =
            ui_test::findByName<QCheckBox>(dialog, QStringLiteral("cube_") + QLatin1String(tap));
        ASSERT_NE(box, nullptr) << tap;
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        ui_test::settle();
    }
    shot(QStringLiteral("sprint_substitute_") + QLatin1String(c.name));
    click(ui_test::findByName<QPushButton>(
        dialog, c.confirm ? QStringLiteral("dialogOk") : QStringLiteral("dialogCancel")));
    EXPECT_TRUE(waitFor([&] { return find(QStringLiteral("substituteDialog")) == nullptr; }));

    if (c.sent.empty()) {
        ui_test::settle(10);
        EXPECT_EQ(requestsTo("POST", "/me/sprints/"), 0U);
        return;
    }
    ASSERT_TRUE(waitFor([&] { return requestsTo("POST", "/me/sprints/") == 1; })) << shown();
    const FakeLkServer::Request* posted = lastPost();
    ASSERT_NE(posted, nullptr);
    EXPECT_TRUE(posted->rawPath.ends_with("/slots/sl-9/substitute")) << posted->rawPath;
    EXPECT_EQ(Json::parse(posted->body).value("cubeIds", Json::array()), Json(c.sent))
        << posted->body;
    expectReloaded();
}

INSTANTIATE_TEST_SUITE_P(
    Ticks, SprintSubstituteTest,
    ::testing::Values(SubstituteCase{"TwoTicked", {"CP03", "CF02"}, true, {"CP03", "CF02"}},
                      SubstituteCase{"OneUntickedAgain", {"CQ01", "CF02", "CQ01"}, true, {"CF02"}},
                      SubstituteCase{"NoneTicked", {}, true, {}},
                      SubstituteCase{"Cancelled", {"CP03"}, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Without allowed cubes no dialog opens: the user is told so and nothing is sent.
TEST_F(SprintHomeworkTest, SubstituteWithoutAllowedCubesSaysSo) {
    ASSERT_NE(openSlotAction(progressWith("2026-12-11", Json::object()),
                             QStringLiteral("slotSubstitute")),
              nullptr);
    EXPECT_TRUE(waitForMessage(QStringLiteral("No cubes allowed for substitution"))) << shown();
    EXPECT_EQ(find(QStringLiteral("substituteDialog")), nullptr);
    EXPECT_EQ(requestsTo("POST", "/me/sprints/"), 0U);
}

// ---- the retest link ----

struct RetestCase {
    const char* name;
    Json sprints;      // the account's sprint list
    Json eligibility;  // the completed sprint's retest answer
    bool offered;
};

void PrintTo(const RetestCase& c, std::ostream* os) {
    *os << c.name;
}

class SprintRetestTest : public SprintHomeworkTest,
                         public ::testing::WithParamInterface<RetestCase> {};

// With no active sprint the card offers the retest only when the last completed sprint allows
// it in so many words; a tap opens the web page of the periodic assessment.
TEST_P(SprintRetestTest, TheCardOffersTheRetestOnlyWhenAllowed) {
    const RetestCase& c = GetParam();
    ui_test::OpenedUrls opened({QStringLiteral("http"), QStringLiteral("https")});
    server().inject("GET", "/me/sprints", FakeLkServer::Reply::json(200, c.sprints));
    server().inject("GET", "/me/sprints/{s}/retest-eligibility",
                    FakeLkServer::Reply::json(200, c.eligibility));
    signIn();
    openWindow();
    auto* card =
        dynamic_cast<HubSprintCard*>(window().findChild<QWidget*>(QStringLiteral("hubSprintCard")));
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(waitFor([&] { return card->loaded(); })) << shown();
    ui_test::settle();
    if (!c.offered) {
        EXPECT_FALSE(card->isVisible());
        EXPECT_TRUE(opened.urls().isEmpty());
        return;
    }
    auto* line = awaitShown<QLabel>(QStringLiteral("sprintCardLine"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->toolTip(), QStringLiteral("Take the retest"));
    shot(QStringLiteral("sprint_retest_card"));
    const qsizetype from = messages().size();
    click(card);
    ASSERT_EQ(opened.urls().size(), 1);
    EXPECT_EQ(opened.urls().front().toString(),
              QStringLiteral("http://127.0.0.1:8000/assessments/run/?pack=periodic"));
    // The launch is not reported, and no sheet opens.
    EXPECT_EQ(messages().size(), from) << shown();
    EXPECT_EQ(find(QStringLiteral("sprintHomeworkSheet")), nullptr);
}

const Json kOneCompleted = {
    {"items", Json::array({{{"id", "sp-0"}, {"status", "completed"}, {"goalText", "Base week"}}})}};

INSTANTIATE_TEST_SUITE_P(
    Answers, SprintRetestTest,
    ::testing::Values(
        RetestCase{"Allowed", kOneCompleted, {{"allowed", true}}, true},
        RetestCase{"NotAllowed", kOneCompleted, {{"allowed", false}}, false},
        RetestCase{"AllowedAsText", kOneCompleted, {{"allowed", "true"}}, false},
        RetestCase{"NoCompletedSprint", {{"items", Json::array()}}, {{"allowed", true}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvalt
