/*
 * Turns the state of a field session into the inputs of two map painters, one for the analysis map
 * and one for the GPS canvas. A frame made by mapPaintFrame comes first and carries the values
 * that depend on view size, clock and blink; both builders then read it together with the session.
 * Each reduces the stage and the replay flags to one PlayState, which decides which tracks, runner
 * and arrow appear. Tracks on the analysis map pass through fittedTrackPoints, so lines, dots and
 * runners share the same fitted points. The session is only read, except that the GPS side stores
 * the last own position in the pointer state.
 */
#include "app/field/map_paint_assembly.h"

#include <algorithm>
#include <cmath>

#include "app/field/map_paint_overlays.h"
#include "app/field/map_paint_positions.h"
#include "app/field/map_view.h"
#include "app/scenario/home_run_session.h"
#include "app/scenario/map_north_align_session.h"
#include "app/scenario/marking_session.h"
#include "app/services/gps_trust_colors.h"
#include "core/geo/haversine.h"
#include "core/geo/off_map_hint.h"
#include "core/geo/pace_along_track.h"
#include "core/geo/pixel_track_resample.h"
#include "core/geo/track_draw.h"
#include "core/models/mode_tracks.h"

namespace korvalt {

namespace {

// The replay's view of the session, read once per frame.
struct PlayState {
    bool playStage = false;
    // True only on the play stage, whatever the session's own flag says, so code that tests it
    // needn't test the stage as well.
    bool playing = false;
    // On the play stage, either the track line or a running replay is enough to set this;
    // modeTracks and appendCompareTracks draw nothing there without it.
    bool allTracks = false;
    double t = 0.0;
    // The time t stays filled while the replay stands still, but the playhead is then empty. Use
    // this where no running replay should mean no time limit, and t only after testing playing.
    std::optional<double> playhead() const { return playing ? std::optional(t) : std::nullopt; }
};

PlayState playState(const FieldSession& s) {
    PlayState p;
    p.playStage = s.scenario.stage == FieldStage::play;
    p.playing = p.playStage && s.show.playing;
    p.allTracks = p.playStage && (s.show.showTrackLine || s.show.playing);
    p.t = s.show.playTSec;
    return p;
}

// False as well when no cube is selected, so callers need no test of their own.
bool cubeIs(const FieldSession& s, std::string_view id) {
    return s.scenario.selectedCube && s.scenario.selectedCube->id == id;
}

// The off-map hint's arrow, sized on the screen.
double offMapMargin(double scale) {
    // Dividing by the scale turns a screen length into image pixels: at scale 2 the margin is half
    // the constant, so it looks the same size at each zoom. A scale of zero or nearly zero counts
    // as 1 to keep the division finite.
    return kMapReferenceSizeScreenPx / (scale < 1e-12 ? 1.0 : scale);
}

// Metres on the ground from `runner` to a map pixel: through the transform when there is one,
// else by the course metrics' scale; 0 when neither is known.
DistanceAtPixel distanceFrom(const FieldSession& s, const Pixel& runner) {
    if (const auto& transform = s.georef.transform) {
        // The transform is copied and the runner's GPS position worked out once, so the returned
        // function stays valid on its own and can be asked about many pixels cheaply.
        return [t = *transform, from = transform->pixelToGps(runner)](const Pixel& q) {
            return haversineM(from, t.pixelToGps(q));
        };
    }
    if (s.course.metrics) {
        // With 0.5 metres per pixel, a point 3 pixels across and 4 down from the runner is 5
        // pixels away and gives 2.5 metres.
        return [mpp = s.course.metrics->metresPerPx, runner](const Pixel& q) {
            return mpp * std::hypot(q.x - runner.x, q.y - runner.y);
        };
    }
    return [](const Pixel&) { return 0.0; };
}

// The punch times the fit bends the run through: the current mode's cumulative times from the
// start, padded with the last one (or cut) to `count`.
std::vector<double> punchTimesForFit(const FieldSession& s, std::size_t count) {
    // The leading zero stands for the start and keeps the list from being empty, which the padding
    // relies on when it reads the last element. Slots at 60 and 130 seconds with a finish at 200
    // give 0, 60, 130, 200. A count of 5 repeats the 200, and a count of 3 drops it.
    std::vector<double> times{0.0};
    if (s.scenario.workMode) {
        const CourseParamsState& params = s.course.modeParams[*s.scenario.workMode];
        auto seconds = [](Duration d) { return std::chrono::duration<double>(d).count(); };
        for (const KpParamSlot& slot : params.slots) {
            if (slot.at) {
                times.push_back(seconds(*slot.at));
            }
        }
        if (params.finishAt) {
            times.push_back(seconds(*params.finishAt));
        }
    }
    while (times.size() < count) {
        times.push_back(times.back());
    }
    times.resize(count);
    return times;
}

// The point of the track last reached at `t`: none before the first point.
std::optional<Pixel> lastPointAtOrBefore(std::span<const PixelTrackPoint> points, double t) {
    // The points must be sorted by time for this search. The small tolerance lets a point at
    // exactly t count as reached despite rounding. With points at 0, 5 and 10 seconds, t = 7 gives
    // the point at 5, without a position in between.
    const auto end =
        std::upper_bound(points.begin(), points.end(), t + 1e-6,
                         [](double v, const PixelTrackPoint& p) { return v < p.tSec; });
    if (end == points.begin()) {
        return std::nullopt;
    }
    const PixelTrackPoint& p = *(end - 1);
    return Pixel{p.x, p.y};
}

std::optional<Pixel> analysisPlacementArrow(const FieldSession& s, bool playing) {
    // The tip is the default and is hidden during a replay, where the runner takes its place. The
    // two branches below may put another position over it.
    std::optional<Pixel> arrow = playing ? std::nullopt : s.map.tip;
    if (cubeIs(s, "CP12") && s.modes.homeRun) {
        // The arrow shows the runner only where the fog hides the map.
        const HomeRunSession& run = *s.modes.homeRun;
        arrow = run.fogVisible() ? std::optional(run.position()) : std::nullopt;
    } else if ((cubeIs(s, "CP16") || cubeIs(s, "CP18")) && s.modes.marking) {
        const MarkingSession& m = *s.modes.marking;
        const bool fullMapNoMe = m.locomotion() == MarkingLocomotion::stopped &&
                                 m.stopView() == MarkingStopView::fullMapNoMe;
        // When the track gives no pose, or the runner has stopped to see the whole map without the
        // own mark, the arrow keeps the value set at the top.
        if (const auto pose = pointOnTrackAt(m.track(), m.s()); pose && !fullMapNoMe) {
            arrow = pose->point;
        }
    }
    return arrow;
}

// The current mode's runner while playing; its pixel is none when it is off the view.
struct CurrentRunner {
    // The heading and the segments are filled even when this is empty, since the trail behind a
    // runner who has left the view can still be drawn.
    std::optional<Pixel> pixel;
    std::optional<double> headingRad;
    std::vector<ColoredPixelSegment> segments;
    std::optional<OffMapEdgeHint> offMapHint;
};

// Fits the current mode's track, finds the position at the replay time and then asks whether it
// lies in the view. It returns an empty result unless a replay runs and the current mode has
// points.
CurrentRunner currentRunner(const FieldSession& s, const MapPaintFrame& frame,
                            const PlayState& play) {
    CurrentRunner r;
    if (!play.playing || !s.scenario.workMode) {
        return r;
    }
    const auto& track = s.tracks.modeTracks[*s.scenario.workMode];
    if (!track || track->points.empty()) {
        return r;
    }
    // The fit comes before the position, heading and segments are taken, so that all three follow
    // the fitted line and not the recorded one.
    const std::vector<PixelTrackPoint> j = fittedTrackPoints(s, track->points);
    if (j.empty()) {
        return r;
    }
    const PixelTrackPoint at = interpolatePixelTrackAt(j, play.t);
    const Pixel runner{at.x, at.y};
    r.headingRad = pixelTrackAngleAt(j, play.t);
    r.segments = segmentsFromPixelTrack(s, j, play.t, s.show.rgVizPrefs.speedColors);
    // Position and viewport are both in image pixels here, which is why the margin is converted
    // with the frame's scale as well.
    const GpsRunnerOverlay overlay =
        gpsPixelRunnerOverlay(distanceFrom(s, runner), runner, imageViewport(s.map, frame.stage),
                              offMapMargin(frame.scale));
    r.pixel = overlay.pixel;
    r.offMapHint = overlay.edgeHint;
    return r;
}

std::vector<PaintedModeTrack> modeTracks(const FieldSession& s, const PlayState& play,
                                         const CurrentRunner& runner) {
    // On the play stage this takes each mode that has a track, provided the line is on or the
    // replay runs, and otherwise nothing. On other stages it takes just the current mode's track.
    std::vector<std::pair<WorkMode, const PixelTrack*>> drawn;
    if (play.allTracks) {
        for (const auto& [mode, track] : s.tracks.modeTracks.nonEmpty()) {
            drawn.emplace_back(mode, &track);
        }
    } else if (!play.playStage && s.scenario.workMode) {
        const auto& track = s.tracks.modeTracks[*s.scenario.workMode];
        if (track && !track->points.empty()) {
            drawn.emplace_back(*s.scenario.workMode, &*track);
        }
    }
    const RgVizPrefs& viz = s.show.rgVizPrefs;
    const bool speed = play.playStage && viz.speedColors;
    const auto maxSec = maxTimedTrackSec(s.course.analysisCourse);
    std::vector<PaintedModeTrack> out;
    for (const auto& [mode, track] : drawn) {
        PaintedModeTrack t;
        // The track is cut to the course's timed length first and then fitted, so points beyond
        // that limit never reach the painter. A track with nothing left is skipped.
        t.points = fittedTrackPoints(s, clipTrackToMaxSec(track->points, maxSec));
        if (t.points.empty()) {
            continue;
        }
        const bool current = s.scenario.workMode == mode;
        t.color = s.tracks.modeTrackColors.of(mode);
        t.playheadSec = play.playhead();
        if (play.playing) {
            // The current mode reuses the position worked out in currentRunner, which may be empty
            // when it is off the view. Other modes show the last point reached: with points at 0
            // and 10 seconds they stay on the first until second 10, and they get no heading.
            t.runnerPixel = current ? runner.pixel : lastPointAtOrBefore(t.points, play.t);
            t.headingRad = current ? runner.headingRad : std::nullopt;
        }
        // Speed colours need segments built for each drawn mode. Without them only the current
        // mode carries segments, taken over from currentRunner, and these are empty when no replay
        // runs.
        if (speed) {
            t.segments = segmentsFromPixelTrack(s, t.points, play.playhead(), true);
        } else if (current) {
            t.segments = runner.segments;
        }
        // A tick interval of zero switches the dots off, and this test keeps such a value from
        // being used as a step.
        if (play.playStage && viz.tickSec > 0.0) {
            t.tickDots = tickDotsAlongTrack(t.points, play.playhead(), viz.tickSec);
        }
        t.speedSegments = speed;
        t.runnerDisk = play.playStage && viz.runnerDisks;
        out.push_back(std::move(t));
    }
    return out;
}

void appendCompareTracks(const FieldSession& s, const PlayState& play,
                         std::vector<PaintedModeTrack>& out) {
    if (!play.allTracks) {
        return;
    }
    const RgVizPrefs& viz = s.show.rgVizPrefs;
    for (const CompareTrack& record : s.show.compareTracks) {
        PaintedModeTrack t;
        t.points = fittedTrackPoints(s, record.pts);
        t.color = record.color;
        t.playheadSec = play.playhead();
        // Interpolation needs at least one point, so an empty record gets no runner. It is still
        // appended below with its label and colour.
        if (play.playing && !t.points.empty()) {
            const PixelTrackPoint at = interpolatePixelTrackAt(t.points, play.t);
            t.runnerPixel = Pixel{at.x, at.y};
            t.headingRad = pixelTrackAngleAt(t.points, play.t);
        }
        if (viz.speedColors) {
            t.segments = segmentsFromPixelTrack(s, t.points, play.playhead(), true);
        }
        t.label = record.label;
        if (viz.tickSec > 0.0) {
            t.tickDots = tickDotsAlongTrack(t.points, play.playhead(), viz.tickSec);
        }
        t.speedSegments = viz.speedColors;
        // Compared tracks are dimmed while the replay stands and shown in full while it runs.
        t.dimmed = !play.playing;
        t.runnerDisk = viz.runnerDisks;
        out.push_back(std::move(t));
    }
}

// All three must hold: the mark exists, its position was fixed in GPS mode, and the fix is
// plausible. A mark placed by hand doesn't count, even if it has coordinates.
bool boundToGps(const std::optional<MapEntity>& mark) {
    return mark && mark->gpsFixedFromGpsMode && mark->gps.isPlausible();
}

// The own position is drawn from the replayed GPS run in GPS-fact work once at least two anchors
// are placed; the desktop has no live position of its own.
bool gpsLiveMeVisible(const FieldSession& s, int placedAnchors, const PlayState& play) {
    if (s.scenario.workMode != WorkMode::gpsFact || !s.georef.transform || placedAnchors < 2) {
        return false;
    }
    const FieldStage stage = s.scenario.stage;
    return stage == FieldStage::course || stage == FieldStage::track ||
           (stage == FieldStage::play && play.playing);
}

bool placementCollapsedOnMe(const FieldSession& s, bool liveMeVisible) {
    const bool hides = s.scenario.workMode == WorkMode::gpsFact && cubeIs(s, "CF04") &&
                       liveMeVisible && s.scenario.stage == FieldStage::course;
    return hides && !s.pointer.placementDetached && !s.pointer.placementFollowsMe;
}

std::vector<Pixel> pixelsOf(std::span<const PixelTrackPoint> points) {
    std::vector<Pixel> out;
    out.reserve(points.size());
    for (const PixelTrackPoint& p : points) {
        out.push_back({p.x, p.y});
    }
    return out;
}

}  // namespace

// The view size is stored next to the scale derived from it, because both builders work out the
// image viewport again from it. Use the frame with the same map state it was made from, or the
// scale and the viewport will disagree.
MapPaintFrame mapPaintFrame(const FieldSession& s, ViewSize stage, double blinkValue,
                            std::int64_t localSeconds, int placedAnchors) {
    MapPaintFrame frame;
    frame.stage = stage;
    frame.blinkColor = placementBlinkColor(blinkValue);
    frame.circleDiameterPx = courseCircleImageDiameter(s.map);
    frame.scale = layout(s.map, stage).scale();
    frame.localSeconds = localSeconds;
    frame.placedAnchors = placedAnchors;
    return frame;
}

// The caller's points are left alone and a new list is returned, so a change of the fit starts
// from the recorded points each time and doesn't pile up.
std::vector<PixelTrackPoint> fittedTrackPoints(const FieldSession& s,
                                               std::span<const PixelTrackPoint> points) {
    const GpsFitOverlay& overlay = s.show.gpsFitOverlay;
    std::vector<PixelTrackPoint> copy(points.begin(), points.end());
    if (overlay.isIdentity()) {
        return copy;
    }
    const std::vector<Pixel> ordered = s.course.analysisCourse.orderedPixels();
    // The fit pairs course points with punch times, so the list is made exactly as long as the
    // ordered pixels: five points get five times, padded where the mode has fewer.
    const std::vector<double> punches = punchTimesForFit(s, ordered.size());
    return applyGpsFitOverlay(ordered, overlay, std::move(copy), punches);
}

AnalysisMapPainterInput analysisPaint(const FieldSession& s, const MapPaintFrame& frame) {
    const PlayState play = playState(s);
    // Worked out once and shared: its pixel replaces the arrow, its segments go to the current
    // track and its hint marks a runner outside the view.
    const CurrentRunner runner = currentRunner(s, frame, play);

    AnalysisMapPainterInput in;
    if (s.map.image) {
        in.image = *s.map.image;
    }
    in.course = paintAnalysisCourse(s);
    in.circleDiameterPx = frame.circleDiameterPx;
    in.placementPixel = analysisPlacementArrow(s, play.playing);
    // The replayed runner wins over the tip and over the arrows of the single cubes. When it is
    // off the view, the arrow chosen before stays.
    if (runner.pixel) {
        in.placementPixel = runner.pixel;
    }
    in.zoom = frame.scale;
    in.placementColor = frame.blinkColor;
    in.modeTracks = modeTracks(s, play, runner);
    appendCompareTracks(s, play, in.modeTracks);
    if (s.scenario.stage == FieldStage::track) {
        in.selectedControlIndex = s.course.legTargetIndex;
        in.selectedNeedsTime = selectedTargetNeedsTime(s);
    }
    in.startGpsBound = boundToGps(s.course.course.start);
    in.finishGpsBound = boundToGps(s.course.course.finish);
    in.offMapHint = runner.offMapHint;
    // This assignment must come before the planned landmarks are added, since it replaces the
    // whole list while the loop below only appends.
    in.landmarkSquares = memoryRecallLandmarkOverlays(s);
    // The planned landmarks are shown where they were planned, so that the user sees (and can
    // find again to edit) what Landmark placed; on CP09 they are what is recalled from memory,
    // and only the recall's own overlay may show them.
    if (!cubeIs(s, "CP09")) {
        for (LandmarkSquareOverlay& square : landmarkSquareOverlays(s)) {
            in.landmarkSquares.push_back(std::move(square));
        }
    }
    in.supportCrosses = supportFeatureCrossOverlays(s);
    in.rotationDeg = s.modes.mapRotationDeg;
    const MapNorthAlignSession* north = s.modes.mapNorthAlign.get();
    in.rotationPivot = s.modes.mapRotationPivot;
    // The stored pivot goes first because the turn already made belongs to it. The session's own
    // pivot serves only until one has been stored.
    if (!in.rotationPivot && north != nullptr) {
        in.rotationPivot = north->pivot();
    }
    in.showNorthAxis = cubeIs(s, "CP11") && north != nullptr && north->pivot().has_value();
    in.imageWidthPx = s.map.imageWidthPx;
    in.imageHeightPx = s.map.imageHeightPx;
    in.homeRunFog = homeRunFogOverlay(s);
    in.corridorClearPath = corridorClearOverlay(s);
    in.extraPolyline = extraOverlayPolyline(s);
    in.markingSquares = markingMarkOverlays(s);
    in.highlightedLeg = highlightedLegPixels(s);
    in.highlightedLegLabel = selectedLegLossLabel(s);
    if (s.show.gpsFitMode) {
        in.fitLockHandles = fitLockHandleOverlays(s);
    }
    return in;
}

// The own position, the trail and the line of the run are settled one after another, each with its
// own conditions on stage and replay. The session isn't const here because rememberMePixel writes
// to the pointer state while the input is being built.
MapCanvasPainterInput gpsPaint(FieldSession& s, const MapPaintFrame& frame) {
    const PlayState play = playState(s);
    const auto& transform = s.georef.transform;
    const bool gpsFact = s.scenario.workMode == WorkMode::gpsFact;
    // Includes the test for a transform, which lets the trail code below read it without asking
    // again.
    const bool liveOnTrack = s.scenario.stage == FieldStage::track && gpsFact && transform;
    const ImageViewport viewport = imageViewport(s.map, frame.stage);

    MapCanvasPainterInput in;
    if (s.map.image) {
        in.image = *s.map.image;
    }
    in.course = s.course.course;
    in.circleDiameterPx = frame.circleDiameterPx;
    // The tip is left out while the trail of the track stage is shown or a replay runs, so it
    // isn't taken for the runner.
    in.placementPixel = liveOnTrack || play.playing ? std::nullopt : s.map.tip;
    in.placementColor = s.scenario.stage == FieldStage::course && gpsFact
                            ? trustColor(GpsTrustLevel::lost)
                            : frame.blinkColor;
    in.zoom = frame.scale;

    // The position: only the replay gives one on the desktop.
    const std::optional<GpsPoint> p = play.playing ? gpsAtPlayhead(s) : std::nullopt;
    if (p && transform) {
        const GpsRunnerOverlay overlay =
            gpsRunnerOverlay(*p, *transform, viewport, offMapMargin(frame.scale));
        // Either the position is in the view and gets a mark, or the edge hint points to where it
        // lies.
        if (overlay.pixel) {
            in.runnerPixel = overlay.pixel;
            const bool liveMe = gpsLiveMeVisible(s, frame.placedAnchors, play);
            if (liveMe) {
                rememberMePixel(s.pointer, *overlay.pixel);
                in.mePixel = overlay.pixel;
                in.headingRad = meAngleRad(s, *transform, play.playing);
                // The doubts of the anchors and of the fix are added up: 4 metres from the anchors
                // and 6 from the fix give a circle of 10 metres, which the transform then turns
                // into image pixels. Unknown values count as zero, and a sum of zero draws no
                // circle.
                double metres = s.georef.maxActiveAnchorAccuracyM.value_or(0.0);
                if (play.playing) {
                    if (const auto fix = currentGpsTrackPointAt(s, play.t)) {
                        metres += fix->accuracyM.value_or(0.0);
                    }
                }
                in.accuracyRadiusPx =
                    metres > 0.0 ? accuracyRadiusImagePx(*transform, metres) : std::nullopt;
                if (placementCollapsedOnMe(s, liveMe)) {
                    in.placementPixel.reset();
                }
            } else {
                in.showRunnerRing = true;
            }
        } else {
            in.offMapHint = overlay.edgeHint;
        }
    }

    // On the track stage the trail has no time limit and no speed colours. On the play stage it
    // ends at the playhead while the replay runs and takes the user's colour setting.
    if (liveOnTrack) {
        in.trailSegments = segmentsFromGpsTrack(s, *transform, std::nullopt, false);
    } else if ((play.playing || (play.playStage && s.show.showTrackLine)) && transform) {
        in.trailSegments =
            segmentsFromGpsTrack(s, *transform, play.playhead(), s.show.rgVizPrefs.speedColors);
    }
    in.landmarkSquares = landmarkSquareOverlays(s);

    const auto& gpsTrack = s.tracks.modeTracks[WorkMode::gpsFact];
    const bool hasPixelTrack = gpsTrack && !gpsTrack->points.empty();
    // The sources are tried in order. A pixel track is cut at the replay time while playing, or
    // shown whole when the line is on. Only without one are the raw GPS fixes turned into pixels,
    // which also needs the transform and the start time of the recording.
    if (play.playing && hasPixelTrack) {
        in.trackPixels = pixelTrackUntilTSec(gpsTrack->points, play.t);
    } else if (s.show.showTrackLine && hasPixelTrack) {
        in.trackPixels = pixelsOf(gpsTrack->points);
    } else if (s.show.showTrackLine && transform && s.tracks.gpsT0) {
        std::optional<Instant> finish;
        if (const auto& at = s.course.modeParams[WorkMode::gpsFact].finishAt) {
            // The stored finish is a length of time from the start, so it is added to the start
            // instant: a start at 10:00 and a finish after 25 minutes give 10:25. Without a finish
            // time the value stays empty.
            finish = *s.tracks.gpsT0 + *at;
        }
        in.trackPixels = buildVisibleTrackPixels(
            s.course.course, finish, s.tracks.gpsT0,
            [&viewport](const Pixel& q) { return viewport.contains(q); }, s.tracks.rawGps,
            *transform);
    }
    if (play.playStage && hasPixelTrack) {
        in.tickDots = tickDotsFor(s, gpsTrack->points, play.playhead());
    }
    const bool speedOn =
        s.show.rgVizPrefs.speedColors && play.playStage && (s.show.showTrackLine || play.playing);
    // Asking for speed colours isn't enough; the flag also needs segments to draw, so it stays off
    // when the trail came out empty.
    in.segmentsOn = speedOn && !in.trailSegments.empty();
    in.showTrack = play.playing || s.show.showTrackLine;
    // The colour follows the second of the local clock held in the frame, so it changes as the
    // frame's time moves on and not with the replay.
    in.meColor = meSecondParityColor(frame.localSeconds);
    return in;
}

}  // namespace korvalt
