#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "activity_files/models/raw_activity.h"
#include "activity_files/parse/parse_result.h"
#include "base/errors.h"
#include "core/import/imported_activity.h"

namespace korvalt {

// Why an activity file could not be imported. what() is the message.
class ActivityImportException : public KorvaltError {
  public:
    explicit ActivityImportException(std::string message, std::vector<std::string> details = {});

    const std::string& message() const { return message_; }
    const std::vector<std::string>& details() const { return details_; }

    // "ActivityImportException: " and the message.
    std::string toString() const;
    // What the user is shown: the text form when there are no details, else the message, ": "
    // and the first detail.
    std::string displayText() const;

  private:
    std::string message_;
    std::vector<std::string> details_;
};

// The reader format of the same name, and back (none for a format the import does not take).
ActivityFileFormat activityFileFormatOf(ActivityImportFormat format);
std::optional<ActivityImportFormat> activityImportFormatOf(ActivityFileFormat format);

// FIT when bytes 8 to 11 read ".FIT"; else GPX when "<gpx" appears, in any case, within the
// first 512 bytes, read through a UTF-16 or UTF-32 byte order mark as the loader reads them;
// else none.
std::optional<ActivityImportFormat> detectActivityImportFormat(std::span<const std::uint8_t> bytes);

// Reads GPX or FIT bytes (detecting the format when none is given) into an imported activity.
// A GPX file is read in one pass straight into the sample columns, keeping nothing else of it;
// only a file whose times go back, or with two values of one channel on a point, is read whole
// first. Throws ActivityImportException when no format is found, when the reader reported an
// error (its messages are the details), when no point is left or when more are left than a
// session holds (KvtSessionLimits::kMaxTrackPoints: "Activity has N track points, more than the
// 500000 a session holds"); the FormatError of an oversized payload passes through.
ImportedActivity importGpxOrFit(std::span<const std::uint8_t> bytes,
                                std::optional<ActivityImportFormat> format = std::nullopt);
// The same on the bytes of a file the caller gives up, which the reader reads in place and
// releases before the import: a large file is held once, not twice.
ImportedActivity importGpxOrFit(std::string&& bytes,
                                std::optional<ActivityImportFormat> format = std::nullopt);

// Samples, channels and scalars of a read activity. Points and channel samples stamped exactly
// at the Unix epoch are dropped (the GPX reader gives that time to points without one), and
// both are put in time order, so the start and the series times are real. Throws
// ActivityImportException "Activity has no track points" for an activity without points,
// "Activity has no timed track points: none of its N track points has a readable time" when
// every point lacks a time, and the message of importGpxOrFit for more timed points than a
// session holds.
ImportedActivity importedActivityFromRaw(const RawActivity& raw, ActivityImportFormat format);

}  // namespace korvalt
