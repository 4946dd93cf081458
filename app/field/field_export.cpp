// Export, the personal-account autosave and the server sheet's upload and download: the ways a
// session leaves the screen as a package, and the close of the session log that goes with the
// autosave.

#include <algorithm>
#include <iostream>
#include <memory>
#include <string_view>
#include <utility>

#include "app/field/field_controller.h"
#include "app/services/account/lk_autosave_prefs.h"
#include "app/services/failure_text.h"
#include "app/services/local_folders.h"
#include "app/services/user_folder_writes.h"
#include "base/atomic_file_writer.h"
#include "base/errors.h"
#include "base/iso8601.h"
#include "core/kvt/layer_manifest.h"

namespace korvalt {

namespace {

bool hasExportableData(bool mapLoaded, std::size_t rawFixes) {
    return mapLoaded || rawFixes > 1;
}

}  // namespace

std::optional<std::string> FieldController::scenarioText(std::string_view key) const {
    if (!s_.scenario.copy) {
        return std::nullopt;
    }
    // The table answers a missing key with the key itself.
    std::string text = (*s_.scenario.copy)[key];
    if (text == key) {
        return std::nullopt;
    }
    return text;
}

std::string FieldController::utcStampToSeconds() const {
    std::string stamp = formatIsoUtc(services_.clock.nowUtc());
    if (const auto dot = stamp.find('.'); dot != std::string::npos) {
        stamp.resize(dot);
    }
    return stamp;
}

std::string FieldController::autosaveScenarioId() const {
    const auto& sc = s_.scenario;
    if (sc.scenario) {
        return sc.scenario->id;
    }
    if (sc.progress && !sc.progress->scenarioId.empty()) {
        return sc.progress->scenarioId;
    }
    return "session";
}

std::shared_ptr<FieldController::PackedSession> FieldController::packSessionAside(
    std::function<void(std::shared_ptr<PackedSession>)> done) {
    auto packed = std::make_shared<PackedSession>();
    // The cover is named before the copy's first slice, whose covered work goes on under it.
    ports_.runAsideAs(
        BusyWork::exporting, [] {}, guarded([this, packed, done = std::move(done)] {
            auto lists = std::make_shared<SessionListsCopy>();
            lists->stepsAfter = kPackSteps;
            copyListsInSteps(lists, true, [this, packed, lists, done] {
                if (packed->givenUp) {
                    packed->error = "given up";
                    done(packed);
                    return;
                }
                // What the package is made of, taken here; the work aside reads nothing of the
                // session, which the window's thread may change meanwhile.
                auto snapshot = std::make_shared<std::optional<KvtSnapshot>>();
                std::shared_ptr<const std::string> mapBytes;
                std::optional<std::filesystem::path> mapFile;
                try {
                    if (!mapLoaded() && s_.tracks.rawGps.size() <= 1) {
                        throw StateError("No map or GPS track to export");
                    }
                    *snapshot = captureKvtSnapshot(lists.get());
                    packed->layers = (*snapshot)->layers.normalized();
                    if ((*snapshot)->session.scenario) {
                        packed->scenarioId = (*snapshot)->session.scenario->id;
                    }
                    if (mapLoaded()) {
                        // The session's map could not be switched in yet: the file still holds
                        // the one before.
                        mapBytes = writer_.mapNotSaved();
                        if (!mapBytes && s_.map.file) {
                            mapFile = *s_.map.file;
                        }
                    }
                } catch (const std::exception& e) {
                    packed->error = e.what();
                    done(packed);
                    return;
                }
                // The package comes last, in steps of its own: the bar moves with the text
                // written, scanned and compressed, and the pack stops at the next of them once
                // it is given up.
                ports_.busyStep(kPackSteps);
                FieldPorts* ports = &ports_;
                ports_.runAsideAs(
                    BusyWork::exporting,
                    [packed, snapshot, mapBytes = std::move(mapBytes), mapFile = std::move(mapFile),
                     ports] {
                        int stepsTold = 0;
                        const auto progress = [&](double done) {
                            const int step = std::min(kPackSteps, int(done * kPackSteps));
                            for (; stepsTold < step; ++stepsTold) {
                                ports->busyStep(kPackSteps - stepsTold - 1);
                            }
                            return !packed->givenUp.load();
                        };
                        try {
                            std::optional<std::string> read;
                            if (mapFile) {
                                read = readFileBytes(*mapFile);
                                if (!read) {
                                    throw IoError("Cannot read " + mapFile->string());
                                }
                            }
                            std::optional<std::string_view> image;
                            if (mapBytes) {
                                image = *mapBytes;
                            } else if (read) {
                                image = *read;
                            }
                            // Moved in, the snapshot's lists go as soon as its text is written.
                            KvtSnapshot taken = std::move(**snapshot);
                            snapshot->reset();
                            packed->bytes = KvtExchange::pack(image, std::move(taken), progress);
                        } catch (const SizeBoundError& e) {
                            packed->error = e.what();
                            packed->tooLarge = e;
                        } catch (const std::exception& e) {
                            packed->error = e.what();
                        } catch (...) {
                            packed->error = "the package could not be made";
                        }
                        if (packed->error) {
                            std::string().swap(packed->bytes);
                        }
                    },
                    guarded([packed, done] { done(packed); }));
            });
        }));
    return packed;
}

void FieldController::onExportKvt(bool fromScenario) {
    const auto& sc = s_.scenario;
    if (!fromScenario && !(sc.stage == FieldStage::track && sc.workMode)) {
        toast("Export only on Track (GPS or Demo)");
        return;
    }
    if (!hasExportableData(mapLoaded(), s_.tracks.rawGps.size())) {
        toast("Load a map or record GPS before export");
        return;
    }
    // Packed before the dialog opens: a session changed while it is open leaves as it was at
    // the tap.
    std::shared_ptr<PackedSession> packing =
        packSessionAside([this, fromScenario](std::shared_ptr<PackedSession> packed) {
            packed->answered = true;
            if (exportPacking_ == packed) {
                exportPacking_.reset();
            }
            if (packed->givenUp) {
                // The user left meanwhile: no Save dialog, and the Exits asked go on.
                toast("Export cancelled");
                for (auto& exit : std::exchange(exitsAfterExport_, {})) {
                    exit();
                }
                return;
            }
            if (packed->tooLarge) {
                toast(
                    copy().sizeRefusal(UiCopy::SizeRefusedStep::exportPackage, *packed->tooLarge));
                return;
            }
            if (packed->error) {
                toast("Export: " + *packed->error);
                return;
            }
            saveExportedPackage(std::make_shared<std::string>(std::move(packed->bytes)),
                                fromScenario);
        });
    // Made at once where the work is not run aside (answered before this returns).
    if (!packing->answered) {
        exportPacking_ = std::move(packing);
    }
}

void FieldController::saveExportedPackage(std::shared_ptr<std::string> bytes, bool fromScenario) {
    std::optional<std::filesystem::path> startFolder;
    try {
        startFolder = resolveImportInitialDirectory(services_.preferences, services_.folders);
        if (!startFolder) {
            startFolder = resolveExchangeDirectory(services_.preferences, services_.folders);
        }
    } catch (const std::exception&) {
        // The dialogs choose one then: where the last save dialog was answered.
    }
    const std::string suggested = kvtExportFileName(services_.clock);
    services_.fileDialogs.saveFile(
        startFolder, suggested,
        guarded([this, bytes, fromScenario](std::optional<std::filesystem::path> chosen) {
            if (!chosen) {
                toast("Export cancelled");
                return;
            }
            // Told once the disk has the file: a refusal on the flush line is an export that
            // failed, and nothing of a written one (its action, the offer to send it) comes.
            const std::filesystem::path file = *chosen;
            writeToldFile(
                BusyWork::exporting,
                [this, &file, &bytes](const WriteDone& done) {
                    writeUserFolderFile(services_.folders, file, *bytes, done);
                },
                [this, file, fromScenario](const SaveOutcome& outcome) {
                    if (!outcome.ok()) {
                        toastFailure(copy().fileNotSaved("Export: ", file.filename().string(),
                                                         *outcome.failure, outcome.code));
                        return;
                    }
                    exportWritten(file, fromScenario);
                });
            // The file holds the bytes, or is told to have failed: they are not kept.
            bytes->clear();
            bytes->shrink_to_fit();
        }));
}

void FieldController::exportWritten(const std::filesystem::path& file, bool fromScenario) {
    const std::string path = file.string();
    toast("Saved " + path);
    toast("Exported " + path);

    auto& sc = s_.scenario;
    const std::optional<std::string> cubeId =
        sc.selectedCube ? std::optional(sc.selectedCube->id) : std::nullopt;
    // One report per Export: CE04 is both the export cube and, under the hand-off gate, the
    // current cube.
    bool reported = false;
    if (cubeId == "CE04") {
        noteScenarioAction("CE04");
        reported = true;
    }
    if (fromScenario && cubeId && sc.scenario && sc.engine && sc.progress &&
        sc.engine->windowsHandoffGateActive(*sc.scenario, buildScenarioContext(), *cubeId) &&
        !reported) {
        noteScenarioAction(*cubeId);
    }
    if (shown()) {
        std::vector<std::string> cubes;
        if (cubeId) {
            cubes.push_back(*cubeId);
        }
        if (sc.progress) {
            for (const std::string& done : sc.progress->completedCubes.items()) {
                cubes.push_back(done);
            }
        }
        // The package's name, not where it lies on this machine: the path says nothing to the
        // server and tells it about the user's folders.
        ports_.offerSendToSprint(cubes.empty() ? std::nullopt : std::optional(std::move(cubes)),
                                 file.filename().string());
    }
    const auto* log = sessionLogger_.runningLog();
    maybeAutosaveToLk(
        log ? std::optional(log->id()) : std::nullopt, [this](LkAutosaveResult result) {
            if (!shown()) {
                return;
            }
            if (result.outcome == LkAutosaveOutcome::uploaded) {
                toast(scenarioText("log.lkAutosaved").value_or("LK: autosaved"));
            } else if (result.outcome == LkAutosaveOutcome::queuedOffline) {
                toast(scenarioText("log.lkAutosaveQueued").value_or("LK: autosave queued"));
            } else {
                tellAutosaveNotQueued(result);
            }
        });
    scheduleScenarioRefresh();
}

void FieldController::maybeAutosaveToLk(std::optional<std::string> sessionLogId,
                                        std::function<void(LkAutosaveResult)> done,
                                        bool markLogWhenGone) {
    auto answer = guarded(std::move(done));
    if (!LkAutosavePrefs::isEnabled(services_.preferences) ||
        (!mapLoaded() && s_.tracks.rawGps.size() < 2)) {
        answer(LkAutosaveResult{LkAutosaveOutcome::skippedDisabled, {}, {}, {}});
        return;
    }
    autosavePacking_ = true;
    packSessionAside([this, sessionLogId = std::move(sessionLogId), markLogWhenGone,
                      answer = std::move(answer)](std::shared_ptr<PackedSession> packed) mutable {
        autosavePacking_ = false;
        if (packed->error) {
            // The autosave shows no message of its own; a session that cannot go as a package
            // (one beyond the session limits, which the server's copy could not be read back
            // from) is named here instead of leaving without a word.
            std::cerr << "LK autosave: session not packed: " << *packed->error << '\n';
            answer(LkAutosaveResult{LkAutosaveOutcome::failed, {}, *packed->error, {}});
            return;
        }
        uploadAutosave(std::move(packed->bytes), std::move(sessionLogId), markLogWhenGone,
                       std::move(answer));
    });
}

void FieldController::uploadAutosave(std::string bytes, std::optional<std::string> sessionLogId,
                                     bool markLogWhenGone,
                                     std::function<void(LkAutosaveResult)> answer) {
    const std::string scenarioId = autosaveScenarioId();
    const std::string fileName = scenarioId + "_" + utcStampToSeconds() + ".kvt";
    // The upload runs on a client of its own over the run's transport, held by the background
    // work until the server answers, so leaving the screen meanwhile does not drop it; only the
    // answer to the screen goes with the screen.
    AppServices run = services_;
    services_.backgroundWork.start(
        "LK autosave " + fileName,
        [run, fileName, scenarioId, sessionLogId, markLogWhenGone,
         alive = std::weak_ptr<bool>(alive_), answer = std::move(answer),
         hearing = autosaveQueueHearing(), bytes = std::make_shared<std::string>(std::move(bytes))](
            BackgroundWork::Done done) mutable {
            LkAutosaveService(ApiClient(run.runHttp, run.preferences, run.secrets, run.random),
                              LkAutosaveQueue(run.folders, run.clock, run.random),
                              run.sessionLogStore, run.preferences, run.secrets, {},
                              std::move(hearing))
                .saveSession(fileName, std::move(*bytes), scenarioId, sessionLogId, scenarioId,
                             [&store = run.sessionLogStore, sessionLogId, markLogWhenGone, alive,
                              answer = std::move(answer), done](LkAutosaveResult result) mutable {
                                 const auto screen = alive.lock();
                                 if (screen && *screen) {
                                     answer(std::move(result));
                                 } else if (markLogWhenGone) {
                                     markArchivedLog(store, sessionLogId, result);
                                 }
                                 done();
                             });
        });
}

void FieldController::markArchivedLog(ScenarioSessionLogStore& store,
                                      const std::optional<std::string>& logId,
                                      const LkAutosaveResult& result) {
    const bool queued = result.outcome == LkAutosaveOutcome::queuedOffline;
    if (!logId || (!result.packageId && !queued)) {
        return;
    }
    try {
        store.patchLkMeta(*logId, result.packageId, queued);
    } catch (const std::exception& e) {
        std::cerr << "LK autosave: session log not marked: " << e.what() << '\n';
    }
}

void FieldController::uploadKvtToLk() {
    if (!hasExportableData(mapLoaded(), s_.tracks.rawGps.size())) {
        toast("Load a map or record GPS before upload");
        return;
    }
    if (!api_) {
        toast("LK upload: No HTTP client");
        return;
    }
    packSessionAside([this](std::shared_ptr<PackedSession> packed) {
        if (packed->tooLarge) {
            toast(copy().sizeRefusal(UiCopy::SizeRefusedStep::uploadPackage, *packed->tooLarge));
            return;
        }
        if (packed->error) {
            toast("LK upload: " + *packed->error);
            return;
        }
        if (!api_) {
            toast("LK upload: No HTTP client");
            return;
        }
        const LayerManifest& layers = packed->layers;
        const std::string kind =
            layers.hasMap() && layers.hasGps() && layers.hasPixel() && layers.hasGeoref()
                ? "full_run"
                : "semi";
        UploadKvtRequest request;
        request.bytes = std::move(packed->bytes);
        if (s_.scenario.scenario) {
            request.title = s_.scenario.scenario->id;
        } else if (packed->scenarioId) {
            request.title = *packed->scenarioId;
        } else {
            request.title = "session";
        }
        request.fileName = "korvalt_" + utcStampToSeconds() + ".kvt";
        request.osId = "windows";
        request.packageKind = kind;
        request.assignmentId = services_.assignmentContext.assignmentId().value_or("");
        api_->uploadKvt(
            std::move(request), guarded([this, kind](Result<LkKvtItem> result) {
                if (!result.ok()) {
                    toast("LK upload: " +
                          failureText(result, copy(), UiCopy::SizeRefusedStep::receiveAnswer));
                    return;
                }
                toast("Uploaded to LK (" + kind + "): " + result.value().displayTitle());
            }));
    });
}

ReplaceSessionQuestion FieldController::replaceOpenSessionQuestion() const {
    // The saved copy knows when it was saved; a session not saved yet is named as it stands.
    std::optional<KvtSnapshot> open;
    try {
        open = localSessionStore_.loadSession();
        if (!open) {
            open = captureKvtSnapshot();
        }
    } catch (const std::exception& e) {
        std::cerr << "Field screen: open session not read for the question: " << e.what() << '\n';
    }
    // In the screen's language, which its settings may have changed since the texts loaded.
    const auto& sc = s_.scenario;
    std::shared_ptr<const ScenarioCopy> copy = sc.copy;
    try {
        copy = ScenarioCopy::load(sc.lang, services_.assets, services_.scenarioCopyCache);
    } catch (const std::exception& e) {
        std::cerr << "Field screen: texts not loaded for the question: " << e.what() << '\n';
    }
    return replaceSessionQuestion(open, sc.registry.get(), copy ? *copy : ScenarioCopy(), sc.lang,
                                  services_.clock.localZone());
}

void FieldController::onServer() {
    if (!api_ || !shown()) {
        return;
    }
    ServerSheetRequest request;
    request.client = api_.get();
    if (mapLoaded()) {
        request.replaceQuestion = replaceOpenSessionQuestion();
    }
    request.uploadCurrent = tapTo("uploadKvtToLk", &FieldController::uploadKvtToLk);
    request.onDownloaded = guarded([this](const std::string& bytes) {
        importKvtAside(bytes, [this](std::exception_ptr failure) {
            try {
                if (failure) {
                    std::rethrow_exception(failure);
                }
            } catch (const ImportRefusedError&) {
                return;  // told as it was refused
            } catch (const SizeBoundError& e) {
                toastFailure(copy().sizeRefusal(UiCopy::SizeRefusedStep::importPackage, e));
                return;
            } catch (const std::exception& e) {
                toastFailure(std::string("LK download: ") + e.what());
                return;
            }
            scheduleScenarioRefresh();
            toast("Downloaded .kvt from LK");
        });
    });
    ports_.showServerSheet(std::move(request), [] {});
}

}  // namespace korvalt
