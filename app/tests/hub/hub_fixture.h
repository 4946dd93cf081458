#pragma once

// Small in-code catalogues and a recording window for the hub controller's tests.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/hub/hub_controller.h"
#include "app/hub/hub_ports.h"
#include "app/scenario/scenario_registry.h"
#include "app/services/fake_app_services.h"
#include "base/json.h"

namespace korvalt::hubtest {

// A cube; the family follows the prefix unless given.
Json cube(const std::string& id, std::vector<std::string> os = {"windows"},
          std::optional<std::string> family = std::nullopt,
          std::optional<std::string> mode = std::nullopt);
// A scenario whose route is the given cubes in sequence.
Json scenario(const std::string& id, const std::vector<std::string>& cubes,
              std::vector<std::string> os = {"windows"},
              std::vector<std::string> entryModes = {"mapPlan"},
              std::vector<std::pair<std::string, std::string>> entryCubes = {});

ScenarioRegistry registry(const std::vector<Json>& cubes, const std::vector<Json>& scenarios);
std::string cubesFile(const std::vector<Json>& cubes);
std::string scenariosFile(const std::vector<Json>& scenarios);

// Records what the controller asks of its window.
class RecordingHubPorts final : public HubPorts {
  public:
    struct Opened {
        FieldLaunch launch;
        std::function<void()> closed;
    };
    bool isShown() const override { return shown; }
    void changed() override { ++changes; }
    void toast(const std::string& message) override { toasts.push_back(message); }
    void toastFailure(const std::string& message) override { failures.push_back(message); }
    void openField(FieldLaunch launch, std::function<void()> closed) override {
        opened.push_back({std::move(launch), std::move(closed)});
    }
    void confirmReplaceSession(ReplaceSessionQuestion question,
                               std::function<void(bool)> done) override {
        ++questions;
        lastQuestion = std::move(question);
        done(replaceAnswer);
    }
    void debugLine(const std::string& line) override { debug.push_back(line); }
    void closeApp() override { ++closeRequests; }
    // With `holdAside`, work meant for another thread waits until `runHeldAside`.
    void runAside(std::function<void()> work, std::function<void()> done) override {
        if (!holdAside) {
            work();
            done();
            return;
        }
        aside.push_back({std::move(work), std::move(done)});
    }
    // The work held first, then its continuation, as the window's thread would hear it.
    void runHeldAside() {
        auto [work, done] = std::move(aside.front());
        aside.erase(aside.begin());
        work();
        done();
    }

    bool shown = true;
    bool replaceAnswer = true;
    bool holdAside = false;
    std::vector<std::pair<std::function<void()>, std::function<void()>>> aside;
    int changes = 0;
    int questions = 0;
    std::optional<ReplaceSessionQuestion> lastQuestion;
    int closeRequests = 0;
    std::vector<std::string> toasts;
    // The messages shown as failures.
    std::vector<std::string> failures;
    std::vector<std::string> debug;
    std::vector<Opened> opened;
};

// A controller over fake services with the shipped catalogue and texts loaded from the source
// tree (or the given files).
class HubFixture {
  public:
    HubFixture();
    void useShippedAssets();
    HubController& controller();
    // The hub goes, as with its window; the next controller() is a new start.
    void dropController() { controller_.reset(); }

    FakeAppServices fake;
    RecordingHubPorts ports;

  private:
    std::unique_ptr<HubController> controller_;
};

}  // namespace korvalt::hubtest
