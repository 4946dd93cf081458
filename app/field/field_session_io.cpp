#include <future>
#include <iostream>

#include "app/field/field_controller.h"
#include "app/field/field_map_loading.h"
#include "app/scenario/cube_def.h"
#include "app/scenario/migrate_legacy_scenario_id.h"
#include "app/scenario/scenario_progress_kvt.h"
#include "app/services/import_kvt_at_hub.h"
#include "base/atomic_file_writer.h"
#include "base/errors.h"
#include "base/pending_files.h"
#include "base/seams/file_dialogs.h"
#include "base/text.h"
#include "core/geo/gps_session_close.h"
#include "core/kvt/kvt_exchange.h"
#include "core/kvt/kvt_snapshot_capture.h"

namespace korvalt {

namespace {

// Stages a package's map image as the saved set's new map while it is decoded; it is switched
// in with the session and its track. A large map takes as long to reach the disk as to decode,
// so its bytes are written and synced beside the decode. Throws what the decode throws (an
// image the package cannot show as the package's error) and IoError.
DecodedImage stageAndDecodePackageMap(LocalSessionSwitch& saved, const ImageDecoder& images,
                                      const std::string& bytes) {
    AtomicFileWriter& mapWriter = saved.mapImageWriter();
    std::future<void> written = std::async(std::launch::async, [&mapWriter, &bytes] {
        mapWriter.write(bytes);
        mapWriter.sync();
    });
    DecodedImage image;
    try {
        image = decodeMapImage(images, bytes);
    } catch (const ImageDecodeError& e) {
        written.wait();  // the writer removes its temporary file when it goes
        throw packageImageError(e);
    } catch (...) {
        written.wait();
        throw;
    }
    written.get();
    return image;
}

// The marks of `course` that stand on no map but have a GPS position to place them by.
CourseState courseOffTheMap(const CourseState& course) {
    CourseState out;
    const auto offTheMap = [](const MapEntity& mark) {
        return !mark.pixel && mark.gps.isPlausible();
    };
    if (course.start && offTheMap(*course.start)) {
        out.start = course.start;
    }
    if (course.finish && offTheMap(*course.finish)) {
        out.finish = course.finish;
    }
    for (const ControlEntity& control : course.controls) {
        if (offTheMap(control)) {
            out.controls.push_back(control);
        }
    }
    return out;
}

// Takes every mark of `course` off the map it was placed on: the pixels go, all else stays; a
// mark without a GPS position has nothing left to be placed by and goes too.
void keepCourseOffTheMap(CourseState& course) {
    for (auto* mark : {&course.start, &course.finish}) {
        if (*mark) {
            (*mark)->pixel.reset();
        }
    }
    for (ControlEntity& control : course.controls) {
        control.pixel.reset();
    }
    course = courseOffTheMap(course);
}

bool packageShowsMap(const KvtUnpackResult& result) {
    return result.imageBytes && !result.imageBytes->empty() && !result.snapshot.isGpsOnlyBag();
}

// Gets an unpacked package ready to apply: a package with its map has the map staged as the saved
// set's new one while it is decoded, and its long lists taken out for the apply; one without
// writes nothing here, as its track is saved with the session it joins, in the apply's set.
void preparePackage(KvtUnpackResult& result, PreparedKvtImport& prepared,
                    const LocalSessionStore& store, const ImageDecoder& images) {
    if (packageShowsMap(result)) {
        prepared.apply.saved = std::make_shared<LocalSessionSwitch>(store);
        prepared.map = stageAndDecodePackageMap(*prepared.apply.saved, images, *result.imageBytes);
        takeTracksOut(result.snapshot, prepared.apply);
    } else {
        // Moved, not copied: the apply takes them over.
        prepared.apply.rawGps = std::move(result.snapshot.session.rawGpsPoints);
        result.snapshot.session.rawGpsPoints.clear();
    }
    result.imageBytes.reset();
}

}  // namespace

void FieldController::restoreScenarioFromSnapshot(const KvtSnapshot& snapshot) {
    auto& sc = s_.scenario;
    const auto& block = snapshot.session.scenario;
    if (block) {
        const std::string id = migrateLegacyScenarioId(block->id).value_or(block->id);
        const ScenarioDef* def = sc.registry ? sc.registry->scenario(id) : nullptr;
        // A scenario this catalogue does not know leaves the running one in place, but the
        // package's progress is what the user brought: it is taken and saved all the same.
        sc.progress = ScenarioProgressKvt::fromKvt(block->progress);
        if (def) {
            sc.scenario = *def;
            ScenarioProgress progress = *sc.progress;
            progress.scenarioId = id;
            sc.progress = std::move(progress);
        }
        saveProgress();
        return;
    }
    const std::optional<std::string> id = migrateLegacyScenarioId(snapshot.scenarioId);
    if (!id) {
        return;
    }
    if (const ScenarioDef* def = sc.registry ? sc.registry->scenario(*id) : nullptr) {
        sc.scenario = *def;
    }
    if (sc.progress && sc.progress->scenarioId == *id) {
        return;
    }
    sc.progress = ScenarioProgress::fresh(*id);
    saveProgress();
}

void FieldController::applySessionFromSnapshot(const KvtSnapshot& snapshot, DecodedImage image,
                                               const std::filesystem::path& file,
                                               FieldSessionApply how, std::function<void()> then) {
    if (!how.turn) {
        // Asked outside the writer's line: the apply waits for a turn of its own (at once while
        // nothing is written), so that no save asked before it takes the session it replaces.
        auto ended = [then = std::move(then)](const SaveTurn& turn) {
            return [then, turn] {
                turn.end();
                if (then) {
                    then();
                }
            };
        };
        if (writer_.idle()) {
            writer_.inTurn([&](SaveTurn turn) {
                how.turn = turn;
                applySessionFromSnapshot(snapshot, std::move(image), file, std::move(how),
                                         ended(turn));
            });
            return;
        }
        struct Held {
            KvtSnapshot snapshot;
            DecodedImage image;
            std::filesystem::path file;
            FieldSessionApply how;
        };
        auto held = std::make_shared<Held>(Held{snapshot, std::move(image), file, std::move(how)});
        const auto heldStep = [this, held, ended](SaveTurn turn) {
            held->how.turn = turn;
            applySessionFromSnapshot(held->snapshot, std::move(held->image), held->file,
                                     std::move(held->how), ended(turn));
        };
        // Its writes are made at once when the screen goes first: the same step then.
        writer_.inTurn(heldStep, heldStep);
        return;
    }
    const KvtSessionValues& v = snapshot.session;
    snapshot.applyTo(s_.course.analysisCourse, s_.course.course, s_.course.modeParams,
                     s_.tracks.modeTracks);
    if (how.modeTracks) {
        s_.tracks.modeTracks = std::move(*how.modeTracks);
    }
    if (how.rawGps) {
        s_.tracks.rawGps = std::move(*how.rawGps);
    } else {
        s_.tracks.rawGps = v.rawGpsPoints;
    }
    s_.tracks.metricSeries = v.metricSeries;
    s_.tracks.compassDeviationEvents =
        v.compassDeviation ? v.compassDeviation->events : std::vector<CompassDeviationEvent>{};
    s_.georef.sfSwitchTimesUtc = v.sfSwitchTimesUtc;
    s_.georef.landmarks = v.landmarks;
    s_.georef.landmarkFindAttempts = v.landmarkFindAttempts;
    if (v.landmarkHuntOrder) {
        s_.georef.huntOrder = *v.landmarkHuntOrder;
    }
    // The selected cube stays the session's: the refresh makes it current again where it may
    // be, and a session saved, reopened and saved again says the same.
    restoreScenarioFromSnapshot(snapshot);
    const CourseParamsState& params = s_.course.modeParams[v.workMode.value_or(WorkMode::mapPlan)];
    if (params.startClock || params.finishAt) {
        s_.course.splitParamsSet = true;
    }
    int maxId = 0;
    for (const LandmarkAnchor& l : s_.georef.landmarks) {
        maxId = std::max(maxId, l.id);
    }
    s_.georef.nextLandmarkId = maxId + 1;
    if (v.compassDeviation) {
        s_.tracks.compassDeviationThresholdDeg = v.compassDeviation->thresholdDeg;
    }
    double distanceKm = v.distanceKm;
    bool frozen = v.gpsTrackFrozen;
    std::optional<std::string> closeMessage;
    // Only a recording on the phone can stop before its finish, so only a session written
    // elsewhere is closed here. A session this program wrote (Export, the local save) comes back
    // as it was saved: closing it would give a start or finish placed without a GPS position the
    // first or last fix as one, making it an anchor that turns the map, and would drop the
    // controls not yet timed.
    const bool writtenHere = snapshot.osId == kRunningOs;
    if (v.workMode == WorkMode::gpsFact && !writtenHere) {
        CourseParamsState& fact = s_.course.modeParams[WorkMode::gpsFact];
        if (!isGpsSessionLogicallyComplete(fact.finishAt, frozen, sfHasGpsAnchors())) {
            const GpsDesktopCloseResult closed =
                closeUnfinishedGpsSession(s_.course.analysisCourse, s_.course.course, fact, v.gpsT0,
                                          s_.tracks.rawGps, s_.course.stretchLpPercent);
            frozen = true;
            if (closed.closed) {
                if (closed.distanceKm) {
                    distanceKm = *closed.distanceKm;
                }
                closeMessage =
                    copy().gpsDesktopTrackClosed(closed.startFinishChanged, closed.removedControls);
            } else {
                closeMessage = std::string(copy().gpsDesktopTrackIncomplete());
            }
        }
    }
    s_.course.distanceKm = distanceKm;
    syncParamsDistance();
    maybeApplyGpsDerivedLength();

    s_.map.file = file;
    s_.map.imageWidthPx = image.width;
    s_.map.imageHeightPx = image.height;
    s_.map.image = std::move(image);
    s_.scenario.workMode = v.workMode                ? v.workMode
                           : launch_.initialWorkMode ? launch_.initialWorkMode
                                                     : resolveInitialWorkMode();
    s_.course.playDuration = v.playDuration;
    s_.tracks.gpsTrackFrozen = frozen;
    s_.map.tip = Pixel{s_.map.imageWidthPx / 2.0, s_.map.imageHeightPx / 2.0};
    s_.map.zoom = 1.0;
    s_.map.pan = {};
    s_.course.legTargetIndex.reset();
    s_.show.playTSec = v.playTSec;
    s_.show.showTrackLine = v.showTrackLine;
    s_.course.scattering = v.scattering;
    s_.tracks.magneticNorthDeltaDeg = v.magneticNorthDeltaDeg;
    s_.modes.mapRotationDeg = v.mapRotationDeg;
    s_.modes.mapRotationPivot = v.mapRotationPivot;
    s_.show.gpsShow = v.gpsShow;
    s_.tracks.gpsT0 = v.gpsT0;
    s_.show.playing = false;
    s_.scenario.stage = clampRestoredStage(v.fieldStage, v.workMode);
    if (canEnter(FieldStage::play) && ((s_.scenario.progress && s_.scenario.progress->completed) ||
                                       v.fieldStage == FieldStage::play)) {
        s_.scenario.stage = FieldStage::play;
    }
    s_.scenario.playStageApplied = s_.scenario.stage == FieldStage::play;
    changed();
    if (closeMessage) {
        toast(*closeMessage);
    }

    syncParamsFromGeometry();
    s_.course.competitionId = v.competitionId;
    s_.show.gpsFitOverlay = v.gpsFitOverlay;
    s_.course.legComments = v.legComments;
    s_.georef.activeSet = v.georeferenceActiveSet;
    s_.georef.events = v.georefEvents;
    rebuildTransformFromAnchors(false);
    if (v.workMode == WorkMode::gpsFact) {
        const auto t0 = s_.tracks.gpsT0;
        syncGpsToPixelTrack();
        if (!s_.tracks.gpsT0 && t0) {
            s_.tracks.gpsT0 = t0;
        }
    }
    maybeApplyGpsDerivedLength();
    if (v.workMode && *v.workMode != WorkMode::gpsFact) {
        applyParamsToAnalysisCourse(s_.course.analysisCourse, s_.course.modeParams[*v.workMode]);
    }
    if (!gpsShowSelectionAllowed(s_.show.gpsShow)) {
        s_.show.gpsShow.reset();
        s_.show.showTrackLine = false;
    }
    recomputeMetrics();
    syncDesktopCompassFromAnchors();
    startSessionPersistTimer();
    saveProgress();
    ensureCompletedPlaySurface();
    scheduleScenarioRefresh();
    // The track and the session, with an import's map, are switched as one saved set, in this
    // apply's turn. Taking a long session for it costs the window about as long as the apply,
    // so that happens in turns of its own, and the writing aside.
    SessionSaveWriter::SetParts parts;
    parts.stagedMap = how.saved != nullptr;
    parts.staged = std::move(how.saved);
    parts.fixesTaken = std::move(how.fixesToSave);
    writer_.writeSet(how.turn, std::move(parts), [then = std::move(then)](SaveOutcome) {
        if (then) {
            then();
        }
    });
}

void FieldController::clearCourses() {
    auto& c = s_.course;
    c.course = CourseState{};
    c.analysisCourse = AnalysisCourse{};
    c.modeParams.clearAll();
    c.modeParams.applyStretchLp(c.stretchLpPercent);
    s_.tracks.modeTracks.clearAll();
    c.legTargetIndex.reset();
    c.metrics.reset();
    s_.tracks.magneticNorthDeltaDeg.reset();
    s_.georef.activeSet.reset();
    s_.georef.transform.reset();
    s_.georef.maxActiveAnchorAccuracyM.reset();
    s_.pointer.prevMePixel.reset();
    s_.pointer.lastMePixel.reset();
    s_.show.playTSec = 0.0;
    s_.show.showTrackLine = false;
    c.scattering = false;
    s_.show.playing = false;
    s_.tracks.gpsTrackFrozen = false;
    s_.georef.events.clear();
    s_.georef.landmarks.clear();
    s_.georef.landmarkFindAttempts.clear();
    s_.tracks.compassDeviationEvents.clear();
    s_.georef.nextLandmarkId = 1;
    s_.show.gpsShow.reset();
    services_.timers.cancel(s_.show.playTimer);
    s_.show.playTimer = 0;
    s_.tracks.gpsT0.reset();
    syncDesktopCompassFromAnchors();
}

void FieldController::setBackgroundFile(const std::filesystem::path& file) {
    if (!writer_.idle()) {
        placeMapFile(file, SaveTurn{}, {}, false);
        return;
    }
    // In a turn of its own, held until the disk has the set (the flush line may tell it later).
    std::exception_ptr failure;
    writer_.inTurn([&](SaveTurn turn) {
        try {
            placeMapFile(
                file, turn, [turn] { turn.end(); }, false);
        } catch (...) {
            failure = std::current_exception();
            turn.end();
        }
    });
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void FieldController::setBackgroundFile(const std::filesystem::path& file, const SaveTurn& turn,
                                        std::function<void()> written) {
    placeMapFile(file, turn, std::move(written), static_cast<bool>(turn));
}

void FieldController::placeMapFile(const std::filesystem::path& file, const SaveTurn& turn,
                                   std::function<void()> written, bool asideWhenLong) {
    // Out of turn, the set below would wait for (or land before) the writes under way.
    if (!writer_.mayWriteHere()) {
        throw StateError("The saved set is being written");
    }
    // No larger than a package can carry as its map: a map loaded here is one that Export,
    // upload and the autosave can take out again, whichever way it came (the dialog, the
    // catalogue).
    // A map this program has just written (a catalogue's download) reads as written.
    if (const auto size = regularFileSize(file); size && *size > kMaxMapFileBytes) {
        throw SizeBoundError("Map file too large: " + describeSize(*size) + ", more than " +
                                 describeSize(kMaxMapFileBytes),
                             kPickedMapPart, *size, kMaxMapFileBytes);
    }
    // Decoded and checked before anything is written or changed; read from the file as it is
    // decoded and then copied a piece at a time, so a big map's bytes never sit in memory
    // beside its pixels.
    DecodedImage image = decodeMapImageFile(services_.images, file);
    // The new map and the session it starts, with no course on it, are switched as one saved
    // set: a crash leaves the old map with its course or the new map with none, never the old
    // course over the new map.
    auto saved = std::make_shared<LocalSessionSwitch>(localSessionStore_);
    saved->copyMapImageFrom(file);
    if (asideWhenLong && sessionIsLong()) {
        // Taking a long session and writing it would hold the window for as long as a save
        // (and a copy of it to put back would cost as much again): it is taken a slice a turn
        // behind the cover and written aside, as an import's set is. The new map stays shown
        // whatever the write's outcome; a failed one is told as a save's is, and the set, its
        // map kept, is written again with the next save.
        showNewMap(std::move(image));
        changed();
        SessionSaveWriter::SetParts parts;
        parts.staged = std::move(saved);
        parts.stagedMap = true;
        parts.track = false;
        writer_.writeSet(turn, std::move(parts),
                         [this, written = std::move(written)](const SaveOutcome&) {
                             startSessionPersistTimer();
                             maybeCompleteMapLoadStep();
                             if (written) {
                                 written();
                             }
                         });
        return;
    }
    // What the change below replaces, put back when the switch fails, so that the screen goes on
    // showing the session that stays saved.
    FieldSession::MapView mapBefore = s_.map;
    FieldSession::Course courseBefore = s_.course;
    FieldSession::Tracks tracksBefore = s_.tracks;
    FieldSession::Georeference georefBefore = s_.georef;
    FieldSession::ShowAndPlay showBefore = s_.show;
    const FieldStage stageBefore = s_.scenario.stage;
    showNewMap(std::move(image));
    try {
        // The turn goes on until the disk has the set. Refused there, the new map stays shown
        // and the failure is told as a save's: the set, its map kept, is written again with the
        // next save.
        writer_.commitSetHere(*saved, guarded([this, written](const SaveOutcome&) {
            changed();
            startSessionPersistTimer();
            maybeCompleteMapLoadStep();
            if (written) {
                written();
            }
        }));
    } catch (...) {
        s_.map = std::move(mapBefore);
        s_.course = std::move(courseBefore);
        s_.tracks = std::move(tracksBefore);
        s_.georef = std::move(georefBefore);
        s_.show = std::move(showBefore);
        // The replay's timer went with the courses.
        s_.show.playing = false;
        s_.show.playTimer = 0;
        s_.scenario.stage = stageBefore;
        syncDesktopCompassFromAnchors();
        changed();
        throw;
    }
    if (writer_.writesOnTheLine() > 0) {
        // The new map shows while the disk takes its set.
        changed();
    }
}

void FieldController::showNewMap(DecodedImage image) {
    s_.map.image.reset();
    s_.map.file = localSessionStore_.mapImageFile();
    s_.map.imageWidthPx = image.width;
    s_.map.imageHeightPx = image.height;
    s_.map.image = std::move(image);
    s_.map.tip = Pixel{s_.map.imageWidthPx / 2.0, s_.map.imageHeightPx / 2.0};
    // The course goes with the map it stood on; marks that stood on none (a package's course
    // brought without its map) are the course still, to be placed on this map once it is
    // georeferenced.
    CourseState offTheMap = courseOffTheMap(s_.course.course);
    clearCourses();
    s_.course.course = std::move(offTheMap);
    // The parameters start again at the session's length, as a reopen of the session sets them.
    syncParamsDistance();
    s_.map.zoom = 1.0;
    s_.map.pan = {};
    s_.scenario.stage = FieldStage::map;
}

void FieldController::maybeCompleteMapLoadStep() {
    const auto& sc = s_.scenario;
    if (sc.scenario && sc.engine && sc.progress &&
        sc.engine->windowsHandoffGateActive(*sc.scenario, buildScenarioContext(), "CP01")) {
        scheduleScenarioRefresh();
        return;
    }
    noteScenarioAction("CP01");
}

void FieldController::applyKvtImport(const KvtUnpackResult& result) {
    // The image is decoded before the session or its files change; a package whose map cannot
    // be shown is refused whole. Staged and applied in a turn of the writer's own.
    auto package = std::make_shared<const KvtUnpackResult>(result);
    // A refusal that came by the time this returns (at once where nothing waits aside).
    auto refused = std::make_shared<std::exception_ptr>();
    const auto step = [this, package, refused](SaveTurn turn) {
        PreparedKvtImport prepared;
        prepared.apply.turn = turn;
        try {
            if (packageShowsMap(*package)) {
                prepared.apply.saved = std::make_shared<LocalSessionSwitch>(localSessionStore_);
                prepared.map = stageAndDecodePackageMap(*prepared.apply.saved, services_.images,
                                                        *package->imageBytes);
            }
            applyKvtImport(package, std::move(prepared), [turn, refused](std::exception_ptr f) {
                turn.end();
                *refused = std::move(f);
            });
        } catch (...) {
            turn.end();
            throw;
        }
    };
    if (writer_.idle()) {
        writer_.inTurn(step);
        if (*refused) {
            std::rethrow_exception(*refused);
        }
        return;
    }
    const auto heldStep = [step](SaveTurn turn) {
        try {
            step(turn);
        } catch (const std::exception& e) {
            std::cerr << "Field screen: package not applied: " << e.what() << '\n';
        }
    };
    // Its writes are made at once when the screen goes first: the same step then.
    writer_.inTurn(heldStep, heldStep);
}

void FieldController::importKvtAside(std::string bytes,
                                     std::function<void(std::exception_ptr failure)> done) {
    // Reading a big package, decoding its map and staging its files take seconds: that happens
    // aside, and only the apply runs here (a package without its map over a loaded one is
    // measured aside too). All of it in the writer's turn, after every save asked before: none
    // of those lands over the package's files or takes its session. The periodic save waits
    // meanwhile, as it would save the session this package replaces.
    struct Import {
        std::string bytes;
        std::shared_ptr<const KvtUnpackResult> result;
        PreparedKvtImport prepared;
        std::exception_ptr failure;
    };
    auto job = std::make_shared<Import>();
    job->bytes = std::move(bytes);
    writer_.inTurn(
        [this, job, done = std::move(done)](SaveTurn turn) {
            const bool persisting = s_.timers.sessionPersist != 0;
            stopSessionPersistTimer();
            // The screen gone before the apply (it waits for the work aside, whose answer never
            // comes): the package read is applied here and its set switched in, so that what the
            // user asked for is saved; one that failed to read changed nothing, and what it staged
            // (with its folder's lock) is let go.
            turn.atDispose([this, job, turn] {
                if (!job->result || job->failure) {
                    job->prepared = {};
                    job->result.reset();
                    return;
                }
                job->prepared.apply.turn = turn;
                try {
                    applyKvtImport(job->result, std::move(job->prepared),
                                   [turn](std::exception_ptr) { turn.end(); });
                } catch (const std::exception& e) {
                    std::cerr << "Field screen: package not applied as the screen went: "
                              << e.what() << '\n';
                }
                job->result.reset();
            });
            ports_.runAsideAs(
                BusyWork::importingPackage,
                [job, &store = localSessionStore_, &images = services_.images,
                 &zone = services_.clock.localZone()] {
                    try {
                        auto result = std::make_shared<KvtUnpackResult>(
                            KvtExchange::unpack(job->bytes, zone));
                        job->bytes = std::string();
                        preparePackage(*result, job->prepared, store, images);
                        job->result = std::move(result);
                    } catch (...) {
                        job->prepared = {};
                        job->failure = std::current_exception();
                    }
                },
                guarded([this, job, persisting, done, turn] {
                    auto finish = [this, job, persisting, done, turn] {
                        job->result.reset();
                        if (persisting && s_.timers.sessionPersist == 0) {
                            startSessionPersistTimer();
                        }
                        turn.end();
                        done(job->failure);
                    };
                    if (job->failure) {
                        finish();
                        return;
                    }
                    job->prepared.apply.turn = turn;
                    try {
                        applyKvtImport(job->result, std::move(job->prepared),
                                       guarded([job, finish](std::exception_ptr refused) {
                                           job->failure = std::move(refused);
                                           finish();
                                       }));
                    } catch (...) {
                        job->failure = std::current_exception();
                        finish();
                    }
                }));
        },
        // The screen goes before the import's turn comes: the package the user asked for is read
        // and applied here, and saved with the screen's last save, rather than dropped unsaid.
        [this, job](SaveTurn turn) { importKvtHere(job->bytes, turn); });
}

void FieldController::importKvtHere(const std::string& bytes, const SaveTurn& turn) {
    auto result =
        std::make_shared<KvtUnpackResult>(KvtExchange::unpack(bytes, services_.clock.localZone()));
    PreparedKvtImport prepared;
    preparePackage(*result, prepared, localSessionStore_, services_.images);
    prepared.apply.turn = turn;
    applyKvtImport(std::move(result), std::move(prepared),
                   [turn](std::exception_ptr) { turn.end(); });
}

void FieldController::applyKvtImport(std::shared_ptr<const KvtUnpackResult> result,
                                     PreparedKvtImport prepared,
                                     std::function<void(std::exception_ptr refused)> then) {
    services_.timers.cancel(s_.show.playTimer);
    s_.show.playTimer = 0;
    const KvtSnapshot& snapshot = result->snapshot;
    if (prepared.map) {
        std::optional<std::string> id;
        if (snapshot.session.scenario) {
            id = snapshot.session.scenario->id;
        } else {
            id = snapshot.scenarioId;
        }
        applySessionFromSnapshot(
            snapshot, std::move(*prepared.map), localSessionStore_.mapImageFile(),
            std::move(prepared.apply), guarded([this, id, then = std::move(then)] {
                const std::optional<std::string> shownId =
                    s_.scenario.scenario ? std::optional(s_.scenario.scenario->id) : id;
                toast(shownId ? "Imported .kvt \u00B7 " + *shownId : std::string("Imported .kvt"));
                if (then) {
                    then(nullptr);
                }
            }));
        return;
    }
    const SaveTurn turn = prepared.apply.turn;
    applySessionWithoutMap(
        std::shared_ptr<const KvtSnapshot>(result, &result->snapshot), std::move(prepared.apply),
        [this, turn, then = std::move(then)](bool applied) {
            if (!applied) {
                // Over the loaded map the two would make a session no save could write: undone,
                // the refusal told, nothing written.
                if (then) {
                    then(std::make_exception_ptr(ImportRefusedError(
                        "The package's track over the loaded map passes the bounds")));
                }
                return;
            }
            if (shown()) {
                toast("Imported gps-only .kvt (no pixel until georef)");
            }
            // Into a screen without a map the package is the session from here, saved without a
            // map: the older session and its map go with this set.
            broughtWithoutMap_ = true;
            // The package's track with the session it now belongs to, switched in as one set in
            // this turn: the saved set never holds the old session with the new track.
            SessionSaveWriter::SetParts parts;
            parts.track = true;
            writer_.writeSet(turn, std::move(parts), [then](SaveOutcome) {
                if (then) {
                    then(nullptr);
                }
            });
        });
}

void FieldController::applySessionWithoutMap(std::shared_ptr<const KvtSnapshot> snapshot,
                                             FieldSessionApply how,
                                             std::function<void(bool applied)> done) {
    // Over a loaded map the session on it stays; into a screen without one nothing is kept, and
    // everything the session carries beside its map comes in, so that it opens whole.
    const bool whole = !mapLoaded();
    // The course and the tracks first: over a loaded map they join a session of its own, which
    // is held to the bounds of one session as an activity import is, and undone past them.
    auto rawGps = std::make_shared<std::optional<std::vector<TrackPoint>>>(std::move(how.rawGps));
    const auto applyTracks = [this, snapshot, rawGps, whole] {
        const KvtSessionValues& values = snapshot->session;
        // A session without its map keeps the map that is loaded but none of the pixels: they
        // stood on a map that is not here.
        snapshot->applyTo(s_.course.analysisCourse, s_.course.course, s_.course.modeParams,
                          s_.tracks.modeTracks);
        if (whole) {
            // The course the session brings is its own: every mark stays, known by its GPS
            // position with all else it carries, until a georeferenced map places it.
            keepCourseOffTheMap(s_.course.course);
        } else {
            // Over a loaded map the start and the finish stay as positions to place again; the
            // controls go with the map they were placed on.
            for (auto* mark : {&s_.course.course.start, &s_.course.course.finish}) {
                if (*mark) {
                    MapEntity kept;
                    kept.gps = (*mark)->gps;
                    kept.gpsFixedFromGpsMode = (*mark)->gpsFixedFromGpsMode;
                    kept.gpsTrustLevel = (*mark)->gpsTrustLevel;
                    *mark = kept;
                }
            }
            s_.course.course.controls.clear();
        }
        s_.course.analysisCourse.start.reset();
        s_.course.analysisCourse.controls.clear();
        s_.tracks.modeTracks.clearAll();
        if (*rawGps) {
            s_.tracks.rawGps = std::move(**rawGps);
        } else {
            s_.tracks.rawGps = values.rawGpsPoints;
        }
        s_.tracks.metricSeries = values.metricSeries;
        s_.tracks.gpsT0 = values.gpsT0;
    };
    // The rest once the tracks stay: the scenario, the stage and, into a screen without a map,
    // everything else.
    const auto applyRest = [this, snapshot, whole] {
        const KvtSessionValues& values = snapshot->session;
        if (whole) {
            s_.tracks.compassDeviationEvents = values.compassDeviation
                                                   ? values.compassDeviation->events
                                                   : std::vector<CompassDeviationEvent>{};
            if (values.compassDeviation) {
                s_.tracks.compassDeviationThresholdDeg = values.compassDeviation->thresholdDeg;
            }
            s_.georef.sfSwitchTimesUtc = values.sfSwitchTimesUtc;
            s_.georef.landmarks = values.landmarks;
            s_.georef.landmarkFindAttempts = values.landmarkFindAttempts;
            if (values.landmarkHuntOrder) {
                s_.georef.huntOrder = *values.landmarkHuntOrder;
            }
            int maxId = 0;
            for (const LandmarkAnchor& l : s_.georef.landmarks) {
                maxId = std::max(maxId, l.id);
            }
            s_.georef.nextLandmarkId = maxId + 1;
            s_.course.distanceKm = values.distanceKm;
            syncParamsDistance();
            s_.course.playDuration = values.playDuration;
            s_.course.scattering = values.scattering;
            s_.course.competitionId = values.competitionId;
            s_.course.legComments = values.legComments;
            s_.tracks.gpsTrackFrozen = values.gpsTrackFrozen;
            s_.tracks.magneticNorthDeltaDeg = values.magneticNorthDeltaDeg;
        }
        if (!whole) {
            settleGeoreferenceWithoutCourse();
        }
        restoreScenarioFromSnapshot(*snapshot);
        if (shown()) {
            s_.scenario.workMode = WorkMode::gpsFact;
            s_.scenario.stage = FieldStage::track;
            if (whole) {
                s_.show.playTSec = values.playTSec;
                s_.show.showTrackLine = values.showTrackLine;
                s_.show.gpsShow = values.gpsShow;
            }
            changed();
            if (whole && !gpsShowSelectionAllowed(s_.show.gpsShow)) {
                s_.show.gpsShow.reset();
                s_.show.showTrackLine = false;
                changed();
            }
        }
    };
    if (whole) {
        applyTracks();
        applyRest();
        done(true);
        return;
    }
    applyWithinSessionBounds(how.turn, UiCopy::OverSessionImport::package,
                             BusyWork::importingPackage, applyTracks,
                             [applyRest, done = std::move(done)](bool kept) {
                                 if (kept) {
                                     applyRest();
                                 }
                                 done(kept);
                             });
}

void FieldController::settleGeoreferenceWithoutCourse() {
    // The start, the finish and the controls left the map with their pixels, and the anchors
    // they were went with them. What rests on them is settled now, as reopening the session
    // settles it, so that what is saved is what the screen shows and a reopen changes none of
    // it: the controls' parameters follow the course, and the transform is planned again from
    // the anchors that stay, without an event (the user moved none of them). The desktop's
    // heading is the old transform's north, not a measure: it must not turn the change of the
    // transform into a declination, which stays as it was while a transform stands.
    syncParamsFromGeometry();
    s_.tracks.headingDeg.reset();
    rebuildTransformFromAnchors(false);
    syncDesktopCompassFromAnchors();
}

std::string FieldController::packKvtBytes() const {
    if (!mapLoaded() && s_.tracks.rawGps.size() <= 1) {
        throw StateError("No map or GPS track to export");
    }
    KvtSnapshot snapshot = captureKvtSnapshot();
    std::optional<std::string> imageBytes;
    if (const std::shared_ptr<const std::string>& unsaved = writer_.mapNotSaved();
        mapLoaded() && unsaved) {
        // The session's map could not be switched in yet: the file still holds the one before.
        imageBytes = *unsaved;
    } else if (mapLoaded()) {
        imageBytes = readFileBytes(*s_.map.file);
        if (!imageBytes) {
            throw IoError("Cannot read " + s_.map.file->string());
        }
    }
    return KvtExchange::pack(imageBytes, std::move(snapshot));
}

}  // namespace korvalt
