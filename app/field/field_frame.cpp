#include "app/field/field_controller.h"
#include "app/scenario/cognitive_stub_session.h"
#include "app/scenario/session_pace_controller.h"

namespace korvalt {

FieldTopBarModel FieldController::topBarModel() {
    FieldTopBarModel m;
    const auto& selected = s_.scenario.selectedCube;
    m.canBack = canBack();
    m.canNext = canNext();
    m.canExport = m.canNext && !launch_.cubeBrowser;
    m.cubeCode = cubeLabel();
    const bool paral = !launch_.cubeBrowser && processSelectable();
    m.cubeCodeTappable = paral;
    m.showParal = paral;
    m.gpsFactCube = selectedCubeIsGpsFact();
    // Back and Next pick the browser's or the scenario's step themselves.
    m.onExit = [this] { onExitField(); };
    m.onBack = [this] { onBack(); };
    m.onNext = [this] { onNext(); };
    m.onExport = [this] { onExportLog(); };
    m.onSettings = [this] { showSettings(); };
    m.onHelp = [this] { showHelp(); };
    if (paral) {
        m.onParal = [this] { onProcessPicker(); };
        m.onCubeCodeTap = [this] { onProcessPicker(); };
    }
    m.mapNorthDeg = mapNorthArrowDeg();
    m.onDialTap = [this] { onCompassTap(); };
    m.onDialLongPress = [this] { onCompassLongPress(); };
    // The dial listens to these between builds; a build brings them up to the session's values.
    headingNotifier_.set(s_.tracks.headingDeg);
    compassLiveNotifier_.set(s_.tracks.compassBorderAlert);
    m.headingDeg = &headingNotifier_;
    m.compassLive = &compassLiveNotifier_;
    if (cubeUsesPace(selected ? std::optional<std::string_view>(selected->id) : std::nullopt)) {
        m.paceLabel = s_.modes.pace.speedFactorVLabel();
    }
    m.actions = cubeActions();
    m.compact = CognitiveStubSession::isCognitiveCube(
        selected ? std::optional<std::string_view>(selected->id) : std::nullopt);
    return m;
}

std::optional<std::string> FieldController::cubeLabel() const {
    if (launch_.cubeBrowser) {
        return browserLabel();
    }
    if (s_.scenario.selectedCube) {
        return s_.scenario.selectedCube->id;
    }
    return launch_.entryCubeId;
}

FieldBody FieldController::body() const {
    // A Show chart needs no map: a track imported without one still has its charts.
    if (s_.scenario.stage == FieldStage::play && showChartView()) {
        return FieldBody::showChart;
    }
    const auto& selected = s_.scenario.selectedCube;
    if (CognitiveStubSession::isCognitiveCube(
            selected ? std::optional<std::string_view>(selected->id) : std::nullopt)) {
        return FieldBody::cognitiveTest;
    }
    if (!mapLoaded()) {
        return selected && selected->id == "CF43" ? FieldBody::cf43Hint : FieldBody::emptyHint;
    }
    return FieldBody::mapStage;
}

std::string FieldController::emptyStageHint() const {
    const bool ru = s_.scenario.lang == HelpLang::ru;
    if (!s_.scenario.workMode) {
        if (!s_.scenario.scenario) {
            return ru ? "Выберите Map-plan или GPS-fact" : "Choose Map-plan or GPS-fact";
        }
        return ru ? "Инициализация…" : "Initializing…";
    }
    // A cube started alone from the cube browser that works on a map names the way to one.
    if (s_.scenario.stage == FieldStage::track && !browserCubeWaitsForMap()) {
        return "Track without a map: Import. Then Map.";
    }
    return "Map → File or skarbo to load a map";
}

std::optional<std::string> FieldController::scenarioFooterLine() const {
    const auto& selected = s_.scenario.selectedCube;
    const auto& copy = s_.scenario.copy;
    if (!selected || !copy) {
        return std::nullopt;
    }
    // The drawing modes name what is asked of the user now, not only the cube.
    std::string line = selected->id == "CP09"   ? cp09DisplayTitle()
                       : selected->id == "CP10" ? cp10DisplayTitle()
                                                : copy->scenarioTitle(selected->i18nKey);
    line += " · ";
    line += copy->cubeHelpOrFallback(selected->i18nKey, "next");
    if (auto dt = scenarioDtLabel()) {
        line += " · ";
        line += *dt;
    }
    return line;
}

std::optional<std::string> FieldController::scenarioDtLabel() const {
    const auto& sc = s_.scenario;
    if (!sc.analytics || !sc.scenario) {
        return std::nullopt;
    }
    const ScenarioAnalytics* entry = (*sc.analytics)[sc.scenario->id];
    if (entry == nullptr || (!entry->difficulty && !entry->terrain)) {
        return std::nullopt;
    }
    auto part = [](const std::optional<int>& v) { return v ? std::to_string(*v) : "?"; };
    return "D" + part(entry->difficulty) + "\u00B7T" + part(entry->terrain);
}

std::optional<int> FieldController::compassInfoAnchorCount() const {
    // An active set without a transform ties nothing to the map yet.
    return georefFitAnchorCount();
}

std::optional<PlaybackBar> FieldController::playbackBar() const {
    const auto& show = s_.show;
    if (s_.scenario.stage != FieldStage::play || !(show.showTrackLine || show.playing)) {
        return std::nullopt;
    }
    const double max = playMaxTSec();
    if (!(max > 0.0)) {
        return std::nullopt;
    }
    return PlaybackBar{show.playTSec, max};
}

}  // namespace korvalt
