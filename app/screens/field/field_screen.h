#pragma once

#include <memory>

#include "app/field/field_controller.h"
#include "app/field/field_launch.h"
#include "app/field/field_ports.h"
#include "app/services/app_services.h"
#include "app/views/screen.h"

class QLabel;
class QStackedLayout;

namespace korvalt {

class MapStageWidget;
class PlainFieldTopBar;
class ScenarioFooterBar;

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
    // Saves and ends the log as Exit does, without leaving: the window is going anyway.
    void finishBeforeClose(std::function<void()> done) override;

  protected:
    void started() override;
    void onLifecycle(ScreenLifecycle state) override;
    void keyPressEvent(QKeyEvent* event) override;

    // FieldPorts: what the controller asks of the window.
    bool isShown() const override { return isMounted(); }
    void changed() override;
    void toast(const std::string& message) override;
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

  private:
    void rebuild();

    AppServices services_;
    std::unique_ptr<FieldController> controller_;
    PlainFieldTopBar* topBar_;
    QWidget* body_;
    QStackedLayout* bodyPages_;
    QWidget* hintPage_;
    QLabel* hint_;
    ScenarioFooterBar* footer_;
    MapStageWidget* map_;
    bool rebuildQueued_ = false;
};

}  // namespace korvalt
