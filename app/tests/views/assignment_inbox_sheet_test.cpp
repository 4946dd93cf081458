/*
 * Drives the assignment inbox through its real widgets and the Qt HTTP transport, with a local
 * server giving prepared answers. A test sets up the answers and the login, opens the sheet, goes
 * from the list to an assignment's detail, and there submits tasks or copies a package and
 * continues. Results are read from the error label, the server's request log, the assignment
 * context and the list of continued imports.
 */
#include "app/views/assignment_inbox_sheet.h"

#include <QCheckBox>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QPushButton>

#include <filesystem>

#include "app/services/account/api_config.h"
#include "app/services/account/auth_session_store.h"
#include "app/services/fake_app_services.h"
#include "app/services/qt/qt_http_transport.h"
#include "app/tests/support/fake_lk_server.h"
#include "app/tests/views/stack_fixture.h"
#include "base/atomic_file_writer.h"
#include "base/errors.h"
#include "core/kvt/kvt_exchange.h"

namespace korvalt {
namespace {

using Reply = FakeLkServer::Reply;

// One task for each case: A is required, B brings a scenario hint and material, C has an ampersand
// in its title and W is withdrawn. The shown rows are therefore task0 to task2 for A, B and C. The
// group id is a number here and is read back from the context as the string "7".
const Json kDetail = {
    {"id", "as-9"},
    {"title", "<b>x</b> & y"},
    {"groupId", 7},
    {"tasks",
     Json::array(
         {{{"id", "A"}, {"title", "Alpha"}, {"required", true}},
          {{"id", "B"}, {"title", "Bravo"}, {"scenarioIdHint", "S05"}, {"hasMaterial", true}},
          {{"id", "C"}, {"title", "Charlie & co"}},
          {{"id", "W"}, {"title", "Gone"}, {"status", "withdrawn"}}})}};

// The inbox over the real transport against the stand-in server on 127.0.0.1.
class AssignmentInboxTest : public StackFixture {
  protected:
    AssignmentInboxTest() : server_(KORVALT_TESTDATA_DIR "/lk_server") {
        // A proxy set on the machine must not come between the test and the loopback address.
        manager_.setProxy(QNetworkProxy::NoProxy);
        EXPECT_TRUE(server_.start());
        EXPECT_TRUE(ApiConfig::saveBaseUrl(fake_.preferences, server_.baseUrl()));
        // The second assignment has nothing but an id, to show what a row falls back to without a
        // due date or completion.
        server_.inject(
            "GET", "/me/assignments",
            Reply::json(
                200, {{"items",
                       Json::array({{{"id", "as-9"},
                                     {"title", "<b>x</b> & y"},
                                     {"dueAt", "2026-12-20"},
                                     {"completion", {{"requiredDone", 1}, {"requiredTotal", 2}}}},
                                    {{"id", "as-10"}}})}}));
        server_.inject("GET", "/me/assignments/{id}", Reply::json(200, kDetail));
        server_.inject(
            "GET", "/lk/kvt",
            Reply::json(200, {{"items", Json::array({{{"id", "P1"},
                                                      {"title", "Mine"},
                                                      {"createdAt", "2026-03-05T07:08:09Z"},
                                                      {"sizeBytes", 10}},
                                                     {{"id", "P2"},
                                                      {"title", "Other"},
                                                      {"createdAt", "2026-03-05T07:08:09Z"},
                                                      {"sizeBytes", 10}}})}}));
    }
    // The fixture's members are destroyed before the stack in its base class, so the sheets go
    // first, while the services and texts lent to them are still alive.
    ~AssignmentInboxTest() override { qDeleteAll(stack_.overlays().routes()); }

