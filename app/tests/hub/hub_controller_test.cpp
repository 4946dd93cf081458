/*
 * Runs the hub controller against a fixture of fakes and checks what it asks of its ports (screens
 * opened, toasts, questions, work set aside, close requests) and what it leaves in the preferences
 * and the session folder. Most state is seeded before start(), because the controller then loads
 * the catalogue, the texts and the saved progress and goes on from its own copy. Dialog answers,
 * server replies and held background work are released by hand, so a test can look at the state
 * between a request and its answer. A recorded launch carries a closed() callback, through which
 * the controller picks up what the field screen saved.
 */
#include "app/hub/hub_controller.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "activity_files/api/activity_files_facade.h"
#include "app/scenario/scenario_prefs.h"
#include "app/services/account/auth_session_store.h"
#include "app/services/account/lk_autosave_prefs.h"
#include "app/services/account/lk_autosave_queue.h"
#include "app/services/local_session_store.h"
#include "app/tests/hub/hub_fixture.h"
#include "base/atomic_file_writer.h"
#include "base/errors.h"
#include "base/json.h"
#include "base/local_zone.h"
#include "base/seams/file_dialogs.h"
#include "core/kvt/kvt_exchange.h"
#include "core/kvt/kvt_session_limits.h"
#include "core/kvt/zip_archive.h"

namespace korvalt {
namespace {

using hubtest::cube;
using hubtest::scenario;

// A catalogue of four scenarios: a map run, a GPS run with two ways in, a test run, and cubes
// for the browser.
class HubControllerTest : public ::testing::Test {
  protected:
    // The launch expectations below depend on these entries. S04 maps mapPlan to CP01, which is
    // not among its own cubes, so CP01 in an S04 launch comes from that mapping and not from the
    // cube list. S10 has no mapping, so its launch expects no entry cube.
    HubControllerTest() {
        f_.fake.assets.put(
            "assets/scenarios/cubes.json",
            hubtest::cubesFile({cube("CP01"), cube("CF01"), cube("CQ01"), cube("CE01")}));
        f_.fake.assets.put(
            "assets/scenarios/scenarios.json",
            hubtest::scenariosFile(
                {scenario("S01", {"CP01"}, {"windows"}, {"mapPlan"}, {{"mapPlan", "CP01"}}),
                 scenario("S04", {"CF01", "CE01"}, {"windows"}, {"gpsFact", "mapPlan"},
                          {{"gpsFact", "CF01"}, {"mapPlan", "CP01"}}),
                 scenario("S10", {"CQ01"}, {"windows"}, {"cognitiveTest"})}));
        // The placeholder is filled with the scenario's id, so the card of S01 reads "Continue
        // S01". A test that needs other texts puts the same asset name again before it calls
        // started().
        f_.fake.assets.put("assets/scenarios/strings_en.json",
                           R"({"hub.continue": "Continue {scenarioCode}"})");
    }

    // Anything start() is to find must be seeded before this call. The reference belongs to the
    // fixture: after dropController() it dangles, and the test has to call started() again for a
    // new controller.
    HubController& started() {
        HubController& c = f_.controller();
        c.start();
        return c;
    }

    // Writes past the controller, straight to the preferences it shares with the test. A
    // controller that has already started keeps its own copy until something such as a closing
    // field screen makes it read again; several tests depend on that gap.
    void saveProgress(const std::optional<ScenarioProgress>& p) {
        ScenarioPrefs(f_.fake.preferences).saveProgress(p);
    }
    std::optional<ScenarioProgress> storedProgress() {
        return ScenarioPrefs(f_.fake.preferences).loadProgress();
    }
    // The two files together are enough for hasLocalSession() to be true. Their contents do not
    // form a full session, so a test that checks how the saved session is described writes real
    // session JSON instead.
    void writeLocalSession() {
        LocalSessionStore store(f_.fake.folders);
        std::filesystem::create_directories(store.directory());
        writeFileAtomically(store.sessionFile(), "{}");
        writeFileAtomically(store.mapImageFile(), "png");
    }

