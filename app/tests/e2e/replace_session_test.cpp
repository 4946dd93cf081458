#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "app/field/field_session.h"
#include "app/screens/field/field_screen.h"
#include "app/screens/hub/scenario_hub_screen.h"
#include "app/tests/e2e/e2e_window.h"
#include "app/tests/support/ui_test_harness.h"
#include "app/views/overlay_host.h"
#include "base/atomic_file_writer.h"
#include "base/json.h"
#include "core/kvt/kvt_exchange.h"

namespace korvalt {
namespace {

using e2e::E2eWindow;
namespace fs = std::filesystem;

struct ReplaceCase {
    const char* name;
    const char* langCode;
    const char* title;
    const char* savedLine;
    // Before a package without its map is downloaded over the loaded map: the title, and the
    // lead of the message before the lines naming the session.
    const char* mapStaysTitle;
    const char* mapStaysLead;
};

void PrintTo(const ReplaceCase& c, std::ostream* os) {
    *os << c.name;
}

// Holds each work the hub runs aside at its start until the test lets it go, so that the test
// sees the window while the work runs. Whatever is still held goes on when the gate goes.
class AsideGate {
  public:
    AsideGate() {
        ScenarioHubScreen::setAsideGate([state = state_] {
            std::unique_lock lock(state->mutex);
            ++state->arrived;
            state->changed.wait(lock, [&] { return state->open || state->permits > 0; });
            if (!state->open) {
                --state->permits;
            }
        });
    }
    ~AsideGate() {
        {
            std::lock_guard lock(state_->mutex);
            state_->open = true;
        }
        state_->changed.notify_all();
        ScenarioHubScreen::setAsideGate({});
    }
    AsideGate(const AsideGate&) = delete;
    AsideGate& operator=(const AsideGate&) = delete;

    int arrived() const {
        std::lock_guard lock(state_->mutex);
        return state_->arrived;
    }
    void letOneGo() {
        {
            std::lock_guard lock(state_->mutex);
            ++state_->permits;
        }
        state_->changed.notify_all();
    }

  private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        int arrived = 0;
        int permits = 0;
        bool open = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// A saved session with a map and a course, then each way that would replace it: the hub asks
// in its own language, No leaves every saved file as it was, Yes goes on.
class ReplaceSessionTest : public E2eWindow, public ::testing::WithParamInterface<ReplaceCase> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(preferences().setString("scenario_help_lang", GetParam().langCode));
        ASSERT_NO_FATAL_FAILURE(openWindow());
        const fs::path picture = root() / "pictures" / "map.jpg";
        drawMapJpeg(picture);
        package_ = root() / "exchange" / "saved.kvt";
        writeFileAtomically(package_, KvtExchange::pack(readFileBytes(picture), sessionOnS04()));
        ASSERT_NO_FATAL_FAILURE(restoreSavedSession());
    }

    // A session with a course and a track, on S04.
    static KvtSnapshot sessionOnS04() {
        Json json = Json::parse(
            readFileBytes(fs::path(KORVALT_TESTDATA_DIR) / "kvt" / "session_snapshot_full.json")
                .value_or("null"));
        json["scenario"]["id"] = "S04";
        return KvtSnapshot::fromJson(json);
    }

    // The package restored at the hub: a session with a map and a course.
    void restoreSavedSession() {
        const qsizetype from = messages().size();
        const QString done = QString::fromUtf8("Imported .kvt \u00B7 S04");
        importAtHub(package_);
        ASSERT_TRUE(
            waitFor([&] { return question() != nullptr || messages().indexOf(done, from) >= 0; }));
        if (question() != nullptr) {
            click(ui_test::findByName<QPushButton>(question(), QStringLiteral("okButton")));
        }
        ASSERT_TRUE(waitForMessage(done, from));
        ASSERT_TRUE(fs::exists(localMapFolder() / "session.json"));
        ASSERT_TRUE(fs::exists(localMapFolder() / "map_image.jpg"));
    }

    void TearDown() override {
        if (!signedIn_) {
            EXPECT_EQ(server().requests().size(), 0u);
        }
        EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
    }

    void importAtHub(const fs::path& file) {
        click(find<QPushButton>(QStringLiteral("exchangeButton")));
        click(find<QPushButton>(QStringLiteral("importRow")));
        answerFileDialog(file);
    }

    void startScenario() {
        click(find<QPushButton>(QStringLiteral("intent_fieldWithMap")));
        QWidget* tile = nullptr;
        ASSERT_TRUE(waitFor([&] { return (tile = find(QStringLiteral("scenarioTile_S04"))); }));
        click(tile->findChild<QToolButton*>(QStringLiteral("tileStart")));
    }

