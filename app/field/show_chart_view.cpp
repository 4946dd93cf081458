// The Show chart view of the play stage, built from the session after each change: the time
// charts (distance, compass, a metric), the georeference step charts and the landmark hunt.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <span>

#include "app/field/field_controller.h"
#include "core/geo/landmark_hunt.h"
#include "core/geo/show_chart_data.h"

namespace korvalt {

namespace {

// Turns the session's current Show selection into a ShowChartView made of plain values.
// buildShowChartView is the way in: it leaves early when no chart is on, puts up a centred message
// when the data or the time zero is lacking, and otherwise branches on the kind of selection, with
// the landmark hunt as the case left at the end. Times are handed to the charts as seconds from
// one zero, taken from showChartT0(). The georeference step charts have a method of their own
// because they may give up the time axis and draw the changes by order. Both methods are const, so
// the session is only read.
bool chartHasPoints(const std::vector<ShowStepSeries>& series) {
    return std::any_of(series.begin(), series.end(),
                       [](const ShowStepSeries& one) { return !one.points.empty(); });
}

// Keeps the order and drops what happened before the zero: {-3, 0, 12.5} gives {0, 12.5}.
std::vector<double> chartTimesFromZero(const std::vector<double>& times) {
    std::vector<double> out;
    std::copy_if(times.begin(), times.end(), std::back_inserter(out),
                 [](double t) { return t >= 0.0; });
    return out;
}

// Counts whole milliseconds first, so 12345 ms gives 12.345. A time before the zero comes out
// negative, which chartTimesFromZero can then drop.
double chartSecondsFrom(Instant t, Instant zero) {
    return static_cast<double>(
               std::chrono::duration_cast<std::chrono::milliseconds>(t - zero).count()) /
           1000.0;
}

// Makes an owned copy, so a label stored in the view does not depend on the local UiCopy, which is
// gone once the method returns.
std::string chartText(std::string_view view) {
    return std::string(view);
}

}  // namespace

ShowChartView FieldController::georefTransformChartView(Instant zero, double tPlaySec) const {
    const UiCopy texts = copy();
    const auto& events = s_.georef.events;
    std::vector<double> changeTimes = georefEventTimesSec(events, zero);
    // On the desktop the map is tied to GPS after the run, so its changes are stamped hours or
    // days after the last fix: on the run's time axis they would all crowd its right edge (an
    // empty chart under a T_finish of days). When any change falls after the run, the changes
    // are drawn one after another in their order instead, each in a slot of its own.
    const double runEnd =
        showChartTMaxSec(showKpMarkersForChart(), buildGpsDistanceSeries(s_.tracks.rawGps, zero));
    // One late change is enough to switch the whole chart to order. With a run end of 3600, the
    // times {120, 90000} switch it, while a change at exactly 3600 keeps the time axis.
    const bool inOrder = std::any_of(changeTimes.begin(), changeTimes.end(),
                                     [runEnd](double t) { return t > runEnd; });
    std::vector<GeorefChangeEvent> ordered;
    if (inOrder) {
        for (const GeorefChangeEvent& e : events) {
            // A change stamped before the zero gets no slot, so ordered.size() counts only the
            // changes that are drawn.
            if (e.atUtc >= zero) {
                ordered.push_back(e);
            }
        }
        // Sorting has to come before the loop below, which overwrites the real stamps. The stable
        // sort leaves changes with equal stamps in the order the session holds them.
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const GeorefChangeEvent& a, const GeorefChangeEvent& b) {
                             return a.atUtc < b.atUtc;
                         });
        changeTimes.clear();
        for (std::size_t k = 0; k < ordered.size(); ++k) {
            // Change k in the middle of slot k of the axis.
            ordered[k].atUtc = zero + std::chrono::milliseconds(500 + 1000 * std::int64_t(k));
            changeTimes.push_back(static_cast<double>(k) + 0.5);
        }
    }
    // A span owns nothing: it looks into ordered or into the session's events, so ordered must not
    // grow or shrink while drawn is in use.
    const std::span<const GeorefChangeEvent> drawn =
        inOrder ? std::span<const GeorefChangeEvent>(ordered) : std::span(events);
    std::vector<ShowStepSeries> counts = buildGeorefCountStepSeries(drawn, zero);
    std::vector<ShowStepSeries> meters = buildGeorefMeterStepSeries(drawn, zero);
    if (!chartHasPoints(counts) && !chartHasPoints(meters)) {
        return ShowChartView::centred(chartText(texts.showNeedGeorefTransform()));
    }
    // By order the axis has one unit per change: three changes give an axis from 0 to 3 with the
    // last one at 2.5. On the time axis the end covers the play time and the latest change.
    const double tMax =
        inOrder ? static_cast<double>(ordered.size()) : showChartTMaxSec({}, {}, changeTimes);
    if (inOrder) {
        // Each value holds to the right edge, so a single change shows as a level line too.
        for (auto* list : {&counts, &meters}) {
            for (ShowStepSeries& series : *list) {
                // back() is undefined on an empty vector, so a series without points stays empty
                // and gains no closing point.
                if (!series.points.empty()) {
                    series.points.push_back({tMax, series.points.back().y});
                }
            }
        }
    }
    // Fills in what both charts share, so they get the same axis end, play time and change marks.
    // It captures locals by reference and so may only be called inside this method.
    const auto framed = [&](ShowStepChartInput in) {
        in.tFinishSec = tMax;
        in.tPlaySec = tPlaySec;
        in.transformEventTimesSec = changeTimes;
        if (inOrder) {
            in.xLabel = chartText(texts.showChartXChangeOrder());
            // The axis counts changes here, so the play time is written out in the caption, next
            // to the number of changes drawn.
            in.caption = "T_play " + showChartTimeText(tPlaySec) + "  \u00B7  " +
                         chartText(texts.showChartChangesInOrder()) +
                         std::to_string(ordered.size());
        } else {
            in.xLabel = chartText(texts.showChartXTime());
        }
        return in;
    };
    ShowChartView view;
    // A chart without points is left out, not drawn empty. The counts are moved into the chart,
    // and nothing below reads them again.
    if (chartHasPoints(counts)) {
        ShowStepChartInput in;
        in.title = chartText(texts.showChartGeorefCountTitle());
        in.yLabel = chartText(texts.showChartGeorefCountY());
        in.series = std::move(counts);
        // Labels and colours are looked up by the same series keys, so a key that is renamed has
        // to change in both maps.
        in.seriesLabels = {
            {"totalAnchors", chartText(texts.showChartGeorefTotalAnchors())},
            {"transformAnchors", chartText(texts.showChartGeorefTransformAnchors())}};
        in.seriesColors = {{"totalAnchors", 0xFF64B5F6}, {"transformAnchors", 0xFF81C784}};
        in.axisKind = ShowStepChartAxisKind::countFromZero;
        view.charts.emplace_back(framed(std::move(in)));
    }
    if (chartHasPoints(meters)) {
        ShowStepChartInput in;
        in.title = chartText(texts.showChartGeorefMeterTitle());
        in.yLabel = chartText(texts.showChartGeorefMeterY());
        in.series = std::move(meters);
        in.seriesLabels = {
            {"maxAccuracyAllM", chartText(texts.showChartGeorefAccAll())},
            {"maxAccuracyTransformM", chartText(texts.showChartGeorefAccTransform())},
            {"maxResidualAllM", chartText(texts.showChartGeorefResAll())},
            {"maxResidualTransformM", chartText(texts.showChartGeorefResTransform())}};
        in.seriesColors = {{"maxAccuracyAllM", 0xFF4DD0E1},
                           {"maxAccuracyTransformM", 0xFF9575CD},
                           {"maxResidualAllM", 0xFFFFB74D},
                           {"maxResidualTransformM", 0xFFEF5350}};
        in.axisKind = ShowStepChartAxisKind::metersFromZero;
        view.charts.emplace_back(framed(std::move(in)));
    }
    return view;
}