    hubtest::HubFixture f_;
};

// The selected cube matters on continue: with CF01 selected S04 reopens in gpsFact, while the same
// scenario without a selection reopens in mapPlan.
ScenarioProgress withCube(std::string id, std::string cubeId) {
    return ScenarioProgress::fresh(std::move(id)).copyWith({.selectedCubeId = std::move(cubeId)});
}

// Compares field by field instead of with one equality, so a failure shows which field differs
// and, through the name, in which row of the table.
void expectLaunch(const FieldLaunch& got, const FieldLaunch& want, const std::string& name) {
    EXPECT_EQ(got.scenarioId, want.scenarioId) << name;
    EXPECT_EQ(got.initialProgress, want.initialProgress) << name;
    EXPECT_EQ(got.resume, want.resume) << name;
    EXPECT_EQ(got.initialWorkMode, want.initialWorkMode) << name;
    EXPECT_EQ(got.hubEntryKey, want.hubEntryKey) << name;
    EXPECT_EQ(got.entryCubeId, want.entryCubeId) << name;
    EXPECT_EQ(got.importBytes, want.importBytes) << name;
    EXPECT_EQ(got.importFileName, want.importFileName) << name;
    EXPECT_EQ(got.cubeBrowser, want.cubeBrowser) << name;
}

// Each row seeds the progress, performs one action and expects exactly one opened screen. The rows
// differ in whether the launch resumes the saved session, which mode and cube it enters with, and
// whether it carries file bytes for the field screen to import.
TEST_F(HubControllerTest, TheFiveWaysOpenTheFieldScreenWithTheirValues) {
    struct Case {
        const char* name;
        std::optional<ScenarioProgress> saved;
        std::function<void(HubController&, hubtest::HubFixture&)> act;
        FieldLaunch want;
        // Left empty, the toasts of that row are not checked at all; it does not assert that there
        // were none.
        std::optional<std::string> notice = std::nullopt;
    };
    using enum WorkMode;
    const ScenarioProgress s04 = ScenarioProgress::fresh("S04");
    // The wanted launches are positional, in the order expectLaunch() compares: scenario,
    // progress, resume, work mode, entry key, entry cube, import bytes, import name, cube browser.
    // So the first row wants S04 with fresh progress, no resume, gpsFact under the key "gpsFact"
    // with cube CF01, nothing to import and no cube browser.
    const std::vector<Case> cases{
        {"new GPS run",
         std::nullopt,
         [](HubController& c, auto&) {
             // The lookup returns something that can be empty, and the rows dereference it
             // unchecked, so an id used here has to be in the catalogue the constructor seeds.
             c.startScenario(*c.registry()->scenario("S04"), HubEntryMode::gpsFact);
         },
         {"S04", s04, false, gpsFact, "gpsFact", "CF01", {}, {}, false}},
        {"single cube",
         std::nullopt,
         [](HubController& c, auto&) { c.startCube(*c.registry()->cube("CF01")); },
         {"S01", {}, false, gpsFact, {}, "CF01", {}, {}, true}},
        {"continue with a GPS cube selected",
         withCube("S04", "CF01"),
         [](HubController& c, auto&) { c.continueScenario(); },
         {"S04", withCube("S04", "CF01"), true, gpsFact, "gpsFact", "CF01", {}, {}, false}},
        {"continue prefers the map way",
         s04,
         [](HubController& c, auto&) { c.continueScenario(); },
         {"S04", s04, true, mapPlan, "mapPlan", "CP01", {}, {}, false}},
        {"continue a test run",
         ScenarioProgress::fresh("S10"),
         [](HubController& c, auto&) { c.continueScenario(); },
         {"S10",
          ScenarioProgress::fresh("S10"),
          true,
          mapPlan,
          "cognitiveTest",
          {},
          {},
          {},
          false}},
        {"continue a scenario gone from the catalogue",
         ScenarioProgress::fresh("S99"),
         [](HubController& c, auto&) { c.continueScenario(); },
         {"S01", {}, true, mapPlan, "mapPlan", {}, {}, {}, false},
         "Scenario S99 is not in the catalogue; the saved session opens under S01"},
        {"a picked track",
         withCube("S04", "CF01"),
         [](HubController& c, hubtest::HubFixture& f) {
             // An import takes two steps: this call opens the dialog, and the answer below carries
             // on from there. The upper-case extension still counts as an activity file. The
             // launch enters by mapPlan with CP01 although the saved progress has the GPS cube
             // CF01 selected: a picked track does not follow the selected cube.
             c.importKvtFromHub();
             f.fake.fileDialogs.answerPick(
                 FilePick::picked({"/x/TRACK.GPX", "TRACK.GPX", "<gpx/>"}));
         },
         {"S04", withCube("S04", "CF01"), false, mapPlan, "mapPlan", "CP01", "<gpx/>", "TRACK.GPX",
          false}},
        {"a picked track without progress",
         std::nullopt,
         [](HubController& c, hubtest::HubFixture& f) {
             // With no saved progress there is no scenario to attach the track to, so the launch
             // falls back to S01 and its mapPlan cube CP01, and its progress stays empty.
             c.importKvtFromHub();
             f.fake.fileDialogs.answerPick(FilePick::picked({"/x/a.fit", "a.fit", "FIT"}));
         },
         {"S01", {}, false, mapPlan, "mapPlan", "CP01", "FIT", "a.fit", false}},
        {"an imported package",
         std::nullopt,
         [](HubController& c, auto&) {
             // The launch resumes and carries no import bytes: the field screen is to open the
             // session already stored. The mode follows the cube selected in the package's
             // progress, CF01, which gives gpsFact.
             c.continueFromImported({"S04", withCube("S04", "CF01")});
         },
         {"S04", withCube("S04", "CF01"), true, gpsFact, "gpsFact", "CF01", {}, {}, false}},
        {"an imported package of a scenario made elsewhere",
         std::nullopt,
         [](HubController& c, auto&) {
             // X9 is unknown here, so the session opens under S01 with the package's progress left
             // out, and the toast tells the user about the change. A stored S99 that has left the
             // catalogue is handled the same way.
             c.continueFromImported({"X9", withCube("X9", "CP03")});
         },
         {"S01", {}, true, mapPlan, "mapPlan", {}, {}, {}, false},
         "Scenario X9 is not in the catalogue; the saved session opens under S01"},
    };
    // A fixture per row keeps the opened screens, toasts and preferences of one row out of the
    // next; with a shared one, the count of opened screens would grow from row to row.
    for (const Case& c : cases) {
        hubtest::HubFixture f;
        for (const char* name : {"assets/scenarios/cubes.json", "assets/scenarios/scenarios.json",
                                 "assets/scenarios/strings_en.json"}) {
            // The new fixture has none of the assets the constructor put into f_, so they are
            // copied over before the controller starts and loads them.
            f.fake.assets.put(name, *f_.fake.assets.read(name));
        }
        // Has to come before start(), which is where the controller takes up the progress. A row
        // without saved progress passes an empty value.
        ScenarioPrefs(f.fake.preferences).saveProgress(c.saved);
        HubController& controller = f.controller();
        controller.start();
        c.act(controller, f);
        // Asserted rather than expected, because the next line indexes the first opened screen.
        ASSERT_EQ(f.ports.opened.size(), 1u) << c.name;
        expectLaunch(f.ports.opened[0].launch, c.want, c.name);
        if (c.notice) {
            EXPECT_EQ(f.ports.toasts, std::vector<std::string>{*c.notice}) << c.name;
        }
    }
}

TEST_F(HubControllerTest, ANewRunReplacesTheSavedProgressBeforeTheScreenOpens) {
    saveProgress(withCube("S01", "CP01"));
    HubController& c = started();
    c.startScenario(*c.registry()->scenario("S04"), HubEntryMode::mapPlan);
    // The stored progress is a fresh S04 as a whole: nothing of S01, such as its selected cube, is
    // carried over into the new run.
    EXPECT_EQ(storedProgress(), ScenarioProgress::fresh("S04"));
    ASSERT_EQ(f_.ports.opened.size(), 1u);
    EXPECT_EQ(f_.ports.opened[0].launch.entryCubeId, "CP01");
}

// Tries the three ways that start a fresh session over a saved one, and refuses each time. After a
// refusal neither the preferences nor the list of opened screens may have changed.
TEST_F(HubControllerTest, DecliningToReplaceTheSavedSessionChangesNothing) {
    saveProgress(withCube("S01", "CP01"));
    writeLocalSession();
    f_.ports.replaceAnswer = false;
    HubController& c = started();
    // A precondition of the test: the questions counted below are about replacing this session.
    ASSERT_TRUE(c.hasLocalSession());
    c.startScenario(*c.registry()->scenario("S04"), HubEntryMode::mapPlan);
    c.startCube(*c.registry()->cube("CP01"));
    // A picked activity file opens a fresh session too.
    c.importKvtFromHub();
    f_.fake.fileDialogs.answerPick(FilePick::picked({"/x/TRACK.GPX", "TRACK.GPX", "<gpx/>"}));
    // One question for each attempt: the scenario, the single cube and the picked activity file. A
    // lower count would mean that one of them goes ahead without asking.
    EXPECT_EQ(f_.ports.questions, 3);
    EXPECT_TRUE(f_.ports.opened.empty());
    EXPECT_EQ(storedProgress(), withCube("S01", "CP01"));
}

// The question names the session that would go, in the hub's language.
TEST_F(HubControllerTest, TheReplaceQuestionNamesTheSavedSessionInTheHubsLanguage) {
    // Replaces the texts the constructor put under this name, so it has to happen before
    // started(). The scenario title differs between the two languages, which shows that the
    // session's description is translated along with the buttons.
    f_.fake.assets.put("assets/scenarios/strings_en.json",
                       R"({"log.replaceConfirm": "Replace the saved session and its map?",
                           "log.replace": "Replace", "common.cancel": "Cancel",
                           "scenario.S04.title": "GPS run"})");
    f_.fake.assets.put("assets/scenarios/strings_ru.json",
                       R"({"log.replaceConfirm": "Заменить сохранённую сессию и её карту?",
                           "log.replace": "Заменить", "common.cancel": "Отмена",
                           "scenario.S04.title": "Забег по GPS"})");
    // Three hours ahead of UTC, so that the time in the question shows the conversion: the export
    // time 07:05Z set below has to appear as 10:05.
    f_.fake.clock.setZone(std::make_shared<FixedOffsetZone>(std::chrono::hours(3)));
    Json json = Json::parse(readFileBytes(std::filesystem::path(KORVALT_TESTDATA_DIR) / "kvt" /
                                          "session_snapshot_full.json")
                                .value_or("null"));
    json["scenario"]["id"] = "S04";
    json["exportedAt"] = "2026-12-15T07:05:00Z";
    LocalSessionStore store(f_.fake.folders);
    std::filesystem::create_directories(store.directory());
    writeFileAtomically(store.sessionFile(), json.dump(2));
    writeFileAtomically(store.mapImageFile(), "jpeg");
    // The expected sizes and the control count are taken from the session as the store loads it,
    // so the test follows the data file instead of repeating its numbers.
    const KvtSnapshot saved = *store.loadSession();
    const int w = saved.session.imageWidthPx;
    const int h = saved.session.imageHeightPx;
    const std::size_t controls = saved.effectiveDualCourse().pixel.controls.size();
    // Without these checks an image size or a control count of zero, as from a session read badly,
    // would end up in the expected text as well and the comparison would still pass.
    ASSERT_GT(w, 0);
    ASSERT_GT(controls, 0u);

