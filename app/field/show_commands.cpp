// The Show command of the play stage: which views of the run are offered, the command's label,
// the chooser, the charts and the tracks on the map with their Show page, and the inputs every
// chart shares (its zero, the course pixels, the control markers and the upper time).

#include <algorithm>
#include <cmath>

#include "app/field/field_controller.h"
#include "app/services/html_track_export.h"
#include "core/geo/landmark_hunt.h"
#include "core/geo/show_chart_data.h"

namespace korvalt {

namespace {

// Decides which results of the run can be shown and switches the session over to the chosen one.
// onShowAction starts from the availability and the count of choices, and goes to showMapTracks,
// to showGpsChart or to the chooser, whose answer leads back to the same two methods. Each of
// these sets the Show state, moves the session to the play stage and only then calls changed().
// The allowShow methods test for data by running the builders that the charts use where presence
// alone is not enough. The zero, course pixels, control markers and upper time worked out here are
// shared, so a change to one of them reaches several charts.
std::string showTr(HelpLang lang, std::string_view en, std::string_view ru) {
    return std::string(lang == HelpLang::ru ? ru : en);
}

}  // namespace

bool FieldController::allowShowMap() const {
    return mapLoaded() && hasModeTrack();
}

bool FieldController::allowShowCompass() const {
    return !s_.tracks.compassDeviationEvents.empty();
}

// The first test guards the dereference in the second. A series with no channel fit for a chart
// counts as no metric at all.
bool FieldController::allowShowMetric() const {
    return s_.tracks.metricSeries && !chartableMetricChannels(*s_.tracks.metricSeries).empty();
}

// Having events is not enough: the step series are built as a trial, and one point in either group
// will do. The metre series are built only when the counts give no point.
bool FieldController::allowShowGeorefTransform() const {
    const auto& events = s_.georef.events;
    const auto zero = showChartT0();
    if (events.empty() || !zero) {
        return false;
    }
    auto anyPoints = [](const std::vector<ShowStepSeries>& series) {
        return std::any_of(series.begin(), series.end(),
                           [](const ShowStepSeries& one) { return !one.points.empty(); });
    };
    return anyPoints(buildGeorefCountStepSeries(events, *zero)) ||
           anyPoints(buildGeorefMeterStepSeries(events, *zero));
}

bool FieldController::allowShowGeorefKp() const {
    const auto zero = showChartT0();
    // At least two raw fixes and a zero are required before the costlier marker and sample work
    // below, which also dereferences zero.
    if (s_.tracks.rawGps.size() < 2 || !zero) {
        return false;
    }
    const std::vector<ShowKpMarker> markers = showKpMarkersForChart();
    if (markers.empty()) {
        return false;
    }
    // Builds the same samples as the chart does, from the same inputs, so the two need to be
    // changed together.
    return !buildKpGeorefMeterSamples(markers, showCoursePixels(), *zero, s_.tracks.rawGps,
                                      s_.georef.transform)
                .empty();
}

bool FieldController::allowShowLandmarkFind() const {
    return !s_.georef.landmarkFindAttempts.empty() && showChartT0().has_value();
}

// No selection counts as allowed, since nothing is being asked of the data. Otherwise the answer
// is read from showAvailability().
bool FieldController::gpsShowSelectionAllowed(
    const std::optional<GpsShowSelection>& selection) const {
    if (!selection) {
        return true;
    }
    const ShowAvailability& a = showAvailability();
    return std::visit(
        [&a](const auto& kind) -> bool {
            using K = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<K, GpsShowMap>) {
                return a.map;
            } else if constexpr (std::is_same_v<K, GpsShowDistance>) {
                return a.distance;
            } else if constexpr (std::is_same_v<K, GpsShowCompass>) {
                return a.compass;
            } else if constexpr (std::is_same_v<K, GpsShowMetric>) {
                // A metric is checked by its own channel, so a selected channel that is no longer
                // listed is refused even while others remain.
                return std::find(a.metricChannels.begin(), a.metricChannels.end(), kind.channel) !=
                       a.metricChannels.end();
            } else if constexpr (std::is_same_v<K, GpsShowGeorefTransform>) {
                return a.georefTransform;
            } else if constexpr (std::is_same_v<K, GpsShowGeorefKp>) {
                return a.georefKp;
            } else {
                // The landmark hunt is whatever is left over. A kind added to the variant without
                // a branch of its own would compile and be answered here as a hunt.
                return a.landmarkFind;
            }
        },
        *selection);
}

