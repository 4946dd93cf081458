#include "app/services/local_session_store.h"

#include <unistd.h>

#include <cerrno>
#include <exception>
#include <memory>
#include <system_error>
#include <utility>

#include "app/services/local_folders.h"
#include "app/services/track_store.h"
#include "base/atomic_file_writer.h"
#include "base/errors.h"
#include "base/json.h"
#include "base/pending_files.h"
#include "base/seams/preferences_store.h"
#include "core/kvt/kvt_snapshot_lists.h"

namespace korvalt {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSessionName = "session.json";
constexpr const char* kMapImageName = "map_image.jpg";
constexpr const char* kTrackName = "current.jsonl";
constexpr const char* kSetProgressName = "set_progress.json";
constexpr const char* kSwitchJournalName = ".session_switch";

std::vector<fs::path> setFilesIn(const fs::path& mapFolder, const fs::path& trackFolder) {
    return {mapFolder / kMapImageName, mapFolder / kSessionName, mapFolder / kSetProgressName,
            trackFolder / kTrackName};
}

// Where the current track lies, without creating a folder: a downloads folder that does not
// exist holds no track.
fs::path existingTrackFolder(const Folders& folders) {
    try {
        if (const auto downloads = folders.downloads(); downloads && !downloads->empty()) {
            std::error_code ec;
            if (fs::is_directory(*downloads, ec)) {
                return *downloads;
            }
        }
    } catch (const std::exception&) {
        // No downloads folder: the track lies in the documents folder.
    }
    return folders.documents();
}

}  // namespace

LocalSessionStore::LocalSessionStore(const Folders& folders, const LocalZone& zone)
    : folders_(folders), zone_(zone) {
    try {
        const fs::path folder = folders_.documents() / "korvalt" / "local_map";
        std::error_code ec;
        if (fs::is_directory(folder, ec)) {
            settleFileSet(folder / kSwitchJournalName,
                          setFilesIn(folder, existingTrackFolder(folders_)));
        }
        removeStaleTemporaryFiles(folder);
    } catch (const std::exception&) {
        // A platform that cannot name its documents folder has nothing there to tidy.
    }
}

fs::path LocalSessionStore::directory() const {
    return localMapDirectory(folders_);
}

fs::path LocalSessionStore::sessionFile() const {
    return directory() / kSessionName;
}

fs::path LocalSessionStore::mapImageFile() const {
    return directory() / kMapImageName;
}

fs::path LocalSessionStore::setProgressFile() const {
    return directory() / kSetProgressName;
}

fs::path LocalSessionStore::switchJournalFile() const {
    return directory() / kSwitchJournalName;
}

std::vector<fs::path> LocalSessionStore::savedSetFiles() const {
    return setFilesIn(directory(), resolveDownloadsDirectory(folders_));
}

std::string LocalSessionStore::sessionText(const KvtSnapshot& snapshot) {
    return snapshot.jsonText(kSavedSessionIndent);
}

void LocalSessionStore::saveSession(const KvtSnapshot& snapshot, WriteDone done) const {
    // Written as it is made: a long session's text is never held whole, nor its long lists as
    // JSON values.
    AtomicFileWriter writer(sessionFile());
    snapshot.writeJson(kSavedSessionIndent,
                       [&writer](std::string_view piece) { writer.write(piece); });
    writer.commit(std::move(done));
}

void LocalSessionStore::writeSessionText(std::string_view text) const {
    writeFileAtomically(sessionFile(), text);
}

