// Memorial places: the merged catalogue of the device and the server, and the commands of cube
// CF41 that collect and publish places.

#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <string_view>

#include "app/field/field_controller.h"
#include "app/services/account/api_exception.h"
#include "app/services/failure_text.h"
#include "app/services/local_folders.h"
#include "app/services/memorial_store.h"
#include "app/services/user_folder_writes.h"
#include "app/texts/ui_copy.h"
#include "base/atomic_file_writer.h"
#include "base/counted_less.h"
#include "base/iso8601.h"
#include "base/seams/file_dialogs.h"
#include "base/text.h"

namespace korvalt {

namespace {

// A plain decimal with "." as the point: digits, at most one point, an optional sign. Refuses
// what a lenient reader would take ("1,5", "1e3", "nan", "inf", blanks inside).
std::optional<double> parsePlainDecimal(std::string_view text) {
    std::string_view body = text;
    // One sign is skipped for the check alone; a second one stays in the body and fails the loop
    // below, so "+-5" is refused.
    if (!body.empty() && (body.front() == '-' || body.front() == '+')) {
        body.remove_prefix(1);
    }
    bool digit = false;
    int points = 0;
    for (char c : body) {
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == '.') {
            ++points;
        } else {
            return std::nullopt;
        }
    }
    // A lone sign or point has no digit and is refused, as is "1.2.3", while "5." and ".5" pass.
    // Having a digit also proves that the text is not empty, which the front() call below relies
    // on.
    if (!digit || points > 1) {
        return std::nullopt;
    }
    // std::from_chars takes a leading minus but not a plus, so the plus is cut: "+12.5" is read as
    // "12.5".
    const std::string_view number = text.front() == '+' ? text.substr(1) : text;
    double value = 0.0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // Digits too many for a double come back as a range error, and an end short of the text means
    // part of it was not read; both give none.
    if (error != std::errc() || end != number.data() + number.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Halves round away from zero: 12.5 becomes "13".
std::string wholeMetres(double metres) {
    return std::to_string(std::llround(metres));
}

}  // namespace

// Server places come first in the server's order, replaced by the device's copy where ids match,
// and device-only places follow. With server ids A, B, A and device ids B, C the caller gets A,
// the device's B, then C. A failed request still delivers the device's places. Without a client
// the answer is given before this function returns, otherwise when the request is answered.
void FieldController::loadMemorialCatalogMerged(
    std::function<void(std::vector<MemorialPlace>)> done) {
    std::vector<MemorialPlace> local;
    try {
        local = MemorialStore(services_.folders, services_.clock).loadAll();
    } catch (const std::exception&) {
        // An unreadable store counts as an empty one, so the server's places can still be offered.
        local.clear();
    }
    auto answer = guarded(std::move(done));
    if (!api_) {
        answer(std::move(local));
        return;
    }
    api_->listMemorials([this, alive = std::weak_ptr<bool>(alive_), local = std::move(local),
                         answer](Result<std::vector<MemorialPlaceDto>> result) mutable {
        // Tested before anything else, because the body below reads services_ through `this`,
        // which must not be touched once the controller is gone.
        const auto a = alive.lock();
        if (!a || !*a) {
            return;
        }
        std::vector<MemorialPlace> merged;
        if (result.ok()) {
            for (const MemorialPlaceDto& dto : result.value()) {
                merged.emplace_back(dto.id, dto.name, GpsPoint{dto.lat, dto.lon}, dto.accuracyM,
                                    dto.hasPhoto, services_.clock);
            }
        }
        // Both lists may be long and their ids are anyone's: ordered indexes, never a search of
        // a list per place nor a hash the ids could flood.
        std::map<std::string_view, const MemorialPlace*, CountedLess> ownById;
        // The index holds views and pointers into `local`, so that list must stay unchanged until
        // the merging is over; the loops alter `merged` instead.
        for (const MemorialPlace& place : local) {
            ownById.emplace(place.id, &place);  // the first of an id, as a search finds it
        }
        std::set<std::string, CountedLess> serverIds;
        // The id is noted whether or not the device has the place, so the next loop adds just what
        // the server did not list. After a failed request the set is empty and the whole local
        // list is added.
        for (MemorialPlace& place : merged) {
            serverIds.insert(place.id);
            if (const auto own = ownById.find(place.id); own != ownById.end()) {
                // The device's copy wins whole; its fields are not mixed with the server's.
                place = *own->second;
            }
        }
        for (const MemorialPlace& place : local) {
            if (!serverIds.contains(place.id)) {
                merged.push_back(place);
            }
        }
        // One place per id even when the server lists an id twice.
        std::set<std::string, CountedLess> seen;
        // insert().second is false for an id already met, so the earliest entry stays. This also
        // drops repeats within the device's own list.
        std::erase_if(merged, [&](const MemorialPlace& p) { return !seen.insert(p.id).second; });
        answer(std::move(merged));
    });
}

void FieldController::onCf41ReadGps() {
    toast(s_.scenario.lang == HelpLang::ru ? "GPS lost — считайте только живой сигнал"
                                           : "GPS lost — live fix required");
}

void FieldController::onCf41Others() {
    toast(s_.scenario.lang == HelpLang::ru ? "Нужен GPS" : "Need GPS");
}

void FieldController::onCf41Photo() {
    services_.fileDialogs.pickImage(
        ImageSource::camera, guarded([this](FilePick pick) {
            // The size refusal is tested first because it has its own text. A pick that is neither
            // refused, failed nor ok ends without a message.
            if (pick.tooLarge) {
                toast(copy().sizeRefusal(UiCopy::SizeRefusedStep::openFile, *pick.tooLarge,
                                         pick.file.name));
                return;
            }
            if (pick.status == FilePick::Status::failed) {
                toast(pick.message);
                return;
            }
            if (!pick.ok()) {
                return;
            }
            auto& draft = s_.memorials.draft;
            // The photo may come before any other part of the draft, so the draft is made on
            // demand; an existing one has just its photo replaced.
            if (!draft) {
                draft = std::make_unique<MemorialDraft>();
            }
            draft->photoBytes = std::move(pick.file.bytes);
            changed();
            toast(s_.scenario.lang == HelpLang::ru ? "Фото добавлено" : "Photo attached");
        }));
}

void FieldController::onCf41Radius() {
    const bool ru = s_.scenario.lang == HelpLang::ru;
    ports_.promptNumber({ru ? "Радиус «Другие» (м)" : "Others radius (m)",
                         wholeMetres(s_.memorials.radiusM), ru ? "Отмена" : "Cancel", "OK"},
                        guarded([this, ru](std::optional<std::string> text) {
                            // Cancel arrives as none, becomes an empty string and is refused like
                            // any text without a digit, so both leave the radius as it was, with
                            // no message.
                            const std::optional<double> value =
                                parsePlainDecimal(trimBlanks(text.value_or(std::string())));
                            if (!value) {
                                return;
                            }
                            // A number out of range is pulled to the nearer limit, not refused;
                            // the toast below shows the clamped value, so the user sees what was
                            // applied.
                            s_.memorials.radiusM =
                                std::clamp(*value, kMemorialRadiusMinM, kMemorialRadiusMaxM);
                            changed();
                            saveMemorialRadiusM(services_.preferences, s_.memorials.radiusM);
                            toast((ru ? "Радиус " : "Radius ") + wholeMetres(s_.memorials.radiusM) +
                                  (ru ? " м" : " m"));
                        }));
}

// Offers the device's places and uploads the chosen one. The first attempt goes without
// overwriting, so a clash on the server leads to the question in uploadMemorial.
void FieldController::onCf41SaveServer() {
    const bool ru = s_.scenario.lang == HelpLang::ru;
    std::vector<MemorialPlace> places;
    try {
        places = MemorialStore(services_.folders, services_.clock).loadAll();
    } catch (const std::exception&) {
        places.clear();
    }
    if (places.empty()) {
        toast(ru ? "Нет локальных мест" : "No local memorials");
        return;
    }
    if (!shown()) {
        return;
    }
    ports_.pickMemorial(
        {std::move(places), ru, ru ? "На сервер" : "Save to server"},
        guarded([this](std::optional<MemorialPlace> place) {
            // shown() is asked again because its answer may have changed while the picker was
            // open.
            if (!place || !shown()) {
                return;
            }
            std::optional<std::string> photo;
            // The place carries just a flag for its photo; the bytes are read for the one chosen
            // place.
            if (place->hasPhoto) {
                photo = MemorialStore(services_.folders, services_.clock).loadPhotoBytes(place->id);
            }
            uploadMemorial(*place, std::move(photo), false);
        }));
}

// Runs with `overwrite` false and, if the server reports an overlap and the user agrees, calls
// itself with true. Place and photo are captured by value, since the answer and the question may
// outlive the caller's copies and the second request needs both again.
void FieldController::uploadMemorial(const MemorialPlace& place, std::optional<std::string> photo,
                                     bool overwrite) {
    if (!api_) {
        return;
    }
    UpsertMemorialRequest request;
    request.id = place.id;
    request.name = place.name;
    request.lat = place.position.lat;
    request.lon = place.position.lon;
    request.accuracyM = place.accuracyM;
    request.photo = photo;
    request.overwriteIfOverlap = overwrite;
    api_->upsertMemorial(
        std::move(request),
        guarded([this, place, photo, overwrite](Result<MemorialPlaceDto> result) {
            const bool ru = s_.scenario.lang == HelpLang::ru;
            if (result.ok()) {
                if (overwrite) {
                    toast(ru ? "Перезаписано на сервере" : "Overwritten on server");
                } else {
                    toast(ru ? "Сохранено на сервер" : "Saved to server");
                }
                return;
            }
            // An overlap met while already overwriting does not ask again, which keeps the two
            // steps from looping; it falls through to the error texts below.
            if (const auto overlap = result.errorAs<MemorialOverlapException>();
                overlap && !overwrite) {
                if (!shown()) {
                    return;
                }
                // The error may come without the place it clashed with; the question then shows
                // "?".
                const std::string name = overlap->overlap() ? overlap->overlap()->name : "?";
                ports_.confirm({ru ? "Пересечение GPS" : "GPS overlap",
                                (ru ? "Уже есть «" : "Already have «") + name +
                                    (ru ? "». Перезаписать?" : "». Overwrite?"),
                                ru ? "Отмена" : "Cancel", ru ? "Перезаписать" : "Overwrite"},
                               guarded([this, place, photo](bool yes) {
                                   if (yes && shown()) {
                                       uploadMemorial(place, photo, true);
                                   }
                               }));
                return;
            }
            // A refusal for size is left to the next branch, whose text is made for it, instead of
            // a bare status code and message.
            if (const auto refused = result.errorAs<ApiException>();
                refused && !refused->tooLarge()) {
                toast(std::to_string(refused->statusCode()) + ": " + refused->message());
            } else if (refused || overwrite) {
                // The user asked for this upload: its failure is not left silent.
                toast(failureText(result, copy(), UiCopy::SizeRefusedStep::receiveAnswer));
            }
        }));
}

// A failure in packing, or in finding or creating the folder, is thrown to the catch at the end; a
// failed write is told through its outcome.
void FieldController::onCf41Export() {
    try {
        const std::string bytes = MemorialStore(services_.folders, services_.clock).exportPack();
        const std::filesystem::path folder = resolveDownloadsDirectory(services_.folders);
        std::filesystem::create_directories(folder);
        std::string stamp = formatIsoUtc(services_.clock.nowUtc());
        // Windows does not allow a colon in file names: a time of 12:30:05 goes into the name as
        // 12-30-05.
        std::replace(stamp.begin(), stamp.end(), ':', '-');
        const std::filesystem::path file = folder / ("memorials_" + stamp + ".kvt");
        // Told once the disk has it.
        writeToldFile(
            std::nullopt,
            [this, &file, &bytes](const WriteDone& done) {
                writeUserFolderFile(services_.folders, file, bytes, done);
            },
            [this, file](const SaveOutcome& outcome) {
                const bool ru = s_.scenario.lang == HelpLang::ru;
                if (!outcome.ok()) {
                    toastFailure(copy().fileNotSaved("", file.filename().string(), *outcome.failure,
                                                     outcome.code));
                    return;
                }
                toast((ru ? "Экспорт: " : "Exported: ") + file.string());
            });
    } catch (const std::exception& e) {
        toast(e.what());
    }
}

}  // namespace korvalt
