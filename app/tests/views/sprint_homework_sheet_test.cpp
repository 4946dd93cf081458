#include "app/views/sprint_homework_sheet.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QPushButton>

#include <algorithm>

#include "app/services/account/api_config.h"
#include "app/services/account/auth_session_store.h"
#include "app/services/fake_app_services.h"
#include "app/services/qt/qt_http_transport.h"
#include "app/tests/support/fake_lk_server.h"
#include "app/tests/views/stack_fixture.h"
#include "app/views/hub_sprint_card.h"
#include "base/iso8601.h"

namespace korvalt {
namespace {

using HomeworkReply = FakeLkServer::Reply;

// The card and the sheet over the real transport against the stand-in server, on 2024-05-10.
class SprintHomeworkTest : public StackFixture {
  protected:
    SprintHomeworkTest() : server_(KORVALT_TESTDATA_DIR "/lk_server") {
        manager_.setProxy(QNetworkProxy::NoProxy);
        EXPECT_TRUE(server_.start());
        EXPECT_TRUE(ApiConfig::saveBaseUrl(fake_.preferences, server_.baseUrl()));
        fake_.clock.setNow(*tryParseIsoInstantAssumeUtc("2024-05-10T09:00:00Z"));
    }

    // The sheets and cards hold transports over `manager_`, which goes before the stack.
    ~SprintHomeworkTest() override {
        qDeleteAll(stack_.overlays().routes());
        qDeleteAll(home_->findChildren<QWidget*>(QStringLiteral("hubSprintCard")));
    }

    void signIn() {
        server_.addToken("at-1", "user-1");
        ASSERT_TRUE(AuthSessionStore(fake_.preferences, fake_.secrets)
                        .save("device", "user-1", "rt-1", "at-1"));
    }
    void serve(const Json& sprints, const Json& progress) {
        server_.inject("GET", "/me/sprints", HomeworkReply::json(200, {{"items", sprints}}));
        server_.inject("GET", "/me/sprints/{s}/progress", HomeworkReply::json(200, progress));
    }
    static Json active() {
        return Json::array({{{"id", "sp-1"}, {"status", "active"}, {"goalText", "Map reading"}}});
    }

    QWidget* sheet() const {
        return ui_test::findByName<QWidget>(&stack_, QStringLiteral("sprintHomeworkSheet"));
    }
    template <class T = QPushButton>
    T* find(const QString& name) const {
        return ui_test::findByName<T>(&stack_, name);
    }
    bool waitFor(const std::function<bool()>& ready) {
        const bool ok = QTest::qWaitFor(ready, 5000);
        ui_test::settle();
        return ok;
    }
    void openSheet() {
        showSprintHomeworkSheet(*home_, services_, copy_);
        ASSERT_TRUE(waitFor([this] { return sheet() && !find<QWidget>("sprintLoading"); }));
    }
    void click(const QString& name) {
        QAbstractButton* b = find<QAbstractButton>(name);
        ASSERT_NE(b, nullptr) << name.toStdString();
        // On the box itself: a tick row is wider than its indicator and text.
        const QPoint at =
            qobject_cast<QCheckBox*>(b) ? QPoint(8, b->height() / 2) : b->rect().center();
        QTest::mouseClick(b, Qt::LeftButton, {}, at);
        ui_test::settle();
    }
    // The bodies of the slot writes that reached the server.
    std::vector<Json> writes(const std::string& verb) const {
        std::vector<Json> out;
        for (const auto& r : server_.requests()) {
            if (r.method == "POST" && r.rawPath.ends_with("/" + verb)) {
                out.push_back(Json::parse(r.body));
            }
        }
        return out;
    }
    QString message() const { return stack_.messages().message(); }
    std::size_t progressReads() const {
        return static_cast<std::size_t>(std::count_if(
            server_.requests().begin(), server_.requests().end(),
            [](const auto& r) { return r.method == "GET" && r.rawPath.ends_with("/progress"); }));
    }
    // The server records a write before the sheet has its answer, so the rows seen right after
    // may still be the old ones: wait until the reload that the answer starts has come back.
    bool waitForReloadAfter(std::size_t readsBefore) {
        return waitFor([this, readsBefore] {
            return progressReads() > readsBefore && find<QWidget>("slot0") &&
                   !find<QWidget>("sprintLoading");
        });
    }

