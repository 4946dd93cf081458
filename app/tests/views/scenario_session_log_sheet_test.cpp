/*
 * Runs the session log sheet against fake services, from listing runs to restoring a downloaded
 * package. The sheet obtains its own transport from the services, so a test first shows the sheet,
 * then takes the newest entry of fake_.screenTransports, queues replies on it and calls
 * deliverAll(). The base fixture serves the local list, the event detail and the server error. The
 * derived one signs in, saves a session with a map image and walks the continue path: question,
 * download, restore, callback. The bytes of the saved map image, SAVED-IMAGE or PACKAGE-IMAGE,
 * tell whether a restore has written to the store.
 */
#include "app/views/scenario_session_log_sheet.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <filesystem>

#include "app/services/account/auth_session_store.h"
#include "app/services/fake_app_services.h"
#include "app/services/local_session_store.h"
#include "app/tests/views/stack_fixture.h"
#include "base/atomic_file_writer.h"
#include "base/errors.h"
#include "base/iso8601.h"
#include "core/kvt/kvt_exchange.h"

namespace korvalt {
namespace {

// The shipped text table of a language.
ScenarioCopy shippedCopy(HelpLang lang) {
    // Reads from the source tree, so the test sees the table as it stands there and not a copy
    // beside the binary.
    return ScenarioCopy::parse(
        *readFileBytes(std::filesystem::path(KORVALT_SOURCE_DIR) / ScenarioCopy::assetName(lang)));
}

class ScenarioSessionLogSheetTest : public StackFixture {
  protected:
    ScenarioSessionLogSheetTest() {
        // Three hours from UTC make local and UTC times differ: 07:08:09Z has to show as 10:08:09.
        // With a zero offset a sheet that forgot to convert would still pass.
        fake_.clock.setZone(std::make_shared<FixedOffsetZone>(std::chrono::hours(3)));
    }

