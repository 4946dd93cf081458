#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/field/memorial_dialogs.h"
#include "app/scenario/cube_def.h"
#include "app/scenario/scenario_engine.h"
#include "app/services/map_catalog/skarbo_client.h"
#include "app/view_models/course_params_editor_model.h"
#include "core/import/imported_activity.h"

namespace korvalt {

// The scenario-complete dialog: a dark card (0xFF1E2A24) with the title in white, an optional
// button that opens the session log, and "OK".
struct ScenarioCompleteDialog {
    static constexpr std::uint32_t kBackground = 0xFF1E2A24;
    std::string title;
    // Shown while a log is running; its choice opens the log sheet on that log.
    std::optional<std::string> viewLogLabel;
    std::string okLabel = "OK";
};
enum class ScenarioCompleteChoice { ok, viewLog, dismissed };

// The landmark hint prompt: one text field of up to two lines, "Skip" and "OK".
struct LandmarkHintPrompt {
    std::string title;
    std::string initial;
    std::string placeholder;
    std::string skipLabel;
    std::string okLabel;
};

// The dialog of a planned landmark: its hint, and Hint, Remove and Cancel.
struct LandmarkDialog {
    std::string title;
    std::string content;
    std::string hintLabel;
    std::string removeLabel;
    std::string cancelLabel;
};
enum class LandmarkDialogChoice { hint, remove, cancel };

// The cube picker: a prompt over a list of cubes.
struct CubePickerRequest {
    std::string title;
    std::vector<CubeDef> cubes;
    // The label of each cube, in the order of `cubes`.
    std::vector<std::string> labels;
};

// What the field controller asks of the window: messages, sheets, dialogs, rebuilding the view
// and leaving the screen. Every callback runs at most once, later, on the UI thread; a sheet
// closed without a choice answers none. The controller checks that it is still alive before it
// acts on an answer, so a late answer after the screen went is harmless.
class FieldPorts {
  public:
    virtual ~FieldPorts() = default;

    // The screen is on the window's stack.
    virtual bool isShown() const = 0;
    // The state changed: build the view again.
    virtual void changed() = 0;
    // One message line; a new message replaces the one shown.
    virtual void toast(const std::string& message) = 0;
    // Leaves the field screen for the hub.
    virtual void popScreen() = 0;

    virtual void showScenarioComplete(ScenarioCompleteDialog dialog,
                                      std::function<void(ScenarioCompleteChoice)> done) = 0;
    virtual void pickCube(CubePickerRequest request,
                          std::function<void(std::optional<std::string> cubeId)> done) = 0;
    virtual void pickNextChoice(std::vector<ScenarioNextChoice> choices,
                                std::function<void(std::optional<ScenarioNextChoice>)> done) = 0;
    // The channels of an activity to keep; none when the sheet was closed.
    virtual void pickMetricChannels(const ImportedActivity& activity,
                                    std::function<void(std::optional<MetricChannelSet>)> done) = 0;
    // The hint prompt; none for Skip or a dismissal, else the field's text as typed.
    virtual void promptLandmarkHint(LandmarkHintPrompt prompt,
                                    std::function<void(std::optional<std::string>)> done) = 0;
    // A dismissal answers cancel.
    virtual void showLandmarkDialog(LandmarkDialog dialog,
                                    std::function<void(LandmarkDialogChoice)> done) = 0;
    // The catalogue browser over `client` (which outlives the sheet); none when closed without a
    // download.
    virtual void browseSkarboMaps(SkarboClient& client, bool russian,
                                  std::function<void(std::optional<SkarboDownload>)> done) = 0;
    // The session-log sheet, anchored under the top bar, with that log highlighted.
    virtual void showSessionLogSheet(std::optional<std::string> highlightLogId) = 0;
    // The course-parameters editor over a working copy of `params`: a valid Apply writes the
    // copy back, hands over the distance and the scattering flag, and answers true; anything
    // else answers false and leaves `params` as it was.
    virtual void showCourseParamsEditorSheet(CourseParamsEditorInputs inputs,
                                             std::shared_ptr<CourseParamsState> params,
                                             std::function<void(bool)> done) = 0;

    // ---- Export, personal-account upload and memorials ----
    // The server sheet; `done` once it closes.
    virtual void showServerSheet(ServerSheetRequest request, std::function<void()> done) = 0;
    // After an export: the offer to count it as sprint homework; nothing of it is awaited.
    virtual void offerSendToSprint(std::optional<std::vector<std::string>> cubeIds,
                                   std::string sessionRef) = 0;
    virtual void pickMemorial(MemorialPickerRequest request,
                              std::function<void(std::optional<MemorialPlace>)> done) = 0;
    virtual void promptNumber(NumberPrompt prompt,
                              std::function<void(std::optional<std::string>)> done) = 0;
    virtual void confirm(ConfirmDialog dialog, std::function<void(bool)> done) = 0;
    virtual void pickOption(OptionListRequest request,
                            std::function<void(std::optional<std::size_t>)> done) = 0;
    virtual void showGpsFitSheet(GpsFitSheet sheet,
                                 std::function<void(std::optional<GpsFitChoice>)> done) = 0;
};

}  // namespace korvalt
