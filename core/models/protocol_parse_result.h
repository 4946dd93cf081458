#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/enum_names.h"
#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"

namespace korvalt {

// Not included: Qt code reaches this header through the server client, and Qt's `slots` macro
// breaks the course-parameter header.
class CourseParamsState;

// One control of an athlete's result in a competition protocol.
struct ProtocolKp {
    // Position on the course, from 1.
    int order = 0;
    // The control's code; it becomes the number of the course-parameter slot.
    int code = 0;
    // Time from the start; none when the protocol gives no usable time.
    std::optional<Duration> fromStart;

    // TypeError for a missing "order" or "code", and for any key of the wrong kind (also the
    // keys that are checked and not kept). A number cast to an integer must fit one.
    static ProtocolKp fromJson(const Json& json);
};

// The athlete's result as the server parsed it from a protocol page.
struct ProtocolParseResult {
    std::string groupId;
    std::optional<double> distanceKm;
    // Time of day of the start.
    std::optional<Duration> startClock;
    // Finish time from the start; none when the protocol has none.
    std::optional<Duration> finishAt;
    // In protocol order.
    std::vector<ProtocolKp> controls;

    // TypeError for a missing "parserId", "groupId" or "athleteName" and for any key of the wrong
    // kind. "...Sec" keys never fail: anything but a finite number in range reads as none.
    static ProtocolParseResult fromJson(const Json& json);
};

// Why a protocol import failed.
enum class ProtocolParseFail {
    unknownParser,
    wrongParser,
    athleteRequired,
    athleteNotFound,
    groupNotFound,
    groupAmbiguous,
    kpCountMismatch,
    missingStartFinish,
    emptyCourse,
    fetchFailed,
};

template <>
struct EnumTraits<ProtocolParseFail> {
    static constexpr std::string_view typeName = "ProtocolParseFail";
    static constexpr std::array<std::string_view, 10> names{
        "unknownParser", "wrongParser",    "athleteRequired", "athleteNotFound",
        "groupNotFound", "groupAmbiguous", "kpCountMismatch", "missingStartFinish",
        "emptyCourse",   "fetchFailed"};
};

// The value named exactly (case-sensitively) by the text; fetchFailed for anything else.
ProtocolParseFail protocolParseFailFromName(std::optional<std::string_view> name);

// A protocol import that failed; what() is "ProtocolParseException(<kind>: <details>)", without
// ": <details>" when there are none.
class ProtocolParseException : public KorvaltError {
  public:
    explicit ProtocolParseException(ProtocolParseFail kind,
                                    std::optional<std::string> details = std::nullopt);

    ProtocolParseFail kind() const { return kind_; }
    const std::optional<std::string>& details() const { return details_; }

  private:
    ProtocolParseFail kind_;
    std::optional<std::string> details_;
};

// Checks the result against the course on the map, then writes the course length and start
// clock (when the result has them), the finish time (when it has one), and one slot per course
// control with the protocol's code as number and its time from the start (none when the
// protocol has none). Route stretches stay. Throws ProtocolParseException before changing
// anything: missingStartFinish, emptyCourse, or kpCountMismatch for a different count or an
// order out of sequence.
void applyProtocolResultToParams(bool hasStart, bool hasFinish, int controlCount,
                                 CourseParamsState& params, const ProtocolParseResult& result);

}  // namespace korvalt
