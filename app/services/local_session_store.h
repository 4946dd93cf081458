#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/atomic_file_set.h"
#include "base/local_zone.h"
#include "base/seams/folders.h"
#include "core/kvt/kvt_snapshot.h"
#include "core/models/scenario_progress.h"
#include "core/models/track_point.h"

namespace korvalt {

class PreferencesStore;

// The session being worked on, kept as "session.json" beside "map_image.jpg" in
// "korvalt/local_map" so that it can be continued after the program closes. Together with the
// current GPS track ("current.jsonl", see TrackStore) they make the saved set, which a change of
// more than one of them replaces as one unit through LocalSessionSwitch. A set switched in with
// the scenario progress that belongs to it (a package restored at the hub) holds that progress
// too, as "set_progress.json", until the preferences have taken it (handOverSetProgress). Holds
// no state: every call resolves its folder anew.
class LocalSessionStore {
  public:
    // Finishes or rolls back a switch of the saved set that a writer which died left half done,
    // then removes the temporary files such writers left in the folder (the session, the map
    // image, the replay pages). Does not create the folder; never throws.
    explicit LocalSessionStore(const Folders& folders, const LocalZone& zone = systemLocalZone());

    // Created with its parents when missing.
    std::filesystem::path directory() const;
    std::filesystem::path sessionFile() const;
    std::filesystem::path mapImageFile() const;
    // The scenario progress switched in with the set, while the preferences have not taken it.
    std::filesystem::path setProgressFile() const;
    // ".session_switch" in the folder: present only while a switch of the saved set is under way.
    std::filesystem::path switchJournalFile() const;
    // The files of the saved set: the map image, the session, the set's progress, the current
    // track (last).
    std::vector<std::filesystem::path> savedSetFiles() const;

    // The saved session is written on one line: indented, a long session's text is twice as
    // long, and every save, open and restore pays for it. Any JSON reader reads both forms; a
    // package keeps the indented form of the exchange format.
    static constexpr int kSavedSessionIndent = -1;

    // The snapshot as "session.json" text. Throws JsonValueError.
    static std::string sessionText(const KvtSnapshot& snapshot);

    // Replaces "session.json" atomically, writing the text as it is made. Throws JsonValueError
    // and IoError; `done` hears the outcome as AtomicFileWriter::commit tells it.
    void saveSession(const KvtSnapshot& snapshot, WriteDone done = {}) const;
    void writeSessionText(std::string_view text) const;
    // None when the file is missing, unreadable, not a JSON object, of a version other than 1
    // or 2, or not a snapshot.
    std::optional<KvtSnapshot> loadSession() const;
    // Both the map image and the session exist.
    bool hasPersistedSession() const;
    // The session exists, with its map or without one (a package without a map restored at the
    // hub): there is a saved session to continue, and to ask about before it is replaced.
    bool hasSessionToContinue() const;
    // Removes the map image and the session as one; never fails.
    void clearSession() const;

    // What "set_progress.json" says, as it lies.
    enum class SetProgressState { none, readable, unreadable };
    struct SetProgress {
        SetProgressState state = SetProgressState::none;
        std::optional<ScenarioProgress> progress;
    };
    SetProgress loadSetProgress() const;
    // Removes "set_progress.json" once `preferences` hold on disk what it said (the changes made
    // to them so far); false when it is still there. Read as gone meanwhile.
    bool removeSetProgress(PreferencesStore& preferences) const;

    // Replaces "map_image.jpg" atomically with the bytes as given, leaving the session as it is.
    // Throws IoError.
    void writeMapImage(std::string_view bytes) const;

    const Folders& folders() const { return folders_; }
    const LocalZone& zone() const { return zone_; }

  private:
    const Folders& folders_;
    const LocalZone& zone_;
};

// A new saved set written beside the old one and switched to at commit() (see AtomicFileSet): a
// crash at any point leaves the old set or the new one, never a mix. The files not staged or
// removed stay as they are, except the set's progress: a set switched without one stands for
// the progress the preferences hold, so an older set's goes with the switch. Without commit()
// nothing changes.
class LocalSessionSwitch {
  public:
    // Throws IoError.
    explicit LocalSessionSwitch(const LocalSessionStore& store);

    // The writer of the new map image, for a caller that writes it a piece at a time.
    AtomicFileWriter& mapImageWriter();
    void writeMapImage(std::string_view bytes);
    // A copy of `source`, read a piece at a time. Throws IoError.
    void copyMapImageFrom(const std::filesystem::path& source);
    void removeMapImage();
    // The new map image staged so far, read back; none when none is staged.
    std::optional<std::string> stagedMapImage() const;
    // A switch refused on the flush line hands back the staged map image with its failure
    // (WriteFailure::kept), so that the next set can write it again.
    void keepMapIfRefused();

    // Throws JsonValueError.
    void saveSession(const KvtSnapshot& snapshot);
    // The session and, as the current track, its fixes (none removes the track): what
    // saveSession and replaceTrack with them write, each fix's text made once for both files,
    // since a fix's line in the track is its text in the session. Throws JsonValueError.
    void saveSessionWithTrack(const KvtSnapshot& snapshot);
    void writeSessionText(std::string_view text);
    void removeSession();

    // The scenario progress of the new set, handed to the preferences once it is switched in
    // (handOverSetProgress), by whoever comes first: the one who switched it or the next start.
    // Throws IoError.
    void stageProgress(const ScenarioProgress& progress);

    // Lines as TrackStore::encodeLines makes them; empty text removes the track.
    void writeTrackLines(std::string_view lines);
    // An empty list removes the track. Throws JsonValueError.
    void replaceTrack(const std::vector<TrackPoint>& points);

    // Throws IoError; see AtomicFileSet::commit.
    void commit(WriteDone done = {});

  private:
    const LocalSessionStore& store_;
    std::filesystem::path trackFile_;
    AtomicFileSet set_;
    bool progressStaged_ = false;
};

}  // namespace korvalt