    struct Case {
        HelpLang lang;
        ReplaceSessionQuestion want;
    };
    const std::string size = std::to_string(w) + " \u00D7 " + std::to_string(h);
    const std::string count = std::to_string(controls);
    // The date follows the language as well as the words: 2026-12-15 10:05 in English, 15.12.2026
    // 10:05 in Russian. The last two fields are empty because the loop clears them in the question
    // it received before comparing.
    const std::vector<Case> cases{
        {HelpLang::en,
         {"Replace the saved session and its map?",
          "The saved session will be replaced:\nS04 \u00B7 GPS run\nMap " + size +
              " px \u00B7 controls: " + count + "\nSaved 2026-12-15 10:05",
          "Replace",
          "Cancel",
          {},
          {}}},
        {HelpLang::ru,
         {"Заменить сохранённую сессию и её карту?",
          "Сохранённая сессия будет заменена:\nS04 \u00B7 Забег по GPS\nКарта " + size +
              " пикс. \u00B7 КП: " + count + "\nСохранена 15.12.2026 10:05",
          "Заменить",
          "Отмена",
          {},
          {}}},
    };
    HubController& c = started();
    // The saved session is read and described away from the window's thread: nothing is asked
    // until that work is done.
    f_.ports.holdAside = true;
    for (const Case& k : cases) {
        ASSERT_EQ(c.setLang(k.lang), std::nullopt);
        // Declining keeps the saved session in place, so the second language asks about the same
        // one.
        f_.ports.replaceAnswer = false;
        // Cleared so that the question asked in the previous language cannot be taken for this
        // one.
        f_.ports.lastQuestion.reset();
        c.startCube(*c.registry()->cube("CQ01"));
        // Exactly one piece of work is waiting, in the second round too, so running the held work
        // also empties the queue.
        ASSERT_EQ(f_.ports.aside.size(), 1u);
        EXPECT_FALSE(f_.ports.lastQuestion);
        f_.ports.runHeldAside();
        ASSERT_TRUE(f_.ports.lastQuestion);
        // Its texts for a package that leaves the map are the field screen's download's: the
        // hub's restore takes the saved map away with the session.
        ReplaceSessionQuestion asked = *f_.ports.lastQuestion;
        asked.titleMapStays.clear();
        asked.messageMapStays.clear();
        EXPECT_EQ(asked, k.want);
    }
    EXPECT_TRUE(f_.ports.opened.empty());
}