    FakeAppServices fake_;
    QNetworkAccessManager manager_;
    FakeLkServer server_;
    AppServices services_ = [this] {
        AppServices s = fake_.services();
        s.makeHttpTransport = [this]() -> std::unique_ptr<HttpTransport> {
            return std::make_unique<QtHttpTransport>(&manager_);
        };
        return s;
    }();
    ScenarioCopy copy_{
        std::vector<ScenarioCopy::Entry>{{"sprint.retestCta", "Take the retest"},
                                         {"hub.link.lk.url", "http://127.0.0.1:8000/"},
                                         {"sprint.skip", "Skip"},
                                         {"sprint.noWhitelist", ""}}};
};

TEST_F(SprintHomeworkTest, CardShowsNothingWithoutLoginOrAllowedRetest) {
    auto copy = std::make_shared<const ScenarioCopy>(copy_);
    auto* card = new HubSprintCard(*home_, services_, copy, home_);
    ASSERT_TRUE(waitFor([&] { return card->loaded(); }));
    EXPECT_TRUE(card->isHidden());
    EXPECT_TRUE(server_.requests().empty());
    delete card;

    signIn();
    server_.inject("GET", "/me/sprints",
                   HomeworkReply::json(
                       200, {{"items", Json::array({{{"id", "sp-0"}, {"status", "completed"}}})}}));
    server_.inject("GET", "/me/sprints/{s}/retest-eligibility",
                   HomeworkReply::json(200, {{"allowed", "true"}}));
    card = new HubSprintCard(*home_, services_, copy, home_);
    ASSERT_TRUE(waitFor([&] { return card->loaded(); }));
    EXPECT_TRUE(card->isHidden());
    delete card;

    server_.inject("GET", "/me/sprints/{s}/retest-eligibility",
                   HomeworkReply::json(200, {{"allowed", true}}));
    card = new HubSprintCard(*home_, services_, copy, home_);
    card->setGeometry(0, 0, 360, 40);
    ASSERT_TRUE(waitFor([&] { return card->loaded(); }));
    EXPECT_FALSE(card->isHidden());
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(fake_.urlLauncher.opened(),
              std::vector<std::string>{"http://127.0.0.1:8000/assessments/run/?pack=periodic"});
}

TEST_F(SprintHomeworkTest, CardShowsTheActiveSprintsLine) {
    signIn();
    serve(active(), {{"done", 2}, {"total", 8}, {"overdue", 1}, {"slots", Json::array()}});
    auto* card =
        new HubSprintCard(*home_, services_, std::make_shared<const ScenarioCopy>(copy_), home_);
    card->setGeometry(16, 60, 352, 40);
    ASSERT_TRUE(waitFor([&] { return card->loaded(); }));
    auto* line = ui_test::findByName<QLabel>(card, QStringLiteral("sprintCardLine"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->toolTip(), QStringLiteral("Спринт · 2/8 · overdue 1 · Map reading"));
    ui_test::screenshot(&stack_, "hub_sprint_card");
}

TEST_F(SprintHomeworkTest, ReschedulePickerSpansThePeriodAndSendsThePickedDay) {
    signIn();
    struct Case {
        Json period;
        std::string slotDate;
        QDate first, last, shown;
    };
    const std::vector<Case> cases{
        {{{"periodFrom", "2024-05-01"}},
         "2024-06-03",
         QDate(2024, 5, 1),
         QDate(2024, 5, 28),
         QDate(2024, 5, 28)},
        {{{"periodFrom", "2024-05-01"}, {"periodTo", "2024-04-01"}},
         "2024-05-02",
         QDate(2024, 5, 1),
         QDate(2024, 5, 1),
         QDate(2024, 5, 1)},
    };
    for (const Case& c : cases) {
        Json progress = c.period;
        progress["slots"] =
            Json::array({{{"id", "sl-1"}, {"effectiveDate", c.slotDate}, {"overdue", true}}});
        serve(active(), progress);
        openSheet();
        click("slotReschedule");
        auto* picker = find<QCalendarWidget>("datePicker");
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->minimumDate(), c.first);
        EXPECT_EQ(picker->maximumDate(), c.last);
        EXPECT_EQ(picker->selectedDate(), c.shown);
        click("dialogCancel");
        stack_.overlays().top()->dismiss();
        ui_test::settle();
    }
    EXPECT_TRUE(writes("reschedule").empty());

    serve(active(), {{"periodFrom", "2024-03-01"},
                     {"periodTo", "2024-03-31"},
                     {"slots", Json::array({{{"id", "sl-1"}, {"overdue", true}}})}});
    openSheet();
    click("slotReschedule");
    find<QCalendarWidget>("datePicker")->setSelectedDate(QDate(2024, 3, 5));
    click("dialogOk");
    ASSERT_TRUE(waitFor([&] { return writes("reschedule").size() == 1; }));
    EXPECT_EQ(writes("reschedule")[0], (Json{{"date", "2024-03-05"}}));
}

TEST_F(SprintHomeworkTest, SkipAndSubstitute) {
    signIn();
    serve(active(), {{"done", 1},
                     {"overdue", 1},
                     {"substituteWhitelist", Json::array({"C1", "C2", "C3"})},
                     {"slots", Json::array({{{"id", "sl-1"},
                                             {"effectiveDate", "2024-05-10"},
                                             {"task_text", "CQ02 memory"},
                                             {"cube_ids", Json::array({"CQ02"})}}})}});
    openSheet();
    EXPECT_EQ(find<QLabel>("slotSubtitle")->text(), QStringLiteral("2024-05-10 · pending · CQ02"));
    ui_test::screenshot(&stack_, "sprint_homework_sheet");

    click("slotSkip");
    auto* note = find<QLineEdit>("skipNote");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(find<QComboBox>("skipReason")->currentData().toString(), QStringLiteral("other"));
    note->setText(QStringLiteral("   "));
    click("dialogOk");
    EXPECT_EQ(message(), QStringLiteral("Для «Другое» нужна заметка"));
    QTest::qWait(100);
    EXPECT_TRUE(writes("skip").empty());

    click("slotSkip");
    auto* reason = find<QComboBox>("skipReason");
    reason->setCurrentIndex(reason->findData(QStringLiteral("weather")));
    std::size_t reads = progressReads();
    click("dialogOk");
    ASSERT_TRUE(waitFor([&] { return writes("skip").size() == 1; }));
    EXPECT_EQ(writes("skip")[0], (Json{{"reason", "weather"}}));
    ASSERT_TRUE(waitForReloadAfter(reads));

    click("slotSubstitute");
    ASSERT_NE(find<QWidget>("substituteDialog"), nullptr) << message().toStdString();
    click("cube_C2");
    EXPECT_TRUE(find<QCheckBox>("cube_C2")->isChecked());
    click("cube_C1");
    reads = progressReads();
    click("dialogOk");
    ASSERT_TRUE(waitFor([&] { return writes("substitute").size() == 1; }));
    EXPECT_EQ(writes("substitute")[0].dump(), R"({"cubeIds":["C2","C1"]})");
    ASSERT_TRUE(waitForReloadAfter(reads));

    server_.inject("POST", "/me/sprints/{s}/slots/{slot}/skip",
                   HomeworkReply::json(500, {{"detail", "boom"}}));
    click("slotSkip");
    find<QLineEdit>("skipNote")->setText(QStringLiteral("fog"));
    click("dialogOk");
    ASSERT_TRUE(waitFor([&] {
        return message().startsWith(QStringLiteral("ApiException(500): "));
    })) << message().toStdString();
    EXPECT_NE(find<QWidget>("slot0"), nullptr);
    EXPECT_EQ(find<QWidget>("sprintError"), nullptr);
}

TEST_F(SprintHomeworkTest, AFailedReloadAfterAWriteTakesTheErrorState) {
    signIn();
    serve(active(), {{"slots", Json::array({{{"id", "sl-1"}, {"overdue", true}}})}});
    openSheet();
    server_.inject("GET", "/me/sprints/{s}/progress",
                   HomeworkReply::json(500, {{"detail", "down"}}));
    click("slotSkip");
    find<QComboBox>("skipReason")->setCurrentIndex(0);
    click("dialogOk");
    ASSERT_TRUE(waitFor([this] { return find<QWidget>("sprintError") != nullptr; }));
    EXPECT_EQ(find<QLabel>("sprintError")->text(), QStringLiteral("ApiException(500): down"));
    EXPECT_EQ(writes("skip").size(), 1u);
    EXPECT_TRUE(message().isEmpty());
}

}  // namespace
}  // namespace korvalt
