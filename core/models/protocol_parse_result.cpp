/*
 * Reads the server's JSON answer about one athlete into a typed result, then copies that result
 * into the course parameters. Parsing is strict about structure and lenient about times: a wrong
 * kind of value throws, while an unusable time becomes none. Whether the result fits the course is
 * decided only in the apply step, which finishes its checks before its first write, so a refused
 * result leaves the parameters as they were.
 */
#include "core/models/protocol_parse_result.h"

#include <cmath>

#include "core/models/course_params.h"

namespace korvalt {

namespace {

// The largest number of seconds a duration of microseconds holds with room to spare.
constexpr double kMaxProtocolSeconds = 9.0e12;

// A protocol time: whole seconds of a finite number in range. Never fails: the server leaves
// times out, or sends them as text, when the protocol has none.
std::optional<Duration> protocolSeconds(const Json& json, std::string_view key) {
    const auto it = json.find(key);
    if (it == json.end() || !it->is_number()) {
        return std::nullopt;
    }
    // Fractions are cut towards zero, so 75.9 gives 75 s. NaN and infinity pass through trunc
    // unchanged and are caught by the next check.
    const double seconds = std::trunc(it->get<double>());
    // Must come before the integer cast, which is undefined for a double out of range. The limit
    // of 9.0e12 s is 9.0e18 microseconds, below the signed 64-bit maximum of about 9.22e18.
    if (!std::isfinite(seconds) || std::fabs(seconds) > kMaxProtocolSeconds) {
        return std::nullopt;
    }
    return std::chrono::duration_cast<Duration>(
        std::chrono::seconds{static_cast<std::int64_t>(seconds)});
}

}  // namespace

ProtocolKp ProtocolKp::fromJson(const Json& json) {
    json::requireObject(json, "a protocol control");
    ProtocolKp out;
    // Any integer is accepted here; applyProtocolResultToParams checks the sequence.
    out.order = json::requireTruncated<int>(json, "order");
    out.code = json::requireTruncated<int>(json, "code");
    out.fromStart = protocolSeconds(json, "fromStartSec");
    // Checked for their kind though not kept, so a malformed answer is noticed whole.
    (void)json::optionalTruncated<int>(json, "legPlaceInGroup");
    (void)json::optionalTruncated<int>(json, "cumulativePlaceInGroup");
    return out;
}

ProtocolParseResult ProtocolParseResult::fromJson(const Json& json) {
    json::requireObject(json, "a protocol result");
    ProtocolParseResult out;
    (void)json::requireString(json, "parserId");
    out.groupId = json::requireString(json, "groupId");
    (void)json::requireString(json, "athleteName");
    out.distanceKm = json::optionalDouble(json, "distanceKm");
    out.startClock = protocolSeconds(json, "startClockSec");
    out.finishAt = protocolSeconds(json, "finishAtSec");
    if (const Json* controls = json::optionalArray(json, "controls")) {
        for (const Json& element : *controls) {
            // One element of the wrong kind rejects the whole result, and the error names the
            // list.
            if (!element.is_object()) {
                json::throwTypeError("controls", "a list of objects");
            }
            out.controls.push_back(ProtocolKp::fromJson(element));
        }
    }
    (void)json::optionalTruncated<int>(json, "groupPlace");
    (void)json::optionalTruncated<int>(json, "lastLegPlaceInGroup");
    return out;
}

ProtocolParseFail protocolParseFailFromName(std::optional<std::string_view> name) {
    if (!name) {
        return ProtocolParseFail::fetchFailed;
    }
    return enumFromName<ProtocolParseFail>(*name).value_or(ProtocolParseFail::fetchFailed);
}

namespace {

// For example, kpCountMismatch with details "3 != 5" gives
// "ProtocolParseException(kpCountMismatch: 3 != 5)".
std::string exceptionText(ProtocolParseFail kind, const std::optional<std::string>& details) {
    std::string out = "ProtocolParseException(";
    out += enumName(kind);
    if (details) {
        out += ": ";
        out += *details;
    }
    out += ")";
    return out;
}

}  // namespace

// The base class is initialised first, so the message is built from details before they are moved
// into the member.
ProtocolParseException::ProtocolParseException(ProtocolParseFail kind,
                                               std::optional<std::string> details)
    : KorvaltError(exceptionText(kind, details)), kind_(kind), details_(std::move(details)) {}

void applyProtocolResultToParams(bool hasStart, bool hasFinish, int controlCount,
                                 CourseParamsState& params, const ProtocolParseResult& result) {
    if (!hasStart || !hasFinish) {
        throw ProtocolParseException(ProtocolParseFail::missingStartFinish);
    }
    if (controlCount < 1) {
        throw ProtocolParseException(ProtocolParseFail::emptyCourse);
    }
    const auto resultCount = static_cast<long long>(result.controls.size());
    if (resultCount != controlCount) {
        throw ProtocolParseException(
            ProtocolParseFail::kpCountMismatch,
            std::to_string(resultCount) + " != " + std::to_string(controlCount));
    }
    // Gaps, duplicates and swaps all fail: order 3 at index 1 gives "order 3 at 1". Past this
    // loop, a control's index matches its place on the course, which the slot writes below rely
    // on.
    for (std::size_t i = 0; i < result.controls.size(); ++i) {
        const int order = result.controls[i].order;
        if (static_cast<long long>(order) != static_cast<long long>(i) + 1) {
            throw ProtocolParseException(
                ProtocolParseFail::kpCountMismatch,
                "order " + std::to_string(order) + " at " + std::to_string(i));
        }
    }

    if (result.distanceKm) {
        params.distanceKm = *result.distanceKm;
    }
    if (result.startClock) {
        params.startClock = result.startClock;
    }
    // A protocol without a finish time says nothing about it; the time typed before stays.
    if (result.finishAt) {
        params.finishAt = result.finishAt;
    }
    // Must precede the loop, which walks the slots and indexes result.controls unchecked, so there
    // may be no more slots than controls.
    params.syncControlCount(controlCount);
    for (std::size_t j = 0; j < params.slots.size(); ++j) {
        params.slots[j].number = result.controls[j].code;
        // Assigned even when none, so a missing control time clears the earlier one, unlike the
        // optional fields above.
        params.slots[j].at = result.controls[j].fromStart;
    }
}

}  // namespace korvalt
