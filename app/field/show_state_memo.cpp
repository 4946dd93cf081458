// The Show state kept per session revision: what Show may offer and the chart body. The row, its
// label and the body ask for them at every build of the play stage, and each answer from scratch
// walks every fix, metric channel and georeference event of the run.

#include "app/field/field_controller.h"
#include "core/geo/show_chart_data.h"

namespace korvalt {

FieldController::ShowStateKey FieldController::showStateKey() const {
    const auto& cube = s_.scenario.selectedCube;
    const auto& tracks = s_.tracks;
    const auto& georef = s_.georef;
    const AnalysisCourse& course = s_.course.analysisCourse;
    std::size_t modeTracks = 0;
    std::size_t modeTrackPoints = 0;
    for (const auto& [mode, track] : tracks.modeTracks.nonEmpty()) {
        ++modeTracks;
        modeTrackPoints += track.points.size();
    }
    const auto flag = [](bool on) -> std::size_t { return on ? 1 : 0; };
    return ShowStateKey{
        .revision = s_.revision,
        .workMode = s_.scenario.workMode,
        .cubeId = cube ? std::optional<std::string>(cube->id) : std::nullopt,
        .stage = s_.scenario.stage,
        .lang = s_.scenario.lang,
        .gpsShow = s_.show.gpsShow,
        .mapLoaded = mapLoaded(),
        .playDuration = s_.course.playDuration,
        .compassThresholdDeg = tracks.compassDeviationThresholdDeg,
        .sizes = {tracks.rawGps.size(),  //
                  flag(tracks.gpsT0.has_value()),
                  tracks.metricSeries ? tracks.metricSeries->tSec().size() + 1 : 0,
                  tracks.metricSeries ? tracks.metricSeries->series().size() : 0,
                  tracks.compassDeviationEvents.size(), modeTracks, modeTrackPoints,
                  s_.show.compareTracks.size(), georef.events.size(),
                  georef.landmarkFindAttempts.size(), georef.landmarks.size(),
                  georef.sfSwitchTimesUtc.size(), flag(georef.transform.has_value()),
                  flag(course.start.has_value()), course.controls.size(),
                  s_.course.course.controls.size()}};
}

const FieldController::ShowAvailability& FieldController::showAvailability() const {
    ShowStateKey key = showStateKey();
    if (showAvailabilityCache_ && showAvailabilityCache_->first == key) {
        return showAvailabilityCache_->second;
    }
    ShowAvailability a;
    a.routeComplete = scenarioRouteComplete();
    a.map = allowShowMap();
    a.distance = s_.tracks.rawGps.size() >= 2;
    a.compass = allowShowCompass();
    a.georefTransform = allowShowGeorefTransform();
    a.georefKp = allowShowGeorefKp();
    a.landmarkFind = allowShowLandmarkFind();
    if (s_.tracks.metricSeries) {
        a.metricChannels = chartableMetricChannels(*s_.tracks.metricSeries);
    }
    ++showStateBuilds_;
    showAvailabilityCache_.emplace(std::move(key), std::move(a));
    return showAvailabilityCache_->second;
}

const std::optional<ShowChartView>& FieldController::showChartView() const {
    ShowStateKey key = showStateKey();
    if (showViewCache_ && showViewCache_->first == key) {
        return showViewCache_->second;
    }
    // Built before the old view goes, so a throw leaves the cache as it was.
    std::optional<ShowChartView> view = buildShowChartView();
    ++showStateBuilds_;
    showViewCache_.emplace(std::move(key), std::move(view));
    return showViewCache_->second;
}

}  // namespace korvalt
