// The track stage's command row: the cognitive tests, the CF43 screen map, the marking runner,
// the memorial cubes, and the leg tools or the GPS-fact export by work mode.

#include "app/field/field_controller.h"
#include "app/scenario/cognitive_stub_session.h"
#include "app/scenario/corridor_memory_lite_session.h"
#include "app/scenario/fragment_match_lite_session.h"
#include "app/scenario/isom_find_by_desc_session.h"
#include "app/scenario/isom_legend_find_session.h"
#include "app/scenario/isom_quiz_session.h"
#include "app/scenario/isom_set_reproduce_session.h"
#include "app/scenario/map_click_session.h"
#include "app/scenario/map_fragment_session.h"
#include "app/scenario/marking_session.h"
#include "app/scenario/odd_zoom_lite_session.h"
#include "app/scenario/visual_memory_session.h"
#include "app/services/cq01_mastery_record.h"
#include "app/services/memorial_store.h"

namespace korvalt {

namespace {

// Builds the track stage's row of command buttons from the current session state. The selected
// cube decides first: each cube branch returns its own row, and the work mode is consulted when no
// cube branch matched. Enabled and selected flags are a snapshot taken while the row is built,
// whereas taps are bound through tapTo to controller methods or to lambdas that receive the
// controller. The cognitive sessions are first reduced to one started-and-finished state, so a
// single block of code serves their different types. The leg tools are a separate method because
// the cube row uses them as well.
FieldAction trackAction(std::string label, IconId icon, bool enabled, bool selected,
                        std::function<void()> onTap) {
    FieldAction a;
    a.enabled = enabled;
    a.icon = icon;
    a.label = std::move(label);
    a.onTap = std::move(onTap);
    a.selected = selected;
    return a;
}

// Where a cognitive test stands: started, and finished (solved or stopped).
struct TestState {
    // Both flags are copied as the session reports them, so a reader must not assume that one is
    // the opposite of the other. CQ07 is the exception, where done is computed and running is its
    // negation.
    bool running = false;
    bool done = false;
};

// An empty result means that no session object exists, which differs from a session that exists
// but is not running. The sessions share no base class here; a type fits as long as it has
// running() and done().
template <class Session>
std::optional<TestState> stateOf(const std::unique_ptr<Session>& session) {
    if (!session) {
        return std::nullopt;
    }
    return TestState{session->running(), session->done()};
}

// Each test keeps its session in its own field, so the id has to be mapped by hand. A cognitive
// cube without a branch here yields nullopt and its row looks as if the test was never started:
// Start enabled, Stop disabled.
std::optional<TestState> cognitiveState(const FieldSession::Cognitive& c, std::string_view id) {
    if (id == "CQ01")
        return stateOf(c.cq01);
    if (id == "CQ02")
        return stateOf(c.cq02);
    if (id == "CQ03")
        return stateOf(c.cq03);
    if (id == "CQ04")
        return stateOf(c.cq04);
    if (id == "CQ05")
        return stateOf(c.cq05);
    if (id == "CQ06")
        return stateOf(c.cq06);
    // This session is read through its phase instead of running() and done(), so it cannot go
    // through stateOf. The null check has to come before phase() is called.
    if (id == "CQ07") {
        if (!c.cq07) {
            return std::nullopt;
        }
        // The point-on-map test runs from its authoring until its phase is done.
        const bool done = c.cq07->phase() == MapClickPhase::done;
        return TestState{!done, done};
    }
    if (id == "CQ08")
        return stateOf(c.cq08);
    if (id == "CQ09")
        return stateOf(c.cq09);
    if (id == "CQ10")
        return stateOf(c.cq10);
    return std::nullopt;
}

}  // namespace

// The order of the branches matters, since the first match returns. A cube with its own row
// therefore shows it in whatever work mode is set, and the work mode rows at the end are the
// fallback.
std::vector<FieldAction> FieldController::trackStageActions() {
    const bool ru = s_.scenario.lang == HelpLang::ru;
    const auto tr = [ru](const char* en, const char* r) { return std::string(ru ? r : en); };
    const std::string cubeId = s_.scenario.selectedCube ? s_.scenario.selectedCube->id : "";
    std::vector<FieldAction> row;

    if (CognitiveStubSession::isCognitiveCube(cubeId)) {
        const std::optional<TestState> test = cognitiveState(s_.cognitive, cubeId);
        const bool running = test && test->running;
        const bool done = test && test->done;
        const bool cq07 = cubeId == "CQ07";
        // Start is disabled in one case, a test that is running and not done, so a finished test
        // can be started again. For example, running=true with done=true enables Start and leaves
        // it unselected. The id is captured by value, so the tap starts the cube this row was
        // built for even if the selection has changed since.
        row.push_back(trackAction(
            "Start", IconId::play, !test || done || !running, cq07 ? running : running && !done,
            tapTo("cognitiveStart", [cubeId](FieldController& c) { c.cognitiveStart(cubeId); })));
        const std::string stop =
            s_.scenario.copy ? (*s_.scenario.copy)["action.stop"] : tr("Stop", "Стоп");
        // Selected marks a finished test here, not a pressed button. When CQ07 reaches its done
        // phase, running turns false, so Stop is shown selected but disabled and has no handler.
        row.push_back(trackAction(
            stop, IconId::stopSquare, running, done,
            running
                ? tapTo("cognitiveStop", [cubeId](FieldController& c) { c.cognitiveStop(cubeId); })
                : nullptr));
        if (cubeId == "CQ01" && !cq01MasteryOk()) {
            row.push_back(trackAction("Skip M", IconId::skipNext, true, false,
                                      tapTo("skipCq01Mastery", &FieldController::skipCq01Mastery)));
            // The counter is a plain indicator, disabled and without a handler. With two still
            // remaining it reads "M-2"; at zero it is left out, while the skip button depends on
            // cq01MasteryOk alone.
            const int remaining = cq01MasteryRemaining(s_.cognitive.cq01MasteryScores);
            if (remaining > 0) {
                row.push_back(trackAction("M-" + std::to_string(remaining), IconId::school, false,
                                          false, nullptr));
            }
        }
        return row;
    }

    if (cubeId == "CF43") {
        return {trackAction("Params", IconId::sliders, true, false,
                            tapTo("cf43ShowParams", &FieldController::cf43ShowParams)),
                trackAction("Start", IconId::play, true, false,
                            tapTo("cf43Start", &FieldController::cf43Start)),
                trackAction("Stop R", IconId::stopSquare, false, false, [] {})};
    }

    if (cubeId == "CP16" || cubeId == "CP18") {
        const MarkingSession* m = s_.modes.marking.get();
        // Awaiting means the session has a control index waiting for its mark. It takes Run away
        // and enables Mark, so the runner cannot be set moving from this row until the mark is
        // dealt with.
        const bool awaiting = m && m->awaitingIndex().has_value();
        const bool moving = m && m->moving();
        const bool canRun = m && !awaiting && !m->isComplete();
        row.push_back(trackAction(moving ? tr("Stop", "Стоп") : tr("Run", "Бег"),
                                  moving ? IconId::pause : IconId::runner, canRun, moving,
                                  canRun ? tapTo("markingToggleRun",
                                                 [](FieldController& c) {
                                                     // The session is looked up again at the tap because
                                                     // the pointer read while building the row may be
                                                     // gone by then. Capturing m instead could leave a
                                                     // dangling pointer.
                                                     if (auto* s = c.s_.modes.marking.get()) {
                                                         s->setMoving(!s->moving());
                                                     }
                                                     c.changed();
                                                 })
                                         : nullptr));
        // The view can be switched while the runner is stopped or a mark is awaited. The handler
        // is attached whenever a session exists, so during a run it is the enabled flag alone that
        // marks the button as unavailable.
        row.push_back(trackAction(tr("View", "Вид"), IconId::eye,
                                  m && (m->locomotion() == MarkingLocomotion::stopped || awaiting),
                                  m && m->stopView() == MarkingStopView::fullMapNoMe,
                                  m ? tapTo("markingToggleView",
                                            [](FieldController& c) {
                                                if (auto* s = c.s_.modes.marking.get()) {
                                                    s->toggleStopView();
                                                }
                                                c.changed();
                                            })
                                    : nullptr));
        row.push_back(trackAction(
            tr("Mark", "Отметить"), IconId::flag, awaiting, awaiting,
            awaiting ? tapTo("placeMarkingAtTip", &FieldController::placeMarkingAtTip) : nullptr));
        return row;
    }

    if (cubeId == "CF42") {
        // Saving and exporting need two raw fixes and two waypoints together. Five fixes with one
        // waypoint still leave Save, Save server and Export disabled.
        const bool enough = s_.tracks.rawGps.size() >= 2 && s_.memorials.trackWaypoints.size() >= 2;
        return {trackAction("Record", IconId::filledCircle, false, false, nullptr),
                trackAction(tr("Waypoint", "Точка"), IconId::addLocation, true, false,
                            tapTo("cf43Start", &FieldController::cf43Start)),
                trackAction(
                    tr("Memorial", "Память"), IconId::placePin, true, false,
                    tapTo("cf42PickMemorialWaypoint", &FieldController::cf42PickMemorialWaypoint)),
                trackAction(tr("Save", "Сохранить"), IconId::save, enough, false,
                            tapTo("cf42Save", &FieldController::cf42Save)),
                trackAction(tr("Save server", "На сервер"), IconId::cloudUpload, enough, false,
                            tapTo("cf42SaveServer", &FieldController::cf42SaveServer)),
                trackAction("Export", IconId::uploadFile, enough, false,
                            tapTo("cf42Export", &FieldController::cf42Export))};
    }

    if (cubeId == "CP17") {
        // Picking a track unlocks the other two steps: WP needs just the track, while Bind also
        // needs a tip on the map to bind at.
        const bool track = s_.memorials.cp17Track.has_value();
        return {
            trackAction(tr("Track", "Трек"), IconId::route, true, track,
                        tapTo("cp17PickTrack", &FieldController::cp17PickTrack)),
            trackAction("WP", IconId::flag, track, false,
                        tapTo("cp17SelectNextWp", &FieldController::cp17SelectNextWp)),
            trackAction(tr("Bind", "Привязать"), IconId::chainLink, track && s_.map.tip.has_value(),
                        false, tapTo("cp17BindAtTip", &FieldController::cp17BindAtTip))};
    }

    if (cubeId == "CF41") {
        // The photo flag only highlights its button. Photo stays enabled once the draft holds one,
        // and the server save does not wait for it.
        const bool photo = s_.memorials.draft && s_.memorials.draft->photoBytes.has_value();
        return {trackAction(tr("Read GPS", "Считать GPS"), IconId::gpsFixed, true, false,
                            tapTo("onCf41ReadGps", &FieldController::onCf41ReadGps)),
                trackAction(tr("Photo", "Фото"), IconId::camera, true, photo,
                            tapTo("onCf41Photo", &FieldController::onCf41Photo)),
                // Saving goes through the server command; this cell only shows the step.
                trackAction(tr("Remember", "Запомнить"), IconId::bookmarkAdd, false, false, [] {}),
                trackAction(tr("Radius", "Радиус"), IconId::radar, true, false,
                            tapTo("onCf41Radius", &FieldController::onCf41Radius)),
                trackAction(tr("Others", "Другие"), IconId::placePin, true, false,
                            tapTo("onCf41Others", &FieldController::onCf41Others)),
                trackAction(tr("Save server", "На сервер"), IconId::cloudUpload, true, false,
                            tapTo("onCf41SaveServer", &FieldController::onCf41SaveServer)),
                trackAction("Export", IconId::uploadFile, true, false,
                            tapTo("onCf41Export", &FieldController::onCf41Export))};
    }

    if (s_.scenario.workMode == WorkMode::mapPlan) {
        return legPathActions();
    }
    // Without a map image, or in a work mode other than these two, the row stays empty. Sync px is
    // added once a georeference exists, because syncGpsPixelAfterGeoref does nothing but show a
    // message without one.
    if (s_.scenario.workMode == WorkMode::gpsFact && s_.map.image) {
        row.push_back(
            trackAction("Export", IconId::uploadFile, true, false,
                        tapTo("onExportKvt", [](FieldController& c) { c.onExportKvt(false); })));
        if (s_.georef.transform) {
            row.push_back(trackAction(
                "Sync px", IconId::syncArrows, true, false,
                tapTo("syncGpsPixelAfterGeoref", &FieldController::syncGpsPixelAfterGeoref)));
        }
    }
    return row;
}

// The chosen leg target drives the row: Tap is always available and shows selected while a target
// is set, and Path and Undo open up with it. Undo looks at the target alone, so it is enabled even
// before a bend has been drawn. Buttons whose condition fails also get a null handler, so a caller
// must check onTap before invoking it.
std::vector<FieldAction> FieldController::legPathActions() {
    const bool gps = s_.tracks.modeTracks.hasGps();
    const bool brownian = brownianEnabled();
    const bool leg = s_.course.legTargetIndex.has_value();
    return {trackAction("Gps", IconId::gpsFixed, gps, false,
                        gps ? tapTo("copyGpsToCurrentMode", &FieldController::copyGpsToCurrentMode)
                            : nullptr),
            trackAction("Brownian", IconId::grainDots, brownian, false,
                        brownian ? tapTo("runBrownianA", &FieldController::runBrownianA) : nullptr),
            trackAction("Tap", IconId::pointingHand, true, leg,
                        tapTo("onTapSelectTarget", &FieldController::onTapSelectTarget)),
            trackAction("Path", IconId::timeline, leg, false,
                        leg ? tapTo("onPathBend", &FieldController::onPathBend) : nullptr),
            trackAction("Undo", IconId::undo, leg, false,
                        leg ? tapTo("onUndoBend", &FieldController::onUndoBend) : nullptr)};
}

}  // namespace korvalt