// The sheets over the hub restore a package through the hub: the files aside, the progress
// after them on the window's thread, and the hub shows the new session even when the sheet that
// asked has gone. A package that cannot be restored changes nothing and says why.
TEST_F(HubControllerTest, ARestoreAsideSavesTheProgressAfterTheFilesAndReportsFailures) {
    saveProgress(withCube("S01", "CP01"));
    HubController& c = started();
    ASSERT_FALSE(c.hasLocalSession());
    Json json = Json::parse(readFileBytes(std::filesystem::path(KORVALT_TESTDATA_DIR) / "kvt" /
                                          "session_snapshot_full.json")
                                .value_or("null"));
    json["scenario"]["id"] = "S04";
    // Packed by the same code the application exports with, so the restore reads a real package;
    // the image is a few plain bytes, which the restore accepts as they are.
    const std::string package =
        KvtExchange::pack(std::string("IMAGE"), KvtSnapshot::fromJson(json));
    const LocalSessionStore store(f_.fake.folders);

    // From here on background work waits until runHeldAside(), which lets the test look at the
    // disk between the request and the work.
    f_.ports.holdAside = true;
    std::vector<Result<KvtHubImportResult>> results;
    auto record = [&](Result<KvtHubImportResult> r) { results.push_back(std::move(r)); };
    c.restorePackageAside(package, record);
    ASSERT_EQ(f_.ports.aside.size(), 1u);
    // Asking for the restore must not touch the files by itself; they appear when the held work
    // runs.
    EXPECT_FALSE(store.hasPersistedSession());
    f_.ports.runHeldAside();
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results[0].ok()) << results[0].errorText();
    EXPECT_EQ(results[0].value().scenarioId, "S04");
    EXPECT_TRUE(store.hasPersistedSession());
    EXPECT_EQ(storedProgress()->scenarioId, "S04");
    // The controller's own state has to follow the files and the preferences. It started with no
    // local session and with S01, and is not started again here.
    EXPECT_TRUE(c.hasLocalSession());
    EXPECT_EQ(c.progress()->scenarioId, "S04");

    // The bytes as the good restore left them. Comparing them after the failed one shows that the
    // session file was not rewritten, which a check that it exists would miss.
    const auto sessionBefore = readFileBytes(store.sessionFile());
    c.restorePackageAside("not a package", record);
    f_.ports.runHeldAside();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_FALSE(results[1].ok());
    // The failure has to carry words, since the caller has nothing else to show the user.
    EXPECT_NE(results[1].errorText(), "");
    EXPECT_EQ(readFileBytes(store.sessionFile()), sessionBefore);
    EXPECT_EQ(storedProgress()->scenarioId, "S04");
}

