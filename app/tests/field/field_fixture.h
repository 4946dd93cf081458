#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/field/field_controller.h"
#include "app/field/field_ports.h"
#include "app/services/fake_app_services.h"
#include "base/flush_line.h"
#include "base/json.h"
#include "base/work_meter.h"

namespace korvalt::field_test {

// The window as the controller sees it, recording everything asked of it. Sheets and dialogs
// wait until the test answers them.
class FakeFieldPorts final : public FieldPorts {
  public:
    bool isShown() const override { return shown; }
    void changed() override { ++changes; }
    void toast(const std::string& message) override { toasts.push_back(message); }
    void popScreen() override {
        ++pops;
        shown = false;
    }
    void showScenarioComplete(ScenarioCompleteDialog dialog,
                              std::function<void(ScenarioCompleteChoice)> done) override {
        dialogs.push_back(std::move(dialog));
        dialogAnswers.push_back(std::move(done));
    }
    void pickCube(CubePickerRequest request,
                  std::function<void(std::optional<std::string>)> done) override {
        cubePickers.push_back(std::move(request));
        cubeAnswers.push_back(std::move(done));
    }
    void pickNextChoice(std::vector<ScenarioNextChoice> choices,
                        std::function<void(std::optional<ScenarioNextChoice>)> done) override {
        nextPickers.push_back(std::move(choices));
        nextAnswers.push_back(std::move(done));
    }
    void pickMetricChannels(const ImportedActivity& activity,
                            std::function<void(std::optional<MetricChannelSet>)> done) override {
        ++metricSheets;
        // The sheet keeps what it offers.
        if (keepOfferedChannels) {
            done(activity.channels);
        } else {
            metricAnswers.push_back(std::move(done));
        }
    }
    void promptLandmarkHint(LandmarkHintPrompt prompt,
                            std::function<void(std::optional<std::string>)> done) override {
        hintPrompts.push_back(std::move(prompt));
        hintAnswers.push_back(std::move(done));
    }
    void showLandmarkDialog(LandmarkDialog dialog,
                            std::function<void(LandmarkDialogChoice)> done) override {
        landmarkDialogs.push_back(std::move(dialog));
        landmarkAnswers.push_back(std::move(done));
    }
    void browseSkarboMaps(SkarboClient& client, bool russian,
                          std::function<void(std::optional<SkarboDownload>)> done) override {
        (void)client;
        (void)russian;
        skarboAnswers.push_back(std::move(done));
    }
    void showSessionLogSheet(std::optional<std::string> logId) override {
        logSheets.push_back(logId.value_or(""));
    }

