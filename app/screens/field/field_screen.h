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

class CompassInfoPanel;
class FieldMapPreview;
class PlainFieldTopBar;
class ScenarioFooterBar;
class ShowModeBanner;

// The field screen: the top bar over the body (the hint while no map is loaded, else the map),
// with the footer, the Show banner and the anchor count over it. Everything it shows comes from
// its FieldController and every input goes to it; the screen only draws and opens the sheets
// and dialogs the controller asks for. Closing the window runs Exit first.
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
    void resizeEvent(QResizeEvent* event) override;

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
    void showSessionLogSheet(std::optional<std::string> logId) override;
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

  private:
    void rebuild();
    void placeOverlays();

    AppServices services_;
    std::unique_ptr<FieldController> controller_;
    PlainFieldTopBar* topBar_;
    QWidget* body_;
    QStackedLayout* bodyPages_;
    QWidget* hintPage_;
    QLabel* hint_;
    ScenarioFooterBar* footer_;
    FieldMapPreview* map_;
    ShowModeBanner* banner_;
    CompassInfoPanel* anchors_;
    bool rebuildQueued_ = false;
};

}  // namespace korvalt