// Without a scenario, being in the play stage stands for a complete route. With one, the engine
// decides, and a missing engine or progress means not complete.
bool FieldController::scenarioRouteComplete() const {
    const auto& sc = s_.scenario;
    if (!sc.scenario) {
        return sc.stage == FieldStage::play;
    }
    return sc.engine && sc.progress &&
           sc.engine->isRouteComplete(*sc.scenario, *sc.progress, buildScenarioContext(false));
}

// Follows the same rule as availableShowChoices: until the route is complete only the map counts,
// unless the work mode is gpsFact. The two must stay in step, because onShowAction relies on a
// true answer here meaning that the list is not empty.
bool FieldController::hasShowOption() const {
    const ShowAvailability& a = showAvailability();
    if (a.routeComplete || s_.scenario.workMode == WorkMode::gpsFact) {
        return a.map || a.distance || a.compass || !a.metricChannels.empty() || a.georefTransform ||
               a.georefKp || a.landmarkFind;
    }
    return a.map;
}

std::vector<FieldController::ShowChoice> FieldController::availableShowChoices() const {
    const ShowAvailability& a = showAvailability();
    std::vector<ShowChoice> out;
    auto add = [&](GpsShowSelection selection) {
        // The label has to be made before the selection is moved into the list on the next line.
        std::string label = shortLabelForShowSelection(selection);
        out.push_back({std::move(selection), std::move(label)});
    };
    if (a.map) {
        add(GpsShowMap{});
    }
    // Before the route is complete the list ends here, with the map or with nothing.
    if (!a.routeComplete && s_.scenario.workMode != WorkMode::gpsFact) {
        return out;
    }
    if (a.distance) {
        add(GpsShowDistance{});
    }
    if (a.compass) {
        add(GpsShowCompass{});
    }
    if (a.georefTransform) {
        add(GpsShowGeorefTransform{});
    }
    if (a.georefKp) {
        add(GpsShowGeorefKp{});
    }
    if (a.landmarkFind) {
        add(GpsShowLandmarkFind{});
    }
    // Each channel is a choice of its own, so a map with two metric channels makes three choices
    // and brings up the chooser.
    for (MetricChannelId channel : a.metricChannels) {
        add(GpsShowMetric{channel});
    }
    return out;
}

std::string FieldController::shortLabelForShowSelection(const GpsShowSelection& selection) const {
    const UiCopy texts = copy();
    return std::visit(
        [&](const auto& kind) -> std::string {
            using K = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<K, GpsShowMap>) {
                return std::string(texts.showBtnMap());
            } else if constexpr (std::is_same_v<K, GpsShowDistance>) {
                return std::string(texts.showBtnDistance());
            } else if constexpr (std::is_same_v<K, GpsShowCompass>) {
                return std::string(texts.showBtnCompass());
            } else if constexpr (std::is_same_v<K, GpsShowMetric>) {
                return std::string(MetricChannelCatalog::of(kind.channel).label(s_.scenario.lang));
            } else if constexpr (std::is_same_v<K, GpsShowGeorefTransform>) {
                return std::string(texts.showBtnGeorefT());
            } else if constexpr (std::is_same_v<K, GpsShowGeorefKp>) {
                return std::string(texts.showBtnGeorefKp());
            } else {
                return std::string(texts.showBtnHunt());
            }
        },
        selection);
}

// The label has four forms: a bullet and the current view while something is shown, plain "Show"
// when there is nothing to offer, the name of a single choice, and a general text for several.
std::string FieldController::showActionLabel() const {
    const auto& show = s_.show;
    if (show.showTrackLine || show.gpsShow) {
        // The track line can be on with no selection set; that state is labelled as the map.
        const std::string shortLabel = show.gpsShow ? shortLabelForShowSelection(*show.gpsShow)
                                                    : std::string(copy().showBtnMap());
        return "Show\u2022\n" + shortLabel;
    }
    const std::vector<ShowChoice> choices = availableShowChoices();
    if (choices.empty()) {
        return "Show";
    }
    if (choices.size() == 1) {
        return "Show:\n" + choices.front().shortLabel;
    }
    return std::string(copy().showBtnMany());
}

