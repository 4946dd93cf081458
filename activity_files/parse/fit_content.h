#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "activity_files/models/raw_activity.h"
#include "activity_files/parse/fit_byte_reader.h"
#include "activity_files/parse/fit_record_columns.h"
#include "activity_files/parse/parse_result.h"

namespace korvalt::fit {

// Turns the decoded data messages of one FIT read into activity content, then assembles the
// result when the record loop ends.
class FitContentBuilder {
  public:
    explicit FitContentBuilder(std::vector<ParseDiagnostic>& diagnostics)
        : diagnostics_(diagnostics) {}
    // Writes the records' points and standard channel values into `columns` instead of the
    // activity's lists (for finishColumns, not finish).
    FitContentBuilder(std::vector<ParseDiagnostic>& diagnostics, FitRecordColumns& columns)
        : diagnostics_(diagnostics), columns_(&columns) {}

    // Field description base types that later data messages use for developer fields.
    const std::map<int, int>& developerBaseTypes() const { return developerBaseTypes_; }

    // One data message with a definition. `reference` is the timestamp reference of its local
    // type, `ts` its timestamp from the record loop.
    void decode(int globalNumber, const FitValues& values, int localType,
                std::optional<std::int64_t> reference, std::optional<std::int64_t> ts);

    // Sizes the point and standard channel lists for about `count` records of this definition
    // (once, before the first record), so a long activity is not copied as its lists grow.
    void expectRecords(const FitMessageDefinition& recordDefinition, std::size_t count);

    ActivityParseResult finish(bool dataSeen, int unknownDefinitionCount);
    // The end of a read into columns: the sport, and whether the columns answer for the whole
    // read (an extra channel named as a standard one replaces it there).
    void finishColumns();

  private:
    void decodeRecord(const FitValues& values, int localType, std::optional<std::int64_t> reference,
                      std::optional<std::int64_t> ts);
    void decodeFieldDescription(const FitValues& values);
    void decodeSession(const FitValues& values);
    void decodeActivity(const FitValues& values);
    void decodeLap(const FitValues& values);
    void decodeEvent(const FitValues& values);
    void decodeLength(const FitValues& values);
    void decodeSet(const FitValues& values);
    void decodeFileId(const FitValues& values);
    void decodeDeviceInfo(const FitValues& values);
    void decodeFileCreator(const FitValues& values);
    void addSample(const Channel& channel, std::optional<double> value, Instant t);
    std::string developerChannelName(int key) const;
    // The index in extra_ of the channel of a field key.
    std::size_t extraIndex(int key);

    std::vector<ParseDiagnostic>& diagnostics_;
    FitRecordColumns* columns_ = nullptr;
    std::vector<GeoPoint> points_{};
    std::vector<Sample> heartRate_{}, cadence_{}, power_{}, temperature_{}, speed_{}, distance_{};
    ChannelMap extra_{};
    std::map<int, std::size_t> extraIndexByKey_{};
    bool compressedSeen_ = false;
    int lastCompressedDistance_ = 0;
    std::int64_t accumulatedDistance_ = 0;
    std::map<int, int> developerBaseTypes_{};
    std::map<int, std::string> developerNames_{};
    std::map<int, double> developerScales_{};
    std::map<int, double> developerOffsets_{};
    std::vector<Lap> laps_{};
    int inferredLaps_ = 0;
    int clampedLaps_ = 0;
    std::optional<ActivitySummary> summary_{};
    bool sessionSeen_ = false;
    std::vector<ActivitySummary> additionalSessions_{};
    Sport sport_ = Sport::unknown;
    std::vector<ActivityEvent> events_{};
    std::vector<SwimLength> lengths_{};
    std::vector<WorkoutSet> sets_{};
    std::optional<ActivityDeviceMetadata> device_{};
    std::optional<std::string> creator_{};
    std::set<int> skipped_{};
    int recoveredTimestamps_ = 0;
};

// Drops short runs of points 25 hours or more away from the main run and far-off end points;
// adds "fit.points.filtered_outliers" when something went.
std::vector<GeoPoint> filterContiguousPoints(std::vector<GeoPoint> points,
                                             std::vector<ParseDiagnostic>& diagnostics);

// A diagnostic of the FIT reader about the node at `path` ("fit.header", "fit.record", ...).
ParseDiagnostic fitDiagnostic(ParseSeverity severity, std::string code, std::string message,
                              std::string path, std::optional<std::string> description = {},
                              std::optional<std::string> hint = {},
                              std::optional<int> hintKind = {});

// The instant of a raw FIT timestamp in 1 to 1,924,992,000, else none.
std::optional<Instant> decodeTimestamp(const FitValue* value);

}  // namespace korvalt::fit
