#include "core/kvt/kvt_snapshot_capture.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

// Moving a field session between the working objects of the course model and a snapshot.

namespace korvalt {

namespace {

// A course mark as captured: the course's own mark when it is on the map, else the analysed
// course's pixel for it with whatever the course knows of the mark's GPS position, else the
// course's mark known by its GPS position alone (brought without its map, not yet placed).
std::optional<KvtEntity> captureMark(const std::optional<MapEntity>& mark,
                                     const std::optional<Pixel>& analysisPixel) {
    if (mark && mark->pixel) {
        return KvtEntity::fromMapEntity(*mark);
    }
    if (!analysisPixel) {
        if (mark && mark->gps.isPlausible()) {
            return KvtEntity::fromMapEntity(*mark);
        }
        return std::nullopt;
    }
    KvtEntity out;
    out.pixel = analysisPixel;
    if (mark) {
        out.gps = mark->gps;
        out.gpsFixedFromGpsMode = mark->gpsFixedFromGpsMode;
        out.gpsTrustLevel = mark->gpsTrustLevel;
        // The accuracy weighs the mark as a georeference anchor; dropping it would change the
        // fit after every save and restore.
        out.accuracyM = mark->accuracyM;
    }
    return out;
}

// Two pixels of one control: the course's record and the analysed course's mark are moved
// together (placement, rotation, sync), so they agree to far less than a pixel.
bool samePlace(const Pixel& a, const Pixel& b) {
    constexpr double kTolerancePx = 0.5;
    return std::abs(a.x - b.x) <= kTolerancePx && std::abs(a.y - b.y) <= kTolerancePx;
}

// A control without a pixel is one known by its GPS position alone; it is kept as such.
KvtControl capturedCourseControl(const ControlEntity& c) {
    return {c.seq, c.gps, c.pixel, c.kpNumber, c.labelAngleRad, c.punchAt};
}

// A control on the map that the course holds no record of: its pixel, no GPS position.
KvtControl capturedMapControl(const AnalysisControl& c, int seq) {
    return {seq, GpsPoint{}, c.pixel, c.label, std::nullopt, std::nullopt};
}

std::vector<KvtControl> captureControls(const CourseState& course,
                                        const AnalysisCourse& analysisCourse) {
    std::vector<const AnalysisControl*> onMap;
    for (const AnalysisControl& c : analysisCourse.controls) {
        if (!c.isFinish) {
            onMap.push_back(&c);
        }
    }
    std::vector<KvtControl> out;
    if (course.controls.empty()) {
        // A course planned on the map only: the analysed controls are all there is.
        out.reserve(onMap.size());
        for (const AnalysisControl* c : onMap) {
            out.push_back(capturedMapControl(*c, static_cast<int>(out.size()) + 1));
        }
        return out;
    }
    // The course holds records of some controls (fixed in the field, tied to memorial places,
    // read from a package) while the map may show more: one placed by hand afterwards, or the
    // others of a course of which only some were tied. Each control the map shows is taken in
    // the map's order, with the course's record where there is one; a record the map does not
    // show follows, so that nothing the course holds is dropped. A course whose records match
    // the map one to one is taken as it stands.
    if (onMap.empty()) {
        // Nothing on the map to follow (a course read without its pixels): the records stand.
        for (const ControlEntity& c : course.controls) {
            out.push_back(capturedCourseControl(c));
        }
        return out;
    }
    std::vector<bool> used(course.controls.size(), false);
    bool asItStands = onMap.size() == course.controls.size();
    for (const AnalysisControl* c : onMap) {
        std::optional<std::size_t> record;
        for (std::size_t i = 0; i < course.controls.size() && !record; ++i) {
            const ControlEntity& entity = course.controls[i];
            if (!used[i] && entity.pixel && samePlace(*entity.pixel, c->pixel)) {
                record = i;
            }
        }
        if (record) {
            used[*record] = true;
            asItStands = asItStands && *record == out.size();
            out.push_back(capturedCourseControl(course.controls[*record]));
        } else {
            asItStands = false;
            out.push_back(capturedMapControl(*c, 0));
        }
    }
    if (asItStands) {
        return out;
    }
    for (std::size_t i = 0; i < course.controls.size(); ++i) {
        if (!used[i]) {
            out.push_back(capturedCourseControl(course.controls[i]));
        }
    }
    // Merged, the records' own sequence numbers no longer follow the list.
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i].seq = static_cast<int>(i) + 1;
    }
    return out;
}

bool sideHasPixelContent(const KvtCourseSide& side) {
    return (side.start && side.start->pixel) || (side.finish && side.finish->pixel) ||
           std::any_of(side.controls.begin(), side.controls.end(),
                       [](const KvtControl& c) { return c.pixel.has_value(); });
}