void FieldController::onShowAction() {
    if (disposed_) {
        return;
    }
    // Either flag means that a result is already on the screen. This decides below between opening
    // a view at once, offering a switch and doing nothing.
    const bool on = s_.show.showTrackLine || s_.show.gpsShow.has_value();
    if (showAvailability().routeComplete || s_.scenario.workMode == WorkMode::gpsFact) {
        if (!hasShowOption()) {
            toast("Show: nothing complete to display");
            return;
        }
        const std::vector<ShowChoice> choices = availableShowChoices();
        // A single choice needs no chooser. front() can be read because the size has just been
        // checked.
        if (!on && choices.size() == 1) {
            if (std::holds_alternative<GpsShowMap>(choices.front().selection)) {
                showMapTracks();
            } else {
                showGpsChart(choices.front().selection);
            }
            return;
        }
        // The case of nothing shown and one choice has returned above, so the chooser opens for
        // several choices. When the only choice is already shown, the press does nothing.
        if (!on || choices.size() > 1) {
            pickGpsShowChart();
        }
        return;
    }
    // Until the route is complete only the tracks on the map are offered, and pressing again while
    // they are shown changes nothing.
    if (!on) {
        showMapTracks();
    }
}

void FieldController::pickGpsShowChart() {
    const ShowAvailability& a = showAvailability();
    GpsShowChoiceFlags flags{.compass = a.compass,
                             .distance = a.distance,
                             .georefKp = a.georefKp,
                             .georefTransform = a.georefTransform,
                             .landmarkFind = a.landmarkFind,
                             .map = a.map};
    // The availability is held by const reference, so the channels are copied first and the copy
    // is what gets moved into the chooser.
    std::vector<MetricChannelId> channels = a.metricChannels;
    ports_.pickGpsShowChart(flags, std::move(channels),
                            guarded([this](std::optional<GpsShowSelection> selection) {
                                // An empty answer means that nothing was picked. The answer may
                                // also come after the play screen has stopped being shown, and
                                // then it is dropped.
                                if (!selection || !shown()) {
                                    return;
                                }
                                if (std::holds_alternative<GpsShowMap>(*selection)) {
                                    showMapTracks();
                                } else {
                                    showGpsChart(*selection);
                                }
                            }));
}

void FieldController::showGpsChart(const GpsShowSelection& selection) {
    if (disposed_) {
        return;
    }
    const HelpLang lang = s_.scenario.lang;
    // Checked again here because the data may have changed while the chooser was open. A refusal
    // leaves the current view as it was and only tells what is needed.
    if (!gpsShowSelectionAllowed(selection)) {
        toast(gpsShowNeedMessage(selection));
        return;
    }
    syncGpsToPixelTrack();
    // Selection, track line and stage are all set before changed(), since the view is built from
    // the session after each change. Turning the track line off keeps a chart and the map tracks
    // from being on together.
    s_.show.gpsShow = selection;
    s_.show.showTrackLine = false;
    enterPlayStageForResults();
    changed();
    const UiCopy texts = copy();
    const std::string title = std::visit(
        [&](const auto& kind) -> std::string {
            using K = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<K, GpsShowLandmarkFind>) {
                return std::string(texts.showChoiceLandmarkFind());
            } else if constexpr (std::is_same_v<K, GpsShowGeorefKp>) {
                // The same pair of texts is written out in showModeBannerTitle, so a new wording
                // has to go into both places.
                return showTr(lang, "Controls / finish (split times)", "КП / финиш (split times)");
            } else if constexpr (std::is_same_v<K, GpsShowGeorefTransform>) {
                return std::string(texts.showChoiceGeorefTransform());
            } else if constexpr (std::is_same_v<K, GpsShowMetric>) {
                return std::string(MetricChannelCatalog::of(kind.channel).label(lang));
            } else if constexpr (std::is_same_v<K, GpsShowCompass>) {
                return std::string(texts.showChartCompassTitle());
            } else {
                // Distance is the case left over. The map would get this title too, but
                // onShowAction and the chooser send it to showMapTracks.
                return std::string(texts.showChartDistanceTitle());
            }
        },
        selection);
    toast(title);
    // Among the charts only the hunt writes the Show page. The action below is noted whether or
    // not that write succeeds, unlike in showMapTracks, which waits for the outcome.
    if (std::holds_alternative<GpsShowLandmarkFind>(selection)) {
        persistShowHtml();
    }
    noteScenarioAction("CE01");
}

namespace {

// The Show and Play pages share everything but the replay's length.
template <class Save>
auto withExportInput(const FieldSession& s, std::optional<Instant> zero, Save&& save) {
    // The rows are worked out here and not taken from the session, with the same zero that goes
    // into the page as its chart start.
    const std::vector<LandmarkHuntSummaryRow> rows =
        buildLandmarkHuntSummary(s.georef.landmarkFindAttempts, s.georef.landmarks, zero);
    const HtmlTrackExportInput input{
        .mapImageFile = s.map.file,
        .course = HtmlCourse::fromAnalysisCourse(s.course.analysisCourse),
        .tracks = s.tracks.modeTracks,
        .colors = s.tracks.modeTrackColors,
        .landmarks = s.georef.landmarks,
        .attempts = s.georef.landmarkFindAttempts,
        .huntRows = rows,
        .chartStart = zero};
    // Rows and input live only until save returns, so the callable must not keep a reference to
    // the input. Its result is passed on to the caller.
    return save(input);
}

}  // namespace

