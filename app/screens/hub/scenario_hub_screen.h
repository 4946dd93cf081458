#pragma once

#include <QPointer>

#include <functional>
#include <future>
#include <memory>
#include <vector>

#include "app/field/field_launch.h"
#include "app/hub/hub_controller.h"
#include "app/hub/hub_ports.h"
#include "app/services/app_services.h"
#include "app/view_models/busy_cover_model.h"
#include "app/views/busy_cover.h"
#include "app/views/screen.h"

class QLabel;
class QProgressBar;
class QStackedLayout;
class QToolButton;

namespace korvalt {

class HubMiddleSection;
class HubSprintCard;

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

    QString writeFailedText(const WriteFailure& failure) const override;
    HelpLang language() const override;

    // HubPorts.
    bool isShown() const override { return isMounted(); }
    void changed() override;
    void toast(const std::string& message) override;
    void toastFailure(const std::string& message) override;
    void openField(FieldLaunch launch, std::function<void()> closed) override;
    void confirmReplaceSession(ReplaceSessionQuestion question,
                               std::function<void(bool)> done) override;
    void debugLine(const std::string& line) override;
    void closeApp() override;
    // On a thread of its own; the hub takes no input until `done` has run.
    void runAside(std::function<void()> work, std::function<void()> done) override;
    void runAsideAs(BusyWork what, std::function<void()> work, std::function<void()> done) override;
    void busyStep(int ahead) override;
    // Work aside runs on the calling thread, its answer still queued, while this is set: for a
    // forked child, which has one thread and must not wait on locks the others held.
    static void setRunAsideInline(bool inline_) { runAsideInline_ = inline_; }
    // Runs first in each work aside, on its thread: a test holds the work there while it looks
    // at the window meanwhile. Set and cleared while no work runs.
    static void setAsideGate(std::function<void()> gate) { asideGate_ = std::move(gate); }
    // Work runs aside and the hub takes no input.
    bool busy() const { return coverModel_.covered(); }
    // The cover over the hub and its sheets while work runs aside; null before the first.
    BusyCover* busyCover() const { return busyCover_; }

  protected:
    void started() override;
    // Notes the first paint of the middle section with the catalogue in it.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void refresh();
    // The settings button's own action: the settings sheet over the hub's current values.
    void openSettingsSheet();
    std::function<void(std::function<void()>)> askReplaceSession();
    RestoreKvtAtHub restorePackageAside();
    // The cover as the model has it now, in the hub's language.
    void showCover();
    // The answer of work that ran aside, then the cover down unless the answer started more.
    void finishAside(std::function<void()>& done);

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
    QPointer<HubSprintCard> sprintCard_;
    HubMiddleSection* middle_;
    // Work running aside; the screen waits for it before it goes, as the work uses its services.
    std::vector<std::future<void>> aside_;
    static inline bool runAsideInline_ = false;
    static inline std::function<void()> asideGate_;
    // Lies over the hub and the sheets open over it while work runs aside, taking the pointer
    // and the keys: disabling every widget of the hub instead restyled and repainted all of them
    // in one long frame. It belongs to the window's stack, above the sheets' layer.
    QPointer<BusyCover> busyCover_;
    BusyCoverModel coverModel_;
};

}  // namespace korvalt
