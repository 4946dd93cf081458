// The session's saves: what the writer of the saved set (SessionSaveWriter) asks of the field
// screen, and the copies of the session's long lists that a save takes a slice a turn.

#include <algorithm>
#include <iostream>
#include <utility>

#include "app/field/field_controller.h"
#include "app/scenario/scenario_progress_kvt.h"
#include "core/kvt/kvt_snapshot_capture.h"

namespace korvalt {

namespace {

std::size_t sessionPoints(const FieldSession& s) {
    std::size_t points = s.tracks.rawGps.size();
    for (const auto& [mode, track] : s.tracks.modeTracks.nonEmpty()) {
        points += track.points.size();
    }
    return points;
}

}  // namespace

void FieldController::persistLocalSession() {
    writer_.save();
}

bool FieldController::sessionIsLong() const {
    return sessionPoints(s_) > kSaveAsidePoints;
}

void FieldController::takeSession(bool covered, std::optional<std::vector<TrackPoint>> fixesTaken,
                                  std::function<void(SessionSaveWriter::Taken)> taken) {
    // The long lists are copied a slice a turn, and the rest is taken in the last; behind the
    // cover the input changes nothing meanwhile, and without it a change shows in the end.
    auto lists = std::make_shared<SessionListsCopy>();
    if (fixesTaken) {
        // A copy made aside stands for the fixes while they are still the session's.
        lists->fixes = std::move(*fixesTaken);
    } else if (std::exchange(takeFixesInPlace_, false)) {
        // An import's own set: behind the cover, which stays until it is written, nothing
        // changes the fixes, so the write reads them where they are.
        lists->fixesInPlace = covered;
    }
    copyListsInSteps(lists, covered, [this, lists, taken = std::move(taken)] {
        SessionSaveWriter::Taken out;
        try {
            out.snapshot = std::make_shared<const KvtSnapshot>(captureKvtSnapshot(lists.get()));
        } catch (const std::exception& e) {
            out.error = e.what();
        }
        taken(std::move(out));
    });
}

void FieldController::runSaveAside(std::function<void()> work, std::function<void()> done,
                                   bool covered) {
    if (covered) {
        ports_.busyStep(0);
        ports_.runAside(std::move(work), guarded(std::move(done)));
    } else {
        ports_.runInBackground(std::move(work), guarded(std::move(done)));
    }
}

void FieldController::saveFailed(const SaveOutcome& outcome) {
    toastFailure(
        (s_.scenario.lang == HelpLang::ru ? "Сессия не сохранена: " : "Session not saved: ") +
        copy().writeFailureDetail(outcome.failure.value_or(""), outcome.code));
}

void FieldController::copyListsInSteps(std::shared_ptr<SessionListsCopy> lists, bool blockInput,
                                       std::function<void()> then) {
    // Each slice in a turn of its own, the first too: the turn that asked has its own work.
    auto next = guarded([this, lists, blockInput, then = std::move(then)] {
        copyListsSlice(lists, blockInput, then);
    });
    if (blockInput) {
        ports_.runAside([] {}, std::move(next));
    } else {
        ports_.runInBackground([] {}, std::move(next));
    }
}

void FieldController::copyListsSlice(std::shared_ptr<SessionListsCopy> lists, bool blockInput,
                                     std::function<void()> then) {
    const auto& tracks = s_.tracks;
    if (!lists->started) {
        lists->started = true;
        lists->revision = s_.revision;
        if (!lists->fixesInPlace) {
            lists->fixes.reserve(tracks.rawGps.size());
        }
    }
    // A change meanwhile ends the copy: the capture then takes the session whole.
    if (lists->revision != s_.revision || lists->fixes.size() > tracks.rawGps.size()) {
        then();
        return;
    }
    if (blockInput) {
        ports_.busyStep(copySlicesLeft(*lists) + lists->stepsAfter);
    }
    std::size_t budget = kFixesPerStep;
    const auto append = [&budget](auto& into, const auto& from) {
        if (into.size() > from.size()) {
            return;
        }
        const std::size_t end = std::min(from.size(), into.size() + budget);
        budget -= end - into.size();
        into.insert(into.end(), from.begin() + std::ptrdiff_t(into.size()),
                    from.begin() + std::ptrdiff_t(end));
    };
    if (!lists->fixesInPlace) {
        append(lists->fixes, tracks.rawGps);
    }
    bool tracksTaken = true;
    for (const WorkMode mode : kWorkModes) {
        const std::optional<PixelTrack>& track = tracks.modeTracks[mode];
        if (!track) {
            continue;
        }
        std::optional<PixelTrack>& into = lists->modeTracks[mode];
        if (!into) {
            into = PixelTrack{track->source, {}};
            into->points.reserve(track->points.size());
        }
        append(into->points, track->points);
        tracksTaken = tracksTaken && into->points.size() == track->points.size();
    }
    if (budget > 0 && tracksTaken &&
        (lists->fixesInPlace || lists->fixes.size() == tracks.rawGps.size())) {
        // In a slice of its own: it is about as long as the fixes.
        if (budget == kFixesPerStep || !tracks.metricSeries) {
            lists->metricSeries = tracks.metricSeries;
            lists->complete = true;
            then();
            return;
        }
    }
    copyListsInSteps(std::move(lists), blockInput, std::move(then));
}

int FieldController::copySlicesLeft(const SessionListsCopy& lists) const {
    const auto& tracks = s_.tracks;
    std::size_t left = lists.fixesInPlace ? 0
                                          : tracks.rawGps.size() -
                                                std::min(lists.fixes.size(), tracks.rawGps.size());
    for (const WorkMode mode : kWorkModes) {
        if (const std::optional<PixelTrack>& track = tracks.modeTracks[mode]) {
            const std::optional<PixelTrack>& taken = lists.modeTracks[mode];
            left += track->points.size() -
                    std::min(taken ? taken->points.size() : 0, track->points.size());
        }
    }
    const std::size_t slices =
        (left + kFixesPerStep - 1) / kFixesPerStep + (tracks.metricSeries ? 1 : 0);
    return static_cast<int>(std::max<std::size_t>(slices, 1));
}

bool FieldController::listsStillCurrent(const SessionListsCopy& lists) const {
    // Every change is shown, and so bumps the revision. The lengths and ends are compared as
    // well: fixes copied before the first slice (as an apply copies them aside) must still be
    // the session's, and a list appended to or cut without a bump is not taken.
    const auto& tracks = s_.tracks;
    if (!lists.started || lists.revision != s_.revision ||
        (!lists.fixesInPlace && !fixesLookSame(lists.fixes, tracks.rawGps))) {
        return false;
    }
    if (!lists.complete) {
        return true;
    }
    for (const WorkMode mode : kWorkModes) {
        const std::optional<PixelTrack>& now = tracks.modeTracks[mode];
        const std::optional<PixelTrack>& taken = lists.modeTracks[mode];
        if (now.has_value() != taken.has_value() ||
            (now && (now->points.size() != taken->points.size() ||
                     (!now->points.empty() && (now->points.front() != taken->points.front() ||
                                               now->points.back() != taken->points.back()))))) {
            return false;
        }
    }
    const auto samples = [](const std::optional<MetricSeriesBundle>& series) {
        return series ? series->tSec().size() : std::size_t(0);
    };
    return lists.metricSeries.has_value() == tracks.metricSeries.has_value() &&
           samples(lists.metricSeries) == samples(tracks.metricSeries);
}

void FieldController::persistTrackWithSession() {
    // Without a map only the track is written; with one, the session and the track as one set.
    writer_.save({.track = true, .covered = true});
}

bool fixesLookSame(const std::vector<TrackPoint>& a, const std::vector<TrackPoint>& b) {
    const auto same = [](const TrackPoint& x, const TrackPoint& y) {
        return x.lat == y.lat && x.lon == y.lon && x.t == y.t;
    };
    return a.size() == b.size() &&
           (a.empty() || (same(a.front(), b.front()) && same(a.back(), b.back())));
}

void takeTracksOut(KvtSnapshot& snapshot, FieldSessionApply& apply) {
    apply.fixesToSave = snapshot.session.rawGpsPoints;
    apply.rawGps = std::move(snapshot.session.rawGpsPoints);
    snapshot.session.rawGpsPoints.clear();
    ModeTrackBag modeTracks;
    for (const WorkMode mode : kWorkModes) {
        if (KvtModeData* data = snapshot.modes.find(mode);
            data != nullptr && !data->track.points.empty()) {
            modeTracks[mode] = PixelTrack{data->track.source, std::move(data->track.points)};
            data->track.points.clear();
        }
    }
    apply.modeTracks = std::move(modeTracks);
}

KvtSnapshot FieldController::captureKvtSnapshot(SessionListsCopy* lists) const {
    const bool taken = lists != nullptr && listsStillCurrent(*lists);
    const bool takenWhole = taken && lists->complete;
    const auto& sc = s_.scenario;
    const auto& assignment = services_.assignmentContext;
    SessionKind kind = SessionKind::solo;
    if (assignment.assignmentId()) {
        kind = SessionKind::coachTask;
    } else if (sc.scenario &&
               (sc.scenario->id == "S30" || sc.scenario->id == "S31" || sc.scenario->id == "S32")) {
        kind = SessionKind::raceReview;
    }
    // A cube of the cube browser runs inside a host scenario: the saved session names the cube,
    // so that whoever is asked to replace it later recognises what they ran.
    std::optional<ScenarioProgress> browsed = sc.progress;
    if (launch_.cubeBrowser && browsed && sc.selectedCube) {
        browsed->selectedCubeId = sc.selectedCube->id;
    }
    KvtSessionValues values{
        .imageWidthPx = s_.map.imageWidthPx,
        .imageHeightPx = s_.map.imageHeightPx,
        .workMode = sc.workMode,
        .distanceKm = s_.course.distanceKm,
        .playDuration = s_.course.playDuration,
        .gpsTrackFrozen = s_.tracks.gpsTrackFrozen,
        .rawGpsPoints = taken ? std::move(lists->fixes) : s_.tracks.rawGps,
        .compassDeviation = CompassDeviationLog{s_.tracks.compassDeviationThresholdDeg,
                                                s_.tracks.compassDeviationEvents},
        .fieldStage = sc.stage,
        .gpsT0 = s_.tracks.gpsT0,
        .metricSeries = takenWhole ? std::move(lists->metricSeries) : s_.tracks.metricSeries,
        .gpsShow = s_.show.gpsShow,
        .showTrackLine = s_.show.showTrackLine,
        .playTSec = s_.show.playTSec,
        .scattering = s_.course.scattering,
        .magneticNorthDeltaDeg = s_.tracks.magneticNorthDeltaDeg,
        .sfSwitchTimesUtc = s_.georef.sfSwitchTimesUtc,
        .landmarks = s_.georef.landmarks,
        .landmarkFindAttempts = s_.georef.landmarkFindAttempts,
        .landmarkHuntOrder = s_.georef.huntOrder,
        .scenario = buildKvtScenarioBlock(sc.scenario ? &*sc.scenario : nullptr, browsed),
        .assignment = assignment.toProvenance(),
        .competitionId = s_.course.competitionId,
        .georeferenceActiveSet = s_.georef.activeSet,
        .georefEvents = s_.georef.events,
        .mapRotationDeg = s_.modes.mapRotationDeg,
        .mapRotationPivot = s_.modes.mapRotationPivot,
        .gpsFitOverlay = s_.show.gpsFitOverlay,
        .legComments = s_.course.legComments,
        .sessionKind = kind,
    };
    KvtSnapshot snapshot =
        KvtSnapshot::capture(s_.course.course, s_.course.analysisCourse, s_.course.modeParams,
                             takenWhole ? std::move(lists->modeTracks) : s_.tracks.modeTracks,
                             std::move(values), services_.clock);
    if (taken && lists->fixesInPlace) {
        snapshot.fixesInPlace = &s_.tracks.rawGps;
    }
    return snapshot;
}

}  // namespace korvalt