    // Suits tests that script no reply, because it delivers right after showing. A test that needs
    // a reply shows the sheet itself and queues the reply in between. An ASSERT that fails here
    // leaves only this helper, so callers check sheet() again.
    void open(SessionLogSheetOptions options) {
        showScenarioSessionLogSheet(*home_, services_, copy_, ui_, std::move(options),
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
    // Built from fake_, so it has to be declared after it: members are initialised in the order of
    // declaration.
    AppServices services_ = fake_.services();
    // Tests that compare whole labels rely on these words, such as "Done" in the row's subtitle.
    // SizeRefusalsReadInTheScreensLanguage replaces the table before it opens the sheet.
    ScenarioCopy copy_{std::vector<ScenarioCopy::Entry>{{"log.title", "Session log"},
                                                        {"log.tabLocal", "On this computer"},
                                                        {"log.tabLk", "Personal account"},
                                                        {"log.lkEmpty", "No packages yet"},
                                                        {"log.statusDone", "Done"},
                                                        {"log.statusPartial", "Not finished"},
                                                        {"log.continue", "Continue"},
                                                        {"log.replaceConfirm", "Replace it?"},
                                                        {"log.replace", "Replace"},
                                                        {"common.cancel", "Cancel"}}};
    UiCopy ui_ = UiCopy::of(HelpLang::en);
    // Counts calls of the close callback, so a test can tell a sheet that closed once from one
    // that stayed open.
    int closed_ = 0;
};

TEST_F(ScenarioSessionLogSheetTest, TheRunningLogIsTheFirstRowAndAccountTabIsEmpty) {
    ScenarioSessionLog running(
        "run-1", parseIsoInstant("2026-03-05T07:08:09Z", FixedOffsetZone(std::chrono::seconds(0))),
        "S01", "windows", std::nullopt, false);
    // The subtitle is built from these fields: three cubes give "3 cubes", and the completed
    // scenario gives "Done" where an unfinished one has its own text, "Not finished".
    running.completedCubes = {"CP01", "CP02", "CP03"};
    running.scenarioCompleted = true;
    running.lkPending = true;
    SessionLogSheetOptions options;
    // The running log reaches the sheet only through the options; this test saves no log to the
    // store, and still the run takes row 0.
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
    // Tab 0 is this computer and tab 1 the account. The empty label is looked up after the switch.
    tabs->setCurrentIndex(1);
    ui_test::settle();
    auto* empty = ui_test::findByName<QLabel>(sheet(), QStringLiteral("accountEmpty"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text(), QStringLiteral("No packages yet"));
    // No auth session was saved in this test, so the account tab must come up empty without
    // sending a single request.
    EXPECT_TRUE(fake_.screenTransports.back()->requests().empty());
}

// A run's events open on the dark detail panel: the first 40 of 55, each with its local time, and
// OK closes the panel back to the sheet.
TEST_F(ScenarioSessionLogSheetTest, ARunsEventsOpenOnTheDarkDetailPanel) {
    const Instant start =
        parseIsoInstant("2026-03-05T07:00:00Z", FixedOffsetZone(std::chrono::seconds(0)));
    ScenarioSessionLog running("run-1", start, "S01", "windows", std::nullopt, false);
    // Events one second apart make each line name its own index. The first 40 run from 10:00:00 to
    // 10:00:39; had the sheet kept the last 40 instead, the first line would read 10:00:15.
    for (int i = 0; i < 55; ++i) {
        running.events.push_back({.atUtc = start + std::chrono::seconds(i),
                                  .kind = ScenarioLogEventKind::cubeEnter,
                                  .cubeId = "CP01"});
    }
    SessionLogSheetOptions options;
    options.highlight = running;
    open(std::move(options));
    ASSERT_NE(sheet(), nullptr);
    auto* row = ui_test::findByName<QPushButton>(sheet(), QStringLiteral("localRow0"));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton);
    ui_test::settle();
    auto* detail = ui_test::findByName<QWidget>(&stack_, QStringLiteral("logDetail"));
    ASSERT_NE(detail, nullptr);
    // One label holds all the events, a line for each, so the split gives the number shown.
    const QStringList lines =
        ui_test::findByName<QLabel>(detail, QStringLiteral("logDetailEvents"))->text().split('\n');
    ASSERT_EQ(lines.size(), 40);
    EXPECT_EQ(lines.front(), QStringLiteral("10:00:00 cubeEnter CP01"));
    EXPECT_EQ(lines.back(), QStringLiteral("10:00:39 cubeEnter CP01"));
    // The panel behind the text is the dark detail colour, not a light dialog.
    QWidget* frame = detail;
    // Climbs from the content to the panel that paints the background. The null check ends the
    // climb at the top-level widget, and the assertion after it reports a panel that was not
    // found.
    while (frame != nullptr && frame->objectName() != QStringLiteral("sheetPanel")) {
        frame = frame->parentWidget();
    }
    ASSERT_NE(frame, nullptr);
    const QImage panel = frame->grab().toImage();
    // Samples six pixels in from the left edge at half height, to read the background and not the
    // text. The value is opaque #222222 with the alpha byte in front.
    EXPECT_EQ(panel.pixel(6, panel.height() / 2), 0xFF222222u);
    ui_test::screenshot(&stack_, "scenario_session_log_detail");

    QTest::mouseClick(ui_test::findByName<QPushButton>(detail, QStringLiteral("okButton")),
                      Qt::LeftButton);
    ui_test::settle();
    EXPECT_EQ(ui_test::findByName<QWidget>(&stack_, QStringLiteral("logDetail")), nullptr);
    EXPECT_NE(sheet(), nullptr);
}

TEST_F(ScenarioSessionLogSheetTest, AServerErrorShowsAboveTheTabs) {
    // The saved auth session signs the user in, so the sheet has something to ask the server;
    // without one it sends no request.
    ASSERT_TRUE(AuthSessionStore(fake_.preferences, fake_.secrets)
                    .save("device", "user-1", "refresh", "token"));
    SessionLogSheetOptions options;
    options.onContinueFromImport = [](KvtHubImportResult) {};
    // Not done through open(), which would deliver before the 503 could be queued.
    showScenarioSessionLogSheet(*home_, services_, copy_, ui_, std::move(options),
                                [this] { ++closed_; });
    ui_test::settle();
    ASSERT_FALSE(fake_.screenTransports.empty());
    // The body is not JSON, so the error shows it as it is. A JSON body with a "detail" field
    // shows only that field, as AFailedDownloadKeepsTheSheetOpenWithTheError checks.
    fake_.screenTransports.back()->enqueueJson(503, "down");
    fake_.screenTransports.back()->deliverAll();
    ui_test::settle();
    auto* error = ui_test::findByName<QLabel>(sheet(), QStringLiteral("logError"));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text(), QStringLiteral("ApiException(503): down"));
    // The two y values compare only because the label and the tabs share a parent; the smaller one
    // is higher up.
    EXPECT_LT(error->y(), ui_test::findByName<QTabWidget>(sheet(), QStringLiteral("logTabs"))->y());
    ui_test::screenshot(&stack_, "scenario_session_log_sheet_error");
}

// A saved session with its map, so that continuing a package would replace it.
class SessionLogContinueTest : public ScenarioSessionLogSheetTest {
  protected:
    SessionLogContinueTest() {
        const KvtSnapshot snapshot =
            KvtSnapshot::fromJson(Json::parse(readFileBytes(std::string(KORVALT_TESTDATA_DIR) +
                                                            "/kvt/session_snapshot_full.json")
                                                  .value()),
                                  fake_.clock.localZone());
        // The package and the saved session carry the same snapshot and differ only in the image,
        // so the image file alone shows which of the two is on disk.
        package_ = KvtExchange::pack(std::string("PACKAGE-IMAGE"), snapshot);
        LocalSessionStore saved(fake_.folders, fake_.clock.localZone());
        saved.saveSession(snapshot);
        saved.writeMapImage("SAVED-IMAGE");
        // EXPECT and not ASSERT, because a fatal assertion returns from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(AuthSessionStore(fake_.preferences, fake_.secrets)
                        .save("device", "user-1", "refresh", "token"));
    }

