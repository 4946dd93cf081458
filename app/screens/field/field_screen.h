#pragma once

#include <functional>
#include <future>
#include <memory>
#include <vector>

#include "app/field/field_controller.h"
#include "app/field/field_launch.h"
#include "app/field/field_ports.h"
#include "app/services/app_services.h"
#include "app/view_models/busy_cover_model.h"
#include "app/views/screen.h"

class QLabel;
class QStackedLayout;

namespace korvalt {

class BusyCover;
class CognitiveStageHost;
class FieldTopBar;
class MapStageWidget;
class ShowChartBody;
class ScenarioFooterBar;
class ShowModeBanner;
class TrainingModeOverlays;

// The field screen: the top bar over the body (the hint while no map is loaded, else the map
// stage with the footer, the Show banner, the anchor count and the playback slider over it).
// Everything it shows comes from its FieldController and every input goes to it; the screen only
// draws and opens the sheets and dialogs the controller asks for. Closing the window runs Exit
// first.
class FieldScreen : public Screen, public FieldPorts {
    Q_OBJECT

  public:
    // The screen's background.
    static constexpr QRgb kBackground = 0xFF121212;

    FieldScreen(AppServices services, FieldLaunch launch, QWidget* parent = nullptr);
    ~FieldScreen() override;

    FieldController& controller() { return *controller_; }
    // Work runs aside and the screen takes no input.
    bool busy() const { return coverModel_.covered(); }
    // The cover over the screen while work runs aside; null before the first.
    BusyCover* busyCover() const { return busyCover_; }
    // Runs first in each covered work aside, on its thread: a test holds the work there while
    // it looks at the window meanwhile. Set and cleared while no work runs.
    static void setAsideGate(std::function<void()> gate) { asideGate_ = std::move(gate); }
    // Takes the window's close as Exit: the saves asked before are written in order, then
    // Exit's; once it is written the window may go (the log's close goes on until the screen
    // goes). A failed save is told and asks: staying keeps the window open. The close is final:
    // a cover up then stays until the window goes, and Exit already under way is joined, not
    // left to take the screen off the window that is closing.
    void finishBeforeClose(std::function<void(bool close)> done) override;
    bool holdsClose() const override;
    // Exit's save still runs, and is waited for; when it fails, the screen leaves without asking.
    void endUnattended() override;
    QString writeFailedText(const WriteFailure& failure) const override;
    HelpLang language() const override;

  protected:
    void started() override;
    void onLifecycle(ScreenLifecycle state) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

    // FieldPorts: what the controller asks of the window.
    bool isShown() const override { return isMounted(); }
    void changed() override;
    void toast(const std::string& message) override;
    void toastFailure(const std::string& message) override;
    void popScreen() override { pop(); }
    void showScenarioComplete(ScenarioCompleteDialog dialog,
                              std::function<void(ScenarioCompleteChoice)> done) override;
    void pickCube(CubePickerRequest request,
                  std::function<void(std::optional<std::string>)> done) override;
    void pickNextChoice(std::vector<ScenarioNextChoice> choices,
                        std::function<void(std::optional<ScenarioNextChoice>)> done) override;
    void pickMetricChannels(const ImportedActivity& activity,
                            std::function<void(std::optional<MetricChannelSet>)> done) override;
    void promptLandmarkHint(LandmarkHintPrompt prompt,
                            std::function<void(std::optional<std::string>)> done) override;
    void showLandmarkDialog(LandmarkDialog dialog,
                            std::function<void(LandmarkDialogChoice)> done) override;
    void browseSkarboMaps(SkarboClient& client, bool russian,
                          std::function<void(std::optional<SkarboDownload>)> done) override;
    void showSessionLogSheet(std::optional<std::string> logId) override;
    void showCourseParamsEditorSheet(CourseParamsEditorInputs inputs,
                                     std::shared_ptr<CourseParamsState> params,
                                     std::function<void(bool)> done) override;
    void pickGpsShowChart(GpsShowChoiceFlags flags, std::vector<MetricChannelId> channels,
                          std::function<void(std::optional<GpsShowSelection>)> done) override;
    void pickPlayOrigin(PlayOriginSheet sheet,
                        std::function<void(std::optional<int>)> done) override;
    void showLegSheet(LegSheetRequest request, std::function<void()> closed) override;
    void pickCompareParticipants(
        CompareSheetRequest request,
        std::function<void(std::optional<ComparePickResult>)> done) override;