    void showCourseParamsEditorSheet(CourseParamsEditorInputs inputs,
                                     std::shared_ptr<CourseParamsState> params,
                                     std::function<void(bool)> done) override {
        paramsSheets.push_back({std::move(inputs), std::move(params), std::move(done)});
    }
    void showHomeRunParams(bool russian,
                           std::function<void(std::optional<HomeRunParamsResult>)> done) override {
        modeSheets.push_back(russian ? "CP12 ru" : "CP12");
        homeRunAnswers.push_back(std::move(done));
    }
    void showMarkingParams(bool russian,
                           std::function<void(std::optional<MarkingParams>)> done) override {
        modeSheets.push_back(russian ? "marking ru" : "marking");
        markingAnswers.push_back(std::move(done));
    }
    void showCorridorParams(
        bool russian, double initialDistanceKm,
        std::function<void(std::optional<CorridorParamsResult>)> done) override {
        modeSheets.push_back(russian ? "CP14 ru" : "CP14");
        sheetDistancesKm.push_back(initialDistanceKm);
        corridorAnswers.push_back(std::move(done));
    }
    void showWindowParams(bool russian, double initialDistanceKm,
                          std::function<void(std::optional<WindowParamsResult>)> done) override {
        modeSheets.push_back(russian ? "CP15 ru" : "CP15");
        sheetDistancesKm.push_back(initialDistanceKm);
        windowAnswers.push_back(std::move(done));
    }
    void showCf43Params(Cf43ParamsDialog dialog,
                        std::function<void(std::optional<Cf43Params>)> done) override {
        cf43Dialogs.push_back(dialog);
        cf43Answers.push_back(std::move(done));
    }
    void askMapStepAngle(int stepDeg, bool, std::function<void(std::optional<int>)> done) override {
        angleDialogs.push_back(stepDeg);
        angleAnswers.push_back(std::move(done));
    }
    void pickModeChoice(ModeChoiceSheet sheet,
                        std::function<void(std::optional<std::string>)> done) override {
        choiceSheets.push_back(std::move(sheet));
        choiceAnswers.push_back(std::move(done));
    }
    void pickIsomSymbol(IsomPaletteRequest request,
                        std::function<void(std::optional<std::string>)> done) override {
        palettes.push_back(std::move(request));
        paletteAnswers.push_back(std::move(done));
    }
    std::optional<ViewSize> windowSize() const override { return window; }
    // The settings and help sheets: the request is kept and the sheet waits for its answer.
    void showMapSettings(const MapSettingsRecord& current,
                         std::function<void(std::optional<MapSettingsRecord>)> done) override {
        openedSheets.push_back("map");
        mapSettingsShown = current;
        mapSettingsAnswer = std::move(done);
    }
    void showHelpAndStretch(
        const HelpAndStretchRecord& current,
        std::function<void(std::optional<HelpAndStretchRecord>)> done) override {
        openedSheets.push_back("stretch");
        stretchShown = current;
        stretchAnswer = std::move(done);
    }
    void showTrackColors(const ModeTrackColors& current,
                         std::function<void(std::optional<ModeTrackColors>)> done) override {
        (void)current;
        openedSheets.push_back("colors");
        colorsAnswer = std::move(done);
    }
    void showPlayShowSettings(
        std::chrono::seconds duration, const RgVizPrefs& viz,
        std::function<void(std::optional<PlayShowSettingsRecord>)> done) override {
        (void)duration;
        (void)viz;
        openedSheets.push_back("play");
        playAnswer = std::move(done);
    }
    void showHelpSheet(HelpSheet sheet, std::function<void()> done) override {
        helpSheets.push_back(std::move(sheet));
        done();
    }

    void pickGpsShowChart(GpsShowChoiceFlags flags, std::vector<MetricChannelId> channels,
                          std::function<void(std::optional<GpsShowSelection>)> done) override {
        showChoosers.push_back({flags, std::move(channels), std::move(done)});
    }
    void pickPlayOrigin(PlayOriginSheet sheet,
                        std::function<void(std::optional<int>)> done) override {
        originSheets.push_back({std::move(sheet), std::move(done)});
    }
    void showLegSheet(LegSheetRequest request, std::function<void()> closed) override {
        legSheets.push_back({std::move(request), std::move(closed)});
    }
    void pickCompareParticipants(
        CompareSheetRequest request,
        std::function<void(std::optional<ComparePickResult>)> done) override {
        compareSheets.push_back({std::move(request), std::move(done)});
    }

    void showServerSheet(ServerSheetRequest request, std::function<void()> done) override {
        serverSheets.push_back(std::move(request));
        if (done) {
            done();
        }
    }
    void offerSendToSprint(std::optional<std::vector<std::string>> cubeIds,
                           std::string sessionRef) override {
        sprintOffers.push_back({std::move(cubeIds), std::move(sessionRef)});
    }
    void pickMemorial(MemorialPickerRequest request,
                      std::function<void(std::optional<MemorialPlace>)> done) override {
        memorialPickers.push_back(std::move(request));
        memorialAnswers.push_back(std::move(done));
    }
    void promptNumber(NumberPrompt prompt,
                      std::function<void(std::optional<std::string>)> done) override {
        numberPrompts.push_back(std::move(prompt));
        numberAnswers.push_back(std::move(done));
    }
    void confirm(ConfirmDialog dialog, std::function<void(bool)> done) override {
        confirms.push_back(std::move(dialog));
        confirmAnswers.push_back(std::move(done));
    }
    void pickOption(OptionListRequest request,
                    std::function<void(std::optional<std::size_t>)> done) override {
        optionLists.push_back(std::move(request));
        optionAnswers.push_back(std::move(done));
    }
    void showGpsFitSheet(GpsFitSheet sheet,
                         std::function<void(std::optional<GpsFitChoice>)> done) override {
        fitSheets.push_back(std::move(sheet));
        fitAnswers.push_back(std::move(done));
    }