    // Opens the sheet on one account package and shows the account tab.
    void openOnPackage() {
        SessionLogSheetOptions options;
        options.onContinueFromImport = [this](KvtHubImportResult r) { continued_.push_back(r); };
        // The options take a copy, so a test has to set restore_ before this call. Left empty, it
        // leaves the restoring to the sheet, which then writes the package to the local store.
        options.restore = restore_;
        showScenarioSessionLogSheet(*home_, services_, copy_, ui_, std::move(options),
                                    [this] { ++closed_; });
        ui_test::settle();
        ASSERT_FALSE(fake_.screenTransports.empty());
        // Remembered so that tests can queue the download's reply later, on the same transport
        // that served the list.
        http_ = fake_.screenTransports.back();
        http_->enqueueJson(200, R"({"items":[{"id":"p1","createdAt":"2026-03-05T07:08:09Z"}]})");
        http_->deliverAll();
        ui_test::settle();
        ui_test::findByName<QTabWidget>(sheet(), QStringLiteral("logTabs"))->setCurrentIndex(1);
        ui_test::settle();
    }

    // Only raises the question whether to replace the saved session; nothing is downloaded until
    // answer(true).
    void clickContinue() {
        auto* go = ui_test::findByName<QPushButton>(sheet(), QStringLiteral("continueButton"));
        ASSERT_NE(go, nullptr);
        QTest::mouseClick(go, Qt::LeftButton);
        ui_test::settle();
    }
    // Answers the open question with its confirm or its cancel button.
    void answer(bool replace) {
        QWidget* dialog = ui_test::findByName<QWidget>(&stack_, QStringLiteral("dialog"));
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(ui_test::findByName<QLabel>(dialog, QStringLiteral("dialogMessage"))->text(),
                  QString::fromStdString(copy_["log.replaceConfirm"]));
        QTest::mouseClick(
            ui_test::findByName<QPushButton>(
                dialog, replace ? QStringLiteral("okButton") : QStringLiteral("cancelButton")),
            Qt::LeftButton);
        ui_test::settle();
    }
    // Counts download requests alone. The package list also went through this transport, so the
    // total number of requests would be one too high.
    std::size_t downloads() const {
        std::size_t n = 0;
        for (const HttpRequest& r : http_->requests()) {
            n += r.url.find("/download") != std::string::npos;
        }
        return n;
    }