    // Training modes (training_mode_overlays.h).
    void showHomeRunParams(bool russian,
                           std::function<void(std::optional<HomeRunParamsResult>)> done) override;
    void showMarkingParams(bool russian,
                           std::function<void(std::optional<MarkingParams>)> done) override;
    void showCorridorParams(bool russian, double initialDistanceKm,
                            std::function<void(std::optional<CorridorParamsResult>)> done) override;
    void showWindowParams(bool russian, double initialDistanceKm,
                          std::function<void(std::optional<WindowParamsResult>)> done) override;
    void showCf43Params(Cf43ParamsDialog dialog,
                        std::function<void(std::optional<Cf43Params>)> done) override;
    void askMapStepAngle(int stepDeg, bool russian,
                         std::function<void(std::optional<int>)> done) override;
    void pickModeChoice(ModeChoiceSheet sheet,
                        std::function<void(std::optional<std::string>)> done) override;
    void pickIsomSymbol(IsomPaletteRequest request,
                        std::function<void(std::optional<std::string>)> done) override;
    std::optional<ViewSize> windowSize() const override;
    void showMapSettings(const MapSettingsRecord& current,
                         std::function<void(std::optional<MapSettingsRecord>)> done) override;
    void showHelpAndStretch(const HelpAndStretchRecord& current,
                            std::function<void(std::optional<HelpAndStretchRecord>)> done) override;
    void showTrackColors(const ModeTrackColors& current,
                         std::function<void(std::optional<ModeTrackColors>)> done) override;
    void showPlayShowSettings(
        std::chrono::seconds duration, const RgVizPrefs& viz,
        std::function<void(std::optional<PlayShowSettingsRecord>)> done) override;
    void showHelpSheet(HelpSheet sheet, std::function<void()> done) override;
    void showServerSheet(ServerSheetRequest request, std::function<void()> done) override;
    void offerSendToSprint(std::optional<std::vector<std::string>> cubeIds,
                           std::string sessionRef) override;
    void pickMemorial(MemorialPickerRequest request,
                      std::function<void(std::optional<MemorialPlace>)> done) override;
    void promptNumber(NumberPrompt prompt,
                      std::function<void(std::optional<std::string>)> done) override;
    void confirm(ConfirmDialog dialog, std::function<void(bool)> done) override;
    void pickOption(OptionListRequest request,
                    std::function<void(std::optional<std::size_t>)> done) override;
    void showGpsFitSheet(GpsFitSheet sheet,
                         std::function<void(std::optional<GpsFitChoice>)> done) override;
    // On a thread of its own; the screen takes no input until `done` has run.
    void runAside(std::function<void()> work, std::function<void()> done) override;
    // On a thread of its own, taking input meanwhile.
    void runInBackground(std::function<void()> work, std::function<void()> done) override;
    void runAsideAs(BusyWork what, std::function<void()> work, std::function<void()> done) override;
    void busyStep(int ahead) override;
    // Queued to this screen's thread: dropped unheard when the screen has gone meanwhile.
    void post(std::function<void()> f) override;

  private:
    void rebuild();
    void placeOverlays();
    TrainingModeOverlays& modeOverlays();
    // The scenario texts of the screen; an empty table until they are loaded.
    const ScenarioCopy& scenarioCopy() const;

    AppServices services_;
    std::unique_ptr<FieldController> controller_;
    FieldTopBar* topBar_;
    QWidget* body_;
    QStackedLayout* bodyPages_;
    QWidget* hintPage_;
    QLabel* hint_;
    ScenarioFooterBar* footer_;
    MapStageWidget* map_;
    // The current cognitive cube's test in place of the map.
    CognitiveStageHost* cognitive_;
    ShowChartBody* showBody_;
    bool rebuildQueued_ = false;
    std::unique_ptr<TrainingModeOverlays> modeOverlays_;
    // Work running aside; the screen waits for it before the controller goes, as the work uses
    // the controller's stores and the services.
    std::vector<std::future<void>> aside_;
    // Exit was clicked where it shows through the cover (the export under way given up at
    // once): it is taken once the work under the cover has ended, under the same cover, unless
    // the window's close, which is Exit itself, came meanwhile.
    bool exitAfterCover_ = false;
    // Exit clicked through the cover is under way: the cover stays up until the screen leaves,
    // or the user stays after a failed save.
    bool leavingUnderCover_ = false;
    // Lies over the screen while work runs aside, taking the pointer and the keys.
    BusyCover* busyCover_ = nullptr;
    // Covered work nobody named is a save: the periodic saves are not covered, Exit's and an
    // open's are.
    BusyCoverModel coverModel_{BusyWork::saving};
    // The hint of the empty stage waits for the start: until then the screen cannot know
    // whether a session is about to open.
    bool started_ = false;
    // The window's close was asked and not refused: the cover stays up until the window goes.
    bool closing_ = false;
    static inline std::function<void()> asideGate_;
    void startAside(std::function<void()> work, std::function<void()> done, bool covered);
    // The cover as the model has it now, in the screen's language.
    void showCover();
    // The last covered work has ended: Exit clicked through the cover is taken under it, or
    // the cover goes.
    void coveredWorkEnded();
    // The cover goes, and what lies beneath it is the user's again.
    void uncover();
};

}  // namespace korvalt