// An empty result means that no chart is on, either because nothing is selected or because the map
// is. A view that holds only a message still counts as a chart view.
std::optional<ShowChartView> FieldController::buildShowChartView() const {
    const auto& selection = s_.show.gpsShow;
    if (!selection || std::holds_alternative<GpsShowMap>(*selection)) {
        return std::nullopt;
    }
    // showGpsChart checks the selection when it is set, but the session can change afterwards. The
    // check is made again for each view, and the message then names what is lacking.
    if (!gpsShowSelectionAllowed(selection)) {
        return ShowChartView::centred(gpsShowNeedMessage(*selection));
    }
    const UiCopy texts = copy();
    const auto zero = showChartT0();
    // The branches below dereference zero, so this return has to stay ahead of them.
    if (!zero) {
        return ShowChartView::centred(chartText(texts.showNeedGpsTrack()));
    }
    const double tPlaySec = std::chrono::duration<double>(s_.course.playDuration).count();
    const auto& events = s_.georef.events;
    const std::vector<double> changeTimes = georefEventTimesSec(events, *zero);

    if (std::holds_alternative<GpsShowDistance>(*selection) ||
        std::holds_alternative<GpsShowCompass>(*selection) ||
        std::holds_alternative<GpsShowMetric>(*selection)) {
        ShowTimeChartInput in;
        in.selection = *selection;
        if (std::holds_alternative<GpsShowDistance>(*selection)) {
            in.samples = buildGpsDistanceSeries(s_.tracks.rawGps, *zero);
        } else if (std::holds_alternative<GpsShowCompass>(*selection)) {
            in.samples = buildCompassDeviationSeries(s_.tracks.compassDeviationEvents, *zero);
        } else {
            // Dereferencing metricSeries relies on the check above, which lets a metric through
            // only when its channel is listed as available.
            in.samples = buildMetricChannelSeries(
                *s_.tracks.metricSeries, std::get<GpsShowMetric>(*selection).channel, *zero);
        }
        in.kpMarkers = showKpMarkersForChart();
        // On the desktop the map is tied to GPS after the run, so the bindings and transform
        // changes are stamped hours or days after its last fix. Such a time would stretch the
        // axis until the run shrank to a line at its left edge: the marks are shown only where
        // they fall within the run.
        const double runEnd = showChartTMaxSec(in.kpMarkers, in.samples);
        // Works on its own copy and cuts only the upper side: with a run end of 3600, a mark at
        // 3600 stays and one at 3600.5 goes. Times before the zero are removed by
        // chartTimesFromZero.
        const auto withinRun = [runEnd](std::vector<double> times) {
            std::erase_if(times, [runEnd](double t) { return t > runEnd; });
            return times;
        };
        in.transformEventTimesSec = withinRun(chartTimesFromZero(changeTimes));
        // The change times passed here are already cut to the run, so they cannot push the axis
        // past runEnd.
        in.tFinishSec = showChartTMaxSec(in.kpMarkers, in.samples, in.transformEventTimesSec);
        in.tPlaySec = tPlaySec;
        in.copy = texts;
        in.compassThresholdDeg = s_.tracks.compassDeviationThresholdDeg;
        // Switch times are first collected as they are, then cut on both sides below like the
        // transform changes. They take no part in working out the axis end.
        for (Instant t : s_.georef.sfSwitchTimesUtc) {
            in.sfSwitchTimesSec.push_back(chartSecondsFrom(t, *zero));
        }
        in.sfSwitchTimesSec = withinRun(chartTimesFromZero(in.sfSwitchTimesSec));
        ShowChartView view;
        view.charts.emplace_back(std::move(in));
        return view;
    }

    const std::string xLabel = chartText(texts.showChartXTime());
    if (std::holds_alternative<GpsShowGeorefKp>(*selection)) {
        // One list of markers serves the samples, the axis end and the marks on the chart, so the
        // three agree.
        const std::vector<ShowKpMarker> markers = showKpMarkersForChart();
        const auto samples = buildKpGeorefMeterSamples(markers, showCoursePixels(), *zero,
                                                       s_.tracks.rawGps, s_.georef.transform);
        std::vector<ShowStepSeries> series = buildKpGeorefMeterScatterSeries(samples);
        if (!chartHasPoints(series)) {
            return ShowChartView::centred(chartText(texts.showNeedGeorefKp()));
        }
        ShowStepChartInput in;
        in.title = chartText(texts.showChartGeorefKpMeterTitle());
        in.yLabel = chartText(texts.showChartGeorefMeterY());
        in.series = std::move(series);
        in.seriesLabels = {{"kpAccuracyM", chartText(texts.showChartGeorefKpAcc())},
                           {"kpResidualM", chartText(texts.showChartGeorefKpRes())}};
        in.seriesColors = {{"kpAccuracyM", 0xFF4DD0E1}, {"kpResidualM", 0xFFFF7043}};
        in.tFinishSec = showChartTMaxSec(markers, {});
        in.tPlaySec = tPlaySec;
        in.xLabel = xLabel;
        in.kpMarkers = markers;
        in.axisKind = ShowStepChartAxisKind::metersFromZero;
        ShowChartView view;
        view.charts.emplace_back(std::move(in));
        return view;
    }

    if (std::holds_alternative<GpsShowGeorefTransform>(*selection)) {
        return georefTransformChartView(*zero, tPlaySec);
    }

    // The landmark hunt.
    const auto& attempts = s_.georef.landmarkFindAttempts;
    // The table rows, the scatter and the found count are built before the test for emptiness,
    // because any one of them is enough for a view. Rows alone give a table with no chart above
    // it.
    std::vector<LandmarkHuntSummaryRow> rows =
        buildLandmarkHuntSummary(attempts, s_.georef.landmarks, zero);
    std::vector<ShowStepSeries> scatter = buildLandmarkFindMeterScatterSeries(attempts, *zero);
    std::vector<ShowChartSample> found = buildLandmarkFindStepSeries(attempts, *zero);
    if (found.empty() && !chartHasPoints(scatter) && rows.empty()) {
        return ShowChartView::centred(chartText(texts.showNeedLandmarkFind()));
    }
    // With no markers, samples or extra times this is playMaxTSec(), or 1.0 when that is not a
    // positive finite number. Both hunt charts use it, so their axes match.
    const double tMax = showChartTMaxSec({}, {});
    ShowChartView view;
    if (!found.empty()) {
        ShowStepChartInput in;
        in.title = chartText(texts.showChartLandmarkFindCountTitle());
        in.yLabel = chartText(texts.showChartGeorefCountY());
        in.series = {{"foundCount", std::move(found)}};
        in.seriesLabels = {{"foundCount", "found"}};
        in.seriesColors = {{"foundCount", 0xFF66BB6A}};
        in.tFinishSec = tMax;
        in.tPlaySec = tPlaySec;
        in.xLabel = xLabel;
        // The found count is drawn on the metre axis on purpose: its scale starts at zero and
        // keeps the small counts of a hunt readable.
        in.axisKind = ShowStepChartAxisKind::metersFromZero;
        view.charts.emplace_back(std::move(in));
    }
    if (chartHasPoints(scatter)) {
        ShowStepChartInput in;
        in.title = chartText(texts.showChartLandmarkFindTitle());
        in.yLabel = chartText(texts.showChartGeorefMeterY());
        in.series = std::move(scatter);
        in.seriesLabels = {{"lmAccuracyM", chartText(texts.showChartLandmarkFindAcc())},
                           {"lmResidualM", chartText(texts.showChartLandmarkFindRes())},
                           {"lmExcessM", chartText(texts.showChartLandmarkFindExcess())}};
        in.seriesColors = {
            {"lmAccuracyM", 0xFF4DD0E1}, {"lmResidualM", 0xFFFF7043}, {"lmExcessM", 0xFF9575CD}};
        in.tFinishSec = tMax;
        in.tPlaySec = tPlaySec;
        in.xLabel = xLabel;
        in.axisKind = ShowStepChartAxisKind::metersFromZero;
        view.charts.emplace_back(std::move(in));
    }
    if (!rows.empty()) {
        // Title and rows are set together, so the view never carries a table title without rows.
        view.huntTitle = s_.scenario.lang == HelpLang::ru ? "Сводка Hunt" : "Hunt summary";
        view.huntRows = std::move(rows);
    }
    return view;
}

}  // namespace korvalt
