#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "app/services/local_session_store.h"
#include "base/local_zone.h"
#include "base/result.h"
#include "base/seams/folders.h"
#include "base/seams/image_decoder.h"
#include "base/seams/preferences_store.h"
#include "core/models/scenario_progress.h"

namespace korvalt {

// What a package restored at the hub continues.
struct KvtHubImportResult {
    std::string scenarioId;
    ScenarioProgress progress;
};

// The files of importKvtAtHub alone: the map image, the session, the current GPS track and the
// package's scenario progress, switched as one saved set, with the same checks before the first
// write. Reads and writes files only, so it may run away from the window's thread; the caller
// hands the progress to the preferences after it (handOverSetProgress), and when it cannot (its
// window has gone, the program was killed) the next start does. `stepBegins`, when given, hears
// each of its four steps begin (reading the package, checking and serialising the session, the
// track, writing the set) with the number still to follow.
KvtHubImportResult restoreKvtFilesAtHub(std::string_view packageBytes, const Folders& folders,
                                        const ImageDecoder& images,
                                        const LocalZone& zone = systemLocalZone(),
                                        const std::function<void(int ahead)>& stepBegins = {});

// Restores a .kvt package into the local stores: the map image, the session, the current GPS
// track and the scenario progress, so that the field screen can continue it.
//
// Everything is unpacked and derived, and the map image decoded, before the first write, so a
// damaged package (whose unpack error reaches the caller) or a map image that cannot be shown (an
// ImageDecodeError naming the image) leaves every file as it was. Then the map image (or the
// removal of an older one, which belongs to another session), "session.json", "current.jsonl"
// (removed when the package has no raw points) and the progress are written beside the old files
// and switched as one saved set (LocalSessionSwitch), and last the progress is handed to the
// preferences.
// The selected cube of the restored progress is always cleared.
KvtHubImportResult importKvtAtHub(std::string_view packageBytes, PreferencesStore& preferences,
                                  const Folders& folders, const ImageDecoder& images,
                                  const LocalZone& zone = systemLocalZone());

// Hands the scenario progress that a switch of the saved set brought with it to the preferences,
// where the hub and the field screen keep it, and then removes it from the set; the hub calls it
// at its start, so that a set switched in by a program that went before it could do so is never
// continued under the progress of the set it replaced. A progress that cannot be read is taken
// from the saved session's scenario block, or removed when that cannot be read either. Does
// nothing when no such progress waits; the store should have settled the set (it does when it is
// made). Returns false when the preferences did not take it, which leaves it for the next time.
bool handOverSetProgress(const LocalSessionStore& store, PreferencesStore& preferences);

// The scenario progress the next start continues: the one a switch of the saved set brought and
// the preferences have not taken yet (the next start hands it over), else the preferences' own.
// What the hub shows, so that a hand-over the preferences refused does not show the progress of
// the set the package replaced.
std::optional<ScenarioProgress> progressOfNextStart(const LocalSessionStore& store,
                                                    PreferencesStore& preferences);

// Restores a package as importKvtAtHub does and hands `done` what it continues, or the failure,
// on the window's thread. The hub reads and writes the files away from that thread, so a big
// package never holds the window; a sheet shown without the hub restores in one step.
using RestoreKvtAtHub = std::function<void(std::string packageBytes,
                                           std::function<void(Result<KvtHubImportResult>)> done)>;

// importKvtAtHub in one step: `done` runs before the call returns.
RestoreKvtAtHub restoreKvtAtHubInOneStep(PreferencesStore& preferences, const Folders& folders,
                                         const ImageDecoder& images, const LocalZone& zone);

// The error of a package's map image that cannot be decoded: the image named, then the reason.
ImageDecodeError packageImageError(const ImageDecodeError& error);

// Decodes a package's map image; ImageDecodeError naming the image when it cannot be shown.
DecodedImage decodePackageImage(const ImageDecoder& images, std::string_view bytes);

}  // namespace korvalt
