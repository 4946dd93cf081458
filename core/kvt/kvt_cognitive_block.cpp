/*
 * Converts a session's cognitive test results to and from JSON, one object per test in the "tests"
 * list. The block reader passes over whatever lacks the right shape, but an error raised inside a
 * single test goes through it and ends the whole read.
 */
#include "core/kvt/kvt_cognitive_block.h"

#include "base/iso8601.h"

namespace korvalt {

Json CognitiveTestResult::toJson() const {
    Json out = Json::object();
    out["cubeId"] = cubeId;
    if (completedAt) {
        out["completedAt"] = formatIsoUtc(*completedAt);
    }
    // A score of {} is dropped like an unset one, so it reads back as none.
    if (score && !score->empty()) {
        out["score"] = *score;
    }
    if (!payload.empty()) {
        out["payload"] = payload;
    }
    return out;
}

CognitiveTestResult CognitiveTestResult::fromJson(const Json& json, const LocalZone& zone) {
    json::requireObject(json, "a test result");
    CognitiveTestResult out;
    out.cubeId = json::optionalString(json, "cubeId").value_or("");
    const auto completedAt = json.find("completedAt");
    if (completedAt != json.end() && completedAt->is_string()) {
        // get_ref throws on any other JSON type, so the is_string() test has to come first.
        out.completedAt =
            json::instantOf(*completedAt, completedAt->get_ref<const std::string&>(), zone);
    }
    const auto score = json.find("score");
    if (score != json.end() && score->is_object()) {
        out.score = *score;
    }
    const auto payload = json.find("payload");
    // Otherwise the payload keeps its default, an empty object, so it is an object on either path.
    if (payload != json.end() && payload->is_object()) {
        out.payload = *payload;
    }
    return out;
}

Json KvtCognitiveBlock::toJson() const {
    Json list = Json::array();
    for (const CognitiveTestResult& test : tests) {
        list.push_back(test.toJson());
    }
    Json out = Json::object();
    out["tests"] = std::move(list);
    return out;
}

KvtCognitiveBlock KvtCognitiveBlock::fromJson(const Json& json, const LocalZone& zone) {
    KvtCognitiveBlock out;
    if (!json.is_object()) {
        return out;
    }
    const auto tests = json.find("tests");
    if (tests == json.end() || !tests->is_array()) {
        return out;
    }
    for (const Json& test : *tests) {
        // CognitiveTestResult::fromJson() throws on anything but an object, so this test is what
        // lets a stray element be skipped.
        if (test.is_object()) {
            out.tests.push_back(CognitiveTestResult::fromJson(test, zone));
        }
    }
    return out;
}

}  // namespace korvalt
