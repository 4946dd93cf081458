#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <cerrno>

#include "app/screens/field/field_screen.h"
#include "app/screens/hub/hub_tiles.h"
#include "app/services/account/lk_autosave_queue.h"
#include "app/tests/e2e/e2e_window.h"
#include "app/tests/support/ui_test_harness.h"
#include "app/views/overlay_host.h"
#include "app/views/screen_stack.h"
#include "base/atomic_file_writer.h"

// The personal-account flows as a user walks them, against the stand-in server: the e-mail
// login of the server sheet, upload, the package list, download, Continue at the hub, the coach
// inbox, the sprint homework and the session log.

namespace korvalt {
namespace {

using e2e::E2eWindow;
namespace fs = std::filesystem;

// The disk refusing the flush of every write in the upload queue's folder.
fs::path refusedQueueFolder;
int refuseTheUploadQueue(AtomicWriteFault point, const fs::path& target) {
    return point == AtomicWriteFault::flush && target.parent_path() == refusedQueueFolder ? EIO : 0;
}

class ServerFlowsTest : public E2eWindow {
  protected:
    std::string sfShown() const { return messages().join(QStringLiteral(" | ")).toStdString(); }

    // Waits for a visible widget by name and returns it (null after the wait fails).
    template <class T = QWidget>
    T* sfAwait(const QString& name) {
        T* w = nullptr;
        EXPECT_TRUE(waitFor([&] { return (w = find<T>(name)) != nullptr; }))
            << "no " << name.toStdString() << "; messages: " << sfShown();
        return w;
    }

    void sfTool(const QString& label) {
        QWidget* cell = nullptr;
        ASSERT_TRUE(waitFor([&] { return (cell = toolCell(label)) != nullptr; }))
            << label.toStdString() << " not offered; messages: " << sfShown();
        click(cell);
    }

    void sfType(QLineEdit* field, const QString& text) {
        ASSERT_NE(field, nullptr);
        field->setFocus();
        QTest::keyClicks(field, text);
        ui_test::settle();
    }

    // Starts S01 and loads the map picture: the field screen then stands on CP02 with a map.
    void sfFieldWithMap(const fs::path& picture) {
        click(find<QPushButton>(QStringLiteral("intent_homeMaps")));
        QWidget* tile = sfAwait(QStringLiteral("scenarioTile_S01"));
        ASSERT_NE(tile, nullptr);
        click(tile->findChild<QToolButton*>(QStringLiteral("tileStart")));
        ASSERT_TRUE(waitFor([&] { return cubeShown() == QStringLiteral("CP01"); })) << sfShown();
        const qsizetype from = messages().size();
        sfTool(QStringLiteral("File"));
        answerFileDialog(picture);
        ASSERT_TRUE(waitForMessage(QStringLiteral("Map loaded from file"), from)) << sfShown();
        ASSERT_TRUE(waitFor([&] { return mapStage() != nullptr; })) << sfShown();
    }

    // The cube browser's CP01, the cube of the server sheet, with the map picture loaded.
    void sfCubeWithMap(const fs::path& picture) {
        click(find<QPushButton>(QStringLiteral("intent_constructor")));
        QWidget* tile = sfAwait(QStringLiteral("cubeTile_CP01"));
        ASSERT_NE(tile, nullptr);
        click(tile->findChild<QToolButton*>(QStringLiteral("tileStart")));
        ASSERT_TRUE(waitFor([&] { return cubeShown().contains(QStringLiteral("CP01")); }))
            << sfShown();
        const qsizetype from = messages().size();
        sfTool(QStringLiteral("File"));
        answerFileDialog(picture);
        ASSERT_TRUE(waitForMessage(QStringLiteral("Map loaded from file"), from)) << sfShown();
        ASSERT_TRUE(waitFor([&] { return mapStage() != nullptr; })) << sfShown();
    }

    void sfExit() {
        click(barCell(QStringLiteral("exit")));
        ASSERT_TRUE(waitFor([&] { return hubShown(); })) << sfShown();
    }