    // What the user has saved: every file but the settings file, and the saved progress in it.
    std::map<std::string, std::string> saved() {
        auto files = hashesUnderRoot();
        std::erase_if(files, [](const auto& kv) { return kv.first.starts_with("settings"); });
        files["progress"] = preferences().getString("scenario_progress_v1").value_or("");
        return files;
    }

    QWidget* question() const { return find(QStringLiteral("dialog")); }
    std::string questionText(const char* label) const {
        return ui_test::findByName<QLabel>(question(), QString::fromUtf8(label))
            ->text()
            .toStdString();
    }

    std::size_t requests(const std::string& method, const std::string& pathHead) {
        std::size_t n = 0;
        for (const auto& r : server().requests()) {
            n += r.method == method && r.rawPath.rfind(pathHead, 0) == 0 ? 1 : 0;
        }
        return n;
    }

    // The question on screen is the hub's, in its language, and names `scenario`; `title` and
    // `lead`, when given, are those of the question asked.
    void expectQuestionNaming(const char* scenario, const char* title = nullptr,
                              const char* lead = nullptr) {
        ASSERT_TRUE(waitFor([&] { return question() != nullptr; })) << shown();
        EXPECT_EQ(questionText("dialogTitle"), title != nullptr ? title : GetParam().title);
        const std::string message = questionText("dialogMessage");
        if (lead != nullptr) {
            EXPECT_TRUE(message.starts_with(std::string(lead) + "\n")) << message;
        }
        EXPECT_NE(message.find(scenario), std::string::npos) << message;
        EXPECT_NE(message.find(GetParam().savedLine), std::string::npos) << message;
    }

    // The field screen's server sheet, its list of the account's packages loaded until `row`
    // shows.
    void listPackagesUntil(const char* row) {
        QWidget* cell = nullptr;
        ASSERT_TRUE(
            waitFor([&] { return (cell = toolCell(QStringLiteral("Server"))) != nullptr; }));
        click(cell);
        ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("listButton")) != nullptr; }));
        click(find(QStringLiteral("listButton")));
        ASSERT_TRUE(waitFor([&] { return find(QString::fromLatin1(row)) != nullptr; }));
    }

    int openOverlays() const {
        int n = 0;
        for (OverlayRoute* route : window().findChildren<OverlayRoute*>()) {
            n += route->isVisible() ? 1 : 0;
        }
        return n;
    }

    // The `n`th work aside is held: the window shows its busy cover over the hub and every
    // sheet and keeps painting, and a tap on what started the work (`retap`, else the hub's
    // settings button) lands on the cover: it starts nothing more.
    void expectBusyWhileHeld(AsideGate& gate, int n, const QString& shotName,
                             const QString& retap = {}) {
        ASSERT_TRUE(waitFor([&] { return gate.arrived() >= n; }))
            << "nothing ran aside: the window did the work in one step";
        QWidget* cover = find(QStringLiteral("hubBusyCover"));
        ASSERT_NE(cover, nullptr) << "no busy cover while work runs aside";
        EXPECT_EQ(cover->geometry(), cover->parentWidget()->rect());
        // A window made larger meanwhile is covered whole.
        const QSize size = window().size();
        window().resize(size + QSize(40, 30));
        ui_test::settle();
        EXPECT_EQ(cover->geometry(), cover->parentWidget()->rect());
        EXPECT_EQ(cover->parentWidget()->size(), size + QSize(40, 30));
        window().resize(size);
        ui_test::settle();
        EXPECT_EQ(question(), nullptr);
        const int overlays = openOverlays();
        QWidget* under = find(retap.isEmpty() ? QStringLiteral("hubSettingsButton") : retap);
        ASSERT_NE(under, nullptr);
        // The widget a real tap there reaches.
        const QPoint at = under->mapTo(&window(), under->rect().center());
        QWidget* hit = window().childAt(at);
        ASSERT_NE(hit, nullptr);
        QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(&window(), at));
        ui_test::settle();
        EXPECT_EQ(gate.arrived(), n) << "a tap under the busy cover started more work";
        EXPECT_EQ(openOverlays(), overlays);
        EXPECT_EQ(question(), nullptr);
        EXPECT_EQ(fieldScreen(), nullptr);
        EXPECT_FALSE(window().grab().isNull());
        shot(shotName);
        gate.letOneGo();
        ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("hubBusyCover")) == nullptr; }));
    }

    // Asks by `way`, answers No and then, asking again, Yes. The saved session is read aside
    // before each question; a way that `restores` a package restores it aside after the Yes and
    // ends in the field screen on `restored`; a way that `readsFile` reads the picked file aside
    // after the Yes.
    void noThenYes(const std::function<void()>& way, const QString& shotName,
                   const char* savedScenario = "S04", bool thenExit = true,
                   const char* restored = nullptr, const QString& retap = {},
                   bool readsFile = false) {
        const auto before = saved();
        AsideGate gate;
        way();
        ASSERT_NO_FATAL_FAILURE(
            expectBusyWhileHeld(gate, 1, shotName + QStringLiteral("_busy"), retap));
        ASSERT_TRUE(waitFor([&] { return question() != nullptr; })) << shown();
        EXPECT_EQ(questionText("dialogTitle"), GetParam().title);
        const std::string message = questionText("dialogMessage");
        EXPECT_NE(message.find(savedScenario), std::string::npos) << message;
        EXPECT_NE(message.find(GetParam().savedLine), std::string::npos) << message;
        shot(shotName);
        click(ui_test::findByName<QPushButton>(question(), QStringLiteral("cancelButton")));
        ASSERT_TRUE(waitFor([&] { return question() == nullptr; }));
        QApplication::processEvents();
        EXPECT_TRUE(hubShown());
        EXPECT_EQ(saved(), before);

        way();
        ASSERT_NO_FATAL_FAILURE(
            expectBusyWhileHeld(gate, 2, shotName + QStringLiteral("_busy"), retap));
        ASSERT_TRUE(waitFor([&] { return question() != nullptr; }));
        click(ui_test::findByName<QPushButton>(question(), QStringLiteral("okButton")));
        if (restored != nullptr || readsFile) {
            ASSERT_NO_FATAL_FAILURE(
                expectBusyWhileHeld(gate, 3, shotName + QStringLiteral("_restoring")));
        }
        ASSERT_TRUE(waitFor([&] { return fieldScreen() != nullptr; })) << shown();
        if (restored != nullptr) {
            ASSERT_TRUE(waitFor([&] { return mapStage() != nullptr; })) << shown();
            const FieldSession& s = fieldScreen()->controller().session();
            EXPECT_EQ(s.scenario.scenario ? s.scenario.scenario->id : "", restored);
            EXPECT_TRUE(fs::exists(localMapFolder() / "session.json"));
        }
        if (thenExit) {
            // The field screen's end writes the session once more: wait for it to be gone, so
            // the next question starts from the set it left.
            const QPointer<FieldScreen> field = fieldScreen();
            click(find(QStringLiteral("exitCell")));
            ASSERT_TRUE(waitFor([&] { return hubShown() && field.isNull(); }));
        }
    }

    fs::path package_;
    bool signedIn_ = false;
};

