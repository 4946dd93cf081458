// The raw GPS track on the map: the GPS-fact pixel track, the course length taken from it, the
// "Sync px" re-projection of the course and the fixed GPS surface of the desktop.

#include <algorithm>
#include <cmath>
#include <iterator>

#include "app/field/field_controller.h"
#include "app/field/map_view.h"
#include "core/geo/gps_t0.h"
#include "core/geo/gps_track_match.h"
#include "core/geo/haversine.h"
#include "core/geo/octile.h"
#include "core/geo/pixel_track_resample.h"
#include "core/kvt/kvt_course_sync.h"
#include "core/kvt/kvt_dual_course.h"

namespace korvalt {

namespace {

// The desktop never has a live fix; this is the age every refusal names.
constexpr std::int64_t kDesktopGpsAgeSec = 86400;

double tSecFrom(Instant t, Instant origin) {
    return static_cast<double>(
               std::chrono::duration_cast<std::chrono::milliseconds>(t - origin).count()) /
           1000.0;
}

std::vector<TrackPoint> gpsFactSlice(const FieldSession& s, const LocalZone& zone) {
    const CourseParamsState& p = s.course.modeParams[WorkMode::gpsFact];
    return sliceGpsTrack(s.tracks.rawGps, p.startClock, p.finishAt, zone);
}

}  // namespace

GpsTrustSample FieldController::desktopGpsTrust() {
    return GpsTrustSample{.level = GpsTrustLevel::lost,
                          .accuracyM = std::nullopt,
                          .age = std::chrono::seconds(kDesktopGpsAgeSec),
                          .flag = false,
                          .reason = "No GPS"};
}

void FieldController::syncGpsToPixelTrack() {
    auto& tracks = s_.tracks;
    const auto& course = s_.course;
    std::optional<Pixel> startPixel;
    if (course.course.start && course.course.start->pixel) {
        startPixel = course.course.start->pixel;
    } else {
        startPixel = course.analysisCourse.start;
    }
    const auto& transform = s_.georef.transform;
    // Without a georeference nothing is drawn from the track: it is not sliced (a long import
    // would copy every fix for nothing).
    const std::vector<TrackPoint> slice =
        transform ? gpsFactSlice(s_, services_.clock.localZone()) : std::vector<TrackPoint>{};
    if (!slice.empty() && transform && startPixel) {
        const std::vector<Pixel> pixels = transform->gpsToPixels(slice);
        // R at zoom 1: the start punch is a property of the run, not of how far the map is
        // zoomed when the track happens to be converted.
        FieldSession::MapView unzoomed = s_.map;
        unzoomed.zoom = 1.0;
        const double radius = korvalt::markerRadiusImagePx(unzoomed);
        std::optional<std::size_t> punch = findStartPunchIndex(pixels, *startPixel, radius);
        // The search wants a fix before the nearest one, so a recording that begins on the
        // start and leaves it has no punch. The desktop closes an unfinished session just so,
        // with the start taken from the first fix, and the run would never reach the map: a
        // run that leaves the start from its first fix punches there.
        if (!punch && pixels.size() >= 3) {
            const double first = octileLength(pixels[0], *startPixel);
            if (first < radius && octileLength(pixels[1], *startPixel) > first) {
                punch = 0;
            }
        }
        if (!punch) {
            tracks.modeTracks[WorkMode::gpsFact].reset();
            tracks.gpsT0.reset();
            maybeApplyGpsDerivedLength();
            return;
        }
        const Instant t0 = slice[*punch].t;
        tracks.gpsT0 = t0;
        std::vector<PixelTrackPoint> points;
        points.reserve(slice.size() - *punch);
        for (std::size_t i = *punch; i < slice.size(); ++i) {
            points.push_back({pixels[i].x, pixels[i].y, tSecFrom(slice[i].t, t0)});
        }
        std::vector<PixelTrackPoint> resampled = resamplePixelTrack1s(points);
        if (const auto& finishAt = course.modeParams[WorkMode::gpsFact].finishAt) {
            const double maxSec =
                std::chrono::duration_cast<std::chrono::duration<double>>(*finishAt).count();
            resampled = clipTrackToMaxSec(resampled, maxSec);
        }
        tracks.modeTracks[WorkMode::gpsFact] =
            PixelTrack{PixelTrackSource::gps, std::move(resampled)};
        seedAnalysisFromGpsCourse();
        maybeApplyGpsDerivedLength();
        return;
    }
    if (!slice.empty() && transform && !startPixel && !tracks.gpsT0) {
        tracks.gpsT0 = slice.front().t;
    }
    tracks.modeTracks[WorkMode::gpsFact].reset();
    maybeApplyGpsDerivedLength();
}

void FieldController::seedAnalysisFromGpsCourse() {
    auto& c = s_.course;
    AnalysisCourse& a = c.analysisCourse;
    // A course placed in map plan has its controls in the analysis course only; the GPS-side
    // course then holds just its start and finish (and the controls bound to memorial places).
    // Rebuilding the controls from the GPS side would throw away what the user placed, so they
    // are taken from it only when it holds as many controls as the analysis course.
    const auto hasPixel = [](const ControlEntity& control) { return control.pixel.has_value(); };
    const auto notFinish = [](const AnalysisControl& control) { return !control.isFinish; };
    const auto gpsSideControls =
        std::count_if(c.course.controls.begin(), c.course.controls.end(), hasPixel);
    const auto placedControls = std::count_if(a.controls.begin(), a.controls.end(), notFinish);
    const bool keepPlaced = gpsSideControls < placedControls;
    std::vector<AnalysisControl> placed;
    if (keepPlaced) {
        std::copy_if(a.controls.begin(), a.controls.end(), std::back_inserter(placed), notFinish);
    }
    a.start.reset();
    a.controls = std::move(placed);
    if (c.course.start && c.course.start->pixel) {
        a.start = c.course.start->pixel;
    }
    int kp = static_cast<int>(a.controls.size());
    for (const ControlEntity& control : c.course.controls) {
        if (keepPlaced || !control.pixel) {
            continue;
        }
        ++kp;
        a.controls.push_back({.pixel = *control.pixel,
                              .split = std::nullopt,
                              .lpPercent = c.stretchLpPercent,
                              .isFinish = false,
                              .label = control.kpNumber.value_or(control.seq)});
    }
    if (c.course.finish && c.course.finish->pixel) {
        a.controls.push_back({.pixel = *c.course.finish->pixel,
                              .split = std::nullopt,
                              .lpPercent = c.stretchLpPercent,
                              .isFinish = true,
                              .label = std::nullopt});
    }
    c.modeParams.syncControlCount(kp, c.stretchLpPercent);
    recomputeMetrics();
}

std::optional<double> FieldController::computeGpsLengthKm() const {
    const std::vector<TrackPoint> slice = gpsFactSlice(s_, services_.clock.localZone());
    if (slice.size() >= 2) {
        return gpsPathLengthM(slice) / 1000.0;
    }
    const auto& transform = s_.georef.transform;
    const auto& track = s_.tracks.modeTracks[WorkMode::gpsFact];
    if (transform && track && track->points.size() >= 2) {
        std::vector<GpsPoint> positions;
        positions.reserve(track->points.size());
        for (const PixelTrackPoint& p : track->points) {
            positions.push_back(transform->pixelToGps({p.x, p.y}));
        }
        return gpsPathLengthM(std::span<const GpsPoint>(positions)) / 1000.0;
    }
    return std::nullopt;
}

bool FieldController::gpsSfFromGpsMode() const {
    return s_.course.course.gpsAnchorsFromGpsMode();
}

bool FieldController::hasGpsTrackData() const {
    const auto& track = s_.tracks.modeTracks[WorkMode::gpsFact];
    return s_.tracks.rawGps.size() >= 2 || (track && track->points.size() >= 2);
}

bool FieldController::autoLengthFromGps() const {
    return gpsSfFromGpsMode() && hasGpsTrackData();
}

void FieldController::maybeApplyGpsDerivedLength() {
    if (!autoLengthFromGps()) {
        return;
    }
    const std::optional<double> km = computeGpsLengthKm();
    if (!km || !(*km > 0)) {
        return;
    }
    // Compared as computed: a difference a hair under half a metre leaves L as the user set it.
    if (std::abs(*km - s_.course.distanceKm) >= 0.0005) {
        s_.course.distanceKm = *km;
        syncParamsDistance();
    }
}

void FieldController::syncGpsPixelAfterGeoref() {
    const auto& transform = s_.georef.transform;
    if (!transform) {
        toast("Georef required for gps\u2194pixel sync");
        return;
    }
    CourseState& course = s_.course.course;
    // A control known by its GPS position alone (brought without its map) is placed here; one
    // with neither a pixel nor a position could go nowhere.
    for (const ControlEntity& control : course.controls) {
        if (!control.pixel && !control.gps.isPlausible()) {
            toast("Sync px: a control has no pixel");
            return;
        }
    }
    std::vector<KvtControl> controls;
    controls.reserve(course.controls.size());
    for (const ControlEntity& c : course.controls) {
        controls.push_back({.seq = c.seq,
                            .gps = c.gps,
                            .pixel = c.pixel,
                            .kpNumber = c.kpNumber,
                            .labelAngleRad = c.labelAngleRad,
                            .punchAt = c.punchAt});
    }
    const auto entity = [](const std::optional<MapEntity>& m) -> std::optional<KvtEntity> {
        return m ? std::optional(KvtEntity::fromMapEntity(*m)) : std::nullopt;
    };
    const KvtDualCourse dual =
        KvtDualCourse::fromFlatV1(controls, entity(course.finish), entity(course.start));
    // Marks without a plausible GPS position keep their pixel inside the projection.
    const KvtDualCourse synced = syncCourseGpsToPixel(
        dual, [&t = *transform](const GpsPoint& gps) { return t.gpsToPixel(gps); });
    const KvtCourseSide& px = synced.pixel;
    AnalysisCourse& analysis = s_.course.analysisCourse;
    if (px.start) {
        course.start = px.start->toMapEntity();
        analysis.start = px.start->pixel;
    }
    if (px.finish) {
        course.finish = px.finish->toMapEntity();
    }
    if (!px.controls.empty()) {
        course.controls.clear();
        analysis.controls.clear();
        for (const KvtControl& k : px.controls) {
            course.controls.push_back(k.toEntity());
            analysis.controls.push_back({.pixel = *k.pixel,
                                         .split = std::nullopt,
                                         .lpPercent = kDefaultStretchLp,
                                         .isFinish = false,
                                         .label = k.kpNumber});
        }
        if (px.finish && px.finish->pixel) {
            analysis.controls.push_back({.pixel = *px.finish->pixel,
                                         .split = std::nullopt,
                                         .lpPercent = kDefaultStretchLp,
                                         .isFinish = true,
                                         .label = std::nullopt});
        }
    }
    auto& tracks = s_.tracks;
    const auto& fact = tracks.modeTracks[WorkMode::gpsFact];
    auto& plan = tracks.modeTracks[WorkMode::mapPlan];
    // The map-plan slot takes the raw track only while it is empty: a drawn route there is the
    // user's own work and must not be overwritten by a re-projection.
    const bool planEmpty = !plan || plan->points.empty();
    if ((!fact || fact->points.empty()) && tracks.rawGps.size() >= 2 && planEmpty) {
        const Instant origin = tracks.gpsT0.value_or(tracks.rawGps.front().t);
        const std::vector<Pixel> pixels = transform->gpsToPixels(tracks.rawGps);
        PixelTrack track{PixelTrackSource::gps, {}};
        track.points.reserve(pixels.size());
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            track.points.push_back(
                {pixels[i].x, pixels[i].y, tSecFrom(tracks.rawGps[i].t, origin)});
        }
        plan = std::move(track);
    }
    // What rests on the placed course is settled now, as reopening the session settles it, so
    // that what is saved is what a reopen shows: the controls' parameters follow the course, and
    // the run on the map follows the placed start, and the length follows marks fixed from GPS.
    syncParamsFromGeometry();
    syncGpsToPixelTrack();
    maybeApplyGpsDerivedLength();
    changed();
    toast("Synced gps\u2194pixel (nearest-time)");
}

void FieldController::confirmIfGpsWeak(std::string_view label, std::function<void(bool)> done) {
    (void)label;
    toast(copy().gpsAnchorLost(kDesktopGpsAgeSec));
    if (done) {
        done(false);
    }
}

void FieldController::onCompassTap() {
    toast(s_.scenario.lang == HelpLang::ru ? "Калибровка компаса — на телефоне"
                                           : "Compass calibration is on the phone");
}

void FieldController::onCompassLongPress() {
    toast(s_.scenario.lang == HelpLang::ru ? "Метка: нет GPS" : "Range mark: no GPS");
}

}  // namespace korvalt