    bool sfMessageStarting(const QString& head, qsizetype from) {
        return waitFor([&] {
            for (qsizetype i = from; i < messages().size(); ++i) {
                if (messages()[i].startsWith(head)) {
                    return true;
                }
            }
            return false;
        });
    }

    std::size_t sfRequests(const std::string& method, const std::string& pathHead) {
        std::size_t n = 0;
        for (const auto& r : server().requests()) {
            n += r.method == method && r.rawPath.rfind(pathHead, 0) == 0 ? 1 : 0;
        }
        return n;
    }

    // The text of a visible label below `parent` by name.
    static QString sfLabel(QWidget* parent, const QString& name) {
        auto* label = parent != nullptr ? ui_test::findByName<QLabel>(parent, name) : nullptr;
        return label != nullptr ? label->text() : QString();
    }

    void sfAutosaveOn() {
        click(find(QStringLiteral("hubSettingsButton")));
        auto* autosave = sfAwait<QCheckBox>(QStringLiteral("lkAutosaveSwitch"));
        ASSERT_NE(autosave, nullptr);
        ASSERT_TRUE(waitFor([&] { return autosave->isEnabled(); }));
        click(autosave);
        ASSERT_TRUE(autosave->isChecked());
        sfCloseOverlays();
    }

    void sfCloseOverlays() {
        for (int i = 0; i < 4 && window().screens().overlays().top() != nullptr; ++i) {
            window().screens().overlays().top()->dismiss();
            ui_test::settle();
        }
    }
};

// Sign in with the e-mail code in the field screen's server sheet, upload the session, list it,
// download it back, and find it at the hub, where its Continue restores it.
TEST_F(ServerFlowsTest, LoginUploadListDownloadAndContinueAtTheHub) {
    const fs::path picture = root() / "pictures" / "forest.jpg";
    drawMapJpeg(picture);
    openWindow();
    // Nothing of the account before a login: no sprint card.
    EXPECT_EQ(find(QStringLiteral("sprintCardLine")), nullptr);
    sfCubeWithMap(picture);

    sfTool(QStringLiteral("Server"));
    QWidget* sheet = sfAwait(QStringLiteral("serverSheet"));
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(find(QStringLiteral("signedOutForm")), nullptr) << "not signed out at first";
    EXPECT_EQ(find(QStringLiteral("signedInForm")), nullptr);
    shot(QStringLiteral("server_signed_out"));

    sfType(find<QLineEdit>(QStringLiteral("emailField")), QStringLiteral("ann@example.org"));
    qsizetype from = messages().size();
    click(find(QStringLiteral("getCodeButton")));
    ASSERT_TRUE(waitForMessage(QStringLiteral("Dev code filled (no SMTP)"), from)) << sfShown();
    auto* code = find<QLineEdit>(QStringLiteral("codeField"));
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->text().toStdString(), server().loginCode("ann@example.org").value_or("?"));
    click(find(QStringLiteral("loginButton")));
    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("signedInForm")) != nullptr; }))
        << sfLabel(sheet, QStringLiteral("serverMessage")).toStdString();
    EXPECT_EQ(find(QStringLiteral("signedOutForm")), nullptr);
    // The account is named by the id the server gave at login; the typed address is not kept.
    EXPECT_TRUE(sfLabel(sheet, QStringLiteral("signedInAs")).startsWith("Signed in as user-"))
        << sfLabel(sheet, QStringLiteral("signedInAs")).toStdString();
    shot(QStringLiteral("server_signed_in"));

    // Upload: the sheet closes and the field screen says what it sent.
    from = messages().size();
    click(find(QStringLiteral("uploadButton")));
    // A map without a course, track and georeference goes up as a partial run.
    ASSERT_TRUE(sfMessageStarting(QStringLiteral("Uploaded to LK (semi): S01"), from)) << sfShown();
    EXPECT_EQ(find(QStringLiteral("serverSheet")), nullptr);
    EXPECT_EQ(sfRequests("POST", "/lk/kvt"), 1u);

    // The list shows the package; a tap asks before it replaces the session, then downloads.
    sfTool(QStringLiteral("Server"));
    sheet = sfAwait(QStringLiteral("serverSheet"));
    click(sfAwait(QStringLiteral("listButton")));
    QWidget* row = sfAwait(QStringLiteral("packageRow0"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(find(QStringLiteral("packageRow1")), nullptr);
    shot(QStringLiteral("server_package_list"));
    from = messages().size();
    click(row);
    QWidget* ask = sfAwait(QStringLiteral("dialog"));
    ASSERT_NE(ask, nullptr);
    click(ui_test::findByName<QPushButton>(ask, QStringLiteral("okButton")));
    ASSERT_TRUE(waitForMessage(QStringLiteral("Downloaded .kvt from LK"), from)) << sfShown();
    EXPECT_EQ(sfRequests("GET", "/lk/kvt/kvt-"), 1u);
    EXPECT_NE(mapStage(), nullptr) << "the downloaded session has no map";
    shot(QStringLiteral("server_downloaded"));

    // At the hub the login counts at once: coach mode lists what the coach's tasks point to.
    sfExit();
    click(find(QStringLiteral("intent_homeMaps")));
    click(find(QStringLiteral("modeCoach")));
    ASSERT_TRUE(waitFor([&] {
        auto* coach = find<HubEntryButton>(QStringLiteral("modeCoach"));
        return coach != nullptr && coach->isSelected();
    }));
    EXPECT_EQ(find(QStringLiteral("coachLocked")), nullptr) << "coach mode locked after a login";
    EXPECT_TRUE(waitFor([&] { return find(QStringLiteral("scenarioTile_S02")) != nullptr; }));
    EXPECT_EQ(find(QStringLiteral("scenarioTile_S01")), nullptr);
    shot(QStringLiteral("server_hub_coach_mode"));
    click(find(QStringLiteral("modeSolo")));
    click(find(QStringLiteral("intent_constructor")));

    // The exchange sheet lists the account's package with its Continue.
    click(find(QStringLiteral("exchangeButton")));
    auto* list = sfAwait<QAbstractItemView>(QStringLiteral("lkList"));
    ASSERT_NE(list, nullptr) << sfLabel(find(QStringLiteral("hubExchangeSheet")),
                                        QStringLiteral("lkMessage"))
                                    .toStdString();
    ASSERT_TRUE(waitFor([&] { return list->model()->rowCount() == 1; }));
    const QString rowText = list->model()->index(0, 0).data().toString();
    // Title, time with the kind and the scenario, and the layers the package holds.
    const QStringList rowLines = rowText.split(QLatin1Char('\n'));
    ASSERT_EQ(rowLines.size(), 3) << rowText.toStdString();
    EXPECT_EQ(rowLines[0], QStringLiteral("S01"));
    EXPECT_TRUE(rowLines[1].endsWith(QStringLiteral(" \u00B7 semi \u00B7 S01")))
        << rowText.toStdString();
    EXPECT_TRUE(rowLines[2].contains(QStringLiteral("map"))) << rowText.toStdString();
    shot(QStringLiteral("server_hub_exchange_list"));
    const QRect at = list->visualRect(list->model()->index(0, 0));
    from = messages().size();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      QPoint(at.right() - 20, at.center().y()));
    ui_test::settle();
    // The map and session saved on this computer are replaced only after the user says so.
    QWidget* replace = sfAwait(QStringLiteral("dialog"));
    ASSERT_NE(replace, nullptr);
    shot(QStringLiteral("server_hub_replace_question"));
    click(ui_test::findByName<QPushButton>(replace, QStringLiteral("okButton")));
    ASSERT_TRUE(waitForMessage(QStringLiteral("Continue: S01"), from)) << sfShown();
    EXPECT_EQ(find(QStringLiteral("hubExchangeSheet")), nullptr);
    EXPECT_TRUE(hubShown()) << "the hub's Continue of a package opens nothing";
    click(find(QStringLiteral("intent_homeMaps")));
    // The restored session is what the Continue card then goes on with.
    auto* card = sfAwait<QPushButton>(QStringLiteral("continueCard"));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->text(), QStringLiteral("Continue S01"));
    click(card);
    ASSERT_TRUE(waitFor([&] { return mapStage() != nullptr; })) << sfShown();
    shot(QStringLiteral("server_continued_from_lk"));
    EXPECT_TRUE(warnings().unexpected().empty());
}