void FieldController::showMapTracks() {
    if (disposed_) {
        return;
    }
    // Both the loaded image and a track are needed. Returning before any state is set leaves the
    // current view in place.
    if (!s_.map.image || !hasModeTrack()) {
        toast("No tracks to show");
        return;
    }
    s_.show.showTrackLine = true;
    s_.show.gpsShow = GpsShowSelection(GpsShowMap{});
    enterPlayStageForResults();
    changed();
    toast("Show: all mode tracks\u2026");
    const HtmlTrackExport exporter(services_.folders);
    // The page is told, and the action reported, once the disk has it.
    writeToldFile(
        std::nullopt,
        [&](const WriteDone& done) {
            // This callable refers to the local exporter, so it has to run before showMapTracks
            // returns. The one below captures only this, because it handles the outcome of the
            // write.
            withExportInput(s_, showChartT0(), [&](const HtmlTrackExportInput& input) {
                return exporter.saveShowHtml(input, done);
            });
        },
        [this](const SaveOutcome& outcome) {
            // When the play screen is no longer shown, neither a message nor the action is given.
            // After a failed save the tracks stay on the map, since the state was changed before
            // the write began.
            if (!shown()) {
                return;
            }
            if (!outcome.ok()) {
                toastFailure(copy().fileNotSaved("Show save: ", kShowPageName, *outcome.failure,
                                                 outcome.code));
                return;
            }
            toast(std::string("Show: saved ") + kShowPageName);
            noteScenarioAction("CE01");
        });
}

// Show's results and the replay exist only in the play stage: the chart takes the map's place
// there, every mode track and the runners are drawn there, and so is the slider. The scenario
// offers Show and Play already at the last open cube of a route, in that cube's own stage,
// where a result would only put up a banner and write the Show page while the map showed
// nothing of it. So a result takes the screen to the play stage; the refresh keeps it there
// while the same cube stays current.
void FieldController::enterPlayStageForResults() {
    s_.scenario.stage = FieldStage::play;
}

void FieldController::persistShowHtml() {
    // Gives up without a message, as the user asked for the hunt chart and not for the page. It is
    // the map's file that is tested here, not its image, because the page is built from the file.
    if (!s_.map.file || !hasModeTrack()) {
        return;
    }
    const HtmlTrackExport exporter(services_.folders);
    try {
        withExportInput(s_, showChartT0(), [&](const HtmlTrackExportInput& input) {
            return exporter.saveShowHtml(input);
        });
    } catch (const std::exception&) {
        // The page is a by-product of the hunt chart; the next Show writes it again.
    }
}

// The first source that exists wins: the set GPS zero, then the first raw fix, then the start of
// the metric series. With a set zero of 10:00:00 and a first fix at 10:00:05, that fix is drawn at
// 5 s, not at 0.
std::optional<Instant> FieldController::showChartT0() const {
    if (s_.tracks.gpsT0) {
        return s_.tracks.gpsT0;
    }
    if (!s_.tracks.rawGps.empty()) {
        return s_.tracks.rawGps.front().t;
    }
    if (s_.tracks.metricSeries) {
        return s_.tracks.metricSeries->t0();
    }
    return std::nullopt;
}

// Gives the pixels in running order, beginning with the start. Without a start in either course
// the list is empty, even when controls are placed.
std::vector<Pixel> FieldController::showCoursePixels() const {
    const CourseState& course = s_.course.course;
    const AnalysisCourse& analysis = s_.course.analysisCourse;
    std::vector<Pixel> out;
    if (course.start && course.start->pixel) {
        out.push_back(*course.start->pixel);
    } else if (analysis.start) {
        out.push_back(*analysis.start);
    } else {
        return out;
    }
    // Start and controls choose their source separately, so a start from the course can be
    // followed by controls from the analysis. Controls without a pixel are skipped: a start, two
    // controls of which one is unplaced, and a finish give three pixels.
    if (!course.controls.empty()) {
        for (const ControlEntity& control : course.controls) {
            if (control.pixel) {
                out.push_back(*control.pixel);
            }
        }
        if (course.finish && course.finish->pixel) {
            out.push_back(*course.finish->pixel);
        }
    } else {
        for (const AnalysisControl& control : analysis.controls) {
            out.push_back(control.pixel);
        }
    }
    return out;
}