    // Gives the server and the session store the same access token; call it before open(). A
    // failed ASSERT in this and the other helpers leaves the helper, not the test.
    void signIn() {
        server_.addToken("at-1", "user-1");
        ASSERT_TRUE(AuthSessionStore(fake_.preferences, fake_.secrets)
                        .save("device", "user-1", "rt-1", "at-1"));
    }
    // A route that is closing counts as no sheet, although its widgets may still exist.
    QWidget* sheet() const {
        auto* route = stack_.overlays().top();
        return route != nullptr && !route->isClosing()
                   ? ui_test::findByName<QWidget>(route, QStringLiteral("assignmentInbox"))
                   : nullptr;
    }
    template <class T = QPushButton>
    T* find(const QString& name) const {
        return sheet() ? ui_test::findByName<T>(sheet(), name) : nullptr;
    }
    // Waits up to five seconds for the loading mark to go; a sheet that has closed counts as idle
    // too. On a timeout it returns false, and callers assert on it.
    bool idle() {
        const bool ok = QTest::qWaitFor(
            [this] { return sheet() == nullptr || find<QWidget>("inboxLoading") == nullptr; },
            5000);
        ui_test::settle();
        return ok;
    }
    void open() {
        // The sheet is given the texts and the restore as they stand at this call, so a test that
        // replaces them does so before opening. The callback notes whether the inbox was still up
        // when it ran.
        showAssignmentInboxSheet(
            *home_, services_, copy_, ui_,
            [this](KvtHubImportResult r) {
                imported_.push_back({r.scenarioId, sheet() != nullptr});
            },
            {}, restore_);
        ASSERT_TRUE(idle());
    }
    void click(QAbstractButton* b) {
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(b->isEnabled());
        // A checkbox reacts on its mark and label, not across its whole width, so one stretched
        // wide could miss a click at its centre. Eight pixels from the left edge is meant to land
        // on the mark.
        const QPoint at =
            qobject_cast<QCheckBox*>(b) ? QPoint(8, b->height() / 2) : b->rect().center();
        QTest::mouseClick(b, Qt::LeftButton, {}, at);
        ui_test::settle();
    }
    void openDetail() {
        open();
        click(find("assignment0"));
        ASSERT_TRUE(idle());
        ASSERT_NE(find<QWidget>("task0"), nullptr);
    }
    QAbstractButton* tick(int row) const {
        return ui_test::findByName<QCheckBox>(find<QWidget>(QStringLiteral("task%1").arg(row)),
                                              QStringLiteral("tick"));
    }
    // Empty when there is no error label, so tests can wait for it to become non-empty.
    QString error() const {
        auto* label = find<QLabel>("inboxError");
        return label ? label->text() : QString();
    }
    // Matches the end of the path, so the assignment's id need not be spelled out. The pointers
    // lead into the server's request list; use them before more requests come in.
    std::vector<const FakeLkServer::Request*> posts(const std::string& tail) const {
        std::vector<const FakeLkServer::Request*> out;
        for (const auto& r : server_.requests()) {
            if (r.method == "POST" && r.rawPath.ends_with(tail)) {
                out.push_back(&r);
            }
        }
        return out;
    }