// A login the server refuses keeps the signed-out form, what was typed, and says why.
TEST_F(ServerFlowsTest, ARefusedLoginKeepsTheForm) {
    const fs::path picture = root() / "pictures" / "forest.jpg";
    drawMapJpeg(picture);
    openWindow();
    sfCubeWithMap(picture);
    sfTool(QStringLiteral("Server"));
    QWidget* sheet = sfAwait(QStringLiteral("serverSheet"));
    ASSERT_NE(sheet, nullptr);
    sfType(find<QLineEdit>(QStringLiteral("emailField")), QStringLiteral("ann@example.org"));
    sfType(find<QLineEdit>(QStringLiteral("codeField")), QStringLiteral("999"));
    click(find(QStringLiteral("loginButton")));
    ASSERT_TRUE(waitFor([&] {
        return sfLabel(sheet, QStringLiteral("serverMessage")).contains(QStringLiteral("400"));
    })) << sfLabel(sheet, QStringLiteral("serverMessage")).toStdString();
    EXPECT_NE(find(QStringLiteral("signedOutForm")), nullptr);
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("emailField"))->text(),
              QStringLiteral("ann@example.org"));
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("codeField"))->text(), QStringLiteral("999"));
    shot(QStringLiteral("server_login_refused"));
}

// The coach inbox: an open assignment's task is copied into the account and continued in the
// field screen; back at the hub the task is handed in with a package.
TEST_F(ServerFlowsTest, CoachInboxCopiesContinuesAndSubmits) {
    signIn();
    openWindow();
    click(find(QStringLiteral("hubSettingsButton")));
    click(sfAwait(QStringLiteral("rowAssignments")));
    QWidget* inbox = sfAwait(QStringLiteral("assignmentInbox"));
    ASSERT_NE(inbox, nullptr);
    QWidget* first = sfAwait(QStringLiteral("assignment0"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(sfLabel(first, QStringLiteral("rowTitle")), QStringLiteral("Contours at night"));
    shot(QStringLiteral("server_inbox_list"));

    click(first);
    QWidget* task = sfAwait(QStringLiteral("task0"));
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(sfLabel(task, QStringLiteral("taskTitle")), QStringLiteral("Map memory *"));
    EXPECT_EQ(sfLabel(task, QStringLiteral("taskSubtitle")), QStringLiteral("S02 \u00B7 .kvt"));
    shot(QStringLiteral("server_inbox_detail"));
    click(ui_test::findByName<QPushButton>(task, QStringLiteral("copyContinue")));
    ASSERT_TRUE(waitFor([&] { return fieldScreen() != nullptr; }))
        << sfLabel(inbox, QStringLiteral("inboxError")).toStdString() << " | " << sfShown();
    EXPECT_EQ(sfRequests("POST", "/me/assignments/as-1/tasks/t-1/copy-to-lk"), 1u);
    // The coach's material: its map, on the scenario the task names.
    ASSERT_TRUE(waitFor([&] { return mapStage() != nullptr; })) << sfShown();
    EXPECT_EQ(fieldScreen()->controller().session().scenario.scenario->id, "S02");
    shot(QStringLiteral("server_inbox_continued"));
    sfExit();

    // Hand in: tick the task, the package picker offers the account's packages.
    click(find(QStringLiteral("hubSettingsButton")));
    click(sfAwait(QStringLiteral("rowAssignments")));
    click(sfAwait(QStringLiteral("assignment0")));
    task = sfAwait(QStringLiteral("task0"));
    ASSERT_NE(task, nullptr);
    auto* submit = sfAwait<QPushButton>(QStringLiteral("inboxSubmit"));
    ASSERT_NE(submit, nullptr);
    auto* picker = sfAwait<QComboBox>(QStringLiteral("packagePicker"));
    ASSERT_NE(picker, nullptr);
    // The tasks come ticked, and the copy just made is the package offered.
    ASSERT_TRUE(waitFor([&] { return picker->count() >= 1 && submit->isEnabled(); }));
    EXPECT_EQ(picker->currentText(), QStringLiteral("Task t-1"));
    auto* tick = ui_test::findByName<QCheckBox>(task, QStringLiteral("tick"));
    ASSERT_NE(tick, nullptr);
    EXPECT_TRUE(tick->isChecked());
    click(tick);
    EXPECT_FALSE(submit->isEnabled()) << "submit with no task ticked";
    click(tick);
    ASSERT_TRUE(submit->isEnabled());
    shot(QStringLiteral("server_inbox_ready_to_submit"));
    click(submit);
    ASSERT_TRUE(waitFor([&] { return sfRequests("POST", "/me/assignments/as-1/submit") == 1; }))
        << sfShown();
    const auto& sent = server().requests();
    const auto posted = std::find_if(sent.rbegin(), sent.rend(), [](const auto& r) {
        return r.rawPath == "/me/assignments/as-1/submit";
    });
    const Json body = Json::parse(posted->body);
    EXPECT_EQ(body.value("taskIds", Json::array()), Json::array({"t-1"})) << posted->body;
    EXPECT_FALSE(body.value("studentLkKvtId", "").empty()) << posted->body;
    ASSERT_TRUE(waitForMessage(QStringLiteral("Handed in"))) << sfShown();
    shot(QStringLiteral("server_inbox_submitted"));
    sfCloseOverlays();
}

// The sprint homework: the card's sheet lists the slots to act on, and a skip with a reason is
// sent and the sheet reloads.
TEST_F(ServerFlowsTest, SprintHomeworkSkipsASlot) {
    signIn();
    openWindow();
    click(sfAwait(QStringLiteral("hubSprintCard")));
    QWidget* sheet = sfAwait(QStringLiteral("sprintHomeworkSheet"));
    ASSERT_NE(sheet, nullptr);
    QWidget* slot = sfAwait(QStringLiteral("slot0"));
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(sfLabel(slot, QStringLiteral("slotTitle")), QStringLiteral("CQ02 memory"));
    EXPECT_NE(find(QStringLiteral("slot1")), nullptr);
    EXPECT_EQ(find(QStringLiteral("slot2")), nullptr) << "a done slot is listed";
    shot(QStringLiteral("server_sprint_sheet"));

    const std::size_t progressLoads = sfRequests("GET", "/me/sprints/");
    click(ui_test::findByName<QPushButton>(slot, QStringLiteral("slotSkip")));
    QWidget* dialog = sfAwait(QStringLiteral("skipDialog"));
    ASSERT_NE(dialog, nullptr);
    auto* reason = ui_test::findByName<QComboBox>(dialog, QStringLiteral("skipReason"));
    ASSERT_NE(reason, nullptr);
    reason->setCurrentIndex(reason->findData(QStringLiteral("weather")));
    sfType(ui_test::findByName<QLineEdit>(dialog, QStringLiteral("skipNote")),
           QStringLiteral("storm"));
    shot(QStringLiteral("server_sprint_skip_dialog"));
    click(ui_test::findByName<QPushButton>(dialog, QStringLiteral("dialogOk")));
    ASSERT_TRUE(waitFor([&] { return sfRequests("POST", "/me/sprints/") == 1; })) << sfShown();
    const auto& sent = server().requests();
    const auto posted =
        std::find_if(sent.rbegin(), sent.rend(), [](const auto& r) { return r.method == "POST"; });
    EXPECT_TRUE(posted->rawPath.ends_with("/slots/sl-2/skip")) << posted->rawPath;
    const Json body = Json::parse(posted->body);
    EXPECT_EQ(body.value("reason", ""), "weather") << posted->body;
    EXPECT_EQ(body.value("note", ""), "storm") << posted->body;
    // The sheet loads the sprint again after the change.
    EXPECT_TRUE(waitFor([&] { return sfRequests("GET", "/me/sprints/") > progressLoads; }));
    EXPECT_NE(sfAwait(QStringLiteral("slot0")), nullptr);
}

// The sprint card loads once: a switch of the language keeps the same card in sight, with what
// it loaded, and asks the server nothing.
TEST_F(ServerFlowsTest, ALanguageSwitchKeepsTheSprintCardWithoutReloadingIt) {
    signIn();
    openWindow();
    QPointer<QWidget> card = sfAwait(QStringLiteral("hubSprintCard"));
    ASSERT_NE(card, nullptr);
    auto* line = sfAwait<QLabel>(QStringLiteral("sprintCardLine"));
    ASSERT_NE(line, nullptr);
    const QString text = line->toolTip();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Спринт · "))) << text.toStdString();
    const std::size_t loads = sfRequests("GET", "/me/sprints");
    ASSERT_GT(loads, 0u);

    for (const char* language : {"langRu", "langEn"}) {
        click(find(QStringLiteral("hubSettingsButton")));
        click(sfAwait(QLatin1String(language)));
        ASSERT_TRUE(waitFor([&] {
            auto* lang = find<QPushButton>(QStringLiteral("langEn"));
            return lang == nullptr || lang->isEnabled();
        }));
        sfCloseOverlays();
        shot(QStringLiteral("server_sprint_card_") + QLatin1String(language));
        EXPECT_FALSE(card.isNull()) << language << ": the card was made anew";
        EXPECT_EQ(find(QStringLiteral("hubSprintCard")), card.data()) << language;
        auto* shown = find<QLabel>(QStringLiteral("sprintCardLine"));
        ASSERT_NE(shown, nullptr) << language << ": the card is blank";
        EXPECT_EQ(shown->toolTip(), text) << language;
    }
    EXPECT_EQ(sfRequests("GET", "/me/sprints"), loads);
}

// The session log as the hub opens it stands on the bottom edge on a near-black panel of its
// own (#1A1A1A), not on the field sheets' green-black.
TEST_F(ServerFlowsTest, TheHubsSessionLogSheetIsNearBlack) {
    openWindow();
    click(find(QStringLiteral("hubSettingsButton")));
    click(sfAwait(QStringLiteral("rowSessionLog")));
    QWidget* sheet = sfAwait(QStringLiteral("sessionLogSheet"));
    ASSERT_NE(sheet, nullptr);
    ui_test::settle();
    QWidget* panel = sheet;
    while (panel != nullptr && panel->objectName() != QStringLiteral("sheetPanel")) {
        panel = panel->parentWidget();
    }
    ASSERT_NE(panel, nullptr);
    shot(QStringLiteral("server_session_log_hub"));
    const QImage image = window().grab().toImage();
    const QRect box(panel->mapTo(&window(), QPoint(0, 0)), panel->size());
    EXPECT_GE(box.bottom(), window().height() - 2) << "not on the bottom edge";
    for (const QPoint at :
         {QPoint(box.left() + 4, box.bottom() - 4), QPoint(box.right() - 4, box.bottom() - 4),
          QPoint(box.center().x(), box.bottom() - 4)}) {
        EXPECT_EQ(image.pixelColor(at).rgb(), 0xFF1A1A1Au) << at.x() << "," << at.y();
    }
    sfCloseOverlays();
}

// With the autosave switched on in the settings sheet, leaving a scenario uploads the session;
// the session-log sheet lists the run and the package, and its Continue opens the package in
// the field screen.
TEST_F(ServerFlowsTest, SessionLogSheetContinuesTheAutosavedPackage) {
    const fs::path picture = root() / "pictures" / "forest.jpg";
    drawMapJpeg(picture);
    signIn();
    openWindow();
    click(find(QStringLiteral("hubSettingsButton")));
    auto* autosave = sfAwait<QCheckBox>(QStringLiteral("lkAutosaveSwitch"));
    ASSERT_NE(autosave, nullptr);
    EXPECT_FALSE(autosave->isChecked());
    ASSERT_TRUE(waitFor([&] { return autosave->isEnabled(); }));
    // The switch is its whole row: a click in the middle of the row turns it on.
    click(autosave);
    EXPECT_TRUE(autosave->isChecked());
    sfCloseOverlays();

    sfFieldWithMap(picture);
    sfExit();
    ASSERT_TRUE(waitFor([&] { return sfRequests("POST", "/lk/kvt") == 1; })) << sfShown();
    const auto& sent = server().requests();
    const auto upload =
        std::find_if(sent.begin(), sent.end(), [](const auto& r) { return r.method == "POST"; });
    EXPECT_TRUE(upload->field("sessionLogId").has_value()) << "the upload names no session log";

    click(find(QStringLiteral("hubSettingsButton")));
    click(sfAwait(QStringLiteral("rowSessionLog")));
    QWidget* sheet = sfAwait(QStringLiteral("sessionLogSheet"));
    ASSERT_NE(sheet, nullptr);
    QWidget* local = sfAwait(QStringLiteral("localRow0"));
    ASSERT_NE(local, nullptr);
    EXPECT_TRUE(sfLabel(local, QStringLiteral("rowTitle")).contains(QStringLiteral("S01")))
        << sfLabel(local, QStringLiteral("rowTitle")).toStdString();
    shot(QStringLiteral("server_session_log_local"));
    auto* tabs = sfAwait<QTabWidget>(QStringLiteral("logTabs"));
    ASSERT_NE(tabs, nullptr);
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
    ui_test::settle();
    QWidget* lkRow = sfAwait(QStringLiteral("packageRow0"));
    ASSERT_NE(lkRow, nullptr);
    EXPECT_TRUE(sfLabel(lkRow, QStringLiteral("rowTitle")).startsWith(QStringLiteral("S01")))
        << sfLabel(lkRow, QStringLiteral("rowTitle")).toStdString();
    QWidget* go = sfAwait(QStringLiteral("continueButton"));
    ASSERT_NE(go, nullptr);
    shot(QStringLiteral("server_session_log_lk"));
    click(go);
    // A saved local session is there: the sheet asks before it replaces it, once the saved
    // session has been read aside.
    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("dialog")) != nullptr; }))
        << "no replace question; " << sfShown();
    shot(QStringLiteral("server_session_log_replace"));
    click(ui_test::findByName<QPushButton>(find(QStringLiteral("dialog")),
                                           QStringLiteral("okButton")));
    ASSERT_TRUE(waitFor([&] { return fieldScreen() != nullptr; }))
        << sfLabel(sheet, QStringLiteral("logError")).toStdString() << " | " << sfShown();
    ASSERT_TRUE(waitFor([&] { return mapStage() != nullptr; })) << sfShown();
    EXPECT_EQ(sfRequests("GET", "/lk/kvt/kvt-"), 1u);
    shot(QStringLiteral("server_session_log_continued"));
    EXPECT_TRUE(warnings().unexpected().empty());
}

