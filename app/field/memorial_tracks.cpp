// Memorial tracks: cube CF42 builds one from the GPS track and memorial places, cube CP17 lays
// one over the map by binding its waypoints to map pixels.

#include <unordered_set>

#include "app/field/field_controller.h"
#include "app/services/failure_text.h"
#include "app/services/local_folders.h"
#include "app/services/memorial_store.h"
#include "app/services/user_folder_writes.h"
#include "base/atomic_file_writer.h"
#include "base/keyed_hash.h"
#include "core/kvt/memorial_pack.h"

namespace korvalt {

// Saving and exporting both start from this copy of the raw fixes as they stand at the call, so
// fixes added between the two commands make the two tracks differ. The last member of each point
// is left empty.
std::vector<MemorialTrackPoint> FieldController::cf42TrackFromGps() const {
    std::vector<MemorialTrackPoint> points;
    points.reserve(s_.tracks.rawGps.size());
    for (const TrackPoint& fix : s_.tracks.rawGps) {
        points.push_back({fix.gps(), fix.t, std::nullopt});
    }
    return points;
}

// Waits twice, for the merged catalogue and then for the picker, and asks shown() after each wait
// because its answer may have changed meanwhile.
void FieldController::cf42PickMemorialWaypoint() {
    loadMemorialCatalogMerged([this](std::vector<MemorialPlace> places) {
        if (!shown()) {
            return;
        }
        const bool ru = s_.scenario.lang == HelpLang::ru;
        if (places.empty()) {
            toast(ru ? "Нет памятных мест (создайте в CF41)" : "No memorials (create via CF41)");
            return;
        }
        ports_.pickMemorial(
            {std::move(places), ru, {}}, guarded([this](std::optional<MemorialPlace> place) {
                if (!place || !shown()) {
                    return;
                }
                // A place picked again is appended again: the track keeps the
                // order in which the runner meant to pass its places.
                s_.memorials.trackWaypoints.push_back(MemorialTrackStore::waypointFromMemorialCopy(
                    place->position, "mem-" + place->id, place->name, place->id));
                changed();
            }));
    });
}

void FieldController::cf42Save() {
    saveTrackLocally(false);
}

void FieldController::cf42SaveServer() {
    saveTrackLocally(true);
}

// Both save commands come here, and in either case the device gets the track first. `toServer`
// decides the wording and whether a failed sending is reported.
void FieldController::saveTrackLocally(bool toServer) {
    const bool ru = s_.scenario.lang == HelpLang::ru;
    const std::string failurePrefix =
        toServer ? (ru ? "Сервер: " : "Server: ") : (ru ? "Сохранение: " : "Save: ");
    const MemorialTrackStore store(services_.folders, services_.clock, services_.random);
    const MemorialTrack draft = store.newDraft(cf42TrackFromGps(), s_.memorials.trackWaypoints);
    // A value here is the reason why the draft cannot be saved; nothing has been written yet.
    if (const auto error = memorialTrackSaveError(draft)) {
        toast(failurePrefix + *error);
        return;
    }
    // The catalogue is stored once the disk has it: only then is the track saved, told and sent.
    auto stored = std::make_shared<MemorialTrack>();
    // The write step fills `stored` and the outcome step reads it, so both share one object; its
    // content counts only after a good outcome.
    writeToldFile(
        std::nullopt,
        [&store, &draft, stored](const WriteDone& done) { *stored = store.save(draft, done); },
        [this, toServer, failurePrefix, stored](const SaveOutcome& outcome) {
            if (!outcome.ok()) {
                // In English the error as it came; a Russian cause says what failed.
                const std::string detail =
                    copy().writeFailureDetail(*outcome.failure, outcome.code);
                const bool ru = s_.scenario.lang == HelpLang::ru;
                toastFailure(toServer || ru ? failurePrefix + detail : detail);
                return;
            }
            trackSavedLocally(*stored, toServer);
        });
}

// Runs once the device has the track. With a client the track is sent even for a plain local save,
// whose "Saved" message then waits for the server's answer.
void FieldController::trackSavedLocally(const MemorialTrack& stored, bool toServer) {
    const bool ru = s_.scenario.lang == HelpLang::ru;
    const std::string failurePrefix =
        toServer ? (ru ? "Сервер: " : "Server: ") : (ru ? "Сохранение: " : "Save: ");
    if (!api_) {
        // The track is already on the device at this point, so this message is about the sending
        // alone.
        if (toServer) {
            toast(failurePrefix + "No HTTP client");
        } else {
            toast(ru ? "Сохранено" : "Saved");
            scheduleScenarioRefresh();
        }
        return;
    }
    api_->upsertMemorialTrack(
        {stored.id, stored.title, stored.toJson()},
        guarded([this, toServer, ru, failurePrefix](Result<Json> result) {
            if (!shown()) {
                return;
            }
            // Returning here also skips the scenario refresh below.
            if (toServer && !result.ok()) {
                toast(failurePrefix +
                      failureText(result, copy(), UiCopy::SizeRefusedStep::receiveAnswer));
                return;
            }
            // A local save ignores the server's answer: the track is safe on the device.
            toast(toServer ? (ru ? "На сервере" : "On server") : (ru ? "Сохранено" : "Saved"));
            scheduleScenarioRefresh();
        }));
}

// Exports the current GPS track and waypoints without storing a track first: the draft is built
// and checked as for a save, then goes straight into a package.
void FieldController::cf42Export() {
    const MemorialTrack draft =
        MemorialTrackStore(services_.folders, services_.clock, services_.random)
            .newDraft(cf42TrackFromGps(), s_.memorials.trackWaypoints);
    if (const auto error = memorialTrackSaveError(draft)) {
        toast("Export: " + *error);
        return;
    }
    // Shared so that the package outlives this function while the dialog is open, and so that
    // copying the callbacks does not copy the bytes.
    auto bytes = std::make_shared<std::string>();
    try {
        *bytes = MemorialTrackPack::pack(draft);
    } catch (const std::exception& e) {
        toast(e.what());
        return;
    }
    std::string name = draft.title;
    // A title "Run 1" is offered as "Run_1.kvt". The package is already made, so the title inside
    // it keeps its blanks.
    std::replace(name.begin(), name.end(), ' ', '_');
    std::optional<std::filesystem::path> start;
    try {
        // If no downloads folder can be resolved, the dialog still opens, just without a starting
        // place.
        start = resolveDownloadsDirectory(services_.folders);
    } catch (const std::exception&) {
    }
    // The desktop's share sheet is a "Save a copy as…" dialog; the copy is told once the disk
    // has it.
    services_.fileDialogs.saveFile(
        start, name + ".kvt", guarded([this, bytes](std::optional<std::filesystem::path> to) {
            if (!to) {
                return;
            }
            const std::filesystem::path file = *to;
            writeToldFile(
                std::nullopt,
                [this, &file, &bytes](const WriteDone& done) {
                    writeUserFolderFile(services_.folders, file, *bytes, done);
                },
                [this, file](const SaveOutcome& outcome) {
                    if (!outcome.ok()) {
                        toastFailure(copy().fileNotSaved("", file.filename().string(),
                                                         *outcome.failure, outcome.code));
                        return;
                    }
                    toast((s_.scenario.lang == HelpLang::ru ? "Экспорт: " : "Exported: ") +
                          file.string());
                });
        }));
}

// Offers the device's tracks and, after them, the server's that the device lacks. Device ids T1,
// T2 and server ids T2, T3, T3 give T1, T2, T3. If one source fails, the other is offered alone.
void FieldController::cp17PickTrack() {
    std::vector<MemorialTrack> tracks;
    try {
        tracks = MemorialTrackStore(services_.folders, services_.clock, services_.random).loadAll();
    } catch (const std::exception&) {
        tracks.clear();
    }
    // One closure serves both ways below: it is called at once without a client, or else from the
    // server's answer.
    auto offer = guarded([this](std::vector<MemorialTrack> tracks) {
        if (!shown()) {
            return;
        }
        const bool ru = s_.scenario.lang == HelpLang::ru;
        if (tracks.empty()) {
            toast(ru ? "Нет памятных треков" : "No memorial tracks");
            return;
        }
        OptionListRequest request{ru ? "Памятный трек" : "Memorial track", {}};
        // Options follow the order of `tracks`, and the picker's callback keeps a copy of that
        // list, so the index answered leads to the same track.
        for (const MemorialTrack& t : tracks) {
            request.options.push_back(t.title + " \u00B7 " + std::to_string(t.waypoints.size()) +
                                      " wp");
        }
        ports_.pickOption(
            std::move(request), guarded([this, tracks](std::optional<std::size_t> index) {
                if (!index || *index >= tracks.size() || !shown()) {
                    return;
                }
                auto& m = s_.memorials;
                m.cp17Track = tracks[*index];
                // Binds hold waypoint indexes and the overlay was projected from them, so both
                // belong to the former track and must go with it.
                m.binds.clear();
                // The first waypoint is selected so that cp17BindAtTip has one to work on; a track
                // without waypoints selects none, and binding then answers with its message.
                m.cp17Waypoint =
                    m.cp17Track->waypoints.empty() ? std::nullopt : std::optional<std::size_t>(0);
                m.overlay.reset();
                changed();
            }));
    });
    if (!api_) {
        offer(std::move(tracks));
        return;
    }
    api_->listMemorialTracks([this, alive = std::weak_ptr<bool>(alive_), tracks = std::move(tracks),
                              offer](Result<std::vector<Json>> result) mutable {
        // The controller may be gone when the answer comes, so the flag is tested before services_
        // is read.
        const auto a = alive.lock();
        if (!a || !*a) {
            return;
        }
        if (result.ok()) {
            // Seeded with the device's ids, so the device's copy of a track wins. Accepted server
            // ids are added too, which drops a repeated entry.
            std::unordered_set<std::string, KeyedStringHash> ids;
            for (const MemorialTrack& t : tracks) {
                ids.insert(t.id);
            }
            for (const Json& entry : result.value()) {
                try {
                    // An entry may wrap the track in a "payload" object or be the track itself; if
                    // the payload is not an object, the whole entry is read.
                    const Json& body = entry.is_object() && entry.contains("payload") &&
                                               entry["payload"].is_object()
                                           ? entry["payload"]
                                           : entry;
                    MemorialTrack track = MemorialTrack::fromJson(body, services_.clock);
                    if (ids.insert(track.id).second) {
                        tracks.push_back(std::move(track));
                    }
                } catch (const std::exception&) {
                    // An entry this program cannot read is passed over.
                }
            }
        }
        offer(std::move(tracks));
    });
}

void FieldController::cp17SelectNextWp() {
    auto& m = s_.memorials;
    if (!m.cp17Track || m.cp17Track->waypoints.empty()) {
        return;
    }
    // Stepped by place, not by id: a track that passes one place twice holds its id twice, and
    // looking the id up again would stop at its first waypoint for good.
    const std::size_t count = m.cp17Track->waypoints.size();
    // With three waypoints the selection goes 0, 1, 2, 0; no selection, or one past the end,
    // starts at 0. The early return above keeps `count` from being zero in the remainder.
    m.cp17Waypoint = m.cp17Waypoint && *m.cp17Waypoint < count ? (*m.cp17Waypoint + 1) % count : 0;
    changed();
}

// Ties the selected waypoint to the map pixel at the arrow's tip, then projects the track anew
// from the binds made so far.
void FieldController::cp17BindAtTip() {
    auto& m = s_.memorials;
    const std::optional<Pixel> tip = arrowTipPixel();
    if (!tip || !m.cp17Track || !m.cp17Waypoint) {
        toast(s_.scenario.lang == HelpLang::ru ? "Выберите точку и tip" : "Pick waypoint and tip");
        return;
    }
    const auto& waypoints = m.cp17Track->waypoints;
    const std::size_t index = *m.cp17Waypoint;
    if (index >= waypoints.size()) {
        return;
    }
    const MemorialTrackWaypoint& waypoint = waypoints[index];
    // A waypoint has at most one bind, so binding it again replaces the former. The match is by
    // index because two waypoints may share an id.
    std::erase_if(m.binds, [&](const WaypointBind& b) { return b.waypointIndex == index; });
    m.binds.push_back({waypoint.id, waypoint.position, *tip, index});
    // The recorded track is what gets projected; waypoints take part only through their binds.
    std::vector<GpsPoint> points;
    points.reserve(m.cp17Track->track.size());
    for (const MemorialTrackPoint& p : m.cp17Track->track) {
        points.push_back(p.position);
    }
    m.overlay = projectTrackWithBinds(m.binds, points);
    changed();
    // Two bound waypoints of five read "Bind 2/5"; binding one of them again leaves the number as
    // it was.
    toast("Bind " + std::to_string(m.binds.size()) + "/" + std::to_string(waypoints.size()));
    scheduleScenarioRefresh();
}

}  // namespace korvalt