// The window closed while a package was restored: the work wrote the files and the hub went
// before its answer. The next start hands the package's progress over and continues the package's
// scenario, not the one of the session the package replaced.
TEST_F(HubControllerTest, ARestoreWhoseHubWentIsContinuedUnderItsOwnProgressAtTheNextStart) {
    saveProgress(withCube("S01", "CP01"));
    writeLocalSession();
    HubController& c = started();
    ASSERT_EQ(c.continueCardText(), "Continue S01");
    Json json = Json::parse(readFileBytes(std::filesystem::path(KORVALT_TESTDATA_DIR) / "kvt" /
                                          "session_snapshot_full.json")
                                .value_or("null"));
    // The scenario id appears both in the scenario and inside its progress, and both are set to
    // S04 so that the package agrees with itself. The completed cube makes its progress differ
    // from a fresh S04, so handing over a merely fresh run would fail the comparison.
    json["scenario"]["id"] = "S04";
    json["scenario"]["progress"]["scenarioId"] = "S04";
    json["scenario"]["progress"]["completedCubes"] = {"CF01"};
    const ScenarioProgress packaged = ScenarioProgress::fresh("S04").copyWith(
        {.completedCubes = InsertionOrderedSet<std::string>{"CF01"}, .showUsed = true});

    f_.ports.holdAside = true;
    int answers = 0;
    c.restorePackageAside(KvtExchange::pack(std::string("IMAGE"), KvtSnapshot::fromJson(json)),
                          [&](Result<KvtHubImportResult>) { ++answers; });
    ASSERT_EQ(f_.ports.aside.size(), 1u);
    // The held pair is taken out by hand, because the controller has to be dropped between its two
    // halves. runHeldAside() would give no chance to step in there.
    auto [work, answer] = std::move(f_.ports.aside.front());
    f_.ports.aside.clear();
    // Writes the session files, but the progress is saved by the answer, which runs later. This
    // leaves the state under test: files from S04 beside a stored progress of S01.
    work();
    // Destroys the controller that asked, and with it the reference c, so the rest of the test
    // works through next.
    f_.dropController();
    answer();
    EXPECT_EQ(answers, 0) << "an answer reached a hub that had gone";
    EXPECT_EQ(storedProgress()->scenarioId, "S01") << "nobody was there to hand it over";

    // The start finds the restored session and brings the stored progress in line with it, before
    // anything is continued.
    HubController& next = started();
    // Progress is compared as JSON text, so a mismatch prints both values in full; a missing
    // progress reads "none" instead of being dereferenced.
    const auto text = [](const std::optional<ScenarioProgress>& p) {
        return p ? dumpJsonLine(p->toJson()) : std::string("none");
    };
    EXPECT_EQ(text(storedProgress()), text(packaged));
    EXPECT_EQ(text(next.progress()), text(packaged));
    EXPECT_EQ(next.continueCardText(), "Continue S04");
    next.continueScenario();
    ASSERT_EQ(f_.ports.opened.size(), 1u);
    EXPECT_EQ(f_.ports.opened[0].launch.scenarioId, "S04");
    EXPECT_EQ(text(f_.ports.opened[0].launch.initialProgress), text(packaged));
    EXPECT_TRUE(f_.ports.opened[0].launch.resume);
}

// A completed run has nothing left to continue by its progress alone, so whether Continue is
// offered depends on a session being saved. The test goes through both states with the same
// controller.
TEST_F(HubControllerTest, ContinueOfACompletedRunNeedsTheSavedSession) {
    saveProgress(ScenarioProgress::fresh("S01").copyWith({.completed = true}));
    HubController& c = started();
    EXPECT_FALSE(c.showContinue());
    EXPECT_EQ(c.continueCardText(), std::nullopt);
    c.continueScenario();
    EXPECT_TRUE(f_.ports.opened.empty());
    EXPECT_EQ(f_.ports.toasts,
              std::vector<std::string>{std::string(HubController::kNoSessionForContinue)});
    // The line above compares the toast with the constant; this one pins the wording itself, so a
    // change to the constant shows up too.
    EXPECT_EQ(f_.ports.toasts[0], "Нет сохранённой карты/сессии для Continue");

    // A package without its map restored here is such a session: Continue opens it, and a new
    // run asks before it replaces it.
    Json json = Json::parse(readFileBytes(std::filesystem::path(KORVALT_TESTDATA_DIR) / "kvt" /
                                          "session_snapshot_full.json")
                                .value_or("null"));
    json["scenario"]["id"] = "S01";
    json["scenario"]["progress"]["completed"] = true;
    // Nothing is held here, so the restore has finished by the time the call returns. The empty
    // callback is allowed: a caller that does not want the result may pass none.
    c.restorePackageAside(KvtExchange::pack(std::nullopt, KvtSnapshot::fromJson(json)), {});
    // The store does not count a session without its map as persisted, while the hub does count it
    // as a local session. Code that decides about Continue or about the question has to go by the
    // hub's view, or such a session would be hidden or replaced unasked.
    ASSERT_FALSE(LocalSessionStore(f_.fake.folders).hasPersistedSession());
    EXPECT_TRUE(c.hasLocalSession());
    EXPECT_TRUE(c.showContinue());
    c.continueScenario();
    ASSERT_EQ(f_.ports.opened.size(), 1u);
    EXPECT_TRUE(f_.ports.opened[0].launch.resume);
    f_.ports.replaceAnswer = false;
    c.startScenario(*c.registry()->scenario("S04"), HubEntryMode::mapPlan);
    EXPECT_EQ(f_.ports.questions, 1);
    // Still the one screen Continue opened: the declined question stopped the new run.
    EXPECT_EQ(f_.ports.opened.size(), 1u);
}

// The field screen may leave other progress behind than it was opened with. Its closed() callback
// is the point where the hub reads the preferences again and moves the selection and the Continue
// card to the new scenario.
TEST_F(HubControllerTest, AfterTheFieldScreenTheNewProgressIsSelectedAndContinued) {
    saveProgress(ScenarioProgress::fresh("S01"));
    HubController& c = started();
    EXPECT_EQ(c.selectedScenarioId(), "S01");
    c.selectCube("CP01");
    c.continueScenario();
    ASSERT_EQ(f_.ports.opened.size(), 1u);
    // Stands in for the field screen, which saves its progress while it is open; the hub does not
    // notice until the next line.
    saveProgress(ScenarioProgress::fresh("S04"));
    f_.ports.opened[0].closed();
    EXPECT_EQ(c.progress(), ScenarioProgress::fresh("S04"));
    EXPECT_EQ(c.selectedScenarioId(), "S04");
    EXPECT_EQ(c.continueCardText(), "Continue S04");
}

