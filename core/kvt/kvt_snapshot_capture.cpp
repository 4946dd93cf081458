#include "core/kvt/kvt_snapshot_capture.h"

#include <string>

#include "base/errors.h"

// Moving a field session between the working objects of the course model and a snapshot.

namespace korvalt {

namespace {

// A course mark as captured: the course's own mark when it is on the map, else the analysed
// course's pixel for it with whatever the course knows of the mark's GPS position.
std::optional<KvtEntity> captureMark(const std::optional<MapEntity>& mark,
                                     const std::optional<Pixel>& analysisPixel) {
    if (mark && mark->pixel) {
        return KvtEntity::fromMapEntity(*mark);
    }
    if (!analysisPixel) {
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

std::vector<KvtControl> captureControls(const CourseState& course,
                                        const AnalysisCourse& analysisCourse) {
    std::vector<KvtControl> out;
    if (!course.controls.empty()) {
        out.reserve(course.controls.size());
        for (const ControlEntity& c : course.controls) {
            if (!c.pixel) {
                throw ArgumentError("Control " + std::to_string(c.seq) +
                                    " of the course has no pixel");
            }
            out.push_back({c.seq, c.gps, *c.pixel, c.kpNumber, c.labelAngleRad, c.punchAt});
        }
        return out;
    }
    // A course planned on the map only: the analysed controls are all there is.
    int seq = 0;
    for (const AnalysisControl& c : analysisCourse.controls) {
        if (c.isFinish) {
            continue;
        }
        ++seq;
        out.push_back({seq, GpsPoint{}, c.pixel, c.label, std::nullopt, std::nullopt});
    }
    return out;
}

bool sideHasPixelContent(const KvtCourseSide& side) {
    return (side.start && side.start->pixel) || (side.finish && side.finish->pixel) ||
           !side.controls.empty();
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
        AnalysisControl a;
        a.pixel = c.pixel;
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