bool hasTrackPoints(const std::optional<PixelTrack>& track) {
    return track && !track->points.empty();
}

WorkMode modeOrMapPlan(const std::optional<WorkMode>& mode) {
    return mode.value_or(WorkMode::mapPlan);
}

}  // namespace

KvtSnapshot KvtSnapshot::capture(const CourseState& course, const AnalysisCourse& analysisCourse,
                                 const ModeParamsBag& modeParams, ModeTrackBag modeTracks,
                                 KvtSessionValues session, const Clock& clock) {
    const AnalysisControl* analysisFinish = analysisCourse.finish();
    std::optional<KvtEntity> start = captureMark(course.start, analysisCourse.start);
    std::optional<KvtEntity> finish = captureMark(
        course.finish,
        analysisFinish != nullptr ? std::optional<Pixel>(analysisFinish->pixel) : std::nullopt);
    std::vector<KvtControl> controls = captureControls(course, analysisCourse);
    KvtDualCourse dualCourse = KvtDualCourse::fromFlatV1(controls, finish, start);

    LayerPayload payload;
    payload.cognitiveTestCount = 0;
    payload.hasCourse = start.has_value() || finish.has_value() || !controls.empty();
    payload.hasActiveGeoreference =
        session.georeferenceActiveSet && !session.georeferenceActiveSet->activeKeys.empty();
    payload.hasGps = true;
    payload.hasMapImage = session.imageWidthPx >= 1 && session.imageHeightPx >= 1;
    payload.hasPixelContent = sideHasPixelContent(dualCourse.pixel) ||
                              hasTrackPoints(modeTracks[WorkMode::mapPlan]) ||
                              hasTrackPoints(modeTracks[WorkMode::gpsFact]);

    KvtModes modes;
    for (const WorkMode mode : kWorkModes) {
        std::optional<PixelTrack>& track = modeTracks[mode];
        KvtModeData data;
        data.params = KvtParams::fromState(modeParams[mode]);
        data.track = hasTrackPoints(track) ? KvtTrack{track->source, std::move(track->points)}
                                           : KvtTrack::empty();
        modes.set(mode, std::move(data));
    }

    return KvtSnapshot{
        .session = std::move(session),
        .gpsRecording = false,
        .start = std::move(start),
        .finish = std::move(finish),
        .controls = std::move(controls),
        .dualCourse = std::move(dualCourse),
        .modes = std::move(modes),
        .scenarioId = std::nullopt,
        .scenarioHandoffTarget = std::nullopt,
        .osId = std::string("windows"),
        .layers = inferLayersFromPayload(payload),
        .mapFingerprint = std::nullopt,
        .cognitive = KvtCognitiveBlock{},
        .exportedAt = clock.nowUtc(),
    };
}

void KvtSnapshot::applyTo(AnalysisCourse& analysisCourse, CourseState& course,
                          ModeParamsBag& modeParams, ModeTrackBag& modeTracks) const {
    course.start = start ? std::optional<MapEntity>(start->toMapEntity()) : std::nullopt;
    course.finish = finish ? std::optional<MapEntity>(finish->toMapEntity()) : std::nullopt;
    course.controls.clear();
    for (const KvtControl& c : controls) {
        course.controls.push_back(c.toEntity());
    }

    for (const WorkMode mode : kWorkModes) {
        const KvtModeData* data = modes.find(mode);
        if (data == nullptr) {
            continue;
        }
        data->params.applyTo(modeParams[mode]);
        if (data->track.points.empty()) {
            modeTracks[mode] = std::nullopt;
        } else {
            modeTracks[mode] = PixelTrack{data->track.source, data->track.points};
        }
    }

    analysisCourse.start = start ? start->pixel : std::nullopt;
    analysisCourse.controls.clear();
    for (const KvtControl& c : controls) {
        // A control on no map is the course's record only, until a georeferenced map places it.
        if (!c.pixel) {
            continue;
        }
        AnalysisControl a;
        a.pixel = *c.pixel;
        a.lpPercent = kDefaultStretchLp;
        a.isFinish = false;
        a.label = c.kpNumber;
        analysisCourse.controls.push_back(a);
    }
    const WorkMode paramsMode = modeOrMapPlan(session.workMode);
    if (finish && finish->pixel) {
        const KvtModeData* data = modes.find(paramsMode);
        AnalysisControl a;
        a.pixel = *finish->pixel;
        a.isFinish = true;
        a.lpPercent = data != nullptr ? data->params.finishLp : kDefaultStretchLp;
        analysisCourse.controls.push_back(a);
    }
    applyParamsToAnalysisCourse(analysisCourse, modeParams[paramsMode]);
}

}  // namespace korvalt
