#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/field/memorial_dialogs.h"
#include "app/scenario/corridor_session.h"
#include "app/scenario/cube_def.h"
#include "app/scenario/home_run_session.h"
#include "app/scenario/marking_session.h"
#include "app/scenario/scenario_engine.h"
#include "app/services/account/isom_catalog_info.h"
#include "app/services/map_catalog/skarbo_client.h"
#include "app/services/rg_viz_prefs.h"
#include "app/services/track_color_prefs.h"
#include "app/view_models/busy_work.h"
#include "app/view_models/compare_participants_model.h"
#include "app/view_models/course_params_editor_model.h"
#include "app/view_models/field_settings_draft.h"
#include "app/view_models/play_show_settings_model.h"
#include "app/view_models/show_choice_rows.h"
#include "core/geo/layout_sizes.h"
#include "core/geo/leg_stats.h"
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
// The CF43 dialog ("Screen = map"): the coverage radius and the "Record route" switch.
struct Cf43ParamsDialog {
    bool russian = false;
    double radiusM = 1000;
    bool recordRoute = true;
};
struct Cf43Params {
    double radiusM = 1000;
    bool recordRoute = true;
};

// The ISOM symbol palette of CP10, over the catalogue with the session's filters.
struct IsomPaletteRequest {
    std::vector<IsomCategoryInfo> categories;
    std::vector<IsomSymbolInfo> symbols;
    std::optional<std::string> categoryFilter;
    std::optional<std::string> typeFilter;
    bool selectedOnly = false;
    bool russian = false;
    std::vector<std::string> usedCodes;
};

// A dark bottom sheet of one-line rows; a tap answers the row's key.
struct ModeChoiceSheet {
    std::string name;
    std::string title;
    std::vector<std::string> keys;
    std::vector<std::string> labels;
    // The row shown selected.
    std::optional<std::string> selectedKey;
};

// The cube picker: a prompt over a list of cubes.
// The cubes to pick from, listed by their titles in this order under the prompt; no heading
// without one.
struct CubePickerRequest {
    std::optional<std::string> prompt;
    std::vector<CubeDef> cubes;
};

// One line of a help sheet: the label in bold, ": ", then the text dimmed. Both are plain text.
struct HelpLine {
    std::string label;
    std::string text;

    bool operator==(const HelpLine&) const = default;
};

// A help sheet in the field sheet frame: the title in bold, the lines, and a button that closes
// it.
struct HelpSheet {
    std::string title;
    std::vector<HelpLine> lines;
    std::string okLabel = "OK";

    bool operator==(const HelpSheet&) const = default;
};

// The "Start from" sheet of the play stage: one row per place the replay can start from.
struct PlayOriginSheet {
    struct Row {
        std::string label;
        // -1 for the course start, else the analysis control's index.
        int origin = -1;
    };
    std::string title;
    std::vector<Row> rows;
    int selectedOrigin = -1;
};

// A compared competitor's time on one leg.
struct LegCompetitorTime {
    std::string name;
    double tLegSec = 0.0;
};

// The leg analysis sheet of one leg; its two actions run on the controller while it lives.
struct LegSheetRequest {
    std::optional<std::string> comment;
    bool russian = false;
    LegStat leg;
    // Fastest first.
    std::vector<LegCompetitorTime> competitors;
    std::function<void(const std::string&)> saveComment;
    std::function<void()> playFromHere;
};

// The competitors offered for comparison, those already on the map picked.
struct CompareSheetRequest {
    InsertionOrderedSet<std::string> shownIds;
    bool russian = false;
    std::vector<CompareParticipant> candidates;
    double handicapPercent = 100;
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
    // A failure the user must read: the messages that follow at once do not replace it.
    virtual void toastFailure(const std::string& message) { toast(message); }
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
    // The catalogue browser over `client` (which outlives the sheet); none when closed without
    // a download.
    virtual void browseSkarboMaps(SkarboClient& client, bool russian,
                                  std::function<void(std::optional<SkarboDownload>)> done) = 0;
    // The session-log sheet, anchored under the top bar, with that log highlighted.
    virtual void showSessionLogSheet(std::optional<std::string> highlightLogId) = 0;
    // The course-parameters editor on `params`, changed in place when it opens (the number of
    // slots), at Apply (even a refused one) and by a protocol import; every typed length goes
    // to the inputs' distance callback at once. A valid Apply hands over the scattering flag
    // and answers true; Cancel answers false and undoes nothing.
    virtual void showCourseParamsEditorSheet(CourseParamsEditorInputs inputs,
                                             std::shared_ptr<CourseParamsState> params,
                                             std::function<void(bool)> done) = 0;