std::optional<KvtSnapshot> LocalSessionStore::loadSession() const {
    std::optional<std::string> bytes = readFileBytes(sessionFile());
    if (!bytes) {
        return std::nullopt;
    }
    // The long lists are read as the text is parsed, and the text goes before the rest is read.
    KvtSnapshotLists lists;
    std::optional<Json> json;
    try {
        json = parseKvtSnapshotJson(*bytes, zone_, lists);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    bytes.reset();
    if (!json->is_object()) {
        return std::nullopt;
    }
    // A session written by a later program would be misread, so it counts as none.
    if (const auto it = json->find("kvtVersion"); it != json->end()) {
        const auto version = json::integerValue<int>(*it);
        if (!version || (*version != 1 && *version != 2)) {
            return std::nullopt;
        }
    }
    try {
        return KvtSnapshot::fromJson(*json, zone_, &lists);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool LocalSessionStore::hasPersistedSession() const {
    return fileExists(mapImageFile()) && fileExists(sessionFile());
}

bool LocalSessionStore::hasSessionToContinue() const {
    return fileExists(sessionFile());
}

void LocalSessionStore::clearSession() const {
    try {
        LocalSessionSwitch cleared(*this);
        cleared.removeMapImage();
        cleared.removeSession();
        cleared.commit();
    } catch (const std::exception&) {
        // Clearing is best effort: a fresh scenario starts either way.
    }
}

LocalSessionStore::SetProgress LocalSessionStore::loadSetProgress() const {
    const std::optional<std::string> text = readFileBytes(setProgressFile());
    if (!text) {
        return {};
    }
    try {
        return {SetProgressState::readable, ScenarioProgress::fromJson(parseJson(*text))};
    } catch (const std::exception&) {
        return {SetProgressState::unreadable, std::nullopt};
    }
}

bool LocalSessionStore::removeSetProgress(PreferencesStore& preferences) const {
    const fs::path file = setProgressFile();
    // Read as gone from now on; the file itself goes only after the preferences' own writes
    // asked before, and stays when they failed.
    const PendingTicket gone = notePendingRemoval(file);
    auto removed = std::make_shared<bool>(true);
    preferences.afterStored([file, gone, removed](bool stored) {
        *removed = stored && removeNotingPending(file) == 0;
        endPending(gone);
    });
    return *removed;
}

void LocalSessionStore::writeMapImage(std::string_view bytes) const {
    writeFileAtomically(mapImageFile(), bytes);
}

// ---- LocalSessionSwitch ----------------------------------------------------------------------

LocalSessionSwitch::LocalSessionSwitch(const LocalSessionStore& store)
    : store_(store),
      trackFile_(store.savedSetFiles().back()),
      set_(store.switchJournalFile(), store.savedSetFiles()) {}

AtomicFileWriter& LocalSessionSwitch::mapImageWriter() {
    return set_.stage(store_.mapImageFile());
}

void LocalSessionSwitch::writeMapImage(std::string_view bytes) {
    set_.stageBytes(store_.mapImageFile(), bytes);
}

void LocalSessionSwitch::copyMapImageFrom(const fs::path& source) {
    // The source as this program's writes left it, published or not.
    const int in = openFileForReading(source);
    if (in < 0) {
        throw IoError("Cannot read " + source.string());
    }
    try {
        AtomicFileWriter& out = mapImageWriter();
        // A big map is copied through a small buffer rather than held whole beside its pixels.
        if (readInBlocks(in, std::size_t{1} << 20,
                         [&out](std::string_view block) { out.write(block); }) != 0) {
            throw IoError("Cannot read " + source.string());
        }
    } catch (...) {
        ::close(in);
        throw;
    }
    ::close(in);
}

void LocalSessionSwitch::removeMapImage() {
    set_.remove(store_.mapImageFile());
}

std::optional<std::string> LocalSessionSwitch::stagedMapImage() const {
    return set_.stagedBytes(store_.mapImageFile());
}

void LocalSessionSwitch::keepMapIfRefused() {
    set_.keepIfRefused(store_.mapImageFile());
}

void LocalSessionSwitch::saveSession(const KvtSnapshot& snapshot) {
    AtomicFileWriter& writer = set_.stage(store_.sessionFile());
    snapshot.writeJson(LocalSessionStore::kSavedSessionIndent,
                       [&writer](std::string_view piece) { writer.write(piece); });
}

void LocalSessionSwitch::saveSessionWithTrack(const KvtSnapshot& snapshot) {
    const std::vector<TrackPoint>& fixes = snapshot.fixes();
    if (fixes.empty()) {
        replaceTrack(fixes);
        saveSession(snapshot);
        return;
    }
    TrackStore(store_.folders(), store_.zone()).currentFile();
    AtomicFileWriter& session = set_.stage(store_.sessionFile());
    // The track's lines are taken from the session's text as it is made: the text of a long
    // track is most of the work of writing both.
    TrackLinePieces lines(set_.stage(trackFile_));
    std::size_t told = 0;
    bool inOrder = true;
    snapshot.writeJson(
        LocalSessionStore::kSavedSessionIndent,
        [&session](std::string_view piece) { session.write(piece); }, {},
        [&](std::size_t index, std::string_view text) {
            inOrder = inOrder && index == told;
            if (inOrder) {
                lines.addPointText(text);
                ++told;
            }
        });
    if (inOrder && told == fixes.size()) {
        lines.finish();
        return;
    }
    // Not every fix was told in turn: the track is written from the fixes themselves.
    TrackStore::writeLines(set_.stage(trackFile_), fixes);
}

void LocalSessionSwitch::writeSessionText(std::string_view text) {
    set_.stageBytes(store_.sessionFile(), text);
}

void LocalSessionSwitch::removeSession() {
    set_.remove(store_.sessionFile());
}

void LocalSessionSwitch::stageProgress(const ScenarioProgress& progress) {
    set_.stageBytes(store_.setProgressFile(), dumpJsonLine(progress.toJson()));
    progressStaged_ = true;
}

void LocalSessionSwitch::writeTrackLines(std::string_view lines) {
    // Moves a track of an older version into place first, as the track store does, so that it
    // cannot come back over the track this set writes or removes.
    TrackStore(store_.folders(), store_.zone()).currentFile();
    if (lines.empty()) {
        set_.remove(trackFile_);
        return;
    }
    set_.stageBytes(trackFile_, lines);
}

void LocalSessionSwitch::replaceTrack(const std::vector<TrackPoint>& points) {
    TrackStore(store_.folders(), store_.zone()).currentFile();
    if (points.empty()) {
        set_.remove(trackFile_);
        return;
    }
    TrackStore::writeLines(set_.stage(trackFile_), points);
}

void LocalSessionSwitch::commit(WriteDone done) {
    if (!progressStaged_) {
        set_.remove(store_.setProgressFile());
    }
    set_.commit(std::move(done));
}

}  // namespace korvalt
