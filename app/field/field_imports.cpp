// A file imported into the field screen: an activity (GPX, FIT) read, its channels chosen and
// taken into the session, or a package handed to importKvtAside. A long activity is read and
// made into the session's track aside, behind the busy cover, and held to the bounds of one
// session there too (session_bounds.cpp): no turn of the window waits on any of it.

#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/field/field_controller.h"
#include "base/errors.h"
#include "base/text.h"
#include "core/import/activity_import.h"

namespace korvalt {

namespace {

// An activity file longer than this is read aside: reading it takes the window more than a
// frame (a GPX file holds about 65 bytes a point).
constexpr std::size_t kReadAsideBytes = std::size_t{1} << 20;

}  // namespace

void FieldController::tellImportFailure(const std::exception_ptr& failure, bool activity,
                                        const std::string& fileName) {
    try {
        std::rethrow_exception(failure);
    } catch (const ImportRefusedError&) {
        // Told as it was refused.
    } catch (const ActivityImportException& e) {
        toastFailure(e.displayText());
    } catch (const SizeBoundError& e) {
        toastFailure(copy().sizeRefusal(
            activity ? UiCopy::SizeRefusedStep::importFile : UiCopy::SizeRefusedStep::importPackage,
            e));
    } catch (const ImageDecodeError& e) {
        toastFailure("Import: " + fileName + ": " + e.what());
    } catch (const std::exception& e) {
        toastFailure(std::string("Import: ") + e.what());
    }
}

void FieldController::importFromBytes(std::string bytes, const std::string& fileName,
                                      std::function<void()> then) {
    auto finish = [then] {
        if (then) {
            then();
        }
    };
    const std::string name = toLowerAscii(fileName);
    const auto span = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    const std::optional<ActivityImportFormat> detected = detectActivityImportFormat(span);
    const bool isKvt = name.ends_with(".kvt");
    const bool activity =
        !isKvt && (name.ends_with(".gpx") || name.ends_with(".fit") || detected.has_value());
    if (!activity) {
        importKvtAside(std::move(bytes), [this, fileName, finish](std::exception_ptr failure) {
            if (failure) {
                tellImportFailure(failure, false, fileName);
            } else {
                scheduleScenarioRefresh();
            }
            finish();
        });
        return;
    }
    // The reader takes the file over and lets it go once read, and the activity is shared with
    // the channel sheet's answer, not copied: a long activity is held once.
    struct Read {
        std::string bytes;
        std::shared_ptr<const ImportedActivity> activity;
        std::exception_ptr failure;
    };
    auto read = std::make_shared<Read>();
    read->bytes = std::move(bytes);
    const auto readIt = [read, detected] {
        try {
            read->activity = std::make_shared<const ImportedActivity>(
                importGpxOrFit(std::move(read->bytes), detected));
        } catch (...) {
            read->failure = std::current_exception();
        }
        read->bytes = std::string();
    };
    auto chooseChannels = [this, read, fileName, finish] {
        if (read->failure) {
            tellImportFailure(read->failure, true, fileName);
            finish();
            return;
        }
        if (!shown()) {
            return;
        }
        const std::shared_ptr<const ImportedActivity> imported = read->activity;
        ports_.pickMetricChannels(
            *imported, guarded([this, imported, finish](std::optional<MetricChannelSet> channels) {
                if (!channels) {
                    toast(s_.scenario.lang == HelpLang::ru ? "Импорт отменён" : "Import cancelled");
                    finish();
                    return;
                }
                applyGpxFitImport(imported, std::move(*channels), finish);
            }));
    };
    if (read->bytes.size() <= kReadAsideBytes) {
        readIt();
        chooseChannels();
        return;
    }
    ports_.runAsideAs(BusyWork::importingActivity, readIt, guarded(std::move(chooseChannels)));
}

void FieldController::applyGpxFitImport(std::shared_ptr<const ImportedActivity> activity,
                                        MetricChannelSet channels, std::function<void()> then) {
    auto finish = [then = std::move(then)] {
        if (then) {
            then();
        }
    };
    // The session's track and series, made from the activity: aside for a long one. The measure
    // and the save that follow read the track where the session keeps it, behind the cover, so
    // no copy of it is made for them.
    struct Made {
        std::vector<TrackPoint> fixes;
        std::optional<MetricSeriesBundle> series;
        std::exception_ptr failure;
        std::atomic<bool> done{false};
    };
    auto made = std::make_shared<Made>();
    const bool aside = activity->samples.size() > kSaveAsidePoints;
    const auto makeIt = [made, activity, channels, &clock = services_.clock] {
        try {
            made->fixes = activity->trackPoints();
            if (!made->fixes.empty()) {
                made->series = activity->toSeriesBundle(channels, clock);
            }
        } catch (...) {
            made->failure = std::current_exception();
        }
        made->done = true;
    };
    // What was made becomes the session's track and series, held to the bounds of one session,
    // then saved with the session as one set in this turn.
    const auto take = [this, made, activity, channels, finish](const SaveTurn& turn) {
        const auto ended = [turn, finish] {
            turn.end();
            finish();
        };
        if (made->failure) {
            tellImportFailure(made->failure, true, "");
            ended();
            return;
        }
        if (made->fixes.empty()) {
            toastFailure("GPX/FIT: no lat/lon points");
            ended();
            return;
        }
        // Also while the screen goes (it is then measured here): its fixes still become the
        // session's track, saved with it as one set, unless they would pass the bounds.
        SessionSaveWriter::SetParts parts;
        parts.track = true;
        const auto count = static_cast<std::int64_t>(made->fixes.size());
        applyWithinSessionBounds(
            turn, UiCopy::OverSessionImport::activity, BusyWork::importingActivity,
            [this, made] {
                s_.tracks.rawGps = std::move(made->fixes);
                s_.tracks.metricSeries = std::move(made->series);
                s_.tracks.gpsTrackFrozen = false;
                s_.show.showTrackLine = true;
                syncGpsToPixelTrack();
                maybeApplyGpsDerivedLength();
                recomputeMetrics();
            },
            [this, activity, channels, finish, ended, turn, count,
             parts = std::move(parts)](bool kept) mutable {
                if (!kept) {
                    ended();
                    return;
                }
                changed();
                toast(copy().metricImportDone(static_cast<std::int64_t>(channels.size()),
                                              toUpperAscii(enumName(activity->format)), count));
                // The activity replaces the saved session from here, with or without a map: the
                // user agreed to that before it came, and a session left before any map must
                // not give way to an older one at the next start.
                broughtWithoutMap_ = true;
                // The screen takes up what came (the scenario's stage and cube) before the set
                // is taken, so that it holds the session as shown and nothing is left for the
                // screen's end to write again.
                finish();
                // Taken with the fixes where they are: a long track is not copied for it.
                takeFixesInPlace_ = true;
                writer_.writeSet(turn, std::move(parts), [turn](SaveOutcome) { turn.end(); });
                takeFixesInPlace_ = false;
            });
    };
    // All of it in a turn of the writer's own: no save takes the session until the import is
    // held to the bounds, and one over them is never written. Carried out all the same when the
    // screen goes first: before the turn comes, here; while the work aside runs, with what it
    // made (the screen waits for it).
    const auto step = [this, made, aside, makeIt, take](SaveTurn turn) {
        if (!aside || disposed_) {
            makeIt();
            take(turn);
            return;
        }
        turn.atDispose([made, take, turn] {
            if (made->done) {
                take(turn);
            }
        });
        ports_.runAsideAs(BusyWork::importingActivity, makeIt,
                          guarded([take, turn] { take(turn); }));
    };
    writer_.inTurn(step, step);
}

}  // namespace korvalt