    std::string lastToast() const { return toasts.empty() ? std::string() : toasts.back(); }

    // Work handed aside (runAside covered, runInBackground not) waits in `held` while this is
    // set, until runHeld runs it; otherwise it runs at once.
    void runAside(std::function<void()> work, std::function<void()> done) override {
        hand({std::move(work), std::move(done), true});
    }
    void runInBackground(std::function<void()> work, std::function<void()> done) override {
        hand({std::move(work), std::move(done), false});
    }
    struct HeldWork {
        std::function<void()> work;
        std::function<void()> done;
        bool covered = false;
    };
    void hand(HeldWork w) {
        if (holdAside) {
            held.push_back(std::move(w));
            return;
        }
        runOne(std::move(w));
    }
    // Runs one work, as on a thread of its own, then its answer.
    void runOne(HeldWork w) {
        working = true;
        runWork(w.work);
        working = false;
        w.done();
    }
    // Runs the held work in order, with what it hands aside in turn; between two turns the
    // window hears the line (hearTheLine), as its event loop would.
    void runHeld() {
        hearTheLine();
        while (!held.empty()) {
            runNextHeld();
        }
    }
    // Runs the next piece of held work and its answer, then hears the line.
    void runNextHeld() {
        HeldWork w = std::move(held.front());
        held.pop_front();
        runOne(std::move(w));
        hearTheLine();
    }
    // The screen going waits for what runs aside, and drops the answers.
    void runHeldDroppingAnswers() {
        for (HeldWork& w : held) {
            runWork(w.work);
        }
        held.clear();
    }
    // While `hearsTheLine` is set (the test's thread is the window's): waits until the flush line
    // has run what was handed to it and runs the word it posted here (deliverPosted), until
    // nothing more comes, as the window's event loop delivers it. How many were delivered.
    std::size_t hearTheLine() {
        std::size_t heard = 0;
        while (hearsTheLine) {
            waitForFileWrites();
            const std::size_t delivered = deliverPosted();
            if (delivered == 0) {
                break;
            }
            heard += delivered;
        }
        return heard;
    }
    // The steps told from inside work aside (as from its thread), each heard by `onStepAside`.
    void busyStep(int ahead) override {
        if (working) {
            stepsAside.push_back(ahead);
            if (onStepAside) {
                onStepAside(ahead);
            }
        }
    }
    // The work itself: on a thread of its own while `workOnItsOwnThread` is set (joined before
    // its answer runs here), counting in `countedAside` the elements of long lists measured
    // there; otherwise here.
    void runWork(const std::function<void()>& work) {
        if (!workOnItsOwnThread) {
            work();
            return;
        }
        std::thread([this, &work] {
            const std::uint64_t before = work_meter::counted();
            work();
            countedAside += work_meter::counted() - before;
        }).join();
    }
    bool holdAside = false;
    std::deque<HeldWork> held;
    bool working = false;
    std::vector<int> stepsAside;
    std::function<void(int ahead)> onStepAside;
    bool workOnItsOwnThread = false;
    std::uint64_t countedAside = 0;
    bool hearsTheLine = false;

