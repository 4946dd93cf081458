#include "core/kvt/kvt_read_schema.h"

#include <charconv>
#include <deque>
#include <initializer_list>
#include <string>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "core/kvt/kvt_taken_lists.h"

namespace korvalt {

struct KvtReadSchema::Node {
    bool list = false;
    // A list's elements' rules; nullptr keeps each element whole.
    const Node* element = nullptr;
    // An object's members by name, each with its rules (nullptr: kept whole). The table holds
    // only the names written here and a file's names are only looked up in it: no file can fill
    // one of its chains, so the fixed std::hash serves.
    std::unordered_map<std::string_view, const Node*> members;
    // An object read as a map: every member whose name passes `anyKey` is read, with these rules.
    bool (*anyKey)(std::string_view) = nullptr;
    const Node* anyValue = nullptr;
};

namespace {

using Node = KvtReadSchema::Node;

// A value read whole: a list of texts or numbers, or a value a reader keeps or prints as it stands.
constexpr const Node* kWhole = nullptr;

// Decimal text with an optional sign, consumed whole: the keys of the leg comments and of the GPS
// fit's locks.
bool isIndexKey(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return false;
        }
    }
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return !text.empty() && ec == std::errc{} && ptr == end;
}

bool isMetricChannel(std::string_view key) {
    return KvtTakenLists::metricChannelIndex(key).has_value();
}

bool isTrackMode(std::string_view key) {
    return KvtTakenLists::trackModeIndex(key).has_value();
}

class Schema {
  public:
    Schema() {
        const Node* gpsPoint = object({"lat", "lon"});
        const Node* pixel = object({"x", "y"});
        const Node* entity = object({"gpsFixedFromGpsMode", "gpsTrustLevel", "accuracyM"},
                                    {{"gps", gpsPoint}, {"pixel", pixel}});
        const Node* control = object({"seq", "kpNumber", "labelAngleRad", "punchAt"},
                                     {{"gps", gpsPoint}, {"pixel", pixel}});
        // A control on no map: its pixel is not read.
        const Node* gpsOnlyControl =
            object({"seq", "kpNumber", "labelAngleRad", "punchAt"}, {{"gps", gpsPoint}});
        const Node* courseSide =
            object({}, {{"start", entity}, {"finish", entity}, {"controls", listOf(control)}});
        const Node* modeData = object(
            {},
            {{"params", object({"distanceKm", "startClockSec", "finishAtSec", "finishLp"},
                               {{"controls", listOf(object({"number", "atSec", "lpPercent"}))}})},
             {"track", object({"source"}, {{"points", listOf(object({"x", "y", "tSec"}))}})}});
        const Node* progress = object({"reviewDone", "scenarioId", "huntSearchFinished", "showUsed",
                                       "playUsed", "selectedCubeId", "completed"},
                                      {{"completedCubes", kWhole},
                                       {"skippedOptional", kWhole},
                                       {"parallelPicks", kWhole},
                                       {"deferredCubes", kWhole},
                                       {"postponedCubes", kWhole},
                                       {"reopenedCubes", kWhole}});
        const Node* landmark =
            object({"id", "createdAtUtc", "accuracyM", "trustLevel", "enabled", "residualM",
                    "planKind", "findStatus", "sequence", "foundAtUtc", "hintText", "usage"},
                   {{"gps", gpsPoint}, {"pixel", pixel}});
        const Node* findAttempt =
            object({"landmarkId", "evaluatedLandmarkId", "atUtc", "trust", "accuracyM", "residualM",
                    "excessM", "countedAsHit", "orderViolation"},
                   {{"stampGps", gpsPoint}});
        const Node* georefEvent = object(
            {"atUtc", "reason", "method", "totalAnchors", "transformAnchors", "landmarkCount",
             "hasStart", "hasFinish", "maxAccuracyAllM", "maxAccuracyTransformM", "maxResidualAllM",
             "maxResidualTransformM", "medianResidualM"},
            {{"activeKeys", kWhole}});
        const Node* testResult =
            object({"cubeId", "completedAt"}, {{"score", kWhole}, {"payload", kWhole}});

        root_ = object(
            {"kvtVersion", "workMode", "fieldStage", "gpsT0", "landmarkHuntOrder", "scenarioId",
             "scenarioHandoffTarget", "distanceKm", "playDurationSec", "gpsTrackFrozen",
             "gpsRecording", "showTrackLine", "playTSec", "scattering", "magneticNorthDeltaDeg",
             "osId", "sessionKind", "mapFingerprint", "exportedAt"},
            {
                {"sfSwitchTimesUtc", kWhole},
                {"layers", object({}, {{"included", kWhole}})},
                {"map", object({"imageWidthPx", "imageHeightPx"})},
                {"start", entity},
                {"finish", entity},
                {"controls", listOf(control)},
                {"gpsOnlyControls", listOf(gpsOnlyControl)},
                {"course", object({}, {{"gps", courseSide}, {"pixel", courseSide}})},
                {"compassDeviation",
                 object({"thresholdDeg"}, {{"events", listOf(object({"t", "deg"}))}})},
                {"metricSeries", object({"t0"}, {{"tSec", kWhole},
                                                 {"series", anyMember(isMetricChannel, kWhole)},
                                                 {"scalars", anyMember(isMetricChannel, kWhole)}})},
                {"gpsShow", object({"kind", "channel"})},
                {"scenario", object({"id"}, {{"progress", progress}})},
                {"assignment",
                 object({"assignmentId", "groupId", "role", "sourcePackageId", "copiedAt"},
                        {{"taskIds", kWhole}})},
                {"competition", object({"competitionId"})},
                {"georeference", object({"method", "order"}, {{"activeKeys", kWhole}})},
                {"mapRotation", object({"deg"}, {{"pivot", pixel}})},
                {"modes", anyMember(isTrackMode, modeData)},
                {"rawGpsPoints", listOf(object({"lat", "lon", "t", "trustLevel", "accuracyM"}))},
                {"landmarks", listOf(landmark)},
                {"landmarkFindAttempts", listOf(findAttempt)},
                {"georefEvents", listOf(georefEvent)},
                {"gpsFitOverlay",
                 object({"clockOffsetSec"}, {{"locks", anyMember(isIndexKey, pixel)}})},
                {"legComments", anyMember(isIndexKey, kWhole)},
                {"cognitive", object({}, {{"tests", listOf(testResult)}})},
            });
    }

