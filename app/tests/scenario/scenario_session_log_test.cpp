/*
 * Pins down the JSON form of a session log, both as written by toJson and as accepted by fromJson.
 * Dumped text is compared as a string, which fixes the order of the keys as well as their values.
 * The reading tests start from a small valid document and change it, to separate input that is
 * tolerated from input that must throw. Logs are built directly in memory and no files are
 * involved.
 */
#include "app/scenario/scenario_session_log.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/iso8601.h"
#include "base/local_zone.h"

namespace korvalt {
namespace {

// The parser wants a zone, but the texts given to it here end in "Z", so this one never decides
// the result.
const FixedOffsetZone kUtc{std::chrono::seconds{0}};

Instant at(std::string_view text) {
    return parseIsoInstant(text, kUtc);
}

TEST(ScenarioSessionLogTest, FreshLogWritesOnlyTheAlwaysPresentKeysInOrder) {
    const ScenarioSessionLog log("u-1", at("2024-05-01T12:00:00.123Z"), "S01", "windows",
                                 std::nullopt, true);
    // Values that are not set, such as the initial mode passed as nullopt, get no key at all.
    // False booleans and the empty event list are still written.
    EXPECT_EQ(log.toJson().dump(),
              R"({"id":"u-1","startedAtUtc":"2024-05-01T12:00:00.123Z","scenarioId":"S01",)"
              R"("osId":"windows","scenarioCompleted":false,"resumed":true,"lkPending":false,)"
              R"("events":[]})");
}

TEST(ScenarioSessionLogTest, FullLogWritesEveryKeyInItsPlaceAndReadsBackEqual) {
    ScenarioSessionLog log("u-2", at("2024-05-01T12:00:00Z"), "S03", "windows", "mapPlan", false);
    log.endedAtUtc = at("2024-05-01T13:00:00Z");
    log.finalMode = "gpsFact";
    log.scenarioCompleted = true;
    log.lkPackageId = "P9";
    log.lkPending = true;
    log.selectedCubeId = "CE02";
    log.completedCubes = {"CP01", "CE02"};
    log.events.push_back({.atUtc = at("2024-05-01T12:30:00Z"),
                          .kind = ScenarioLogEventKind::action,
                          .cubeId = "CP09",
                          .cubeTitle = "CP09",
                          .stage = "track",
                          .actionKey = "memoryRecall",
                          .detail = R"({"hits":2})",
                          .osId = "windows",
                          .workMode = "mapPlan",
                          .debugTrace = "t"});
    // This event sets only its time and kind, so it must come out with just those two keys, next
    // to the full event before it.
    log.events.push_back(
        {.atUtc = at("2024-05-01T12:31:00Z"), .kind = ScenarioLogEventKind::scenarioComplete});
    const Json json = log.toJson();
    // The detail is a string that happens to contain JSON: it is written with escaped quotes, not
    // as a nested object. Times on a whole second still get ".000".
    EXPECT_EQ(json.dump(),
              R"({"id":"u-2","startedAtUtc":"2024-05-01T12:00:00.000Z",)"
              R"("endedAtUtc":"2024-05-01T13:00:00.000Z","scenarioId":"S03","osId":"windows",)"
              R"("initialMode":"mapPlan","finalMode":"gpsFact","scenarioCompleted":true,)"
              R"("resumed":false,"lkPackageId":"P9","lkPending":true,"selectedCubeId":"CE02",)"
              R"("completedCubes":["CP01","CE02"],"events":[{"atUtc":"2024-05-01T12:30:00.000Z",)"
              R"("kind":"action","cubeId":"CP09","cubeTitle":"CP09","stage":"track",)"
              R"("actionKey":"memoryRecall","detail":"{\"hits\":2}","osId":"windows",)"
              R"("workMode":"mapPlan","debugTrace":"t"},)"
              R"({"atUtc":"2024-05-01T12:31:00.000Z","kind":"scenarioComplete"}]})");
    EXPECT_EQ(ScenarioSessionLog::fromJson(json), log);
}

TEST(ScenarioSessionLogTest, EmptyOrMissingCompletedCubesReadEmptyAndAreNotWritten) {
    ScenarioSessionLog log("u", at("2024-05-01T12:00:00Z"), "S01", "windows", std::nullopt, false);
    log.completedCubes = {};
    Json withEmpty = log.toJson();
    EXPECT_FALSE(withEmpty.contains("completedCubes"));
    // An empty list is not written, so the key is added by hand to get a document that has it.
    // Both forms must read the same and lose the key again when written.
    withEmpty["completedCubes"] = Json::array();
    Json without = log.toJson();
    for (const Json& json : {withEmpty, without}) {
        const ScenarioSessionLog read = ScenarioSessionLog::fromJson(json);
        EXPECT_TRUE(read.completedCubes.empty());
        EXPECT_FALSE(read.toJson().contains("completedCubes"));
    }
}

TEST(ScenarioSessionLogTest, InstantsAreWrittenAsUtcWithMillisecondsOrMicroseconds) {
    const FixedOffsetZone plusThree{std::chrono::hours{3}};
    // This is 15:00:00.500 on a clock three hours ahead of UTC, so the text expected below is
    // 12:00:00.500Z.
    const LocalTime localNoonPlusThree = std::chrono::local_days{std::chrono::year{2024} / 5 / 1} +
                                         std::chrono::hours{15} + std::chrono::milliseconds{500};
    struct Case {
        Instant instant;
        std::string text;
    };
    // Three digits are written unless the instant has a finer part: .123456 needs six, while .123
    // and .500 stay at three.
    const std::vector<Case> cases{
        {at("2024-05-01T12:00:00.123456Z"), "2024-05-01T12:00:00.123456Z"},
        {at("2024-05-01T12:00:00.123Z"), "2024-05-01T12:00:00.123Z"},
        {plusThree.toUtc(localNoonPlusThree), "2024-05-01T12:00:00.500Z"},
    };
    for (const Case& c : cases) {
        ScenarioSessionLog log("u", c.instant, "S01", "windows", std::nullopt, false);
        log.events.push_back({.atUtc = c.instant, .kind = ScenarioLogEventKind::sessionStart});
        const Json json = log.toJson();
        EXPECT_EQ(json["startedAtUtc"], c.text);
        EXPECT_EQ(json["events"][0]["atUtc"], c.text);
        // Read in a zone of its own: the "Z" decides, not the reader's zone.
        const ScenarioSessionLog read = ScenarioSessionLog::fromJson(json, plusThree);
        EXPECT_EQ(read.startedAtUtc(), c.instant);
        EXPECT_EQ(read.events.at(0).atUtc, c.instant);
    }
}

// Leaves out the flags resumed, scenarioCompleted and lkPending, so it also shows that reading
// does not need them. It is readable as it stands, so a case that throws does so because of its
// own change.
Json baseLog() {
    return Json::parse(R"({"id":"u","startedAtUtc":"2024-05-01T12:00:00.000Z",
        "scenarioId":"S01","osId":"windows",
        "events":[{"atUtc":"2024-05-01T12:00:01.000Z","kind":"sessionStart"}]})");
}

TEST(ScenarioSessionLogTest, ReadingIsStrictAboutTypesAndKindsButKeepsWhatItKnows) {
    struct Case {
        const char* name;
        std::function<void(Json&)> change;
        bool readable;
    };
    // Tolerance depends on the place. A number is accepted among the completed cubes but not as an
    // event's text, and 1 does not pass for true. Kinds are matched with their exact capitals, and
    // a null end is read like a missing one.
    const std::vector<Case> cases{
        {"number among the completed cubes",
         [](Json& j) { j["completedCubes"] = Json::parse(R"([1, "CP02"])"); }, true},
        {"null end", [](Json& j) { j["endedAtUtc"] = nullptr; }, true},
        {"debugTrace event",
         [](Json& j) {
             j["events"][0]["kind"] = "debugTrace";
             j["events"][0]["debugTrace"] = "trace";
         },
         true},
        {"kind in other capitals", [](Json& j) { j["events"][0]["kind"] = "DebugTrace"; }, false},
        {"number for a boolean", [](Json& j) { j["resumed"] = 1; }, false},
        {"number for an event text", [](Json& j) { j["events"][0]["cubeTitle"] = 5; }, false},
        {"event that is no object", [](Json& j) { j["events"] = Json::parse("[1]"); }, false},
        {"unreadable start", [](Json& j) { j["startedAtUtc"] = "noon"; }, false},
        {"missing id", [](Json& j) { j.erase("id"); }, false},
        {"text for the cube list", [](Json& j) { j["completedCubes"] = "CP01"; }, false},
        {"event without time", [](Json& j) { j["events"][0].erase("atUtc"); }, false},
    };
    for (const Case& c : cases) {
        // A new document for each case keeps one change from leaking into the next.
        Json json = baseLog();
        c.change(json);
        if (!c.readable) {
            EXPECT_THROW(ScenarioSessionLog::fromJson(json), KorvaltError) << c.name;
            continue;
        }
        EXPECT_NO_THROW(ScenarioSessionLog::fromJson(json)) << c.name;
    }

    // The tolerated oddities are now combined in one document, to check what they are read as and
    // not only that reading succeeds.
    Json json = baseLog();
    json["completedCubes"] = Json::parse(R"([1, "CP02"])");
    json["endedAtUtc"] = nullptr;
    json["extra"] = 1;
    json["events"][0]["kind"] = "debugTrace";
    json["events"][0]["debugTrace"] = "trace";
    json["events"][0]["extra"] = true;
    const ScenarioSessionLog log = ScenarioSessionLog::fromJson(json);
    // The number 1 was kept as the text "1", in its place before "CP02".
    EXPECT_EQ(log.completedCubes, (std::vector<std::string>{"1", "CP02"}));
    EXPECT_FALSE(log.endedAtUtc);
    EXPECT_FALSE(log.resumed());
    EXPECT_EQ(log.events.at(0).kind, ScenarioLogEventKind::debugTrace);
    EXPECT_EQ(log.events.at(0).debugTrace, "trace");
    // Unknown keys are skipped on reading and not stored, so reading a log and writing it again
    // drops them, at the top level and inside events.
    const Json written = log.toJson();
    EXPECT_FALSE(written.contains("extra"));
    EXPECT_FALSE(written.contains("endedAtUtc"));
    EXPECT_FALSE(written["events"][0].contains("extra"));
    EXPECT_EQ(written["events"][0]["debugTrace"], "trace");
}

}  // namespace
}  // namespace korvalt