    bool shown = true;
    bool keepOfferedChannels = true;
    int changes = 0;
    int pops = 0;
    int metricSheets = 0;
    std::vector<std::string> toasts;
    std::vector<ScenarioCompleteDialog> dialogs;
    std::vector<std::function<void(ScenarioCompleteChoice)>> dialogAnswers;
    std::vector<CubePickerRequest> cubePickers;
    std::vector<std::function<void(std::optional<std::string>)>> cubeAnswers;
    std::vector<std::vector<ScenarioNextChoice>> nextPickers;
    std::vector<std::function<void(std::optional<ScenarioNextChoice>)>> nextAnswers;
    std::vector<std::function<void(std::optional<MetricChannelSet>)>> metricAnswers;
    std::vector<std::string> logSheets;
    struct ParamsSheet {
        CourseParamsEditorInputs inputs;
        std::shared_ptr<CourseParamsState> params;
        std::function<void(bool)> done;
    };
    std::vector<ParamsSheet> paramsSheets;
    std::vector<LandmarkHintPrompt> hintPrompts;
    std::vector<std::function<void(std::optional<std::string>)>> hintAnswers;
    std::vector<LandmarkDialog> landmarkDialogs;
    std::vector<std::function<void(LandmarkDialogChoice)>> landmarkAnswers;
    std::vector<std::function<void(std::optional<SkarboDownload>)>> skarboAnswers;
    // Training modes: the sheets and dialogs opened, each with its waiting answer.
    std::optional<ViewSize> window = ViewSize{1280, 800};
    std::vector<std::string> modeSheets;
    std::vector<double> sheetDistancesKm;
    std::vector<std::function<void(std::optional<HomeRunParamsResult>)>> homeRunAnswers;
    std::vector<std::function<void(std::optional<MarkingParams>)>> markingAnswers;
    std::vector<std::function<void(std::optional<CorridorParamsResult>)>> corridorAnswers;
    std::vector<std::function<void(std::optional<WindowParamsResult>)>> windowAnswers;
    std::vector<Cf43ParamsDialog> cf43Dialogs;
    std::vector<std::function<void(std::optional<Cf43Params>)>> cf43Answers;
    std::vector<int> angleDialogs;
    std::vector<std::function<void(std::optional<int>)>> angleAnswers;
    std::vector<ModeChoiceSheet> choiceSheets;
    std::vector<std::function<void(std::optional<std::string>)>> choiceAnswers;
    std::vector<IsomPaletteRequest> palettes;
    std::vector<std::function<void(std::optional<std::string>)>> paletteAnswers;
    std::vector<std::string> openedSheets;
    std::optional<MapSettingsRecord> mapSettingsShown;
    std::optional<HelpAndStretchRecord> stretchShown;
    std::function<void(std::optional<MapSettingsRecord>)> mapSettingsAnswer;
    std::function<void(std::optional<HelpAndStretchRecord>)> stretchAnswer;
    std::function<void(std::optional<ModeTrackColors>)> colorsAnswer;
    std::function<void(std::optional<PlayShowSettingsRecord>)> playAnswer;
    std::vector<HelpSheet> helpSheets;
    struct ShowChooser {
        GpsShowChoiceFlags flags;
        std::vector<MetricChannelId> channels;
        std::function<void(std::optional<GpsShowSelection>)> done;
    };
    std::vector<ShowChooser> showChoosers;
    struct OriginSheet {
        PlayOriginSheet sheet;
        std::function<void(std::optional<int>)> done;
    };
    std::vector<OriginSheet> originSheets;
    struct LegSheet {
        LegSheetRequest request;
        std::function<void()> closed;
    };
    std::vector<LegSheet> legSheets;
    struct CompareSheet {
        CompareSheetRequest request;
        std::function<void(std::optional<ComparePickResult>)> done;
    };
    std::vector<CompareSheet> compareSheets;
    std::vector<ServerSheetRequest> serverSheets;
    struct SprintOffer {
        std::optional<std::vector<std::string>> cubeIds;
        std::string sessionRef;
    };
    std::vector<SprintOffer> sprintOffers;
    std::vector<MemorialPickerRequest> memorialPickers;
    std::vector<std::function<void(std::optional<MemorialPlace>)>> memorialAnswers;
    std::vector<NumberPrompt> numberPrompts;
    std::vector<std::function<void(std::optional<std::string>)>> numberAnswers;
    std::vector<ConfirmDialog> confirms;
    std::vector<std::function<void(bool)>> confirmAnswers;
    std::vector<OptionListRequest> optionLists;
    std::vector<std::function<void(std::optional<std::size_t>)>> optionAnswers;
    std::vector<GpsFitSheet> fitSheets;
    std::vector<std::function<void(std::optional<GpsFitChoice>)>> fitAnswers;
};

// One cube of the fixture catalogue.
struct CubeSpec {
    std::string id;
    std::string stage = "map";
    std::optional<std::string> output = std::nullopt;
    std::vector<std::string> os{"windows"};
    std::optional<std::string> mode = std::nullopt;
    bool requiresOutputForNext = true;
};

Json cube(const std::string& id, bool required = true);
Json sequence(const std::vector<Json>& steps);
Json parallel(const std::vector<Json>& options, bool fork = false);
Json optional(const Json& child);
Json scenario(const std::string& id, const Json& route, const std::string& entryCube = "CP01");

// The cubes most tests need, with the stages and outputs of the shipped catalogue; "CE01" runs
// only on the phone, so the close-of-run menu here offers Play and Export.
std::vector<CubeSpec> standardCubes();

// How the test's thread stands to the flush line (base/flush_line.h).
enum class TestThread {
    // The window's, as the program has it: it keeps flushes off, so each commit made on it is
    // flushed and published by the flush line, which tells the writer the outcome later (heard
    // through FieldPorts::post), and the work aside runs on threads of its own, which flush their
    // own writes.
    window,
    // Flushes its own writes, as a thread aside does: the window's writes are on disk when the
    // commit returns, as when the line has caught up before the work aside begins.
    flushesItsOwn,
};
std::string testThreadName(const ::testing::TestParamInfo<TestThread>& info);
void PrintTo(TestThread thread, std::ostream* os);

// A controller over fake services (temporary folders, memory preferences, fake timers) and a
// catalogue written into the fake assets.
class FieldFixture : public ::testing::Test {
  protected:
    FieldFixture();
    // The controller's end on the test's thread, then the line's writes waited for.
    ~FieldFixture() override;

