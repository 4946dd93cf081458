#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/local_zone.h"
#include "base/time.h"

namespace korvalt {

// The outcome of one cognitive test cube. The score and payload belong to the test that wrote
// them and are carried as the JSON objects they are.
struct CognitiveTestResult {
    std::string cubeId{};
    std::optional<Instant> completedAt{};
    // A JSON object when set.
    std::optional<Json> score{};
    // Always a JSON object.
    Json payload = Json::object();

    bool operator==(const CognitiveTestResult&) const = default;

    // An empty score or payload is left out.
    Json toJson() const;
    // A "score" or "payload" that is not an object reads as none or empty, "completedAt" that is
    // not text as none. TypeError for a "cubeId" that is not text, FormatError for an unreadable
    // "completedAt" (a zone-less one is wall-clock time in `zone`).
    static CognitiveTestResult fromJson(const Json& json,
                                        const LocalZone& zone = systemLocalZone());
};

// The cognitive test results of a session.
struct KvtCognitiveBlock {
    std::vector<CognitiveTestResult> tests{};

    bool isEmpty() const { return tests.empty(); }
    bool operator==(const KvtCognitiveBlock&) const = default;

    Json toJson() const;
    // Anything but an object with a "tests" list gives the empty block; list elements that are
    // not objects are skipped.
    static KvtCognitiveBlock fromJson(const Json& json, const LocalZone& zone = systemLocalZone());
};

}  // namespace korvalt
