// Play in the play stage: the replay clock on the 100 ms timer, its length and speed, where it
// starts ("Start from"), the Play page written when it ends, and the leg picked by a tap with its
// analysis sheet.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/field/field_controller.h"
#include "app/services/html_track_export.h"
#include "core/geo/landmark_hunt.h"

namespace korvalt {

namespace {

// Keeps the fraction of a second, so a duration of 1500 ms becomes 1.5.
double playSeconds(Duration d) {
    return std::chrono::duration<double>(d).count();
}

// [0, each control's time (an untimed control repeats the one before), the finish's time (the
// one before when untimed)].
std::vector<double> paramsCumulativeTimes(const CourseParamsState& params) {
    // The leading 0.0 is the start, and it also gives out.back() something to repeat when the
    // first control is untimed. Slots timed 60, none, 150 with no finish time give [0, 60, 60,
    // 150, 150]. The time of slot i therefore stands at entry i + 1, which playOriginTSec counts
    // on.
    std::vector<double> out{0.0};
    for (const KpParamSlot& slot : params.slots) {
        out.push_back(slot.at ? playSeconds(*slot.at) : out.back());
    }
    out.push_back(params.finishAt ? playSeconds(*params.finishAt) : out.back());
    return out;
}

std::string playTr(HelpLang lang, std::string_view en, std::string_view ru) {
    return std::string(lang == HelpLang::ru ? ru : en);
}

}  // namespace

// The length of the replay in track seconds, worked out anew on each call from the tracks, the
// course times and the compare runs. Zero means there is nothing to play, and togglePlay and its
// timer both stop on it.
double FieldController::playMaxTSec() const {
    double tracks = 0.0;
    for (const auto& [mode, track] : s_.tracks.modeTracks.nonEmpty()) {
        tracks = std::max(tracks, track.points.back().tSec);
    }
    double max = tracks;
    // A timed course caps the own tracks and stands in for them when there are none. With a course
    // time of 1800, a track of 2000 gives 1800, a track of 1500 gives 1500 and no track gives
    // 1800.
    if (const auto timed = maxTimedTrackSec(s_.course.analysisCourse)) {
        max = tracks > 0.0 ? std::min(*timed, tracks) : *timed;
    }
    // Compare runs are not capped by the course time: a competitor who ends at 2100 stretches a
    // replay of 1800 to 2100, so the slower run is seen to its end.
    for (const CompareTrack& other : s_.show.compareTracks) {
        if (!other.pts.empty()) {
            max = std::max(max, other.pts.back().tSec);
        }
    }
    return std::isfinite(max) ? max : 0.0;
}

// Track seconds that pass in one second of real time: a replay of 3600 s with a play duration of
// 60 s gives 60. Nothing is returned when either length is not above zero, which also keeps the
// division away from zero.
std::optional<double> FieldController::playScale() const {
    const double max = playMaxTSec();
    const double tPlay = playSeconds(s_.course.playDuration);
    if (max > 0.0 && tPlay > 0.0) {
        return max / tPlay;
    }
    return std::nullopt;
}

// Gives exactly `count` times, as the fit needs one for each course pixel. Times [0, 60, 150]
// asked for five become [0, 60, 150, 150, 150], and asked for two become [0, 60]. Without a work
// mode they are all zero, and a negative count gives an empty list.
std::vector<double> FieldController::punchTimesForFit(int count) const {
    std::vector<double> times{0.0};
    if (const auto mode = s_.scenario.workMode) {
        times = paramsCumulativeTimes(s_.course.modeParams[*mode]);
    }
    const auto n = static_cast<std::size_t>(std::max(count, 0));
    times.resize(std::min(times.size(), n));
    while (times.size() < n) {
        times.push_back(times.empty() ? 0.0 : times.back());
    }
    return times;
}

// The own run's times, neither padded nor cut to the number of pixels as punchTimesForFit does it.
std::vector<double> FieldController::mineCumulativeSplits() const {
    return paramsCumulativeTimes(courseParams());
}

// Origin -1 is the start and origin i is control i. The start takes entry 0 of the times, so a
// control is read one entry further on: origin 0 in [0, 60, 150] gives 60. An origin kept from a
// longer course falls outside the list and gives 0.
double FieldController::playOriginTSec() const {
    const int origin = s_.show.playOriginIndex;
    if (origin < 0) {
        return 0.0;
    }
    const auto count = static_cast<int>(s_.course.analysisCourse.orderedPixels().size());
    const std::vector<double> times = punchTimesForFit(count);
    const auto entry = static_cast<std::size_t>(origin) + 1;
    return entry < times.size() ? times[entry] : 0.0;
}

// Stops the clock without a redraw, so callers run changed() themselves once the rest of their
// state is set. With `resetHead` the head returns to the chosen origin; the end of a replay passes
// false to leave it at the end.
void FieldController::cancelPlay(bool resetHead) {
    services_.timers.cancel(s_.show.playTimer);
    s_.show.playTimer = 0;
    s_.show.playing = false;
    if (resetHead) {
        s_.show.playTSec = playOriginTSec();
    }
}

// One action both starts and stops the replay. The start checks the map, a track, a length and a
// play duration in turn, and each refusal has its own message and leaves the replay state as it
// was.
void FieldController::togglePlay() {
    if (disposed_) {
        return;
    }
    if (s_.show.playing) {
        cancelPlay();
        changed();
        toast("Play cancelled \u2014 set T_play in Settings if needed");
        return;
    }
    if (!s_.map.image) {
        toast("Play needs a map");
        return;
    }
    // Outside the map plan a missing track may still be made from the GPS record, so that is tried
    // before the check below gives up.
    if (!hasModeTrack() && s_.scenario.workMode != WorkMode::mapPlan) {
        syncGpsToPixelTrack();
    }
    if (!hasModeTrack()) {
        toast("No tracks to play");
        return;
    }
    recomputeMetrics();
    const double max = playMaxTSec();
    if (max <= 0.0) {
        toast(std::string(copy().playbackNeedFinishTime()));
        return;
    }
    // The duration is cut to whole milliseconds, so anything shorter than one millisecond counts
    // as zero and is refused.
    const auto tPlayMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(s_.course.playDuration).count();
    if (tPlayMs <= 0) {
        toast("Set Play duration T_play > 0 in Settings");
        return;
    }
    // The origin can lie past the end of a short track: an origin at 150 in a replay of 120 starts
    // at 120, and the first tick then finishes it.
    s_.show.playTSec = std::clamp(playOriginTSec(), 0.0, max);
    s_.show.showTrackLine = true;
    // The scenario refresh that follows reads this flag and the track line to keep the play stage,
    // so both are set before the action is noted below.
    s_.show.playing = true;
    enterPlayStageForResults();
    changed();
    const double tPlaySec = static_cast<double>(tPlayMs) / 1000.0;
    // Whole minutes and seconds for the message: a replay of 3600 s in 90 s reads 1:30 with a
    // speed of 40.0.
    const auto wholeSec = tPlayMs / 1000;
    char line[160];
    std::snprintf(line, sizeof line, "Play %.0fs \u2192 %lld:%02lld (\u00D7%.1f)", max,
                  static_cast<long long>(wholeSec / 60), static_cast<long long>(wholeSec % 60),
                  max / tPlaySec);
    toast(line);
    noteScenarioAction("CE02");
    // A timer still registered here would move the head a second time on each tick.
    services_.timers.cancel(s_.show.playTimer);
    s_.show.playTimer = services_.timers.periodic(
        kPlayTick, guarded([this] {
            // While the screen is not shown the head stands still, but the timer stays registered
            // and the replay goes on from the same place.
            if (!shown()) {
                return;
            }
            // Speed and length are read again on each tick, so a changed play duration or set of
            // tracks takes effect during the replay, and one that has lost its length is stopped.
            const auto scale = playScale();
            const double max = playMaxTSec();
            if (!scale || max <= 0.0) {
                cancelPlay();
                changed();
                toast(std::string(copy().playbackNeedFinishTime()));
                return;
            }
            // With a scale of 60 and a tick of 0.1 s the head moves 6 track seconds at a time.
            const double step = *scale * std::chrono::duration<double>(kPlayTick).count();
            s_.show.playTSec = std::clamp(s_.show.playTSec + step, 0.0, max);
            // The clamp above makes the last step land exactly on the length, so this test is sure
            // to be met. The timer is cancelled before the page is written, so the page is saved
            // once for each finished replay.
            if (s_.show.playTSec >= max) {
                cancelPlay(false);
                s_.show.playTSec = max;
                changed();
                toast("Play finished\u2026");
                savePlayHtmlExport(max);
                return;
            }
            changed();
        }));
}

// Collects the session as it stands at the end of the replay and hands it to the exporter. The
// same chart start goes to the hunt rows and to the page, so both count time from one zero.
void FieldController::savePlayHtmlExport(double maxT) {
    const HtmlTrackExport exporter(services_.folders);
    const auto zero = showChartT0();
    const std::vector<LandmarkHuntSummaryRow> rows =
        buildLandmarkHuntSummary(s_.georef.landmarkFindAttempts, s_.georef.landmarks, zero);
    const HtmlTrackExportInput input{
        .mapImageFile = s_.map.file,
        .course = HtmlCourse::fromAnalysisCourse(s_.course.analysisCourse),
        .tracks = s_.tracks.modeTracks,
        .colors = s_.tracks.modeTrackColors,
        .landmarks = s_.georef.landmarks,
        .attempts = s_.georef.landmarkFindAttempts,
        .huntRows = rows,
        .chartStart = zero};
    // The page is told once the disk has it.
    writeToldFile(
        std::nullopt,
        [&](const WriteDone& done) {
            // This lambda uses locals of the method by reference, so it has to run before the
            // method returns. The outcome lambda below captures only `this` and needs none of
            // them.
            exporter.savePlayHtml(input, maxT, playSeconds(s_.course.playDuration), done);
        },
        [this](const SaveOutcome& outcome) {
            if (!shown()) {
                return;
            }
            if (!outcome.ok()) {
                toastFailure(copy().fileNotSaved("Play finished; HTML save: ", kPlayPageName,
                                                 *outcome.failure, outcome.code));
                return;
            }
            toast(std::string("Play finished \u2014 saved ") + kPlayPageName);
        });
}

// Offers the start and each control as a place to begin. The sheet's rows carry the same numbers
// that playOriginTSec reads, with -1 for the start.
void FieldController::pickPlayOrigin() {
    if (disposed_) {
        return;
    }
    const AnalysisCourse& course = s_.course.analysisCourse;
    if (course.orderedPixels().size() < 2) {
        return;
    }
    const HelpLang lang = s_.scenario.lang;
    PlayOriginSheet sheet;
    sheet.title = playTr(lang, "Play animation from", "Старт анимации с");
    sheet.selectedOrigin = s_.show.playOriginIndex;
    sheet.rows.push_back({playTr(lang, "Start", "Старт"), -1});
    // The number advances only for controls that are not the finish, while the origin is the plain
    // index: two controls and a finish get the labels 1, 2 and Finish with origins 0, 1 and 2.
    int number = 0;
    for (std::size_t i = 0; i < course.controls.size(); ++i) {
        std::string label = course.controls[i].isFinish ? playTr(lang, "Finish", "Финиш")
                                                        : "КП " + std::to_string(++number);
        sheet.rows.push_back({std::move(label), static_cast<int>(i)});
    }
    ports_.pickPlayOrigin(std::move(sheet), guarded([this](std::optional<int> origin) {
                              if (!origin || !shown()) {
                                  return;
                              }
                              // The head moves at once, and a replay that is running goes on from
                              // there.
                              s_.show.playOriginIndex = *origin;
                              s_.show.playTSec = playOriginTSec();
                              changed();
                          }));
}

double FieldController::distToSegment(const Pixel& p, const Pixel& a, const Pixel& b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    // Two ends on almost the same pixel give no direction to project on, and the division below
    // would blow up, so the distance to the point itself is used.
    if (length2 < 1e-9) {
        return std::hypot(p.x - a.x, p.y - a.y);
    }
    // The place of the nearest point along the segment, held between its ends. From (0, 0) to (10,
    // 0), the point (4, 3) gives 0.4 and a distance of 3; the point (12, 3) gives 1.2, held to 1,
    // and a distance of about 3.6 to the end.
    const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Returns true when the tap was taken by a leg. Leg i joins pixel i to pixel i + 1, so a course of
// n pixels has n - 1 legs.
bool FieldController::trySelectLegAt(const Pixel& p) {
    const std::vector<Pixel> pixels = s_.course.analysisCourse.orderedPixels();
    if (pixels.size() < 2 || disposed_) {
        return false;
    }
    // The reach follows the marker size in image pixels: a radius of 8 lets a tap 20 pixels away
    // still pick the leg.
    const double threshold = 2.5 * markerRadiusImagePx();
    std::optional<int> best;
    double bestD = 0.0;
    for (std::size_t i = 0; i + 1 < pixels.size(); ++i) {
        const double d = distToSegment(p, pixels[i], pixels[i + 1]);
        // Strictly nearer only: of equal distances the earlier leg keeps the pick.
        if (d <= threshold && (!best || d < bestD)) {
            best = static_cast<int>(i);
            bestD = d;
        }
    }
    if (!best) {
        return false;
    }
    s_.show.selectedLegIndex = *best;
    changed();
    openLegSheet(*best);
    return true;
}

namespace {

// [0, each split, the finish when known], in playSeconds.
std::vector<double> participantCumulativeTimes(const CompareParticipant& participant) {
    // Unlike paramsCumulativeTimes, a missing finish is left out and not repeated, so it adds no
    // last leg of zero length for this competitor.
    std::vector<double> out{0.0};
    for (Duration split : participant.splits) {
        out.push_back(playSeconds(split));
    }
    if (participant.finishAt) {
        out.push_back(playSeconds(*participant.finishAt));
    }
    return out;
}

}  // namespace

// The user's own entry in the pack is skipped because the own times come from the course
// parameters; with it the user would be compared with themselves.
std::vector<LegStat> FieldController::currentLegStats() const {
    std::vector<std::vector<double>> others;
    for (const CompareParticipant& participant : s_.show.comparePack) {
        if (!participant.isMe) {
            others.push_back(participantCumulativeTimes(participant));
        }
    }
    return legStatsFromSplits(mineCumulativeSplits(), others);
}

// Opens nothing when the leg has no statistics, although trySelectLegAt has already marked it as
// selected.
void FieldController::openLegSheet(int leg) {
    const std::vector<LegStat> stats = currentLegStats();
    const auto it = std::find_if(stats.begin(), stats.end(),
                                 [leg](const LegStat& stat) { return stat.index == leg; });
    if (it == stats.end() || !shown()) {
        return;
    }
    LegSheetRequest request;
    request.leg = *it;
    request.russian = s_.scenario.lang == HelpLang::ru;
    if (const auto comment = s_.course.legComments.find(leg);
        comment != s_.course.legComments.end()) {
        request.comment = comment->second;
    }
    for (const CompareParticipant& participant : s_.show.comparePack) {
        if (participant.isMe) {
            continue;
        }
        const std::vector<double> legs =
            legDurationsFromCumulative(participantCumulativeTimes(participant));
        // A competitor with fewer times may not have this leg and is then left off the sheet.
        if (static_cast<std::size_t>(leg) < legs.size()) {
            request.competitors.push_back(
                {participant.athleteName, legs[static_cast<std::size_t>(leg)]});
        }
    }
    // Fastest first; competitors with equal times stay in the order of the pack.
    std::stable_sort(request.competitors.begin(), request.competitors.end(),
                     [](const LegCompetitorTime& a, const LegCompetitorTime& b) {
                         return a.tLegSec < b.tLegSec;
                     });
    // An emptied comment removes its entry, so the sheet next opens for this leg without one.
    request.saveComment = guarded([this, leg](const std::string& text) {
        if (text.empty()) {
            s_.course.legComments.erase(leg);
        } else {
            s_.course.legComments[leg] = text;
        }
        changed();
    });
    request.playFromHere = guarded([this, leg] {
        // A replay that is running stops first, so Play starts again from the leg instead of
        // taking the tap as its cancel.
        if (s_.show.playing) {
            cancelPlay();
        }
        // A leg starts at the control before it: leg 0 gives -1, the start, and leg 2 gives
        // control 1. The origin is set before togglePlay, which reads it to place the head.
        s_.show.playOriginIndex = leg - 1;
        s_.show.playTSec = playOriginTSec();
        changed();
        togglePlay();
    });
    ports_.showLegSheet(std::move(request), [] {});
}

}  // namespace korvalt