    // Runs the whole test, the controller's end included, as the window runs it
    // (TestThread::window); called from the test's constructor, before the controller is made.
    void runAsTheWindow();
    void runAs(TestThread thread) {
        if (thread == TestThread::window) {
            runAsTheWindow();
        }
    }
    bool runsAsTheWindow() const { return keptOff_.has_value(); }
    // What the window's event loop gives between two steps of the user's: the flush line has run
    // everything handed to it and the window has heard all the line told, until nothing more
    // comes. Nothing to do while the test's thread flushes its own writes.
    void settleWrites();
    // The screen goes (the controller's end, on the test's thread), and the writes it handed
    // over are waited for, as the end of the run waits for them.
    void endTheScreen() {
        controller.reset();
        settleWrites();
    }
    // A window double afresh, its work aside run as before.
    void renewPorts();
    // Runs `work` on a thread of its own, which flushes its own writes, and waits for it: what
    // another part of the program does aside (the hub's restore) or another process does.
    static void elsewhere(const std::function<void()>& work);

    // Writes the catalogue, its English texts and the analytics into the assets.
    void putCatalogue(const std::vector<CubeSpec>& cubes, const std::vector<Json>& scenarios);
    // Scenario "S01" (CP01, CP02), "S04" (a pick between two tests, entry cube CP05), "S05" (a
    // fork of CP02 and CQ01) over `standardCubes`.
    void putStandardCatalogue();

    // A started controller; runs the frames start-up scheduled.
    FieldController& open(FieldLaunch launch, std::string_view language = "en");
    // A GPS-only run of `scenarioId` on the track stage of GPS-fact, with `fixes` fixes a second
    // apart from the clock's now.
    FieldController& openOnTheTrackStage(int fixes, std::string scenarioId = "S01",
                                         std::string_view language = "en");
    void runFrames(int rounds = 3);
    void advance(Duration by) { fake.timers.advance(by); }

    // A map image file for setBackgroundFile, on disk as another program left it: `bytes` decode
    // to 640 × 480 through the fake decoder unless its size is set.
    std::filesystem::path writeImageFile(const std::string& bytes = "\x89PNG fixture");
    // `count` fixes appended to `track`, a second apart, going north from where it ends: the long
    // tracks of the save tests.
    static void appendFixes(std::vector<TrackPoint>& track, std::size_t count);
    std::filesystem::path sessionFile() const;
    std::optional<std::string> sessionText() const;
    std::vector<ScenarioSessionLog> archivedLogs() const;
    std::optional<ScenarioSessionLog> activeLog() const;

  private:
    // Outlives everything the test writes through.
    std::optional<FlushesKeptOff> keptOff_;

  protected:
    FakeAppServices fake;
    FakeFieldPorts ports;
    std::unique_ptr<FieldController> controller;
};

// A GPX document of `count` fixes one second apart.
std::string gpxOf(int count, double lat0 = 60.0, double lon0 = 30.0);

}  // namespace korvalt::field_test