TEST_P(ReplaceSessionTest, AnActivityImportAndANewScenarioAskFirst) {
    const fs::path track = fs::path(KORVALT_TESTDATA_DIR) / "e2e" / "tiny.gpx";
    const QString lang = QString::fromUtf8(GetParam().langCode);
    ASSERT_NO_FATAL_FAILURE(noThenYes([&] { importAtHub(track); },
                                      QStringLiteral("replace_import_") + lang, "S04", true,
                                      nullptr, {}, true));
    // The import went ahead: the session is the activity's now, so restore the saved one again.
    ASSERT_NO_FATAL_FAILURE(restoreSavedSession());
    ASSERT_NO_FATAL_FAILURE(
        noThenYes([&] { startScenario(); }, QStringLiteral("replace_scenario_") + lang));
}

// The ways through the personal account: the coach inbox's "Copy and continue" and the
// session-log sheet's Continue replace the saved session at the hub, the server sheet's
// download the open one in the field screen. Each asks the same question first.
TEST_P(ReplaceSessionTest, TheAccountsWaysAskFirst) {
    signedIn_ = true;
    signIn();
    const QString lang = QString::fromUtf8(GetParam().langCode);
    auto copyTask = [&] {
        if (find(QStringLiteral("assignmentInbox")) == nullptr) {
            click(find(QStringLiteral("hubSettingsButton")));
            ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("rowAssignments")) != nullptr; }));
            click(find(QStringLiteral("rowAssignments")));
            ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("assignment0")) != nullptr; }));
            click(find(QStringLiteral("assignment0")));
        }
        QWidget* task = nullptr;
        ASSERT_TRUE(waitFor([&] { return (task = find(QStringLiteral("task0"))) != nullptr; }));
        click(ui_test::findByName<QPushButton>(task, QStringLiteral("copyContinue")));
    };
    ASSERT_NO_FATAL_FAILURE(noThenYes(copyTask, QStringLiteral("replace_inbox_") + lang, "S04",
                                      true, "S02", QStringLiteral("copyContinue")));
    // Asked first, before the server makes a copy: the No made none.
    EXPECT_EQ(requests("POST", "/me/assignments/as-1/tasks/t-1/copy-to-lk"), 1u);

    // The saved session is now the coach's material, on S02; the copy is in the account.
    auto continuePackage = [&] {
        if (find(QStringLiteral("sessionLogSheet")) == nullptr) {
            click(find(QStringLiteral("hubSettingsButton")));
            ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("rowSessionLog")) != nullptr; }));
            click(find(QStringLiteral("rowSessionLog")));
            auto* tabs = static_cast<QTabWidget*>(nullptr);
            ASSERT_TRUE(waitFor([&] {
                return (tabs = find<QTabWidget>(QStringLiteral("logTabs"))) != nullptr &&
                       tabs->count() == 2 && find(QStringLiteral("logProgress")) == nullptr;
            }));
            tabs = find<QTabWidget>(QStringLiteral("logTabs"));
            QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {},
                              tabs->tabBar()->tabRect(1).center());
        }
        ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("continueButton")) != nullptr; }));
        click(find(QStringLiteral("continueButton")));
    };
    ASSERT_NO_FATAL_FAILURE(noThenYes(continuePackage,
                                      QStringLiteral("replace_session_log_") + lang, "S02", false,
                                      "S02", QStringLiteral("continueButton")));
    ASSERT_TRUE(waitFor([&] { return mapStage() != nullptr; })) << shown();

    // Still in the field screen on that session: the server sheet's download asks too, in the
    // field screen's language.
    ASSERT_NO_FATAL_FAILURE(setFieldLanguage(lang));
    ASSERT_NO_FATAL_FAILURE(listPackagesUntil("packageRow0"));
    const std::size_t downloads = requests("GET", "/lk/kvt/kvt-");
    click(find(QStringLiteral("packageRow0")));
    ASSERT_NO_FATAL_FAILURE(expectQuestionNaming("S02"));
    shot(QStringLiteral("replace_server_sheet_") + lang);
    click(ui_test::findByName<QPushButton>(question(), QStringLiteral("cancelButton")));
    ASSERT_TRUE(waitFor([&] { return question() == nullptr; }));
    EXPECT_EQ(requests("GET", "/lk/kvt/kvt-"), downloads);
    click(find(QStringLiteral("packageRow0")));
    ASSERT_NO_FATAL_FAILURE(expectQuestionNaming("S02"));
    const qsizetype from = messages().size();
    click(ui_test::findByName<QPushButton>(question(), QStringLiteral("okButton")));
    ASSERT_TRUE(waitForMessage(QStringLiteral("Downloaded .kvt from LK"), from)) << shown();

    // A package without its map, downloaded over the loaded map, leaves that map where it is:
    // the question says so before the download, and so it goes.
    ASSERT_NE(fieldScreen(), nullptr);
    const FieldSession& field = fieldScreen()->controller().session();
    ASSERT_TRUE(field.map.image.has_value());
    const int mapWidth = field.map.imageWidthPx;
    server().addPackage("e2e-user", "run.kvt", KvtExchange::pack(std::nullopt, sessionOnS04()));
    // Listed last, after the package downloaded above.
    ASSERT_NO_FATAL_FAILURE(listPackagesUntil("packageRow1"));
    click(find(QStringLiteral("packageRow1")));
    ASSERT_NO_FATAL_FAILURE(
        expectQuestionNaming("S02", GetParam().mapStaysTitle, GetParam().mapStaysLead));
    shot(QStringLiteral("replace_server_sheet_map_stays_") + lang);
    const qsizetype gpsFrom = messages().size();
    click(ui_test::findByName<QPushButton>(question(), QStringLiteral("okButton")));
    ASSERT_TRUE(waitForMessage(QStringLiteral("Downloaded .kvt from LK"), gpsFrom)) << shown();
    ASSERT_NE(fieldScreen(), nullptr);
    const FieldSession& after = fieldScreen()->controller().session();
    EXPECT_TRUE(after.map.image.has_value());
    EXPECT_EQ(after.map.imageWidthPx, mapWidth);
    EXPECT_EQ(after.scenario.scenario ? after.scenario.scenario->id : "", "S04");
    EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Languages, ReplaceSessionTest,
    ::testing::Values(
        ReplaceCase{"English", "en", "Replace the saved session and its map?", "Saved ",
                    "Replace the saved session? The loaded map stays.",
                    "The package has no map: the loaded map stays, and the saved session on it, "
                    "with its controls, will be replaced:"},
        ReplaceCase{"Russian", "ru",
                    "\u0417\u0430\u043C\u0435\u043D\u0438\u0442\u044C "
                    "\u0441\u043E\u0445\u0440\u0430\u043D\u0451\u043D\u043D\u0443\u044E "
                    "\u0441\u0435\u0441\u0441\u0438\u044E \u0438 \u0435\u0451 "
                    "\u043A\u0430\u0440\u0442\u0443?",
                    "\u0421\u043E\u0445\u0440\u0430\u043D\u0435\u043D\u0430 ",
                    "Заменить сохранённую сессию? Загруженная карта останется.",
                    "В пакете нет карты: загруженная карта останется, а сохранённая сессия на ней "
                    "вместе с КП будет заменена:"}),
    [](const ::testing::TestParamInfo<ReplaceCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvalt
