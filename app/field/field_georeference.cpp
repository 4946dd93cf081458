#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>

#include "app/field/field_controller.h"
#include "app/scenario/map_north_align_session.h"
#include "core/geo/haversine.h"
#include "core/models/georef_change_event.h"

namespace korvalt {

namespace {

// The map-north angle of a transform's rotation θ, in degrees: atan2(−sin θ, cos θ).
double mapNorthOf(const SimilarityTransform& t) {
    return std::atan2(-std::sin(t.rotation), std::cos(t.rotation)) * 180.0 / std::numbers::pi;
}

double normalizedDeg(double deg) {
    const double m = std::fmod(deg, 360.0);
    return m < 0 ? m + 360.0 : m;
}

bool placedFromGpsMode(const std::optional<MapEntity>& mark) {
    return mark && mark->pixel && mark->gps.isPlausible() && mark->gpsFixedFromGpsMode;
}

}  // namespace

bool FieldController::courseReady() const {
    if (s_.scenario.workMode == WorkMode::mapPlan) {
        const AnalysisCourse& a = s_.course.analysisCourse;
        return a.start.has_value() && a.finish() != nullptr;
    }
    const CourseState& c = s_.course.course;
    return c.start && c.start->pixel && c.finish && c.finish->pixel;
}

int FieldController::georefPlacedAnchorCount() const {
    int count = (placedFromGpsMode(s_.course.course.start) ? 1 : 0) +
                (placedFromGpsMode(s_.course.course.finish) ? 1 : 0);
    for (const LandmarkAnchor& l : s_.georef.landmarks) {
        if (l.enabled && l.gps.isPlausible()) {
            ++count;
        }
    }
    return count;
}

std::vector<GeoreferenceAnchorRef> FieldController::georefAnchorCatalog() const {
    std::vector<GeoreferenceAnchorRef> out;
    auto mark = [&out](const char* key, const std::optional<MapEntity>& m) {
        if (m && m->pixel && m->gps.isPlausible()) {
            out.push_back({key, m->gps, *m->pixel, m->gpsTrustLevel.value_or(GpsTrustLevel::ok),
                           std::nullopt, m->accuracyM});
        }
    };
    mark("S", s_.course.course.start);
    mark("F", s_.course.course.finish);
    for (const LandmarkAnchor& l : s_.georef.landmarks) {
        if (l.enabled && l.gps.isPlausible()) {
            out.push_back({l.key(), l.gps, l.pixel, l.trustLevel.value_or(GpsTrustLevel::weak),
                           l.residualM, l.accuracyM});
        }
    }
    return out;
}

void FieldController::rebuildTransformFromAnchors(bool logEvent,
                                                  const std::optional<std::string>& newlyAddedKey) {
    const std::vector<GeoreferenceAnchorRef> catalog = georefAnchorCatalog();
    const GeoreferencePlan plan =
        planGeoreference(catalog, s_.georef.maxOrder, newlyAddedKey, s_.georef.activeSet);
    applyGeorefPlan(plan, catalog, logEvent);
}

int FieldController::applyGeorefPlan(const GeoreferencePlan& plan,
                                     const std::vector<GeoreferenceAnchorRef>& catalog,
                                     bool logEvent) {
    auto& g = s_.georef;
    // Callers notify the window when they are done; the revision moves here already, so nothing
    // worked out before the new transform is taken for it meanwhile.
    noteSessionChanged();
    const auto previousSet = g.activeSet;
    const auto previousTransform = g.transform;
    const GeoreferenceAnchorMap byKey = georeferenceAnchorsByKey(catalog);
    const GeoreferenceFitResult fit = fitGeoreferenceDetailed(byKey, plan, g.useRobustFit);
    g.transform = fit.transform;
    if (plan.activeSet.activeKeys.empty()) {
        g.activeSet.reset();
    } else if (plan.activeSet.order < 2 || !fit.transform) {
        g.activeSet = plan.activeSet;
    } else {
        g.activeSet =
            GeoreferenceActiveSet{fit.method, plan.activeSet.order, plan.activeSet.activeKeys};
    }
    updateMaxActiveAnchorAccuracy(byKey, plan, fit);
    if (logEvent &&
        georefChangeEventWarranted(g.activeSet, g.transform, previousSet, previousTransform)) {
        g.events.push_back(buildGeorefChangeEvent(services_.clock.nowUtc(), catalog, fit, plan));
    }
    const int outlierCount = static_cast<int>(fit.outlierKeys.size());

    if (!g.transform) {
        const bool lenient = georefPlacedAnchorCount() < 2;
        g.maxActiveAnchorAccuracyM.reset();
        s_.tracks.magneticNorthDeltaDeg.reset();
        for (LandmarkAnchor& l : g.landmarks) {
            if (l.enabled) {
                l = l.copyWith({.usage = landmarkUsageForTrust(l.trustLevel, lenient)});
                l.residualM.reset();
            }
        }
        syncGpsToPixelTrack();
        return outlierCount;
    }
    const std::set<std::string> fitKeys(fit.keys.begin(), fit.keys.end());
    const std::set<std::string> outliers(fit.outlierKeys.begin(), fit.outlierKeys.end());
    for (LandmarkAnchor& l : g.landmarks) {
        if (!l.enabled) {
            continue;
        }
        const std::string key = l.key();
        const GpsTrustLevel trust = l.trustLevel.value_or(GpsTrustLevel::weak);
        LandmarkUsage usage;
        if (trust == GpsTrustLevel::bad || trust == GpsTrustLevel::lost || outliers.contains(key)) {
            usage = LandmarkUsage::rejected;
        } else if (fitKeys.contains(key)) {
            usage =
                trust == GpsTrustLevel::ok ? LandmarkUsage::inTransform : LandmarkUsage::validation;
        } else {
            const bool inBestPair =
                plan.bestPair && (plan.bestPair->first == key || plan.bestPair->second == key);
            usage = inBestPair ? LandmarkUsage::inTransform : LandmarkUsage::validation;
        }
        // A planned landmark has no GPS position yet: a distance from latitude 0, longitude 0
        // would be a residual of thousands of kilometres that measures nothing.
        l = l.copyWith({.usage = usage});
        if (l.gps.isPlausible()) {
            l.residualM = haversineM(l.gps, g.transform->pixelToGps(l.pixel));
        } else {
            l.residualM.reset();
        }
    }
    if (s_.tracks.headingDeg) {
        s_.tracks.magneticNorthDeltaDeg =
            CompassDeviationLog::signedDeltaDeg(*s_.tracks.headingDeg, mapNorthOf(*g.transform));
    }
    syncGpsToPixelTrack();
    return outlierCount;
}

void FieldController::updateMaxActiveAnchorAccuracy(const GeoreferenceAnchorMap& byKey,
                                                    const GeoreferencePlan& plan,
                                                    const GeoreferenceFitResult& fit) {
    auto& g = s_.georef;
    const std::vector<std::string>& keys = fit.keys.empty() ? plan.activeSet.activeKeys : fit.keys;
    g.maxActiveAnchorAccuracyM.reset();
    if (keys.empty() || !g.transform) {
        return;
    }
    for (const std::string& key : keys) {
        if (auto it = byKey.find(key); it != byKey.end() && it->second.accuracyM) {
            g.maxActiveAnchorAccuracyM =
                std::max(g.maxActiveAnchorAccuracyM.value_or(0.0), *it->second.accuracyM);
        }
    }
}

std::optional<Pixel> FieldController::singleGeorefAnchorPixel() const {
    if (georefPlacedAnchorCount() != 1) {
        return std::nullopt;
    }
    const auto catalog = georefAnchorCatalog();
    return catalog.size() == 1 ? std::optional(catalog.front().pixel) : std::nullopt;
}

std::optional<int> FieldController::georefFitAnchorCount() const {
    const auto& g = s_.georef;
    if (!g.transform || !g.activeSet) {
        return std::nullopt;
    }
    return static_cast<int>(g.activeSet->activeKeys.size());
}

bool FieldController::georefFitReady() const {
    return georefFitAnchorCount().value_or(0) >= 2;
}

bool FieldController::sfHasGpsAnchors() const {
    const CourseState& c = s_.course.course;
    return c.start && c.start->pixel && c.finish && c.finish->pixel && c.start->gps.isPlausible() &&
           c.finish->gps.isPlausible();
}

void FieldController::syncDesktopCompassFromAnchors() {
    s_.tracks.compassBorderAlert = false;
    const auto& t = s_.georef.transform;
    s_.tracks.headingDeg = t ? std::optional(normalizedDeg(mapNorthOf(*t))) : std::nullopt;
}

std::optional<double> FieldController::mapNorthArrowDeg() const {
    if (const auto& align = s_.modes.mapNorthAlign) {
        if (align->pivot()) {
            return 0.0;
        }
        if (s_.modes.northArrowSaved) {
            return s_.modes.savedNorthArrowDeg;
        }
    }
    if (georefFitReady() && s_.georef.transform) {
        return normalizedDeg(mapNorthOf(*s_.georef.transform));
    }
    return std::nullopt;
}

bool FieldController::canEnter(FieldStage stage) const {
    const bool modeSet = s_.scenario.workMode.has_value();
    switch (stage) {
        case FieldStage::map:
            return modeSet;
        case FieldStage::mode:
        case FieldStage::params:
            return true;
        case FieldStage::course:
            return modeSet && mapLoaded();
        case FieldStage::track:
            return modeSet && (s_.scenario.workMode != WorkMode::mapPlan || courseReady());
        case FieldStage::play:
            return mapLoaded() && courseReady() && s_.course.distanceKm > 0;
    }
    return false;
}

FieldStage FieldController::clampRestoredStage(std::optional<FieldStage> stage,
                                               std::optional<WorkMode> mode) const {
    if (!stage) {
        if (!s_.scenario.scenario && mode) {
            return FieldStage::mode;
        }
        const CourseState& c = s_.course.course;
        const bool startAndFinish =
            s_.course.analysisCourse.hasStartAndFinish() || c.hasStartFinish();
        return startAndFinish ? FieldStage::course : FieldStage::map;
    }
    FieldStage s = *stage == FieldStage::params ? FieldStage::course : *stage;
    if (s == FieldStage::mode) {
        return s;
    }
    while (s != FieldStage::mode && !canEnter(s)) {
        switch (s) {
            case FieldStage::play:
                s = FieldStage::track;
                break;
            case FieldStage::track:
                s = FieldStage::course;
                break;
            case FieldStage::course:
                s = FieldStage::map;
                break;
            default:
                s = FieldStage::mode;
                break;
        }
    }
    return s;
}

}  // namespace korvalt
