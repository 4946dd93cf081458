#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "activity_files/models/channel.h"
#include "activity_files/parse/fit_record_columns.h"
#include "activity_files/parse/gpx_timed_track.h"
#include "activity_files/parse/parse_result.h"

namespace korvalt {

struct ActivityFiles {
    // The largest payload load accepts (64 MiB); the whole file is held in memory.
    static constexpr std::size_t maxPayloadBytes = 67'108'864;
    // The part a SizeBoundError of a payload over maxPayloadBytes names.
    static constexpr const char* kPayloadPart = "payload";

    // Reads the bytes of one activity file. Text formats are decoded by their byte order mark
    // (UTF-16 or UTF-32), else as strict UTF-8. A format failure (malformed text, a reader's
    // FormatError) becomes a result with an empty activity and one "parser.format_exception"
    // error diagnostic. Throws SizeBoundError for a payload over maxPayloadBytes ("Payload takes
    // 64.1 MB, more than 64 MB. …") and FormatError, when `strictFitIntegrity` is set, for a FIT
    // file whose header or trailer check failed; every other error passes through. Synchronous;
    // the bytes are only read during the call.
    static ActivityLoadResult load(std::span<const std::uint8_t> bytes, ActivityFileFormat format,
                                   bool strictFitIntegrity = false);
    // The same on a payload the caller gives up: a text format is read inside it rather than in
    // a copy, and it is released as soon as the reader is done, so a large file is held once.
    // A GPX file whose XML declaration names ISO-8859-1 or windows-1252 is decoded from that
    // encoding (both loads); every other text without a byte order mark is strict UTF-8.
    static ActivityLoadResult load(std::string&& payload, ActivityFileFormat format,
                                   bool strictFitIntegrity = false);

    // What an import takes from GPX bytes: the first track's timed points by column, with the
    // asked channels' values (readGpxTimedTrack), decoded as load decodes GPX. A format failure
    // is the one error message load would give. Throws SizeBoundError for a payload over
    // maxPayloadBytes.
    static GpxTimedTrack loadGpxTimedTrack(std::span<const std::uint8_t> bytes,
                                           std::span<const Channel> channels);

    // What an import takes from FIT bytes (FitRecordColumns), read as load reads them. A file
    // the reader refuses, or that gives an error diagnostic, comes back with needsFullRead set,
    // so that load gives its messages. Throws SizeBoundError for a payload over
    // maxPayloadBytes.
    static FitRecordColumns loadFitRecordColumns(std::span<const std::uint8_t> bytes);

  private:
    static ActivityLoadResult finishLoad(ActivityParseResult parsed, ActivityFileFormat format,
                                         bool strictFitIntegrity);
};

}  // namespace korvalt
