/*
 * Implements the field screen's port interface without any window, so a controller can run with
 * nobody to answer it. Requests fall into two groups: some drop their callback unrun, so whatever
 * the caller put in it does not happen, while others run it at once with an empty, false or cancel
 * answer. Those answers arrive synchronously, before the request returns, so the caller's state
 * must be ready beforehand. The classes hold no state of their own; a derived variant swaps the
 * behaviour of a few requests between the two groups.
 */
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/field/field_ports.h"

namespace korvalt {

// A field screen with no window behind it, for tests and benchmarks that drive the controller
// alone: shown, silent, and every dialog answered as cancelled. Subclasses override what they
// watch or answer differently.
class QuietFieldPorts : public FieldPorts {
  public:
    // Reported as shown at all times, so code that asks this before acting takes its
    // visible-screen path.
    bool isShown() const override { return true; }
    void changed() override {}
    void toast(const std::string&) override {}
    void popScreen() override {}
    // The callback is taken by value and left unnamed: it is destroyed uncalled when the request
    // ends, along with what it captured. A test that needs the choice has to override this.
    void showScenarioComplete(ScenarioCompleteDialog,
                              std::function<void(ScenarioCompleteChoice)>) override {}
    void pickCube(CubePickerRequest, std::function<void(std::optional<std::string>)>) override {}
    void pickNextChoice(std::vector<ScenarioNextChoice>,
                        std::function<void(std::optional<ScenarioNextChoice>)>) override {}
    void pickMetricChannels(const ImportedActivity&,
                            std::function<void(std::optional<MetricChannelSet>)>) override {}
    void showSessionLogSheet(std::optional<std::string>) override {}
    void showHomeRunParams(bool, std::function<void(std::optional<HomeRunParamsResult>)>) override {
    }
    void showMarkingParams(bool, std::function<void(std::optional<MarkingParams>)>) override {}
    void showCorridorParams(bool, double,
                            std::function<void(std::optional<CorridorParamsResult>)>) override {}
    void showWindowParams(bool, double,
                          std::function<void(std::optional<WindowParamsResult>)>) override {}
    void showCf43Params(Cf43ParamsDialog, std::function<void(std::optional<Cf43Params>)>) override {
    }
    void askMapStepAngle(int, bool, std::function<void(std::optional<int>)>) override {}
    void pickModeChoice(ModeChoiceSheet, std::function<void(std::optional<std::string>)>) override {
    }
    void pickIsomSymbol(IsomPaletteRequest,
                        std::function<void(std::optional<std::string>)>) override {}
    // No size at all, rather than a zero size, so callers go through their branch for an unknown
    // window.
    std::optional<ViewSize> windowSize() const override { return std::nullopt; }
    // There is no result to hand back; running the callback only tells the caller that the sheet
    // is over. It must hold a target, since calling an empty std::function throws
    // std::bad_function_call.
    void showServerSheet(ServerSheetRequest, std::function<void()> done) override { done(); }
    void offerSendToSprint(std::optional<std::vector<std::string>>, std::string) override {}
    void pickMemorial(MemorialPickerRequest,
                      std::function<void(std::optional<MemorialPlace>)> done) override {
        done(std::nullopt);
    }
    void promptNumber(NumberPrompt, std::function<void(std::optional<std::string>)> done) override {
        done(std::nullopt);
    }
    void confirm(ConfirmDialog, std::function<void(bool)> done) override { done(false); }
    // An empty optional is distinct from index 0, so no option counts as picked.
    void pickOption(OptionListRequest,
                    std::function<void(std::optional<std::size_t>)> done) override {
        done(std::nullopt);
    }
    void showGpsFitSheet(GpsFitSheet,
                         std::function<void(std::optional<GpsFitChoice>)> done) override {
        done(std::nullopt);
    }
    void promptLandmarkHint(LandmarkHintPrompt,
                            std::function<void(std::optional<std::string>)> done) override {
        done(std::nullopt);
    }
    // This callback takes a plain enum, not an optional, so cancelling needs its own enumerator.
    void showLandmarkDialog(LandmarkDialog,
                            std::function<void(LandmarkDialogChoice)> done) override {
        done(LandmarkDialogChoice::cancel);
    }
    void browseSkarboMaps(SkarboClient&, bool,
                          std::function<void(std::optional<SkarboDownload>)> done) override {
        done(std::nullopt);
    }
    void showCourseParamsEditorSheet(CourseParamsEditorInputs, std::shared_ptr<CourseParamsState>,
                                     std::function<void(bool)> done) override {
        done(false);
    }
    void pickGpsShowChart(GpsShowChoiceFlags, std::vector<MetricChannelId>,
                          std::function<void(std::optional<GpsShowSelection>)> done) override {
        done(std::nullopt);
    }
    void pickPlayOrigin(PlayOriginSheet, std::function<void(std::optional<int>)> done) override {
        done(std::nullopt);
    }
    void showLegSheet(LegSheetRequest, std::function<void()> closed) override { closed(); }
    void pickCompareParticipants(
        CompareSheetRequest, std::function<void(std::optional<ComparePickResult>)> done) override {
        done(std::nullopt);
    }
};

// The quiet window of the import benchmarks: it takes every channel an import offers, and leaves
// the landmark sheets and the map catalogue open, never answered.
class ImportingFieldPorts : public QuietFieldPorts {
  public:
    // Unlike the base, which drops this callback, this one answers, so the steps an import keeps
    // in it run before the call returns. The activity is read only during the call.
    void pickMetricChannels(const ImportedActivity& a,
                            std::function<void(std::optional<MetricChannelSet>)> done) override {
        done(a.channels);
    }
    // Overridden to withhold the base's immediate empty answer: the callback is dropped, so
    // neither a hint nor a cancellation reaches the caller.
    void promptLandmarkHint(LandmarkHintPrompt,
                            std::function<void(std::optional<std::string>)>) override {}
    void showLandmarkDialog(LandmarkDialog, std::function<void(LandmarkDialogChoice)>) override {}
    // Dropping the callback also keeps the caller's cancel path from running, which the base would
    // trigger at once.
    void browseSkarboMaps(SkarboClient&, bool,
                          std::function<void(std::optional<SkarboDownload>)>) override {}
};

}  // namespace korvalt