    const Node& root() const { return *root_; }

  private:
    // An object whose members `scalars` are read as a number, text, flag or time, and whose
    // `members` have rules of their own. A list or object where a scalar is read is refused or
    // skipped by its type alone, so what it holds is dropped: its rules name no member.
    const Node* object(
        std::initializer_list<std::string_view> scalars,
        std::initializer_list<std::pair<std::string_view, const Node*>> members = {}) {
        Node& node = nodes_.emplace_back();
        for (const std::string_view name : scalars) {
            node.members.emplace(name, &scalar_);
        }
        for (const auto& [name, rules] : members) {
            node.members.emplace(name, rules);
        }
        return &node;
    }

    const Node* listOf(const Node* element) {
        Node& node = nodes_.emplace_back();
        node.list = true;
        node.element = element;
        return &node;
    }

    const Node* anyMember(bool (*key)(std::string_view), const Node* value) {
        Node& node = nodes_.emplace_back();
        node.anyKey = key;
        node.anyValue = value;
        return &node;
    }

    const Node scalar_{};
    std::deque<Node> nodes_;
    const Node* root_ = nullptr;
};

}  // namespace

const KvtReadSchema::Node& KvtReadSchema::root() {
    static const Schema schema;
    return schema.root();
}

KvtReadSchema::Step KvtReadSchema::member(const Node& node, std::string_view name) {
    if (node.list) {
        return {};
    }
    if (node.anyKey != nullptr) {
        return node.anyKey(name) ? Step{true, node.anyValue} : Step{};
    }
    const auto it = node.members.find(name);
    return it != node.members.end() ? Step{true, it->second} : Step{};
}

KvtReadSchema::Step KvtReadSchema::element(const Node& node) {
    return node.list ? Step{true, node.element} : Step{};
}

std::vector<std::string_view> KvtReadSchema::memberNames(const Node& node) {
    std::vector<std::string_view> names;
    names.reserve(node.members.size());
    for (const auto& [name, rules] : node.members) {
        names.push_back(name);
    }
    return names;
}

bool KvtReadSchema::readsMembersByRule(const Node& node) {
    return node.anyKey != nullptr;
}

}  // namespace korvalt