    std::string package_;
    // Borrowed, not owned: it dangles once the sheet is deleted, so it must not be used after a
    // settle() that follows a successful continue.
    FakeHttpTransport* http_ = nullptr;
    std::vector<KvtHubImportResult> continued_;
    RestoreKvtAtHub restore_;
};

TEST_F(SessionLogContinueTest, NoDownloadsNothingAndYesRestoresThePackage) {
    openOnPackage();
    clickContinue();
    ui_test::screenshot(&stack_, "scenario_session_log_replace_question");
    answer(false);
    // Gives a download sent in spite of the No a chance to go through, so that the zero below
    // means something.
    http_->deliverAll();
    EXPECT_EQ(downloads(), 0u);
    EXPECT_NE(sheet(), nullptr);
    // A new store over the same folders finds the file on disk, so the check does not depend on
    // anything the sheet holds.
    EXPECT_EQ(readFileBytes(LocalSessionStore(fake_.folders).mapImageFile()), "SAVED-IMAGE");

    clickContinue();
    // Queued before the Yes, so that the reply is waiting when deliverAll() serves the download.
    http_->enqueue(HttpResponse{200, "OK", {}, package_});
    answer(true);
    http_->deliverAll();
    // The sheet owns the transport: count before the closed sheet is deleted with it.
    EXPECT_EQ(downloads(), 1u);
    ui_test::settle();
    // One entry here and one close show that a success runs both callbacks exactly once.
    ASSERT_EQ(continued_.size(), 1u);
    EXPECT_EQ(closed_, 1);
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_EQ(readFileBytes(LocalSessionStore(fake_.folders).mapImageFile()), "PACKAGE-IMAGE");
}

TEST_F(SessionLogContinueTest, TheRowStaysFlatAndItsContinueButtonKeepsItsOutline) {
    openOnPackage();
    auto* row = ui_test::findByName<QPushButton>(sheet(), QStringLiteral("packageRow0"));
    auto* go = ui_test::findByName<QPushButton>(sheet(), QStringLiteral("continueButton"));
    ASSERT_NE(row, nullptr);
    ASSERT_NE(go, nullptr);
    // geometry() is in the parent's coordinates and rect() in the row's own, so the check works
    // because the button is a direct child of the row.
    EXPECT_TRUE(row->rect().contains(go->geometry()));  // the whole button, not cut off
    const QImage image = picture();
    // The picture is of the whole stack, so both rectangles are moved from their widgets'
    // coordinates into the stack's before a pixel is read.
    const QRect rowRect(row->mapTo(&stack_, QPoint(0, 0)), row->size());
    const QRect button(go->mapTo(&stack_, QPoint(0, 0)), go->size());
    // The row shows the hub's sheet surface (#1A1A1A) to its edge; the button its grey outline
    // (#6F8378) top and bottom, over the same surface.
    EXPECT_TRUE(near(image.pixelColor(rowRect.center().x(), rowRect.top()), 0x1A, 0x1A, 0x1A));
    EXPECT_TRUE(near(image.pixelColor(button.center().x(), button.top()), 0x6F, 0x83, 0x78, 8));
    EXPECT_TRUE(near(image.pixelColor(button.center().x(), button.bottom()), 0x6F, 0x83, 0x78, 8));
    // Four pixels down lies inside the outline, where the row's colour must still show: the button
    // has an outline but no fill of its own.
    EXPECT_TRUE(near(image.pixelColor(button.center().x(), button.top() + 4), 0x1A, 0x1A, 0x1A));
    ui_test::screenshot(&stack_, "scenario_session_log_packages");
}

TEST_F(SessionLogContinueTest, AFailedDownloadKeepsTheSheetOpenWithTheError) {
    openOnPackage();
    clickContinue();
    http_->enqueueJson(500, R"({"detail":"storage offline"})");
    answer(true);
    http_->deliverAll();
    ui_test::settle();
    EXPECT_EQ(downloads(), 1u);
    // A failed download ends before the restore, so neither callback runs, the sheet stays and the
    // saved image is untouched.
    EXPECT_TRUE(continued_.empty());
    EXPECT_EQ(closed_, 0);
    ASSERT_NE(sheet(), nullptr);
    auto* error = ui_test::findByName<QLabel>(sheet(), QStringLiteral("logError"));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text(), QStringLiteral("ApiException(500): storage offline"));
    EXPECT_EQ(readFileBytes(LocalSessionStore(fake_.folders).mapImageFile()), "SAVED-IMAGE");
    ui_test::screenshot(&stack_, "scenario_session_log_continue_failed");
}

// The hub hands in its own restore, which answers later: the sheet waits for it, shows its
// failure as the error and stays open; its success closes the sheet and continues. The sheet
// itself writes nothing.
TEST_F(SessionLogContinueTest, AHandedInRestoreIsAwaitedAndItsFailureShown) {
    std::vector<std::function<void(Result<KvtHubImportResult>)>> held;
    // Keeps each completion callback instead of calling it, which lets the test look at the sheet
    // while the restore is still pending. The bytes must arrive exactly as they were downloaded.
    restore_ = [&](std::string bytes, std::function<void(Result<KvtHubImportResult>)> done) {
        EXPECT_EQ(bytes, package_);
        held.push_back(std::move(done));
    };
    openOnPackage();
    // The order matters: the click raises the question, the reply is queued, the Yes starts the
    // download and deliverAll() hands its bytes to restore_.
    auto continueOnce = [&] {
        clickContinue();
        http_->enqueue(HttpResponse{200, "OK", {}, package_});
        answer(true);
        http_->deliverAll();
        ui_test::settle();
    };
    continueOnce();
    ASSERT_EQ(held.size(), 1u);
    ASSERT_NE(sheet(), nullptr);
    auto* go = ui_test::findByName<QPushButton>(sheet(), QStringLiteral("continueButton"));
    // Accepts a button that is gone as well as one that is disabled. Either way a second restore
    // cannot be started while the first is pending.
    EXPECT_TRUE(go == nullptr || !go->isEnabled()) << "Continue offered while restoring";
    EXPECT_TRUE(continued_.empty());

    held[0](Result<KvtHubImportResult>::failure(FormatError("session.json: not a session")));
    ui_test::settle();
    ASSERT_NE(sheet(), nullptr);
    auto* error = ui_test::findByName<QLabel>(sheet(), QStringLiteral("logError"));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text(), QStringLiteral("session.json: not a session"));
    EXPECT_TRUE(continued_.empty());
    EXPECT_EQ(closed_, 0);

