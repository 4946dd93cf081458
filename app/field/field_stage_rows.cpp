// The command rows of the map, mode, course, params and play stages, and what they read. The
// track stage's row lives in field_track_rows.cpp. Rows keep nothing: every build makes them
// again from the session, and a tap acts on the session as it is at the tap.

#include "app/field/field_controller.h"
#include "app/scenario/home_run_session.h"
#include "app/scenario/map_north_align_session.h"
#include "app/scenario/memory_recall_session.h"
#include "app/scenario/support_features_session.h"
#include "core/models/mode_tracks.h"

namespace korvalt {

namespace {

// Builds one row entry. The two flags are both bool and sit side by side, enabled first and
// selected second, so swapping them at a call compiles without complaint. The label and the
// handler are taken by value and moved in, and an empty handler is accepted.
FieldAction action(std::string label, IconId icon, bool enabled, bool selected,
                   std::function<void()> onTap) {
    FieldAction a;
    a.enabled = enabled;
    a.icon = icon;
    a.label = std::move(label);
    a.onTap = std::move(onTap);
    a.selected = selected;
    return a;
}

// A track that is absent counts as too short for every n, even 0, so callers need not test the
// optional first.
bool trackHasAtLeast(const std::optional<PixelTrack>& track, std::size_t n) {
    return track && track->points.size() >= n;
}

}  // namespace

// Picks the row by stage and hands over to the builder for it; only the mode row is put together
// here. An empty vector means the stage offers no commands.
std::vector<FieldAction> FieldController::stageActions(FieldStage stage) {
    switch (stage) {
        case FieldStage::map:
            return mapStageActions();
        case FieldStage::mode: {
            // While a scenario is loaded the row stays empty, so the work mode can be picked here
            // only without one.
            if (s_.scenario.scenario) {
                return {};
            }
            std::vector<FieldAction> row;
            for (const auto& [mode, label, icon] :
                 {std::tuple{WorkMode::mapPlan, "Map-plan", IconId::flask},
                  std::tuple{WorkMode::gpsFact, "GPS-fact", IconId::gpsFixed}}) {
                // The tap runs long after the loop's tuples are gone, so the lambda carries its
                // own copy of the mode.
                const WorkMode m = mode;
                row.push_back(action(
                    label, icon, true, s_.scenario.workMode == m,
                    tapTo("selectWorkMode", [m](FieldController& c) { c.selectWorkMode(m); })));
            }
            return row;
        }
        case FieldStage::course:
            return courseStageActions();
        case FieldStage::params:
            return {};
        case FieldStage::track:
            return trackStageActions();
        case FieldStage::play:
            return playStageActions();
    }
    // Reached only by a value outside the listed stages, since each case above returns.
    return {};
}

// The loading commands that need no cube. mapStageActions appends Server to them for its ordinary
// row.
std::vector<FieldAction> FieldController::mapLoadActions() {
    return {action("File", IconId::picture, true, false, tapTo("onFile", &FieldController::onFile)),
            action("skarbo", IconId::globeSearch, true, false,
                   tapTo("onSkarbo", &FieldController::onSkarbo))};
}

// The map stage has two rows: CP11 gets the north-alignment commands, while any other cube, or
// none, gets the loading ones.
std::vector<FieldAction> FieldController::mapStageActions() {
    const bool ru = s_.scenario.lang == HelpLang::ru;
    // The language is settled while the row is built, so labels change only when the row is built
    // again.
    const auto tr = [ru](const char* en, const char* r) { return std::string(ru ? r : en); };
    const auto& cube = s_.scenario.selectedCube;
    if (!cube || cube->id != "CP11") {
        std::vector<FieldAction> row = mapLoadActions();
        row.push_back(action("Server", IconId::cloud, true, false,
                             tapTo("onServer", &FieldController::onServer)));
        return row;
    }
    // This pointer serves the build only. The session is owned by s_.modes and may be replaced
    // before a tap, so handlers must look it up again and not capture it.
    const MapNorthAlignSession* session = s_.modes.mapNorthAlign.get();
    std::vector<FieldAction> row;
    // The pivot is offered for picking only when a session exists and does not take it from an
    // anchor.
    if (session && !session->pivotFromAnchor()) {
        row.push_back(action(tr("Pivot", "Точка вращения"), IconId::gpsFixed, true,
                             session->pivot().has_value(),
                             tapTo("onCp11Pivot", &FieldController::onCp11Pivot)));
    }
    // Without a session the arrow counts as clockwise. The label names the direction a tap
    // switches to, not the present one: a clockwise arrow shows "Rotate left".
    const bool clockwise = !session || session->arrowClockwise();
    row.push_back(action(
        clockwise ? tr("Rotate left", "Вращать влево") : tr("Rotate right", "Вращать вправо"),
        IconId::rotateLeft, true, false, tapTo("mapNorthToggleDirection", [](FieldController& c) {
            // The session of the moment: a new cube may have replaced it.
            if (auto* s = c.s_.modes.mapNorthAlign.get()) {
                // With no session left at the tap nothing is toggled, yet changed() below still
                // runs.
                s->toggleArrowDirection();
            }
            c.changed();
        })));
    row.push_back(
        action(session ? session->angleButtonLabel(ru) : tr("Angle = 1deg", "Угол = 1градус"),
               IconId::ruler, true, false, tapTo("onCp11Angle", &FieldController::onCp11Angle)));
    // This asks only whether there is a pivot, not where it came from, so Rotate can stand in the
    // row while the Pivot button does not.
    if (session && session->pivot()) {
        row.push_back(action(tr("Rotate", "Повернуть"), IconId::screenRotation, true, false,
                             tapTo("onCp11Rotate", &FieldController::onCp11Rotate)));
    }
    return row;
}

// Chooses the row by cube id: CP12 and CP10 have their own, and everything else, including no cube
// at all, falls through to courseMarkActions.
std::vector<FieldAction> FieldController::courseStageActions() {
    const bool ru = s_.scenario.lang == HelpLang::ru;
    const auto tr = [ru](const char* en, const char* r) { return std::string(ru ? r : en); };
    const std::string cubeId = s_.scenario.selectedCube ? s_.scenario.selectedCube->id : "";
    std::vector<FieldAction> row;

    if (cubeId == "CP12") {
        const HomeRunSession* session = s_.modes.homeRun.get();
        // Hidden means any map mode other than show, so peekRun counts too. In peekRun the first
        // button reads "Show map" and is lit, and "Map while running" is both enabled and lit.
        // Without a session hidden is false, the first button reads "Hide map", and both are
        // disabled.
        const bool hidden = session && session->mapMode() != HomeRunMapMode::show;
        row.push_back(
            action(hidden ? tr("Show map", "Показать карту") : tr("Hide map", "Спрятать карту"),
                   hidden ? IconId::mapSheet : IconId::eyeOff, session != nullptr, hidden,
                   hidden ? tapTo("onHomeRunShowMap", &FieldController::onHomeRunShowMap)
                          : tapTo("onHomeRunHideMap", &FieldController::onHomeRunHideMap)));
        row.push_back(action(tr("Map while running", "Карта на бегу"), IconId::runner, hidden,
                             session && session->mapMode() == HomeRunMapMode::peekRun,
                             tapTo("onHomeRunPeekRun", &FieldController::onHomeRunPeekRun)));
        // The button only shows this hint, as the course itself is set on the map. The text is
        // copied into the handler, in the language of the build.
        const std::string hint =
            tr("Swipe / drag on map to set course", "Свайп/протащите мышь по карте для курса");
        row.push_back(
            action(tr("Set course", "Курс"), IconId::navigation, true,
                   session && session->direction().has_value(),
                   tapTo("homeRunCourseHint", [hint](FieldController& c) { c.toast(hint); })));
        return row;
    }

    if (cubeId == "CP10") {
        const SupportFeaturesSession* session = s_.modes.supportFeatures.get();
        // Next point is the one command here that is disabled when the session is missing or
        // cannot advance. The others stay enabled and use the session only to decide whether they
        // are lit.
        row.push_back(action(tr("Next point", "Следующая точка"), IconId::skipNext,
                             session && session->canGoNext(), false,
                             tapTo("onCp10NextPoint", &FieldController::onCp10NextPoint)));
        row.push_back(action(tr("Category", "Категория"), IconId::category, true,
                             session && session->categoryFilter().has_value(),
                             tapTo("onCp10Category", &FieldController::onCp10Category)));
        row.push_back(action(tr("Type", "Тип"), IconId::letters, true,
                             session && session->typeFilter().has_value(),
                             tapTo("onCp10Type", &FieldController::onCp10Type)));
        row.push_back(action(tr("Selected", "Выбранные"), IconId::funnel, true,
                             session && session->selectedOnly(),
                             tapTo("cp10ToggleSelectedOnly", [](FieldController& c) {
                                 if (auto* s = c.s_.modes.supportFeatures.get()) {
                                     s->toggleSelectedOnly();
                                 }
                                 c.changed();
                             })));
        row.push_back(action(tr("Place", "Крест"), IconId::add, true,
                             session && session->pendingPixel().has_value(),
                             tapTo("onCp10PlaceAtTip", &FieldController::onCp10PlaceAtTip)));
        return row;
    }
    return courseMarkActions();
}

// The row for placing course marks. CP09 differs throughout: its memory session decides which
// marks appear and which are enabled, while for other cubes the marks are enabled outright.
std::vector<FieldAction> FieldController::courseMarkActions() {
    const bool ru = s_.scenario.lang == HelpLang::ru;
    const auto tr = [ru](const char* en, const char* r) { return std::string(ru ? r : en); };
    const std::string cubeId = s_.scenario.selectedCube ? s_.scenario.selectedCube->id : "";
    std::vector<FieldAction> row;
    const bool cp09 = cubeId == "CP09";
    const MemoryRecallSession* recall = s_.modes.memoryRecall.get();
    // The two buttons show one state from both sides: with a session exactly one is lit, without a
    // session neither is.
    if (cp09) {
        row.push_back(action(tr("Peek", "Подсмотреть"), IconId::eye, true,
                             recall && recall->peeking(),
                             tapTo("onMemoryPeek", &FieldController::onMemoryPeek)));
        row.push_back(action(tr("Continue", "Продолжить"), IconId::eyeOff, true,
                             recall && !recall->peeking(),
                             tapTo("onMemoryContinue", &FieldController::onMemoryContinue)));
    }
    // In CP09 the marks wait until the reference course has a start. This test also guarantees
    // that recall is not null inside the block whenever cp09 is true, which the calls to
    // canPlaceStart and its siblings rely on.
    if (!cp09 || (recall && recall->referenceCourse().start)) {
        row.push_back(action("Start", IconId::flag, !cp09 || recall->canPlaceStart(), false,
                             tapTo("onStart", &FieldController::onStart)));
        row.push_back(action("Finish", IconId::chequeredFlag, !cp09 || recall->canPlaceFinish(),
                             false, tapTo("onFinish", &FieldController::onFinish)));
        row.push_back(action("Control", IconId::filledRing, !cp09 || recall->canPlaceControl(),
                             false, tapTo("onControl", &FieldController::onControl)));
    }
    const bool mapPlan = s_.scenario.workMode == WorkMode::mapPlan;
    // Both halves are needed: anchors that came from GPS mode stop counting as GPS-derived once
    // there is no GPS track data, and Params can then appear again.
    const bool gpsDerived = s_.course.course.gpsAnchorsFromGpsMode() && hasGpsTrackData();
    if (mapPlan && !cp09 && !gpsDerived) {
        row.push_back(action("Params", IconId::tableRows, courseReady(), s_.course.paramsEditorOpen,
                             tapTo("onParams", &FieldController::onParams)));
    }
    const bool stampable = mapPlan || gpsLandmarkStampAllowed();
    if (cp09) {
        // A CP09 landmark is offered only if the reference has any. When stamping does not apply,
        // the button keeps its place with an empty handler, whereas other cubes drop it from the
        // row.
        if (recall && !recall->referenceLandmarks().empty()) {
            row.push_back(
                action("Landmark", IconId::squareOutline, recall->canPlaceLandmark(), false,
                       stampable ? tapTo("onLandmark", &FieldController::onLandmark) : nullptr));
        }
    } else if (stampable) {
        row.push_back(action("Landmark", IconId::squareOutline, true, false,
                             tapTo("onLandmark", &FieldController::onLandmark)));
    }
    return row;
}

// Collects the candidate commands and passes them through filterActionRow, whose result is the
// row. During a replay the commands that would alter or compare what is played are disabled, while
// Share stays enabled.
std::vector<FieldAction> FieldController::playStageActions() {
    const UiCopy texts = copy();
    const bool playing = s_.show.playing;
    std::vector<FieldAction> row;
    if (hasShowOption()) {
        row.push_back(action(showActionLabel(), IconId::timeline, true,
                             s_.show.showTrackLine || s_.show.gpsShow.has_value(),
                             tapTo("onShowAction", &FieldController::onShowAction)));
    }
    // The playing half keeps the button in place during a replay even if showing the map is not
    // allowed, so the replay can still be stopped.
    if (playing || allowShowMap()) {
        row.push_back(action(playActionLabel(), playing ? IconId::stopSquare : IconId::play, true,
                             playing, tapTo("togglePlay", &FieldController::togglePlay)));
    }
    if (s_.course.competitionId) {
        row.push_back(action("Compare", IconId::group, !playing, !s_.show.compareTracks.empty(),
                             tapTo("onCompareAction", &FieldController::onCompareAction)));
    }
    // Index 0 already lights the button; only a negative index counts as no chosen origin.
    row.push_back(action(std::string(texts.playFromControlLabel()), IconId::flag, !playing,
                         s_.show.playOriginIndex >= 0,
                         tapTo("pickPlayOrigin", &FieldController::pickPlayOrigin)));
    // Stays lit after the fit mode is closed for as long as the overlay differs from identity,
    // which tells the user that a shift is still applied.
    row.push_back(action(std::string(texts.gpsFitLabel()), IconId::sliders, !playing,
                         s_.show.gpsFitMode || !s_.show.gpsFitOverlay.isIdentity(),
                         tapTo("onGpsFitAction", &FieldController::onGpsFitAction)));
    if (canDrawRouteFromPlay()) {
        row.push_back(action(std::string(texts.drawRouteLabel()), IconId::freeHand, !playing, false,
                             tapTo("onDrawRouteFromPlay", &FieldController::onDrawRouteFromPlay)));
    }
    row.push_back(
        action("Share", IconId::share, true, false, tapTo("onShare", &FieldController::onShare)));
    // A track counts as playable only together with a map image; either alone gives false.
    return filterActionRow(std::move(row),
                           {.hasShowOption = hasShowOption(),
                            .playing = playing,
                            .playableTrack = s_.map.image.has_value() && hasModeTrack()});
}

// Needs a competition and no usable track in either mode. Two points make a track usable: a single
// GPS point still allows drawing, but two points in either mode rule it out.
bool FieldController::canDrawRouteFromPlay() const {
    const auto& tracks = s_.tracks.modeTracks;
    return s_.course.competitionId.has_value() && !trackHasAtLeast(tracks[WorkMode::gpsFact], 2) &&
           !trackHasAtLeast(tracks[WorkMode::mapPlan], 2);
}

// True only in map-plan mode, for a target leg that exists in the metrics and has no path drawn
// yet. The early return also protects the dereferences of legTargetIndex and metrics below.
bool FieldController::brownianEnabled() const {
    const auto& c = s_.course;
    if (s_.scenario.workMode != WorkMode::mapPlan || !c.legTargetIndex || !c.metrics) {
        return false;
    }
    const int leg = *c.legTargetIndex;
    // The range is checked before isLegPathEmpty gets the index. With three legs, 0 to 2 go on to
    // it, while -1 and 3 give false at once.
    return leg >= 0 && static_cast<std::size_t>(leg) < c.metrics->legs.size() &&
           isLegPathEmpty(leg, c.analysisCourse, *c.metrics,
                          s_.tracks.modeTracks[WorkMode::mapPlan]);
}

// The one case in which landmarks may be stamped outside map-plan mode: cube CF04 in GPS-fact
// mode. courseMarkActions uses it to decide on the Landmark button.
bool FieldController::gpsLandmarkStampAllowed() const {
    return s_.scenario.workMode == WorkMode::gpsFact && s_.scenario.selectedCube &&
           s_.scenario.selectedCube->id == "CF04";
}

}  // namespace korvalt
