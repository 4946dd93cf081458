// The competitors of the session's competition replayed beside it ("Compare"), the GPS fit
// applied to a track, and Share of the newest saved map or page.

#include <algorithm>
#include <cctype>

#include "app/field/field_controller.h"
#include "app/services/failure_text.h"
#include "app/services/html_track_export.h"
#include "base/flush_line.h"
#include "base/pending_files.h"
#include "core/geo/compare_tracks.h"

namespace korvalt {

namespace {

// A handicap at or below this is no handicap: the competitors keep their own times.
constexpr double kMinEffectiveHandicapPercent = 1e-9;

// Used for the short label of a compare run: "  Anna Berg" gives "Anna", and an empty or blank
// name gives an empty label. The characters are taken as unsigned because isspace is undefined for
// negative values, which the bytes of a non-ASCII name can be.
std::string firstWord(const std::string& name) {
    auto begin =
        std::find_if(name.begin(), name.end(), [](unsigned char c) { return !std::isspace(c); });
    auto end =
        std::find_if(begin, name.end(), [](unsigned char c) { return std::isspace(c) != 0; });
    return std::string(begin, end);
}

}  // namespace

// Takes the points by value and hands them on by move, so a caller that gives its track away pays
// for no copy.
std::vector<PixelTrackPoint> FieldController::applyFitToTrack(
    std::vector<PixelTrackPoint> points) const {
    const GpsFitOverlay& overlay = s_.show.gpsFitOverlay;
    if (overlay.isIdentity()) {
        return points;
    }
    const std::vector<Pixel> pixels = s_.course.analysisCourse.orderedPixels();
    // Without at least two course pixels there is no leg to fit against, so only the clock part of
    // the fit is applied.
    if (pixels.size() < 2) {
        return applyClockOffset(std::move(points), overlay.clockOffsetSec);
    }
    // One time for each pixel, padded or cut to that number, so that the fit can pair them by
    // index.
    const std::vector<double> punches = punchTimesForFit(static_cast<int>(pixels.size()));
    return applyGpsFitOverlay(pixels, overlay, std::move(points), punches);
}

// Runs in two waits: first for the competitors' data, then for the user's choice. The compare
// tracks on screen stay as they are until that choice is made, so an early return at either step
// changes none of them.
void FieldController::onCompareAction() {
    if (disposed_ || !s_.course.competitionId) {
        return;
    }
    if (!s_.course.analysisCourse.hasStartAndFinish()) {
        toast(std::string(copy().playbackNeedFinishTime()));
        return;
    }
    if (!api_) {
        return;
    }
    api_->competitionComparePack(
        *s_.course.competitionId, guarded([this](Result<std::vector<CompareParticipant>> answer) {
            if (!answer.ok()) {
                if (shown()) {
                    toast("Compare: " +
                          failureText(answer, copy(), UiCopy::SizeRefusedStep::receiveAnswer));
                }
                return;
            }
            if (!shown()) {
                return;
            }
            const bool ru = s_.scenario.lang == HelpLang::ru;
            // The whole pack is kept before anyone is picked, because the leg statistics and the
            // leg sheet compare with everyone in it, not only with the runs shown on the map.
            s_.show.comparePack = std::move(answer).value();
            const std::vector<Pixel> pixels = s_.course.analysisCourse.orderedPixels();
            // In the map plan the georeference is not used for the competitors' tracks, even when
            // the session has one.
            const std::optional<SimilarityTransform> transform =
                s_.scenario.workMode == WorkMode::mapPlan ? std::nullopt : s_.georef.transform;
            // Shared between this answer and the sheet's callback, which outlives it. The tracks
            // are fitted here, so a fit changed while the sheet is open does not reach them.
            auto kept = std::make_shared<std::map<std::string, std::vector<PixelTrackPoint>>>();
            std::vector<CompareParticipant> candidates;
            for (const CompareParticipant& participant : s_.show.comparePack) {
                if (participant.isMe) {
                    continue;
                }
                std::vector<PixelTrackPoint> run =
                    comparePixelTrack(pixels, participant, transform, services_.clock.localZone());
                // A single point draws no line, so such a competitor is not offered, though the
                // pack still holds their times.
                if (run.size() < 2) {
                    continue;
                }
                (*kept)[participant.id] = applyFitToTrack(std::move(run));
                candidates.push_back(participant);
            }
            if (candidates.empty()) {
                toast(ru ? "Нет участников для сравнения" : "No participants to compare");
                return;
            }
            CompareSheetRequest request;
            // The runs already on the map are passed along, so the sheet can open with them
            // chosen.
            for (const CompareTrack& track : s_.show.compareTracks) {
                request.shownIds.insert(track.id);
            }
            request.russian = ru;
            request.candidates = candidates;
            request.handicapPercent = s_.show.compareHandicapPercent;
            ports_.pickCompareParticipants(
                std::move(request),
                guarded([this, kept, candidates](std::optional<ComparePickResult> pick) {
                    if (!pick || !shown()) {
                        return;
                    }
                    // A non-number cannot scale a time; it reads as no handicap.
                    const double percent =
                        std::isfinite(pick->handicapPct) ? pick->handicapPct : 100.0;
                    // A handicap of 125 percent gives 0.8, so a run of 3000 s ends at 2400; 80
                    // percent gives 1.25 and an end at 3750. Zero and negative values give 1.0,
                    // which also avoids dividing by zero.
                    const double factor =
                        percent > kMinEffectiveHandicapPercent ? 100.0 / percent : 1.0;
                    // The replay length depends on the compare tracks, so a running replay stops
                    // before they are exchanged.
                    cancelPlay();
                    s_.show.compareHandicapPercent = percent;
                    // The choice replaces the former set and does not add to it, so confirming
                    // with nobody picked takes all the compare runs away.
                    s_.show.compareTracks.clear();
                    std::size_t k = 0;
                    for (const CompareParticipant& candidate : candidates) {
                        if (!pick->participantIds.contains(candidate.id)) {
                            continue;
                        }
                        CompareTrack track;
                        // The colour index counts picked competitors only, in the order of the
                        // pack, and starts again from the first colour when the palette runs out.
                        track.color = kComparePalette[k++ % kComparePalette.size()];
                        track.id = candidate.id;
                        track.label = firstWord(candidate.athleteName);
                        // Found for each candidate, since the loop that fills the list stores the
                        // track first. It is copied, so the scaling below leaves the kept one at
                        // its own times.
                        track.pts = kept->at(candidate.id);
                        if (factor != 1.0) {
                            for (PixelTrackPoint& point : track.pts) {
                                point.tSec *= factor;
                            }
                        }
                        s_.show.compareTracks.push_back(std::move(track));
                    }
                    // Picked runs need the track line switched on to be seen; an empty choice
                    // leaves the line as it was.
                    if (!s_.show.compareTracks.empty()) {
                        s_.show.showTrackLine = true;
                    }
                    changed();
                }));
        }));
}

// The file is chosen anew on each call, and the action counts for the scenario only once the
// system reports it as shared.
void FieldController::onShare() {
    if (disposed_) {
        return;
    }
    const HtmlTrackExport exporter(services_.folders);
    std::optional<std::filesystem::path> file;
    try {
        file = exporter.newestShareCandidate();
    } catch (const std::exception&) {
        // A folder that cannot be made holds nothing to share.
    }
    // The candidate is looked up on disk once more before it is offered to the share service.
    if (!file || !fileExists(*file)) {
        toast("Nothing to share");
        return;
    }
    const std::string name = file->filename().string();
    services_.share.shareFile(
        *file, "Korvalt " + name,
        [this, alive = std::weak_ptr<bool>(alive_), name](const ShareOutcome& outcome) {
            // The answer can come after the screen has gone. The token is tested first because
            // shown() needs the screen object, and holding the locked pointer keeps the flag
            // readable for the rest of the callback.
            const std::shared_ptr<bool> screen = alive.lock();
            if (!screen || !*screen || !shown()) {
                // The copy the disk refused after the screen went is told on the screen shown.
                if (outcome.status == ShareOutcome::Status::failed && outcome.code != 0) {
                    reportFlushLineFailure(WriteFailure{outcome.message, outcome.code});
                }
                return;
            }
            switch (outcome.status) {
                case ShareOutcome::Status::shared:
                    toast("Shared " + name);
                    // A cancelled share falls through to no message and leaves the scenario's
                    // progress alone.
                    noteScenarioAction("CE03");
                    break;
                case ShareOutcome::Status::cancelled:
                    break;
                case ShareOutcome::Status::failed:
                    toastFailure(
                        copy().fileNotSaved("Share: ", name, outcome.message, outcome.code));
                    break;
            }
        });
}

}  // namespace korvalt
