/*
 * Finds, writes and reads the current track, kept as one JSON text per line. currentFile() picks
 * the folder and brings an older track over first; the replacing methods and loadCurrent() go
 * through it. Writing either streams points through TrackLinePieces into an atomic writer,
 * committed after the last piece, or hands over text made beforehand. Loading splits the file into
 * lines and turns each readable one into a point.
 */
#include "app/services/track_store.h"

#include <cmath>
#include <exception>
#include <string>
#include <system_error>
#include <vector>

#include "app/services/local_folders.h"
#include "base/atomic_file_writer.h"
#include "base/errors.h"
#include "base/flush_line.h"
#include "base/iso8601.h"
#include "base/json.h"
#include "base/pending_files.h"
#include "base/text.h"

namespace korvalt {

namespace fs = std::filesystem;

namespace {

// A track's lines go to their file in pieces of this size.
constexpr std::size_t kTrackPieceBytes = std::size_t{1} << 18;

bool hasBytes(const fs::path& file) {
    const auto size = regularFileSize(file);
    return size && *size > 0;
}

}  // namespace

TrackStore::TrackStore(const Folders& folders, const LocalZone& zone)
    : folders_(folders), zone_(zone) {
    // Either folder may hold the current file: downloads, or documents when there is none.
    const std::vector<std::string> ours{"current.jsonl"};
    // Each folder has its own try, so a failure in downloads still leaves documents to be tidied.
    try {
        if (const auto downloads = folders_.downloads(); downloads && !downloads->empty()) {
            removeStaleTemporaryFiles(*downloads, ours);
        }
    } catch (const std::exception&) {
        // No downloads folder: nothing to tidy there.
    }
    try {
        removeStaleTemporaryFiles(folders_.documents(), ours);
    } catch (const std::exception&) {
        // Likewise.
    }
}

fs::path TrackStore::legacyFile() const {
    return folders_.documents() / "korvalt" / "tracks" / "current.jsonl";
}

fs::path TrackStore::currentFile() const {
    const fs::path file = resolveDownloadsDirectory(folders_) / "current.jsonl";
    try {
        const fs::path legacy = legacyFile();
        if (!hasBytes(file) && hasBytes(legacy)) {
            if (const auto bytes = readFileBytes(legacy); bytes && !bytes->empty()) {
                // If this throws, the rename below is skipped and the older track stays where it
                // is for a later call.
                writeFileAtomically(file, *bytes);
                // Moved aside only once the copy is on disk: by the flush line when the copy
                // was handed to it.
                const auto moveAside = [legacy] {
                    // The path is captured by value because this may run on the flush line after
                    // the function has returned.
                    renameNotingPending(legacy, fs::path(legacy).concat(".migrated"));
                };
                if (flushesKeptOffThisThread()) {
                    postToFlushLine(moveAside);
                } else {
                    moveAside();
                }
            }
        }
    } catch (const std::exception&) {
        // The older track is a courtesy; the current file works without it.
    }
    return file;
}

void TrackStore::appendLine(std::string& out, const TrackPoint& p) {
    // The line TrackPoint::toJson gives, written directly: a long track writes a million.
    if (!p.appendJsonText(out)) {
        // The JSON writer's refusal, with its message.
        out += dumpJsonLine(p.toJson());
    }
    out += '\n';
}

void TrackStore::writeLines(AtomicFileWriter& writer, const std::vector<TrackPoint>& points) {
    TrackLinePieces lines(writer);
    for (const TrackPoint& p : points) {
        lines.add(p);
    }
    lines.finish();
}

// ---- TrackLinePieces -------------------------------------------------------------------------

TrackLinePieces::TrackLinePieces(AtomicFileWriter& writer) : writer_(writer) {
    // A new line starts with at most 262143 bytes held, so one of up to 257 bytes, line feed
    // included, fits without growing the buffer.
    chunk_.reserve(kTrackPieceBytes + 256);
}

void TrackLinePieces::add(const TrackPoint& point) {
    TrackStore::appendLine(chunk_, point);
    handOnWhenFull();
}

void TrackLinePieces::addPointText(std::string_view pointText) {
    chunk_ += pointText;
    chunk_ += '\n';
    handOnWhenFull();
}

// Called after a whole line is in, so a piece handed on here ends with a line feed and may run
// somewhat over the limit.
void TrackLinePieces::handOnWhenFull() {
    if (chunk_.size() >= kTrackPieceBytes) {
        writer_.write(chunk_);
        chunk_.clear();
    }
}

// Has to come after the last line and before the writer's commit; without it the lines short of a
// full piece would be missing from the file.
void TrackLinePieces::finish() {
    writer_.write(chunk_);
    chunk_.clear();
}

std::string TrackStore::encodeLines(const std::vector<TrackPoint>& points) {
    std::string out;
    // An estimate of 96 bytes a point, so 1000 points reserve 96000 bytes; longer text still grows
    // the string.
    out.reserve(points.size() * 96);
    for (const TrackPoint& p : points) {
        appendLine(out, p);
    }
    return out;
}

void TrackStore::replaceCurrent(const std::vector<TrackPoint>& points) const {
    endRecording();
    // Runs before the check for an empty list, so that an older track is moved aside first;
    // otherwise the next load would find no current file and copy that track back in.
    const fs::path file = currentFile();
    if (points.empty()) {
        removeFileInTurn(file);
        return;
    }
    AtomicFileWriter writer(file);
    writeLines(writer, points);
    writer.commit();
}

void TrackStore::writeCurrentLines(std::string_view lines) const {
    endRecording();
    const fs::path file = currentFile();
    if (lines.empty()) {
        removeFileInTurn(file);
        return;
    }
    writeFileAtomically(file, lines);
}

TrackFileContents TrackStore::loadCurrent() const {
    return loadFile(currentFile());
}

TrackFileContents TrackStore::loadFile(const fs::path& file) const {
    TrackFileContents out;
    if (!fileExists(file)) {
        return out;
    }
    const auto bytes = readFileBytes(file);
    if (!bytes) {
        // A file that exists but cannot be read is an error, not an empty track, so the caller can
        // tell the two apart.
        throw IoError("Cannot read " + file.string());
    }
    std::string_view rest = *bytes;
    while (!rest.empty()) {
        const auto nl = rest.find('\n');
        // Without a further line feed nl is npos: substr takes all that remains and the next
        // statement empties rest, so an unended last line is still read.
        const std::string_view raw = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
        const std::string_view line = trimBlanks(raw);
        if (line.empty()) {
            continue;
        }
        try {
            const Json json = parseJson(line);
            if (!json.is_object()) {
                // Valid JSON that is no object, such as a line holding just 42, counts as skipped
                // too.
                ++out.skippedLines;
                continue;
            }
            out.points.push_back(TrackPoint::fromJson(json, zone_));
        } catch (const std::exception&) {
            // When fromJson throws, push_back has not run yet, so points gains no entry for the
            // line.
            ++out.skippedLines;
        }
    }
    return out;
}

}  // namespace korvalt
