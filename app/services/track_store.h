#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/atomic_file_writer.h"
#include "base/local_zone.h"
#include "base/seams/folders.h"
#include "core/models/track_point.h"

namespace korvalt {

// A track file as read: the points of every readable line, and how many lines were not.
struct TrackFileContents {
    std::vector<TrackPoint> points;
    int skippedLines = 0;
};

// A track's lines handed to a writer a quarter of a mebibyte at a time: the text of a long track
// is never held whole.
class TrackLinePieces {
  public:
    explicit TrackLinePieces(AtomicFileWriter& writer);
    TrackLinePieces(const TrackLinePieces&) = delete;
    TrackLinePieces& operator=(const TrackLinePieces&) = delete;

    // The line of `point` (TrackStore::appendLine). Throws JsonValueError and what the writer
    // throws.
    void add(const TrackPoint& point);
    // The line of a point whose text TrackPoint::appendJsonText made: the same line, from text
    // already made. Throws what the writer throws.
    void addPointText(std::string_view pointText);
    // Hands what is left to the writer. Throws what the writer throws.
    void finish();

  private:
    void handOnWhenFull();

    AtomicFileWriter& writer_;
    std::string chunk_;
};

// The current GPS track: "current.jsonl" in the downloads folder, one point per line.
//
// The track once lived in "korvalt/tracks/current.jsonl" under the documents folder. While the
// current file is missing or empty, a non-empty file there is copied in once and then renamed
// to "current.jsonl.migrated", so that a track the user has cleared stays cleared.
class TrackStore {
  public:
    // Removes the temporary files of "current.jsonl" that writers which died mid-write left
    // behind, and nothing else: the downloads folder is the user's. Never throws.
    explicit TrackStore(const Folders& folders, const LocalZone& zone = systemLocalZone());

    // The current file, after the move of an older track (whose failures are ignored).
    std::filesystem::path currentFile() const;
    std::filesystem::path legacyFile() const;

    // One compact JSON line per point, each ended by a line feed. Throws JsonValueError.
    static std::string encodeLines(const std::vector<TrackPoint>& points);
    // The line of one point, the text dumpJsonLine gives its JSON, appended to `out`.
    static void appendLine(std::string& out, const TrackPoint& point);
    // The lines of `points` handed to `writer` a quarter of a mebibyte at a time: the text of a
    // long track is never held whole. Throws JsonValueError and what the writer throws.
    static void writeLines(AtomicFileWriter& writer, const std::vector<TrackPoint>& points);

    // Replaces the current track atomically; an empty list deletes the file. Throws
    // JsonValueError and IoError.
    void replaceCurrent(const std::vector<TrackPoint>& points) const;
    // As replaceCurrent with lines made by encodeLines; empty text deletes the file.
    void writeCurrentLines(std::string_view lines) const;
    TrackFileContents loadCurrent() const;
    // Blank lines are ignored. A line that is no readable point (a half-written last line
    // after a crash, say) is skipped and counted rather than losing the whole track. A missing
    // file is an empty track.
    TrackFileContents loadFile(const std::filesystem::path& file) const;
    // Closes a live recording; the desktop program never opens one.
    void endRecording() const {}

  private:
    const Folders& folders_;
    const LocalZone& zone_;
};

}  // namespace korvalt