    FakeAppServices fake_;
    QNetworkAccessManager manager_;
    FakeLkServer server_;
    // Needs fake_ and manager_ declared above it, since members are initialised in order of
    // declaration. The fake services are kept except for the transport: each call to the factory
    // makes a new QtHttpTransport over the shared manager.
    AppServices services_ = [this] {
        AppServices s = fake_.services();
        s.makeHttpTransport = [this]() -> std::unique_ptr<HttpTransport> {
            return std::make_unique<QtHttpTransport>(&manager_);
        };
        return s;
    }();
    ScenarioCopy copy_{std::vector<ScenarioCopy::Entry>{{"assign.title", "Assignments"},
                                                        {"assign.needAuth", "Sign in first"},
                                                        {"assign.empty", "No assignments"},
                                                        {"assign.submit", "Submit"},
                                                        {"assign.submitted", "Submitted"},
                                                        {"assign.copyContinue", "Copy & continue"},
                                                        {"assign.shareToCoach", "Share with coach"},
                                                        {"assign.submitPackage", "Package"},
                                                        {"assign.pickPackage", "Pick a package"}}};
    UiCopy ui_ = UiCopy::of(HelpLang::en);
    std::vector<std::pair<std::string, bool>> imported_;
    RestoreKvtAtHub restore_;
};

TEST_F(AssignmentInboxTest, WithoutALoginAsksForOneAndSendsNothing) {
    open();
    EXPECT_EQ(error(), QStringLiteral("Sign in first"));
    EXPECT_EQ(find<QLabel>("inboxEmpty")->text(), QStringLiteral("No assignments"));
    // An empty request log proves that the missing login is noticed before anything is sent.
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(AssignmentInboxTest, ListAndDetailShowServerTextsLiterally) {
    signIn();
    open();
    auto* row = find<QWidget>("assignment0");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(ui_test::findByName<QLabel>(row, QStringLiteral("rowTitle"))->text(),
              QStringLiteral("<b>x</b> & y"));
    // The plain text format keeps QLabel from reading the tags as rich text.
    EXPECT_EQ(ui_test::findByName<QLabel>(row, QStringLiteral("rowTitle"))->textFormat(),
              Qt::PlainText);
    EXPECT_EQ(
        ui_test::findByName<QLabel>(find<QWidget>("assignment1"), QStringLiteral("rowSubtitle"))
            ->text(),
        QStringLiteral("due — · 0/0"));
    ui_test::screenshot(&stack_, "assignment_inbox_list");

    click(find("assignment0"));
    ASSERT_TRUE(idle());
    EXPECT_EQ(find<QLabel>("inboxTitle")->text(), QStringLiteral("<b>x</b> & y"));
    EXPECT_EQ(find<QWidget>("task3"), nullptr);  // the withdrawn task
    EXPECT_TRUE(tick(0)->isChecked());
    EXPECT_FALSE(tick(1)->isChecked());
    EXPECT_EQ(
        ui_test::findByName<QLabel>(find<QWidget>("task1"), QStringLiteral("taskSubtitle"))->text(),
        QStringLiteral("S05 · .kvt"));
    // A single ampersand in a button's text marks a shortcut letter, so it is doubled to show one.
    EXPECT_EQ(find("copyContinue")->text(), QStringLiteral("Copy && continue"));
    ui_test::screenshot(&stack_, "assignment_inbox_detail");
}

TEST_F(AssignmentInboxTest, SubmitSendsTheTicksInOrderAndReportsAFailedReloadApart) {
    signIn();
    openDetail();
    // A is ticked from the start, then C and B are added, so the sent order A, C, B follows the
    // clicks and not the rows.
    click(tick(2));
    click(tick(1));
    // Replaced once the detail is on screen, so the submit goes through and the reload after it
    // fails.
    server_.inject("GET", "/me/assignments/{id}", Reply::json(500, {{"detail", "later"}}));
    click(find("inboxSubmit"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !error().isEmpty(); }, 5000));
    ASSERT_EQ(posts("/submit").size(), 1u);
    // P1 is the first package on the server's list, and the test touched neither that choice nor
    // the sharing. Comparing the dumped text fixes the order of the keys as well.
    EXPECT_EQ(Json::parse(posts("/submit")[0]->body).dump(),
              R"({"taskIds":["A","C","B"],"studentLkKvtId":"P1","shareToCoach":true})");
    EXPECT_EQ(stack_.messages().message(), QStringLiteral("Submitted"));
    EXPECT_EQ(error(), QStringLiteral("refresh failed: ApiException(500): later"));
}

TEST_F(AssignmentInboxTest, UntickingEveryTaskDisablesSubmit) {
    signIn();
    openDetail();
    EXPECT_TRUE(find("inboxSubmit")->isEnabled());
    // A is the sole task ticked at first, so one click leaves none.
    click(tick(0));
    EXPECT_FALSE(find("inboxSubmit")->isEnabled());
}

TEST_F(AssignmentInboxTest, CopyAndContinueRestoresSetsTheContextAndCloses) {
    signIn();
    const KvtSnapshot snapshot =
        KvtSnapshot::fromJson(Json::parse(readFileBytes(std::string(KORVALT_TESTDATA_DIR) +
                                                        "/kvt/session_snapshot_full.json")
                                              .value()),
                              fake_.clock.localZone());
    server_.inject("GET", "/lk/kvt/{id}/download",
                   Reply::text(200, KvtExchange::pack(std::string("IMG"), snapshot),
                               "application/octet-stream"));
    openDetail();
    // B alone has material, so the button belongs to it, and the context has to name B.
    click(find("copyContinue"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !imported_.empty(); }, 5000));
    ui_test::settle();
    ASSERT_EQ(imported_.size(), 1u);
    EXPECT_FALSE(imported_[0].second) << "continued with the inbox still open";
    EXPECT_EQ(fake_.assignmentContext.assignmentId(), std::optional<std::string>("as-9"));
    EXPECT_EQ(fake_.assignmentContext.groupId(), std::optional<std::string>("7"));
    EXPECT_EQ(fake_.assignmentContext.taskIds(), std::vector<std::string>{"B"});
}

// The copy already made in the personal account is the work on the assignment, so the context
// names it even when the download that follows fails.
TEST_F(AssignmentInboxTest, AFailedDownloadKeepsTheSheetAndNamesTheCopyInTheContext) {
    signIn();
    server_.inject("GET", "/lk/kvt/{id}/download", Reply::json(500, {{"detail", "lost"}}));
    openDetail();
    click(find("copyContinue"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !error().isEmpty(); }, 5000));
    EXPECT_EQ(error(), QStringLiteral("ApiException(500): lost"));
    EXPECT_NE(sheet(), nullptr);
    EXPECT_TRUE(imported_.empty());
    EXPECT_EQ(fake_.assignmentContext.assignmentId(), std::optional<std::string>("as-9"));
    EXPECT_EQ(fake_.assignmentContext.taskIds(), std::vector<std::string>{"B"});
}