// The transform's scale is inverted into metres per pixel, so a scale of 2.0 gives 0.5. Without a
// transform, or with a scale too near zero to divide by, it stays 0.0.
std::vector<ShowKpMarker> FieldController::showKpMarkersForChart() const {
    double metersPerPixel = 0.0;
    if (const auto& transform = s_.georef.transform;
        transform && std::abs(transform->scale) >= 1e-12) {
        metersPerPixel = 1.0 / transform->scale;
    }
    // Control times come from the gpsFact parameters whatever work mode is current.
    const CourseParamsState& gps = s_.course.modeParams[WorkMode::gpsFact];
    std::vector<std::optional<int>> labels;
    std::vector<std::optional<Duration>> times;
    // Both lists get one entry per slot, empty values included, so that the same index means the
    // same control in each.
    for (const KpParamSlot& slot : gps.slots) {
        labels.push_back(slot.number);
        times.push_back(slot.at);
    }
    return buildShowKpMarkers(gps.finishAt, labels, times, showCoursePixels(), metersPerPixel);
}

// Takes the largest of the play time, samples, markers and extra times: a play time of 3600, a
// last sample at 3650 and a marker at 3700 give 3700.
double FieldController::showChartTMaxSec(const std::vector<ShowKpMarker>& markers,
                                         const std::vector<ShowChartSample>& samples,
                                         const std::vector<double>& extraTimesSec) const {
    double top = playMaxTSec();
    for (const ShowChartSample& sample : samples) {
        top = std::max(top, sample.t);
    }
    for (const ShowKpMarker& marker : markers) {
        top = std::max(top, marker.tSec);
    }
    for (double t : extraTimesSec) {
        top = std::max(top, t);
    }
    // Zero, a negative, infinite or undefined top becomes 1.0, so the result can be used as the
    // length of an axis and as a divisor.
    return top > 0.0 && std::isfinite(top) ? top : 1.0;
}

// The visitor returns views, and the outer std::string copies the chosen one while the local texts
// still exists.
std::string FieldController::gpsShowNeedMessage(const GpsShowSelection& selection) const {
    const UiCopy texts = copy();
    return std::string(std::visit(
        [&](const auto& kind) -> std::string_view {
            using K = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<K, GpsShowLandmarkFind>) {
                return texts.showNeedLandmarkFind();
            } else if constexpr (std::is_same_v<K, GpsShowGeorefKp>) {
                return texts.showNeedGeorefKp();
            } else if constexpr (std::is_same_v<K, GpsShowGeorefTransform>) {
                return texts.showNeedGeorefTransform();
            } else if constexpr (std::is_same_v<K, GpsShowMetric>) {
                return texts.showNeedMetric();
            } else if constexpr (std::is_same_v<K, GpsShowCompass>) {
                return texts.showNeedCompassLog();
            } else {
                // Serves both distance and the map, so a refused map would also ask for a GPS
                // track.
                return texts.showNeedGpsTrack();
            }
        },
        selection));
}

// Nothing shown gives no banner. A track line without a selection is titled as the map, in line
// with showActionLabel.
std::optional<std::string> FieldController::showModeBannerTitle() const {
    const auto& show = s_.show;
    if (!show.showTrackLine && !show.gpsShow) {
        return std::nullopt;
    }
    const HelpLang lang = s_.scenario.lang;
    const UiCopy texts = copy();
    if (!show.gpsShow) {
        return std::string(texts.showChoiceMap());
    }
    return std::visit(
        [&](const auto& kind) -> std::string {
            using K = std::decay_t<decltype(kind)>;
            // The hunt's banner takes a different text from the message in showGpsChart, so
            // changing one leaves the other as it is.
            if constexpr (std::is_same_v<K, GpsShowLandmarkFind>) {
                return std::string(texts.showChartLandmarkFindTitle());
            } else if constexpr (std::is_same_v<K, GpsShowGeorefKp>) {
                return showTr(lang, "Controls / finish (split times)", "КП / финиш (split times)");
            } else if constexpr (std::is_same_v<K, GpsShowGeorefTransform>) {
                return std::string(texts.showChoiceGeorefTransform());
            } else if constexpr (std::is_same_v<K, GpsShowMetric>) {
                return std::string(MetricChannelCatalog::of(kind.channel).label(lang));
            } else if constexpr (std::is_same_v<K, GpsShowCompass>) {
                return std::string(texts.showChartCompassTitle());
            } else if constexpr (std::is_same_v<K, GpsShowDistance>) {
                return std::string(texts.showChartDistanceTitle());
            } else {
                return std::string(texts.showChoiceMap());
            }
        },
        *show.gpsShow);
}

}  // namespace korvalt