// Packages queued while the server could not be reached go up when the field screen closes.
TEST_F(HubControllerTest, LeavingTheFieldScreenSendsTheQueuedPackages) {
    saveProgress(ScenarioProgress::fresh("S01"));
    // The signed-in account and the autosave setting are both put in place before the hub starts,
    // along with one package waiting in the queue.
    ASSERT_TRUE(
        AuthSessionStore(f_.fake.preferences, f_.fake.secrets).save("dev", "a@b.c", "r", "t"));
    ASSERT_TRUE(LkAutosavePrefs::setEnabled(f_.fake.preferences, true));
    // A queue object of the test's own over the same folders as the hub's. Its pending count
    // therefore shows what the hub has sent, without reaching into the controller.
    LkAutosaveQueue queue(f_.fake.folders, f_.fake.clock, f_.fake.random);
    queue.enqueue("PK package", "S01", std::nullopt, "korvalt_run.kvt", "Run");
    HubController& c = started();
    c.continueScenario();
    ASSERT_EQ(f_.ports.opened.size(), 1u);
    // Settles whatever was requested before the field screen closes, with no success scripted. The
    // package must still be pending afterwards, or the empty queue at the end would not prove that
    // closing the screen sent it.
    f_.fake.runHttp.deliverAll();
    ASSERT_EQ(queue.pendingCount(), 1u);

    // Scripted before closed(), so that the upload finds its answer waiting; the 201 is what lets
    // the package leave the queue.
    f_.fake.runHttp.enqueueJson(201, R"({"id": "pkg-1", "createdAt": "2026-03-05T07:08:09Z"})");
    f_.ports.opened[0].closed();
    f_.fake.runHttp.deliverAll();
    ASSERT_FALSE(f_.fake.runHttp.requests().empty());
    EXPECT_EQ(f_.fake.runHttp.requests().back().method, "POST");
    EXPECT_TRUE(f_.fake.runHttp.requests().back().url.ends_with("/lk/kvt"))
        << f_.fake.runHttp.requests().back().url;
    EXPECT_EQ(queue.pendingCount(), 0u);
}

// Continue stays available because the progress exists, but there is no catalogue entry to write
// the card from. Callers therefore have to handle an offered Continue whose card text is empty.
TEST_F(HubControllerTest, AScenarioGoneFromTheCatalogueHasNoContinueCard) {
    saveProgress(ScenarioProgress::fresh("S99"));
    HubController& c = started();
    EXPECT_TRUE(c.showContinue());
    EXPECT_EQ(c.continueCardText(), std::nullopt);
}

// The controller starts with no progress, and S01 is then stored behind its back. Quitting writes
// the controller's own state, and having none means removing what is stored, not leaving it alone.
TEST_F(HubControllerTest, QuittingWithoutProgressRemovesTheStoredOne) {
    HubController& c = started();
    saveProgress(ScenarioProgress::fresh("S01"));
    c.quitApp();
    EXPECT_EQ(storedProgress(), std::nullopt);
    EXPECT_EQ(f_.ports.closeRequests, 1);
}

// Choosing the same intent twice is not treated as no change: each call continues, so two taps
// open two screens. The intent also drops the selected cube and empties the scenario list.
TEST_F(HubControllerTest, ShowPlayCurrentContinuesOnEveryTap) {
    saveProgress(ScenarioProgress::fresh("S01"));
    HubController& c = started();
    c.selectCube("CP01");
    c.setIntent(HubIntent::showPlayCurrent);
    c.setIntent(HubIntent::showPlayCurrent);
    EXPECT_EQ(f_.ports.opened.size(), 2u);
    EXPECT_EQ(c.selectedCubeId(), std::nullopt);
    EXPECT_TRUE(c.scenarioList().empty());
}

// A package too large for a session, picked for import or continued from the account's list, is
// refused in the hub's language with the bound in megabytes, and nothing is written; any other
// failure keeps its own words.
TEST_F(HubControllerTest, APackageTooLargeIsRefusedInTheHubsLanguage) {
    // Trailing spaces are valid JSON whitespace, so the text is well formed and its size is what
    // gets it refused. It is one byte past the bound.
    std::string session = "{}";
    session.resize(KvtSessionLimits::kMaxSessionBytes + 1, ' ');
    const ZipEntryToWrite entries[] = {{"session.json", session, 1}};
    const std::string tooLarge = writeZipArchive(entries);
    // Swapping with an empty string gives the large buffer back, since the package already holds
    // what is needed; clear() could keep the memory allocated.
    std::string().swap(session);
    // The hub's own texts do not come into the refusal.
    f_.fake.assets.put("assets/scenarios/strings_ru.json", "{}");
    HubController& c = started();
    ASSERT_TRUE(
        AuthSessionStore(f_.fake.preferences, f_.fake.secrets).save("dev", "a@b.c", "r", "t"));
    LkKvtItem item;
    item.id = "p1";
    // The hub's transport comes with its first call, answered before any answer is scripted.
    c.continuePackage(item);
    ASSERT_EQ(f_.fake.screenTransports.size(), 1u);
    f_.fake.screenTransports.back()->deliverAll();
    // The two helpers lead the same bytes in by two routes, the file dialog and the server's
    // answer, so that both can be held to the same message.
    const auto picked = [&](const std::string& bytes) {
        c.importKvtFromHub();
        f_.fake.fileDialogs.answerPick(FilePick::picked({"/x/run.kvt", "run.kvt", bytes}));
    };
    const auto continued = [&](const std::string& bytes) {
        f_.fake.screenTransports.back()->enqueue(HttpResponse{200, "OK", {}, bytes});
        c.continuePackage(item);
        f_.fake.screenTransports.back()->deliverAll();
    };
    // The size is rounded up to a tenth: 64 MB and one byte reads 64.1 MB. Rounded to the nearest
    // it would read 64.0, and the message would claim that 64 is more than 64. Russian writes the
    // fraction with a comma.
    const char* const refusal[] = {
        "Import refused: the session in the package takes 64.1 MB, more than the 64 MB a package "
        "can carry.",
        "Импорт отклонён: сессия в пакете занимает 64,1 МБ, а пакет вмещает сессию не больше "
        "64 МБ."};
    const LocalSessionStore store(f_.fake.folders);
    for (const HelpLang lang : {HelpLang::en, HelpLang::ru}) {
        SCOPED_TRACE(lang == HelpLang::ru ? "ru" : "en");
        ASSERT_EQ(c.setLang(lang), std::nullopt);
        const char* expected = refusal[lang == HelpLang::ru ? 1 : 0];
        f_.ports.toasts.clear();
        picked(tooLarge);
        continued(tooLarge);
        // One toast from each route, with the same words. The import must not put its "Import: "
        // prefix on a refusal for size, as it does on other failures.
        EXPECT_EQ(f_.ports.toasts, (std::vector<std::string>{expected, expected}));
        EXPECT_FALSE(store.hasPersistedSession());

        // Not a size: the reader's own words, as before.
        f_.ports.toasts.clear();
        // Begins like a ZIP archive but has no archive behind it, so it fails in the reader for a
        // reason other than size.
        picked("PK\x03\x04 not a package");
        ASSERT_EQ(f_.ports.toasts.size(), 1u);
        EXPECT_TRUE(f_.ports.toasts[0].starts_with("Import: Not a readable ZIP archive"))
            << f_.ports.toasts[0];
    }
}

