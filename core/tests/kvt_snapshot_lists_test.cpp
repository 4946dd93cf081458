#include "core/kvt/kvt_snapshot_lists.h"

#include <gtest/gtest.h>

#include <string>

#include "base/atomic_file_writer.h"
#include "core/kvt/kvt_snapshot.h"

namespace korvalt {
namespace {

const FixedOffsetZone kListsUtc{std::chrono::seconds{0}};

// What reading `text` gives: the snapshot's own text, or the error's kind and message.
std::string outcome(const std::function<KvtSnapshot()>& read) {
    try {
        return dumpJson(read().toJson());
    } catch (const TypeError& e) {
        return std::string("TypeError: ") + e.what();
    } catch (const FormatError& e) {
        return std::string("FormatError: ") + e.what();
    }
}

std::string readWhole(const std::string& text) {
    return outcome([&] { return KvtSnapshot::fromJson(parseJson(text), kListsUtc); });
}

std::string readTakingLists(const std::string& text) {
    return outcome([&] {
        KvtSnapshotLists lists;
        const Json json = parseKvtSnapshotJson(text, kListsUtc, lists);
        return KvtSnapshot::fromJson(json, kListsUtc, &lists);
    });
}

const char* kFix = R"({"lat": 59.93, "lon": 30.31, "t": "2024-05-01T09:00:00Z"})";
const char* kOtherFix = R"({"lat": 59.94, "lon": 30.32, "t": "2024-05-01T09:00:01Z"})";
const char* kPoint = R"({"x": 1, "y": 2, "tSec": 0})";

std::string session(const std::string& keys) {
    return R"({"exportedAt": "2024-05-01T10:00:00Z", )" + keys + "}";
}

std::string fixes(const std::string& items) {
    return R"("rawGpsPoints": [)" + items + "]";
}

std::string points(const char* mode, const std::string& items) {
    return R"("modes": {")" + std::string(mode) + R"(": {"track": {"points": [)" + items + "]}}}";
}

// The long lists taken while the text is parsed give the very snapshot, or the very error, that
// reading the parsed value whole gives: a list that stops reading part way leaves its first bad
// element where the reader meets it, a key given twice counts the last time, and lists of the
// same name elsewhere in the text are not touched.
TEST(KvtSnapshotListsTest, TakingTheListsWhileParsingReadsAsTheWholeValue) {
    const std::string fix = kFix;
    const std::string other = kOtherFix;
    const std::string point = kPoint;
    struct Case {
        const char* name;
        std::string text;
    };
    const std::vector<Case> cases{
        {"the full session",
         *readFileBytes(std::string(KORVALT_TESTDATA_DIR) + "/kvt/session_snapshot_full.json")},
        {"fixes and both tracks",
         session(
             fixes(fix + "," + other) + ", " + R"("modes": {"mapPlan": {"track": {"points": [)" +
             point + "," + point +
             R"(]}}, "gpsFact": {"params": {"distanceKm": 2}, "track": {"source": "gps", "points": [)" +
             point + "]}}}")},
        {"a fix without its time", session(fixes(fix + R"(, {"lat": 1, "lon": 2}, )" + other))},
        {"a fix that is no object", session(fixes(fix + ", 5, " + other))},
        {"a bad fix after a bad object", session(fixes(fix + R"(, {"lat": 1}, 7)"))},
        {"a bad fix and a bad landmark",
         session(R"("landmarks": [1], )" + fixes(fix + R"(, {"lat": "x"})"))},
        {"a track point without its time",
         session(points("gpsFact", point + R"(, {"x": 1, "y": 1})"))},
        {"fixes given twice", session(fixes(fix) + ", " + fixes(other + "," + fix))},
        {"fixes given, then not a list", session(fixes(fix) + R"(, "rawGpsPoints": {})")},
        {"a mode given again without points",
         session(R"("modes": {"gpsFact": {"track": {"points": [)" + point +
                 R"(]}}, "gpsFact": {"params": {"distanceKm": 3}}})")},
        {"first-format mode keys over taken points",
         session(
             R"("modes": {"mapPlan": {"track": {"points": [)" + point +
             R"(]}}, "own": {"track": {"source": "manualB", "points": []}}, "demo": {"track": {"points": [{"x": 5, "y": 6, "tSec": 1}]}}})")},
        {"lists of the same names deeper down",
         session(R"("assignment": {"rawGpsPoints": [)" + fix +
                 R"(]}, "cognitive": {"modes": {"gpsFact": {"track": {"points": [)" + point +
                 "]}}}}, " + fixes(other))},
    };
    for (const Case& c : cases) {
        const std::string whole = readWhole(c.text);
        EXPECT_EQ(readTakingLists(c.text), whole) << c.name;
    }
    // Taken out, not copied: the parsed value holds the lists empty.
    KvtSnapshotLists lists;
    const Json parsed = parseKvtSnapshotJson(cases[1].text, kListsUtc, lists);
    EXPECT_TRUE(parsed["rawGpsPoints"].empty());
    EXPECT_TRUE(parsed["modes"]["mapPlan"]["track"]["points"].empty());
    EXPECT_EQ(lists.rawGpsPoints.size(), 2u);
    EXPECT_EQ(lists.mapPlanTrack.size(), 2u);
    EXPECT_EQ(lists.gpsFactTrack.size(), 1u);
    // The cases read as they are meant to: the first two whole, the next ones failing.
    EXPECT_EQ(readWhole(cases[0].text).rfind("{", 0), 0u);
    EXPECT_EQ(readWhole(cases[1].text).rfind("{", 0), 0u);
    for (std::size_t i = 2; i < 7; ++i) {
        EXPECT_EQ(readWhole(cases[i].text).rfind("TypeError", 0), 0u) << cases[i].name;
    }
}

// Text that is not JSON fails as parseJson fails, and leaves no list taken.
TEST(KvtSnapshotListsTest, BrokenTextFailsAsParsingFails) {
    KvtSnapshotLists lists;
    const std::string text = session(fixes(std::string(kFix) + "," + kOtherFix)) + ",";
    EXPECT_THROW(parseKvtSnapshotJson(text, kListsUtc, lists), FormatError);
    EXPECT_TRUE(lists.rawGpsPoints.empty());
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    EXPECT_THROW(parseKvtSnapshotJson(deep, kListsUtc, lists), FormatError);
}

}  // namespace
}  // namespace korvalt
