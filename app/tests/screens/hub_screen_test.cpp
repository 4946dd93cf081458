/*
 * Drives the hub through its controller and its widgets and checks what reaches the fakes, the
 * message bar, the saved session files and the recorded launches. Assets, preferences and files
 * are set up before openHub wherever the start has to see them. An import takes three steps:
 * importKvtFromHub asks for a file, FileDialogDriver answers the dialog, and frames() waits until
 * the hub is no longer busy. A track then ends up in launches_, while a package is restored at the
 * hub itself, after a replace question when a session is already saved.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <fstream>

#include "app/scenario/scenario_prefs.h"
#include "app/screens/hub/hub_tiles.h"
#include "app/services/local_session_store.h"
#include "app/tests/screens/hub_screen_fixture.h"
#include "app/views/hub_sheets.h"
#include "base/json.h"
#include "core/kvt/kvt_exchange.h"

namespace korvalt {
namespace {

using hubtest::HubScreenFixture;
using ui_test::FileDialogDriver;
namespace fs = std::filesystem;

// Looks the key up in the shipped English table and not in the fake assets, so the expected text
// stays the same when a test has replaced strings_en.json there.
QString englishText(const std::string& key) {
    return QString::fromStdString(
        ScenarioCopy::parse(HubScreenFixture::shipped("strings_en.json"))[key]);
}

// A package of the test session, restored as a run of `scenarioId`.
std::string hubPackageFor(const std::string& scenarioId) {
    Json json = Json::parse(
        *readFileBytes(fs::path(KORVALT_TESTDATA_DIR) / "kvt" / "session_snapshot_full.json"));
    // The rest of the snapshot stays as it is. With an id other than S01, which the hub launches
    // when nothing was picked, a test can tell that the id came out of the package.
    json["scenario"]["id"] = scenarioId;
    // A fixed zero offset keeps the snapshot's times independent of the time zone of the machine
    // that runs the test.
    const FixedOffsetZone utc{std::chrono::seconds(0)};
    return KvtExchange::pack(std::string("IMAGE"), KvtSnapshot::fromJson(json, utc));
}

// Debug output of the test, for the start's failure line.
QStringList capturedDebug;
// Qt takes a plain function pointer as its message handler, so the lines have to go into a
// variable at file level. The handler stores the text without printing it, which is why the test
// prints the list itself when it fails.
void captureDebug(QtMsgType, const QMessageLogContext&, const QString& text) {
    capturedDebug.append(text);
}

using HubScreenTest = HubScreenFixture;

// The order of the cases matters: the one without a stored language has to run before "ru" is
// written, because nothing removes the preference again. "de" has no table among the fixture's
// assets and ends with English, like the missing value.
TEST_F(HubScreenTest, TheStoredLanguagePicksTheTexts) {
    struct Case {
        std::optional<std::string> stored;
        const char* file;
    };
    for (const Case& c : {Case{std::nullopt, "strings_en.json"}, Case{"ru", "strings_ru.json"},
                          Case{"de", "strings_en.json"}}) {
        if (c.stored) {
            fake_.preferences.setString("scenario_help_lang", *c.stored);
        }
        openHub();
        const ScenarioCopy table = ScenarioCopy::parse(shipped(c.file));
        auto* solo = find<HubEntryButton>(QStringLiteral("modeSolo"));
        ASSERT_NE(solo, nullptr);
        EXPECT_EQ(solo->label(), QString::fromStdString(table["hub.mode.solo"])) << c.file;
        // Takes this round's window down first. openHub constructs the next MainWindow before it
        // assigns window_, so without the reset two windows would exist at once.
        window_.reset();
    }
}

// An empty title and an absent one are different cases: the empty text gives way to the program
// name, while the absent key is shown as it stands, so the gap in the table can be seen.
TEST_F(HubScreenTest, TheTitleFallsBackToTheProgramNameOrShowsTheMissingKey) {
    Json table = Json::parse(shipped("strings_en.json"));
    table["hub.appShortTitle"] = "";
    fake_.assets.put("assets/scenarios/strings_en.json", table.dump());
    openHub();
    EXPECT_EQ(find<QLabel>(QStringLiteral("hubTitle"))->toolTip(), QStringLiteral("Korvalt"));
    window_.reset();

    table.erase("hub.appShortTitle");
    fake_.assets.put("assets/scenarios/strings_en.json", table.dump());
    // The cache outlives the window, as it belongs to fake_. Emptying it makes the second start
    // parse the changed asset and not reuse the table with the empty title.
    fake_.scenarioCopyCache = ScenarioCopyCache();
    openHub();
    EXPECT_EQ(find<QLabel>(QStringLiteral("hubTitle"))->toolTip(),
              QStringLiteral("hub.appShortTitle"));
}

TEST_F(HubScreenTest, ABrokenTextTableSaysWhyTheStartFailed) {
    fake_.assets.put("assets/scenarios/strings_en.json", "{ not json");
    capturedDebug.clear();
    // The handler applies to the whole process, so it is installed around openHub alone and the
    // previous one is put back before the checks. openHub runs the frames itself, so the start's
    // output has arrived by then.
    const QtMessageHandler previous = qInstallMessageHandler(captureDebug);
    openHub();
    qInstallMessageHandler(previous);
    EXPECT_TRUE(capturedDebug.join('\n').contains(QStringLiteral("Hub init failed: ")))
        << capturedDebug.join('\n').toStdString();
    auto* failure = find<QLabel>(QStringLiteral("hubInitFailure"));
    ASSERT_NE(failure, nullptr);
    EXPECT_TRUE(failure->isVisible());
    // The part after the common prefix names the stage that failed, here the texts, so a failure
    // in another stage of the start would not pass.
    EXPECT_TRUE(failure->text().startsWith(QStringLiteral("Hub init failed: texts: ")));
    ui_test::screenshot(window_.get(), QStringLiteral("hub_init_failed"));
}

TEST_F(HubScreenTest, ALanguageWhoseTableFailsKeepsTheOldOne) {
    // This is valid JSON but an array where a table of keys is needed, so it tests the shape of
    // the data and not the syntax, unlike the broken text in the test before.
    fake_.assets.put("assets/scenarios/strings_ru.json", "[1]");
    openHub();
    const auto error = hub_->controller().setLang(HelpLang::ru);
    frames();
    ASSERT_TRUE(error);
    EXPECT_EQ(hub_->controller().lang(), HelpLang::en);
    // The language is stored only once its table has loaded. If it were stored earlier, the next
    // start would pick the language that had just failed.
    EXPECT_EQ(ScenarioPrefs(fake_.preferences).loadHelpLangCode(), std::nullopt);
    EXPECT_EQ(find<HubEntryButton>(QStringLiteral("modeSolo"))->label(),
              englishText("hub.mode.solo"));
    EXPECT_EQ(message(), QString::fromStdString(*error));

    // The same switch works as soon as the asset is good, without emptying scenarioCopyCache, so a
    // failed load must not be remembered there.
    fake_.assets.put("assets/scenarios/strings_ru.json", shipped("strings_ru.json"));
    EXPECT_FALSE(hub_->controller().setLang(HelpLang::ru));
    EXPECT_EQ(ScenarioPrefs(fake_.preferences).loadHelpLangCode(), "ru");
}

TEST_F(HubScreenTest, APickedPackageIsRestoredAtTheHub) {
    // The upper-case ending checks that the kind of file is recognised whatever the case of its
    // extension.
    const fs::path file = *fake_.folders.downloads() / "Session.ZIP";
    fs::create_directories(file.parent_path());
    writeFileAtomically(file, hubPackageFor("S02"));
    openHub();
    hub_->controller().importKvtFromHub();
    // importKvtFromHub has returned by now with the dialog still open, so the answer is given from
    // here. An import that blocked until the dialog closed would never reach this line.
    FileDialogDriver::accept(FileDialogDriver::waitForDialog(), file);
    frames();
    // A package does not open the field screen: the hub stays the only screen and offers the
    // restored session on its continue card.
    EXPECT_TRUE(launches_.empty());
    EXPECT_EQ(window_->screenCount(), 1);
    EXPECT_EQ(message(), QStringLiteral("Imported .kvt \u00B7 S02"));
    auto* card = find<QPushButton>(QStringLiteral("continueCard"));
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->text().contains(QStringLiteral("S02")));
    EXPECT_TRUE(hub_->controller().hasLocalSession());
}

TEST_F(HubScreenTest, APickedTrackOpensTheFieldScreenAndACancelSaysSo) {
    const fs::path file = *fake_.folders.downloads() / "TRACK.GPX";
    fs::create_directories(file.parent_path());
    writeFileAtomically(file, "<gpx/>");
    openHub();
    hub_->controller().importKvtFromHub();
    // A cancelled dialog must leave the hub ready for another import, which the second half of the
    // test then makes with the same file.
    FileDialogDriver::reject(FileDialogDriver::waitForDialog());
    frames();
    EXPECT_EQ(message(), QStringLiteral("Import cancelled"));

    hub_->controller().importKvtFromHub();
    FileDialogDriver::accept(FileDialogDriver::waitForDialog(), file);
    frames();
    ASSERT_EQ(launches_.size(), 1u);
    // The track is handed on as raw bytes with its name unchanged, so the hub does not parse it.
    // S01 is the scenario used here, where nothing was selected.
    EXPECT_EQ(launches_[0].importBytes, "<gpx/>");
    EXPECT_EQ(launches_[0].importFileName, "TRACK.GPX");
    EXPECT_EQ(launches_[0].scenarioId, "S01");
    EXPECT_EQ(window_->currentScreen()->objectName(), QStringLiteral("recordedField"));
}

// Puts a saved session in place before the hub opens, so an import has something to replace. The
// contents are short markers and no real session, since the tests compare bytes to see whether a
// file was touched.
class HubSavedSessionTest : public HubScreenFixture {
  protected:
    HubSavedSessionTest() : store_(fake_.folders) {
        fs::create_directories(store_.directory());
        writeFileAtomically(store_.sessionFile(), "{\"saved\": true}");
        writeFileAtomically(store_.mapImageFile(), "MAP");
        ScenarioPrefs(fake_.preferences).saveProgress(ScenarioProgress::fresh("S03"));
    }
    // Session file, map image and progress belong together, so all three are compared: a
    // replacement that stopped halfway would show in one of them.
    void expectUntouched() {
        EXPECT_EQ(readFileBytes(store_.sessionFile()), "{\"saved\": true}");
        EXPECT_EQ(readFileBytes(store_.mapImageFile()), "MAP");
        EXPECT_EQ(ScenarioPrefs(fake_.preferences).loadProgress(), ScenarioProgress::fresh("S03"));
    }
    // Returns once the hub has settled, which with a saved session means that the replace question
    // is open and nothing has been decided. The caller has to answer it.
    void pick(const std::string& name, const std::string& bytes) {
        const fs::path file = *fake_.folders.downloads() / name;
        fs::create_directories(file.parent_path());
        writeFileAtomically(file, bytes);
        hub_->controller().importKvtFromHub();
        FileDialogDriver::accept(FileDialogDriver::waitForDialog(), file);
        frames();
    }
    LocalSessionStore store_;
};

TEST_F(HubSavedSessionTest, CancellingTheReplaceQuestionLeavesEverything) {
    openHub();
    pick("Session.kvt", hubPackageFor("S02"));
    ASSERT_NE(find<QWidget>(QStringLiteral("cancelButton")), nullptr);
    ui_test::screenshot(window_.get(), QStringLiteral("hub_replace_question"));
    click(find<QPushButton>(QStringLiteral("cancelButton")));
    expectUntouched();
    // The hub's own copy of the progress is checked besides the stored one, as it could have moved
    // to S02 without being saved.
    EXPECT_EQ(hub_->controller().progress(), ScenarioProgress::fresh("S03"));
}

TEST_F(HubSavedSessionTest, ADamagedPackageKeepsEveryFile) {
    openHub();
    // The first four bytes are the signature of a ZIP entry, so the file looks like a package at
    // its start and fails only when it is unpacked.
    pick("x.kvt", std::string("PK\x03\x04 junk junk junk"));
    // Even after the user has agreed to the replacement, the saved files may not be given up
    // before the package has proved readable.
    click(find<QPushButton>(QStringLiteral("okButton")));
    frames();
    EXPECT_TRUE(message().startsWith(QStringLiteral("Import: "))) << message().toStdString();
    // Something has to follow the prefix, so an empty reason would fail here.
    EXPECT_GT(message().size(), QStringLiteral("Import: ").size());
    expectUntouched();
}

TEST_F(HubScreenTest, AFileOverTheLimitIsRefusedUnread) {
    const fs::path huge = *fake_.folders.downloads() / "disk.kvt";
    fs::create_directories(huge.parent_path());
    { std::ofstream create(huge); }
    // Sets the length without writing the contents, which keeps the test quick. The message counts
    // a MB as 1024 * 1024 bytes, so this size comes out as exactly 513.
    fs::resize_file(huge, std::uintmax_t{513} * 1024 * 1024);
    openHub();
    hub_->controller().importKvtFromHub();
    FileDialogDriver::accept(FileDialogDriver::waitForDialog(), huge);
    frames();
    EXPECT_EQ(message().toStdString(),
              "Import refused: disk.kvt takes 513 MB, more than the 321 MB a package may take.");
    EXPECT_TRUE(launches_.empty());
    EXPECT_FALSE(hub_->controller().hasLocalSession());
}

TEST_F(HubScreenTest, ThePanelFollowsTheListWhenNarrowAndStandsBesideItWhenWide) {
    openHub();
    HubMiddleSection* section = hub_->middleSection();
    ui_test::screenshot(window_.get(), QStringLiteral("hub_wide"));
    // Out of the window's layout, the section can be given an exact width. It then belongs to the
    // test, which deletes it at the end, and needs its own show() because setParent hides a
    // widget.
    section->setParent(nullptr);
    section->resize(559, 700);
    section->show();
    section->rebuildNow();
    ui_test::settle();
    // The limit lies between the two widths used here: 559 is still narrow and 560 is wide. Narrow
    // and with nothing selected, there is no panel at all.
    EXPECT_FALSE(section->isWide());
    EXPECT_EQ(ui_test::findByName<QWidget>(section, QStringLiteral("hubPanel")), nullptr);
    hub_->controller().selectScenario("S02");
    ui_test::settle();
    auto* inner = ui_test::findByName<QWidget>(section, QStringLiteral("hubListInner"));
    ASSERT_NE(inner, nullptr);
    // Searching from the list's inner widget proves that the panel scrolls with the list, which a
    // search from the section would not tell.
    EXPECT_NE(ui_test::findByName<QWidget>(inner, QStringLiteral("hubPanel")), nullptr);
    ui_test::screenshot(section, QStringLiteral("hub_narrow"));

    hub_->controller().selectCube("CP01");  // clears the scenario selection
    section->resize(560, 700);
    ui_test::settle();
    EXPECT_TRUE(section->isWide());
    auto* prompt = ui_test::findByName<QLabel>(section, QStringLiteral("hubPanelPrompt"));
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->text(), englishText("hub.selectScenario"));
    delete section;
}

TEST_F(HubScreenTest, TilesShowSelectionAndWhatCannotStart) {
    Json scenarios = Json::parse(shipped("scenarios.json"));
    // A copy of a shipped entry has all the fields the hub expects, so the empty "os" list is what
    // sets it apart and keeps it from starting.
    Json extra = scenarios["scenarios"][1];
    extra["id"] = "S90";
    extra["os"] = Json::array();
    scenarios["scenarios"].push_back(extra);
    fake_.assets.put("assets/scenarios/scenarios.json", scenarios.dump());
    openHub();
    click(find<QWidget>(QStringLiteral("scenarioTile_S02")));
    // Fetched after the click and not before, so the pointer stays good even if the selection
    // rebuilds the tiles.
    auto* tile = find<HubScenarioTile>(QStringLiteral("scenarioTile_S02"));
    ASSERT_NE(tile, nullptr);
    EXPECT_TRUE(tile->isSelected());
    // rgb() leaves the alpha out, so the tint's strength is compared on its own. The tolerance
    // allows for 8-bit alpha: 30/255 is 0.1176 and 31/255 is 0.1216, both within 0.005 of 0.12.
    EXPECT_EQ(tile->background().rgb(), QColor::fromRgb(kHubAccent).rgb());
    EXPECT_NEAR(tile->background().alphaF(), 0.12, 0.005);
    EXPECT_EQ(find<HubScenarioTile>(QStringLiteral("scenarioTile_S01"))->background().alpha(), 0);

    auto* android = find<HubScenarioTile>(QStringLiteral("scenarioTile_S90"));
    ASSERT_NE(android, nullptr);
    EXPECT_DOUBLE_EQ(android->opacity(), 0.45);
    EXPECT_FALSE(android->startButton()->isEnabled());
    EXPECT_TRUE(tile->startButton()->isEnabled());

    click(tile->startButton());
    ASSERT_EQ(launches_.size(), 1u);
    EXPECT_EQ(launches_[0].scenarioId, "S02");
    EXPECT_EQ(launches_[0].hubEntryKey, "mapPlan");
}

TEST_F(HubScreenTest, LinksOpenOnlyWebAddresses) {
    openHub();
    const std::string missing = hub_->controller().copy()->operator[]("hub.link.missing");
    // The spaces around the address are trimmed before it is opened. The caller passes the text to
    // show in case the address cannot be used.
    hub_->controller().openUrl(" https://x.org/a ", missing);
    EXPECT_EQ(fake_.urlLauncher.opened(), std::vector<std::string>{"https://x.org/a"});
    for (const char* bad : {"", "javascript:alert(1)"}) {
        hub_->controller().openUrl(bad, missing);
        frames();
        EXPECT_EQ(message(), englishText("hub.link.missing")) << bad;
    }
    // Still the one good address, so neither the empty text nor the script reached the launcher.
    EXPECT_EQ(fake_.urlLauncher.opened().size(), 1u);
}

// A link row opens the address of the texts the hub held when the sheet opened, even after the
// language was changed inside the same sheet.
TEST_F(HubScreenTest, ALinkKeepsTheAddressOfTheTextsTheSheetOpenedWith) {
    // Changes one key and keeps the rest of the shipped table, which the hub needs for its other
    // texts. The two addresses differ so that the opened one tells which table it came from.
    const auto withAddress = [](const std::string& file, const std::string& address) {
        Json table = Json::parse(shipped(file));
        table["hub.link.lk.url"] = address;
        return table.dump();
    };
    fake_.assets.put("assets/scenarios/strings_en.json",
                     withAddress("strings_en.json", "https://en.example.org/"));
    fake_.assets.put("assets/scenarios/strings_ru.json",
                     withAddress("strings_ru.json", "https://ru.example.org/"));
    openHub();
    click(find<QToolButton>(QStringLiteral("hubSettingsButton")));
    click(find<QPushButton>(QStringLiteral("langRu")));
    // Without this check the test would also pass if the language had never changed, as the
    // English address would then be the right one anyway.
    ASSERT_EQ(hub_->controller().lang(), HelpLang::ru);
    click(find<QPushButton>(QStringLiteral("link_hub.link.lk")));
    EXPECT_EQ(fake_.urlLauncher.opened(), std::vector<std::string>{"https://en.example.org/"});
}

TEST_F(HubScreenTest, TheCubeBrowserAndTheCurrentDataSheet) {
    openHub();
    click(find<QPushButton>(QStringLiteral("intent_constructor")));
    auto* tile = find<HubCubeTile>(QStringLiteral("cubeTile_CP01"));
    ASSERT_NE(tile, nullptr);
    click(tile);
    EXPECT_EQ(hub_->controller().selectedCubeId(), "CP01");
    ui_test::screenshot(window_.get(), QStringLiteral("hub_cube_browser"));
    click(find<QToolButton>(QStringLiteral("tileStart")));
    ASSERT_EQ(launches_.size(), 1u);
    EXPECT_TRUE(launches_[0].cubeBrowser);
    // Goes back from the recorded screen to the hub, whose buttons the second half clicks.
    window_->popScreen();
    frames();

    click(find<QPushButton>(QStringLiteral("currentDataButton")));
    auto* map = find<QCheckBox>(QStringLiteral("layer_map"));
    ASSERT_NE(map, nullptr);
    ui_test::screenshot(window_.get(), QStringLiteral("hub_current_data_sheet"));
    map->click();
    frames();
    // Switching the map off takes the two layers that depend on it along at once, but within the
    // sheet alone. The controller's mask follows with the apply button.
    EXPECT_FALSE(find<QCheckBox>(QStringLiteral("layer_pixel"))->isChecked());
    EXPECT_FALSE(find<QCheckBox>(QStringLiteral("layer_georef"))->isChecked());
    EXPECT_TRUE(hub_->controller().layerMask().has(KvtLayerId::map));  // not applied yet
    click(find<QPushButton>(QStringLiteral("applyButton")));
    EXPECT_FALSE(hub_->controller().layerMask().has(KvtLayerId::map));
    EXPECT_FALSE(hub_->controller().layerMask().has(KvtLayerId::pixel));
}

TEST_F(HubScreenTest, TheUploadDialogNeedsATitleAndDropsABlankNote) {
    openHub();
    // The outer optional tells whether the dialog has answered at all, the inner one whether the
    // answer holds a title. A cancel would therefore differ from a dialog that is still open.
    std::optional<std::optional<UploadTitle>> answer;
    promptUploadTitle(*hub_, *hub_->controller().copy(),
                      [&](std::optional<UploadTitle> a) { answer = std::move(a); });
    frames();
    auto* title = find<QLineEdit>(QStringLiteral("uploadTitleField"));
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->hasFocus());
    title->setText(QStringLiteral("   "));
    click(find<QPushButton>(QStringLiteral("uploadButton")));
    // A title of spaces counts as empty: the callback has not run and the dialog stays open for
    // another try.
    EXPECT_FALSE(answer);
    EXPECT_EQ(overlays().count(), 1);
    ui_test::screenshot(window_.get(), QStringLiteral("hub_upload_dialog"));
    title->setText(QStringLiteral(" Forest run "));
    find<QLineEdit>(QStringLiteral("uploadNoteField"))->setText(QStringLiteral("  "));
    click(find<QPushButton>(QStringLiteral("uploadButton")));
    ASSERT_TRUE(answer);
    // The title arrives trimmed, and a note of spaces becomes no note and not an empty one.
    EXPECT_EQ(*answer, (UploadTitle{"Forest run", std::nullopt}));
}

}  // namespace
}  // namespace korvalt