// After an Export the signed-in athlete is offered to count the session as sprint homework;
// with two open slots the slot is chosen, and the session is sent and scored.
TEST_F(ServerFlowsTest, ExportOffersToSendTheSessionToTheSprint) {
    const fs::path picture = root() / "pictures" / "forest.jpg";
    drawMapJpeg(picture);
    signIn();
    openWindow();
    sfFieldWithMap(picture);
    const fs::path out = root() / "out" / "run.kvt";
    qsizetype from = messages().size();
    sfTool(QStringLiteral("Export"));
    answerFileDialog(out);
    ASSERT_TRUE(
        waitForMessage(QStringLiteral("Exported ") + QString::fromStdString(out.string()), from))
        << sfShown();
    QWidget* offer = sfAwait(QStringLiteral("dialog"));
    ASSERT_NE(offer, nullptr);
    EXPECT_TRUE(sfLabel(offer, QStringLiteral("dialogMessage"))
                    .startsWith(QStringLiteral("Активный спринт: Map reading every day.")))
        << sfLabel(offer, QStringLiteral("dialogMessage")).toStdString();
    shot(QStringLiteral("server_sprint_offer"));
    click(ui_test::findByName<QPushButton>(offer, QStringLiteral("okButton")));
    QWidget* choice = sfAwait(QStringLiteral("choiceDialog"));
    ASSERT_NE(choice, nullptr);
    auto* first = ui_test::findByName<QPushButton>(choice, QStringLiteral("choice0"));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->text().contains(QStringLiteral("(overdue)"))) << first->text().toStdString();
    EXPECT_EQ(ui_test::findByName<QPushButton>(choice, QStringLiteral("choice2")), nullptr);
    shot(QStringLiteral("server_sprint_offer_slots"));
    click(first);
    ASSERT_TRUE(waitForMessage(QStringLiteral("Слот sl-2 · 2/3 · streaks daily,mapReading"), from))
        << sfShown();
    const auto& sent = server().requests();
    const auto ingest = std::find_if(sent.begin(), sent.end(), [](const auto& r) {
        return r.method == "POST" && r.rawPath.ends_with("/sessions");
    });
    ASSERT_NE(ingest, sent.end());
    const Json body = Json::parse(ingest->body);
    EXPECT_EQ(body.value("slotId", ""), "sl-2") << ingest->body;
    EXPECT_EQ(sfRequests("POST", "/me/sprints/"), 2u) << "ingest and score";
    EXPECT_TRUE(warnings().unexpected().empty());
}

// The server down and the disk refusing the upload queue: the autosave after an Export says, in
// the screen's language and with its cause, that its package is not queued, and never that it
// is; nothing of it lies in the queue. With the disk back, the next Export's package is queued
// and said to be.
TEST_F(ServerFlowsTest, AnAutosaveTheDiskRefusesToQueueIsToldAndTheNextIsQueued) {
    const fs::path picture = root() / "pictures" / "forest.jpg";
    drawMapJpeg(picture);
    signIn();
    openWindow();
    ASSERT_NO_FATAL_FAILURE(sfAutosaveOn());
    sfFieldWithMap(picture);
    ASSERT_NO_FATAL_FAILURE(setFieldLanguage(QStringLiteral("ru")));
    server().inject("POST", "/lk/kvt", FakeLkServer::Reply::json(503, {{"detail", "down"}}));
    // No sprint is open: an Export offers nothing to send, which would cover the screen.
    server().inject("GET", "/me/sprints",
                    FakeLkServer::Reply::json(200, {{"items", Json::array()}}));
    const fs::path queueFolder = folders().documents() / "korvalt" / "lk_autosave_queue";
    refusedQueueFolder = queueFolder;
    setAtomicWriteFaultHook(&refuseTheUploadQueue);
    const QString queued = QString::fromUtf8("Автозагрузка в очереди");
    const QString notQueued =
        QString::fromUtf8("Автозагрузка не поставлена в очередь: ошибка ввода-вывода диска");

    qsizetype from = messages().size();
    sfTool(QStringLiteral("Export"));
    answerFileDialog(root() / "out" / "run.kvt");
    const bool told = waitForMessage(notQueued, from);
    setAtomicWriteFaultHook(nullptr);
    ASSERT_TRUE(told) << sfShown();
    sfCloseOverlays();
    ui_test::settle();
    shot(QStringLiteral("server_autosave_not_queued_ru"));
    EXPECT_FALSE(messages().mid(from).contains(queued)) << sfShown();
    EXPECT_TRUE(fs::exists(root() / "out" / "run.kvt"));
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(queueFolder)) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_TRUE(left.empty() || left == std::vector<std::string>{"index.json"})
        << ::testing::PrintToString(left);

    from = messages().size();
    sfTool(QStringLiteral("Export"));
    answerFileDialog(root() / "out" / "run2.kvt");
    ASSERT_TRUE(waitForMessage(queued, from)) << sfShown();
    EXPECT_FALSE(messages().mid(from).contains(notQueued)) << sfShown();
    sfCloseOverlays();
    ui_test::settle();
    shot(QStringLiteral("server_autosave_queued_ru"));
    FakeClock clock;
    FixedRandomSource random{1};
    const auto items = LkAutosaveQueue(folders(), clock, random).list();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_TRUE(fs::is_regular_file(queueFolder / items[0].filename));
    EXPECT_TRUE(warnings().unexpected().empty());
}

}  // namespace
}  // namespace korvalt