// The hub hands in its own restore, which answers later: the inbox waits for it, and its
// failure stays in the inbox as the error; its success closes the inbox and continues.
TEST_F(AssignmentInboxTest, AHandedInRestoreIsAwaitedAndItsFailureShown) {
    signIn();
    std::vector<std::function<void(Result<KvtHubImportResult>)>> held;
    // Set before the sheet opens. It keeps the completion callbacks instead of answering, so the
    // test decides when a restore ends. The package is a ZIP file, which begins with the letters
    // PK.
    restore_ = [&](std::string bytes, std::function<void(Result<KvtHubImportResult>)> done) {
        EXPECT_TRUE(bytes.starts_with("PK")) << "not the downloaded package";
        held.push_back(std::move(done));
    };
    openDetail();
    click(find("copyContinue"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.size() == 1; }, 5000));
    ui_test::settle();
    ASSERT_NE(sheet(), nullptr);
    EXPECT_NE(find<QWidget>("inboxLoading"), nullptr);
    EXPECT_TRUE(imported_.empty());

    held[0](Result<KvtHubImportResult>::failure(FormatError("session.json: not a session")));
    ui_test::settle();
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(error(), QStringLiteral("session.json: not a session"));
    EXPECT_TRUE(imported_.empty());

    // The task is still shown, one tap away again.
    click(find("copyContinue"));
    // A second callback shows that the retry called the restore again; the first one is spent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.size() == 2; }, 5000));
    held[1](Result<KvtHubImportResult>::success({"S02", ScenarioProgress::fresh("S02")}));
    ui_test::settle();
    ASSERT_EQ(imported_.size(), 1u);
    EXPECT_EQ(imported_[0].first, "S02");
    EXPECT_FALSE(imported_[0].second) << "continued with the inbox still open";
}

// Under the Russian interface an answer over its bound reads in Russian: the list of assignments
// past the bound of an answer, and the task's package past the bound of a download. Each server
// announces the size and the transport stops there.
TEST_F(AssignmentInboxTest, AnswersOverTheirBoundAreRefusedInTheScreensLanguage) {
    copy_ = ScenarioCopy::parse(*readFileBytes(std::filesystem::path(KORVALT_SOURCE_DIR) /
                                               ScenarioCopy::assetName(HelpLang::ru)));
    ui_ = UiCopy::of(HelpLang::ru);
    signIn();
    // The body is one byte while the announced length is huge, so the refusal has to rest on the
    // announcement and no large data need be made.
    const auto announced = [](std::size_t size) {
        Reply r = Reply::text(200, "{", "application/octet-stream");
        r.declaredLength = size;
        return r;
    };
    // 400 << 20 is 419,430,400 bytes, well over the 321 MB named in the message.
    server_.inject("GET", "/lk/kvt/{id}/download", announced(std::size_t{400} << 20));
    openDetail();
    click(find("copyContinue"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !error().isEmpty(); }, 5000));
    ui_test::settle();
    EXPECT_EQ(error(), QStringLiteral("Скачивание отклонено: пакет занимает больше 321 МБ — "
                                      "больше, чем можно скачать."));
    auto* label = find<QLabel>("inboxError");
    ASSERT_NE(label, nullptr);
    // The whole refusal shows: wrapped, never cut at the sheet's edge.
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    // The label's right edge, in the sheet's coordinates, has to stay within the sheet's width.
    EXPECT_LE(label->mapTo(sheet(), QPoint(label->width(), 0)).x(), sheet()->width());
    EXPECT_TRUE(imported_.empty());
    ui_test::screenshot(&stack_, "assignment_inbox_download_too_large_ru");

    // The first sheet is removed so that the second open() starts afresh with the list, now
    // announced at 17 << 20 = 17,825,792 bytes against a bound of 16 MB.
    qDeleteAll(stack_.overlays().routes());
    ui_test::settle();
    server_.inject("GET", "/me/assignments", announced(std::size_t{17} << 20));
    open();
    EXPECT_EQ(error(), QStringLiteral("Ответ отклонён: ответ сервера занимает больше 16 МБ — "
                                      "больше, чем можно принять."));
    ui_test::screenshot(&stack_, "assignment_inbox_list_too_large_ru");
}

}  // namespace
}  // namespace korvalt
