#pragma once

#include <QPointer>

#include <functional>
#include <memory>

#include "app/field/field_launch.h"
#include "app/hub/hub_controller.h"
#include "app/hub/hub_ports.h"
#include "app/services/app_services.h"
#include "app/views/screen.h"

class QLabel;
class QProgressBar;
class QStackedLayout;
class QToolButton;

namespace korvalt {

class HubMiddleSection;

// The home screen: the title row with the settings button, the sprint card's place and the
// middle section, on a pale blue ground. It starts after its first frame, shows only a waiting
// indicator until then (or the reason the start failed), and is the only way into the field
// screen.
class ScenarioHubScreen : public Screen, public HubPorts {
    Q_OBJECT

  public:
    static constexpr QRgb kBackground = 0xFFE3F2FD;
    // Makes the field screen for a launch; tests record the launches instead.
    using FieldScreenFactory = std::function<Screen*(FieldLaunch)>;

    ScenarioHubScreen(AppServices services, FieldScreenFactory makeFieldScreen = {},
                      QWidget* parent = nullptr);
    ~ScenarioHubScreen() override;

    HubController& controller() { return *controller_; }
    HubMiddleSection* middleSection() const { return middle_; }
    // The settings button's action; the settings sheet sets it.
    void setSettingsHandler(std::function<void()> handler) { onSettings_ = std::move(handler); }
    // Where the sprint card goes.
    QWidget* sprintCardSlot() const { return sprintSlot_; }

    // Loads the catalogue, texts and progress and builds the middle section, once; the program
    // calls it before the window is first shown, so the first frame is the hub itself. Otherwise
    // the hub starts after its first frame.
    void startOnce();

    // HubPorts.
    bool isShown() const override { return isMounted(); }
    void changed() override;
    void toast(const std::string& message) override;
    void openField(FieldLaunch launch, std::function<void()> closed) override;
    void confirmReplaceSession(ReplaceSessionQuestion question,
                               std::function<void(bool)> done) override;
    void debugLine(const std::string& line) override;
    void closeApp() override;

  protected:
    void started() override;
    // Notes the first paint of the middle section with the catalogue in it.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void refresh();
    // The settings button's own action: the settings sheet over the hub's current values.
    void openSettingsSheet();
    std::function<void(std::function<void()>)> askReplaceSession();

    AppServices services_;
    FieldScreenFactory makeFieldScreen_;
    std::unique_ptr<HubController> controller_;
    std::function<void()> onSettings_;
    QStackedLayout* pages_;
    QProgressBar* waiting_;
    QLabel* failure_;
    QLabel* title_;
    QToolButton* settings_;
    QWidget* sprintSlot_;
    bool startCalled_ = false;
    QPointer<QWidget> sprintCard_;
    std::shared_ptr<const ScenarioCopy> sprintCopy_;
    HubMiddleSection* middle_;
};

}  // namespace korvalt