// A file too large to open, picked for import, is refused by the dialog before it is read; the
// hub tells it in its language, naming the file and its size in megabytes, with the bound of
// what it would have read the file as, never the dialog's own, and opens nothing.
TEST_F(HubControllerTest, AFileTooLargeToOpenIsRefusedInTheHubsLanguage) {
    f_.fake.assets.put("assets/scenarios/strings_ru.json", "{}");
    HubController& c = started();
    // The size in the messages is 1 << 30 bytes, which is 1024 MB. A name such as disk.img, which
    // is not known as an activity file, is held to the package bound of 321 MB, while .gpx and
    // .fit are held to 64 MB.
    const struct {
        HelpLang lang;
        const char* name;
        const char* message;
    } rows[] = {
        {HelpLang::en, "disk.kvt",
         "Import refused: disk.kvt takes 1024 MB, more than the 321 MB a package may take."},
        {HelpLang::ru, "disk.kvt",
         "Импорт отклонён: disk.kvt занимает 1024 МБ, а пакет может занимать не больше 321 МБ."},
        {HelpLang::en, "disk.img",
         "Import refused: disk.img takes 1024 MB, more than the 321 MB a package may take."},
        {HelpLang::en, "run.gpx",
         "Import refused: the file takes 1024 MB, more than the 64 MB an activity file may take. "
         "Export a shorter part of the activity, or split the file, and load that instead."},
        {HelpLang::ru, "run.fit",
         "Импорт отклонён: файл занимает 1024 МБ, а файл активности может занимать не больше "
         "64 МБ. Экспортируйте более короткую часть активности или разделите файл и загрузите "
         "эту часть."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.message);
        ASSERT_EQ(c.setLang(row.lang), std::nullopt);
        f_.ports.toasts.clear();
        c.importKvtFromHub();
        // The error carries the dialog's own bound and words, with 512 MB in them. The hub has to
        // build its message from the file's name and size instead, so that none of those words
        // reach the toast.
        f_.fake.fileDialogs.answerPick(FilePick::refusedForSize(
            {std::string("/x/") + row.name, row.name, {}, std::uint64_t{1} << 30, true},
            SizeBoundError(std::string(row.name) + " is larger than 512 MB and cannot be opened",
                           kPickedFilePart, std::uint64_t{1} << 30, kMaxPickedFileBytes)));
        EXPECT_EQ(f_.ports.toasts, std::vector<std::string>{row.message});
        EXPECT_TRUE(f_.ports.opened.empty());
    }
    // Any other failure of the dialog keeps its words.
    f_.ports.toasts.clear();
    c.importKvtFromHub();
    f_.fake.fileDialogs.answerPick(FilePick::failed("Cannot read a.kvt"));
    EXPECT_EQ(f_.ports.toasts, std::vector<std::string>{"Import: Cannot read a.kvt"});
}