    // ---- Training modes: their parameter sheets, dialogs and pickers; none when closed
    // without a result.
    virtual void showHomeRunParams(
        bool russian, std::function<void(std::optional<HomeRunParamsResult>)> done) = 0;
    virtual void showMarkingParams(bool russian,
                                   std::function<void(std::optional<MarkingParams>)> done) = 0;
    virtual void showCorridorParams(
        bool russian, double initialDistanceKm,
        std::function<void(std::optional<CorridorParamsResult>)> done) = 0;
    virtual void showWindowParams(bool russian, double initialDistanceKm,
                                  std::function<void(std::optional<WindowParamsResult>)> done) = 0;
    // Answers the pending values on OK.
    virtual void showCf43Params(Cf43ParamsDialog dialog,
                                std::function<void(std::optional<Cf43Params>)> done) = 0;
    // The CP11 step dialog; answers a whole number 1 .. 180 on OK.
    virtual void askMapStepAngle(int stepDeg, bool russian,
                                 std::function<void(std::optional<int>)> done) = 0;
    virtual void pickModeChoice(ModeChoiceSheet sheet,
                                std::function<void(std::optional<std::string>)> done) = 0;
    // The chosen symbol code.
    virtual void pickIsomSymbol(IsomPaletteRequest request,
                                std::function<void(std::optional<std::string>)> done) = 0;
    // The window's size; none while unknown.
    virtual std::optional<ViewSize> windowSize() const = 0;

    // The settings sheets of the top bar and the help sheet. A window without them answers as
    // if the sheet were cancelled at once.
    virtual void showMapSettings(const MapSettingsRecord& current,
                                 std::function<void(std::optional<MapSettingsRecord>)> done) {
        (void)current;
        done(std::nullopt);
    }
    virtual void showHelpAndStretch(const HelpAndStretchRecord& current,
                                    std::function<void(std::optional<HelpAndStretchRecord>)> done) {
        (void)current;
        done(std::nullopt);
    }
    virtual void showTrackColors(const ModeTrackColors& current,
                                 std::function<void(std::optional<ModeTrackColors>)> done) {
        (void)current;
        done(std::nullopt);
    }
    virtual void showPlayShowSettings(
        std::chrono::seconds duration, const RgVizPrefs& viz,
        std::function<void(std::optional<PlayShowSettingsRecord>)> done) {
        (void)duration;
        (void)viz;
        done(std::nullopt);
    }
    // `done` runs once the sheet has closed.
    virtual void showHelpSheet(HelpSheet sheet, std::function<void()> done) {
        (void)sheet;
        done();
    }
    // Show and Play: the Show chooser, the "Start from" sheet (answers the origin), the leg
    // sheet
    // (`closed` runs once it has gone) and the compare sheet.
    virtual void pickGpsShowChart(GpsShowChoiceFlags flags, std::vector<MetricChannelId> channels,
                                  std::function<void(std::optional<GpsShowSelection>)> done) = 0;
    virtual void pickPlayOrigin(PlayOriginSheet sheet,
                                std::function<void(std::optional<int>)> done) = 0;
    virtual void showLegSheet(LegSheetRequest request, std::function<void()> closed) = 0;
    virtual void pickCompareParticipants(
        CompareSheetRequest request,
        std::function<void(std::optional<ComparePickResult>)> done) = 0;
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
    // Runs `work` away from the window's thread, so that the window keeps answering while it
    // runs, then `done` on the window's thread; the screen shows that it is busy and takes no
    // input in between. `work` must not throw and must touch nothing that the window's thread
    // changes meanwhile. Where no other thread is to be had, both run at once, in order.
    virtual void runAside(std::function<void()> work, std::function<void()> done) {
        work();
        done();
    }
    // As runAside, but the screen goes on taking input meanwhile (a save of what was taken
    // before).
    virtual void runInBackground(std::function<void()> work, std::function<void()> done) {
        work();
        done();
    }
    // As runAside, saying what the work is: the busy cover names it in the screen's language
    // ("Opening the session…"), and covered work started before the cover goes, unnamed, goes
    // on under that name. Covered work nobody named is taken for a save.
    virtual void runAsideAs(BusyWork what, std::function<void()> work, std::function<void()> done) {
        (void)what;
        runAside(std::move(work), std::move(done));
    }
    // A step of the covered work begins and `ahead` more are known to follow it: the busy cover
    // shows how far the work has come. May be called from the work's own thread; nothing
    // happens while no work is covered.
    virtual void busyStep(int ahead) { (void)ahead; }
    // Runs `f` later on the window's thread; callable from any thread (the flush line tells a
    // write's outcome on its own). A window runs it from its event loop; without one it waits
    // here until the owner's thread calls deliverPosted.
    virtual void post(std::function<void()> f) {
        const std::lock_guard lock(posted_.mutex);
        posted_.work.push_back(std::move(f));
    }
    // Runs what was posted here so far, in order, on the calling thread (the window's); how many.
    std::size_t deliverPosted() {
        std::size_t delivered = 0;
        for (;;) {
            std::function<void()> f;
            {
                const std::lock_guard lock(posted_.mutex);
                if (posted_.work.empty()) {
                    return delivered;
                }
                f = std::move(posted_.work.front());
                posted_.work.pop_front();
            }
            f();
            ++delivered;
        }
    }

  private:
    // What waits for deliverPosted. A window assigned anew keeps what was posted to it.
    struct Posted {
        Posted() = default;
        Posted(const Posted&) {}
        Posted& operator=(const Posted&) { return *this; }
        std::mutex mutex;
        std::deque<std::function<void()>> work;
    };
    Posted posted_;
};

}  // namespace korvalt