    // A failure must leave the sheet usable: the same button goes through the question and the
    // download again, and the restore is called a second time.
    continueOnce();
    ASSERT_EQ(held.size(), 2u);
    held[1](Result<KvtHubImportResult>::success({"S04", ScenarioProgress::fresh("S04")}));
    ui_test::settle();
    ASSERT_EQ(continued_.size(), 1u);
    EXPECT_EQ(continued_[0].scenarioId, "S04");
    EXPECT_EQ(closed_, 1);
    EXPECT_EQ(sheet(), nullptr);
    // The continue succeeded and yet the old image is still there, because the handed-in restore
    // wrote nothing. With the sheet's own restore it would now be PACKAGE-IMAGE.
    EXPECT_EQ(readFileBytes(LocalSessionStore(fake_.folders).mapImageFile()), "SAVED-IMAGE");
}

// Under the Russian interface a size refusal reads in Russian, whether the download passed its
// bound or the package it brought holds a session past the bound of one: the sheet stays open
// with the refusal in full.
TEST_F(SessionLogContinueTest, SizeRefusalsReadInTheScreensLanguage) {
    // Both tables are switched before the sheet opens, since it is given them when it is shown.
    copy_ = shippedCopy(HelpLang::ru);
    ui_ = UiCopy::of(HelpLang::ru);
    // Answers inside the call itself, unlike the held restore above, so the sheet must also cope
    // with a result that arrives before the call returns. Only the second case gets this far; in
    // the first the download itself fails.
    restore_ = [](std::string, std::function<void(Result<KvtHubImportResult>)> done) {
        done(Result<KvtHubImportResult>::failure(
            SizeBoundError("session.json in .kvt exceeds 64 MB", KvtExchange::kSessionEntryName,
                           std::nullopt, KvtExchange::kMaxSessionBytes)));
    };
    openOnPackage();
    const struct {
        std::function<void()> answer;
        const char* refusal;
        const char* screenshot;
    } cases[] = {
        {[&] { http_->enqueue(HttpTransportError(HttpTransportError::Kind::tooLarge, "cut")); },
         "Скачивание отклонено: пакет занимает больше 321 МБ — больше, чем можно скачать.",
         "scenario_session_log_download_too_large_ru"},
        {[&] {
             http_->enqueue(HttpResponse{200, "OK", {}, package_});
         },
         "Импорт отклонён: сессия в пакете занимает больше 64 МБ — больше, чем вмещает пакет.",
         "scenario_session_log_import_too_large_ru"},
    };
    // Both cases run on one sheet, so the second also shows that a new error replaces the old one
    // and that Continue works again after a refusal.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusal);
        clickContinue();
        c.answer();
        answer(true);
        http_->deliverAll();
        ui_test::settle();
        ASSERT_NE(sheet(), nullptr);
        auto* error = ui_test::findByName<QLabel>(sheet(), QStringLiteral("logError"));
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->text(), QString::fromUtf8(c.refusal));
        // The whole refusal shows: wrapped, never cut at the sheet's edge.
        EXPECT_TRUE(error->isVisible());
        // A wrapped label needs at least the height that its text takes at its width; less would
        // cut off the last lines. The next check maps the right edge into the sheet's coordinates
        // to catch overflow sideways.
        EXPECT_GE(error->height(), error->heightForWidth(error->width()));
        EXPECT_LE(error->mapTo(sheet(), QPoint(error->width(), 0)).x(), sheet()->width());
        ui_test::screenshot(&stack_, c.screenshot);
    }
    EXPECT_TRUE(continued_.empty());
    EXPECT_EQ(readFileBytes(LocalSessionStore(fake_.folders).mapImageFile()), "SAVED-IMAGE");
}

}  // namespace
}  // namespace korvalt