// A file picked for import comes from the dialog unread, with its size: one larger than what it
// would be read as (a package by its name, an activity file by its name, else a package under
// another name) is refused by that size alone, in the hub's language, and nothing is read. The
// files below do not exist: a read would fail with other words.
TEST_F(HubControllerTest, APickedFileOverWhatItIsReadAsIsRefusedUnread) {
    f_.fake.assets.put("assets/scenarios/strings_ru.json", "{}");
    HubController& c = started();
    // Builds a pick with empty bytes, a stated size and the last flag set, which the picks that
    // carry their bytes leave out. The size is what the hub has to judge by, as the path leads
    // nowhere.
    const auto unread = [](const char* name, std::uintmax_t size) {
        PickedFile file{std::string("/nowhere/") + name, name, {}, size, true};
        return FilePick::picked(std::move(file));
    };
    constexpr std::uintmax_t kMiB = std::uintmax_t{1} << 20;
    // The notes.bin row is one byte over the package bound, and again the size is rounded up, to
    // 321.1 MB. The last two rows sit exactly on their bounds, so the comparison has to be
    // "greater than": with "greater or equal" they would be refused for size instead of reaching
    // the read that fails.
    const struct {
        HelpLang lang;
        const char* name;
        std::uintmax_t size;
        const char* message;
    } rows[] = {
        {HelpLang::en, "disk.kvt", 419 * kMiB,
         "Import refused: disk.kvt takes 419 MB, more than the 321 MB a package may take."},
        {HelpLang::ru, "disk.kvt", 419 * kMiB,
         "Импорт отклонён: disk.kvt занимает 419 МБ, а пакет может занимать не больше 321 МБ."},
        {HelpLang::en, "notes.bin", KvtExchange::kMaxPackageBytes + 1,
         "Import refused: notes.bin takes 321.1 MB, more than the 321 MB a package may take."},
        {HelpLang::en, "run.gpx", 65 * kMiB,
         "Import refused: the file takes 65 MB, more than the 64 MB an activity file may take. "
         "Export a shorter part of the activity, or split the file, and load that instead."},
        // At its bound a file is taken, and read: here the read is what fails.
        {HelpLang::en, "at.kvt", KvtExchange::kMaxPackageBytes, "Import: Cannot read at.kvt"},
        {HelpLang::en, "at.gpx", ActivityFiles::maxPayloadBytes, "Import: Cannot read at.gpx"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(c.setLang(row.lang), std::nullopt);
        f_.ports.toasts.clear();
        c.importKvtFromHub();
        f_.fake.fileDialogs.answerPick(unread(row.name, row.size));
        EXPECT_EQ(f_.ports.toasts, std::vector<std::string>{row.message});
        EXPECT_TRUE(f_.ports.opened.empty());
    }
}

TEST_F(HubControllerTest, AFailedStartSaysWhyAndKeepsNoTexts) {
    // Takes the place of the constructor's texts with JSON that does not parse, so the start fails
    // on the texts while the catalogue itself is sound.
    f_.fake.assets.put("assets/scenarios/strings_en.json", "{broken");
    HubController& c = started();
    // A failed start still ends the loading state. Otherwise the hub would go on showing that it
    // is busy, with the error set behind it.
    EXPECT_FALSE(c.loading());
    EXPECT_FALSE(c.ready());
    ASSERT_TRUE(c.initError());
    EXPECT_TRUE(c.initError()->starts_with("Hub init failed: texts: ")) << *c.initError();
    ASSERT_EQ(f_.ports.debug.size(), 1u);
    EXPECT_TRUE(f_.ports.debug[0].starts_with("Hub init failed: ")) << f_.ports.debug[0];
    // The debug text runs over more than one line, so it carries more than the first line of the
    // failure.
    EXPECT_NE(f_.ports.debug[0].find('\n'), std::string::npos);
}

// Coach mode narrows the list to the coach's hints, or locks when there are none; going back to
// solo forgets the hints, the lock and the coach assignment being worked on, so a package made
// afterwards names no assignment.
TEST_F(HubControllerTest, SoloForgetsTheCoachHintsTheLockAndTheAssignmentWorkedOn) {
    HubController& c = started();
    // Signed in after the controller has started, and the coach call below still goes out, so the
    // account is looked up when a call is made and not remembered from the start.
    ASSERT_TRUE(
        AuthSessionStore(f_.fake.preferences, f_.fake.secrets).save("dev", "a@b.c", "r", "t"));
    // The hub's transport comes with its first call, which the server answers with a 404.
    for (const bool hinted : {false, true}) {
        SCOPED_TRACE(hinted ? "hints" : "locked");
        // Gives every round an assignment to lose, as the previous round ended by forgetting it.
        f_.fake.assignmentContext.setFromCopy("a1", "g1", "pkg-1", "t1");
        // The locked round has to come first: it makes the transport that back() reaches here.
        // With the order turned round there would be no transport yet to script an answer on.
        if (hinted) {
            f_.fake.screenTransports.back()->enqueueJson(
                200, R"({"items": [{"scenarioIdHint": "S01"}]})");
        }
        c.setCoachMode(true);
        // Still one in the second round: the hub keeps using the transport it made for its first
        // call.
        ASSERT_EQ(f_.fake.screenTransports.size(), 1u);
        f_.fake.screenTransports.back()->deliverAll();
        ASSERT_TRUE(c.coachMode());
        EXPECT_EQ(c.coachLocked(), !hinted);
        // The locked state has no set at all, not an empty one, so a caller can tell missing hints
        // from a list that was received.
        EXPECT_EQ(c.coachScenarioIds(),
                  hinted ? std::optional(std::set<std::string>{"S01"}) : std::nullopt);
        // Entering coach mode must leave the assignment alone, whether or not hints came; it is
        // the return to solo that drops it.
        EXPECT_TRUE(f_.fake.assignmentContext.hasAssignment());

        c.setCoachMode(false);
        EXPECT_FALSE(c.coachMode());
        EXPECT_FALSE(c.coachLocked());
        EXPECT_EQ(c.coachScenarioIds(), std::nullopt);
        EXPECT_FALSE(f_.fake.assignmentContext.hasAssignment());
        EXPECT_FALSE(f_.fake.assignmentContext.toProvenance());
    }
}

// Spaces around an address are trimmed before it is opened. An empty address, or one with a scheme
// such as javascript:, is not passed to the launcher; the caller's own message is shown instead,
// hence two toasts for the three calls.
TEST_F(HubControllerTest, UrlsOpenOnlyAsWebAddresses) {
    HubController& c = started();
    c.openUrl(" https://x.org/a ", "missing");
    c.openUrl("", "missing");
    c.openUrl("javascript:alert(1)", "missing");
    EXPECT_EQ(f_.fake.urlLauncher.opened(), std::vector<std::string>{"https://x.org/a"});
    EXPECT_EQ(f_.ports.toasts, (std::vector<std::string>{"missing", "missing"}));
}

}  // namespace
}  // namespace korvalt
