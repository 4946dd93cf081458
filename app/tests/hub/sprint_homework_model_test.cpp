/*
 * Checks the text and the choices that the sprint card and sheet derive from server JSON: which
 * slots to act on, the count lines, the reschedule range and the skip rule. The last test covers
 * the JSON helpers that turn server values into text. Inputs are JSON literals, often incomplete
 * or of the wrong type, because the functions must give a usable answer for those too. The current
 * day is passed in as an argument, so the results do not depend on the clock.
 */
#include "app/hub/sprint_homework_model.h"

#include <gtest/gtest.h>

#include "app/hub/server_json_text.h"

namespace korvalt {
namespace {

using namespace std::chrono;

// The dates in the tests are placed around this day: 2024-05-08 is late, 2024-05-12 is still to
// come.
constexpr year_month_day kToday{year{2024}, May, day{10}};

// Reduces slots to their dates so that one comparison checks both the selection and its order.
// value() throws on JSON that is not an object, so a stray string let through as a slot would fail
// the test.
std::vector<std::string> dates(const std::vector<Json>& slots) {
    std::vector<std::string> out;
    for (const Json& s : slots) {
        out.push_back(s.value("effectiveDate", std::string("undated")));
    }
    return out;
}

TEST(SprintHomeworkModelTest, ListsLateSlotsThenTodayThenUndatedAndDropsFutureOnes) {
    // Slot c is late by its date although its overdue flag is false, and d is late by its flag
    // although its date is tomorrow, so both come before b, which is due today. Slot e has no date
    // and goes last. Slot a is in the future, and f and g are already done or skipped, so they
    // drop out even with a past date or an overdue flag.
    const Json progress = {
        {"slots",
         Json::array({{{"id", "a"}, {"effectiveDate", "2024-05-12"}},
                      {{"id", "b"}, {"status", "pending"}, {"effectiveDate", "2024-05-10"}},
                      {{"id", "c"}, {"effectiveDate", "2024-05-08"}, {"overdue", false}},
                      {{"id", "d"}, {"effectiveDate", "2024-05-11"}, {"overdue", true}},
                      {{"id", "e"}},
                      "not an object",
                      {{"id", "f"}, {"status", "done"}, {"effectiveDate", "2024-05-01"}},
                      {{"id", "g"}, {"status", "skipped"}, {"overdue", true}}})}};
    EXPECT_EQ(dates(sprint::actionableSlots(progress, kToday)),
              (std::vector<std::string>{"2024-05-08", "2024-05-11", "2024-05-10", "undated"}));
    // No progress at all, or slots that are not an array, gives an empty list rather than an
    // error.
    EXPECT_TRUE(sprint::actionableSlots(std::nullopt, kToday).empty());
    EXPECT_TRUE(sprint::actionableSlots(Json{{"slots", "x"}}, kToday).empty());
}

TEST(SprintHomeworkModelTest, CardLine) {
    const Json sprintObject = {
        {"id", "s1"}, {"goalText", "G"}, {"slotsDone", 5}, {"slotsTotal", 9}};
    struct Case {
        std::optional<Json> progress;
        std::string line;
    };
    // Counts in the progress win over slotsDone and slotsTotal of the sprint, so 2/8 appears
    // instead of 5/9, which is used only when there is no progress. An overdue count of zero or
    // none leaves its part out, and 2.0 is printed as 2.
    const std::vector<Case> cases{
        {Json{{"done", 2}, {"total", 8}, {"overdue", 1}}, "Спринт · 2/8 · overdue 1 · G"},
        {Json{{"done", 2}, {"total", 8}, {"overdue", 0}}, "Спринт · 2/8 · G"},
        {Json{{"done", 2.0}, {"total", 8}}, "Спринт · 2/8 · G"},
        {std::nullopt, "Спринт · 5/9 · G"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sprint::cardLine(sprintObject, c.progress), c.line);
    }
    // Missing counts read as zero, and a missing goal leaves the last separator with nothing after
    // it.
    EXPECT_EQ(sprint::cardLine(Json{{"id", "s"}}, std::nullopt), "Спринт · 0/0 · ");
}

// A server that sends the slots without the counts: the card and the sheet count the slots,
// a slot without a status as pending, an overdue one only while it is pending.
TEST(SprintHomeworkModelTest, CountsComeFromTheSlotsWhenTheProgressHasNone) {
    // The string is not counted, which leaves four slots: a is done, d skipped, b and c pending.
    // Both b and d carry the overdue flag, but d is skipped, so the overdue count is 1.
    const Json progress = {
        {"slots", Json::array({{{"id", "a"}, {"status", "done"}},
                               {{"id", "b"}, {"overdue", true}},
                               {{"id", "c"}, {"status", "pending"}},
                               {{"id", "d"}, {"status", "skipped"}, {"overdue", true}},
                               "not an object"})}};
    EXPECT_EQ(sprint::cardLine(Json{{"id", "s"}, {"goalText", "G"}}, progress),
              "Спринт · 1/4 · overdue 1 · G");
    EXPECT_EQ(sprint::progressLine(progress), "done 1 · skipped 1 · pending 2 · overdue 1");
    // Counts the server gives win over the slots.
    Json counted = progress;
    counted["done"] = 7;
    counted["total"] = 9;
    // A zero from the server is still a given count, so it hides the overdue slot b instead of
    // falling back to the slots.
    counted["overdue"] = 0;
    EXPECT_EQ(sprint::cardLine(Json{{"id", "s"}, {"goalText", "G"}}, counted), "Спринт · 7/9 · G");
}

TEST(SprintHomeworkModelTest, TextFallsBackForAMissingOrEmptyEntry) {
    // An empty entry is treated like a missing one, so a blank translation cannot leave a button
    // without text.
    const ScenarioCopy copy({{"sprint.skip", ""}, {"sprint.reschedule", "Move"}});
    EXPECT_EQ(sprint::sheetText(copy, "sprint.skip"), "Skip");
    EXPECT_EQ(sprint::sheetText(copy, "sprint.reschedule"), "Move");
    EXPECT_EQ(sprint::sheetText(copy, "sprint.noActive"), "Нет активного спринта");
}

TEST(SprintHomeworkModelTest, RescheduleRange) {
    struct Case {
        const char* name;
        Json progress;
        Json slot;
        std::string first, last, initial;
    };
    // The last day counts 27 days on from the first: May 1 gives May 28, and May 10 gives June 6
    // across the month end. The slot's own date is then clamped into the range, so June 3 becomes
    // May 28 and April 3 becomes May 1. A missing or unreadable slot date starts at the first day.
    const std::vector<Case> cases{
        {"no end: 27 days on",
         {{"periodFrom", "2024-05-01"}},
         {{"effectiveDate", "2024-06-03"}},
         "2024-05-01",
         "2024-05-28",
         "2024-05-28"},
        {"early slot moves to the first day",
         {{"periodFrom", "2024-05-01"}, {"periodTo", "2024-05-20"}},
         {{"effectiveDate", "2024-04-03"}},
         "2024-05-01",
         "2024-05-20",
         "2024-05-01"},
        {"end before start gives one day",
         {{"periodFrom", "2024-05-01"}, {"periodTo", "2024-04-01"}},
         Json::object(),
         "2024-05-01",
         "2024-05-01",
         "2024-05-01"},
        {"no period: from today",
         Json::object(),
         {{"effectiveDate", "bad"}},
         "2024-05-10",
         "2024-06-06",
         "2024-05-10"},
    };
    for (const Case& c : cases) {
        const auto r = sprint::rescheduleRange(c.progress, c.slot, kToday);
        EXPECT_EQ(sprint::dateText(r.first), c.first) << c.name;
        EXPECT_EQ(sprint::dateText(r.last), c.last) << c.name;
        EXPECT_EQ(sprint::dateText(r.initial), c.initial) << c.name;
    }
    EXPECT_EQ(sprint::dateText(year_month_day{year{2024}, March, day{5}}), "2024-03-05");
    // Years are padded to four digits, so the text keeps its fixed yyyy-mm-dd width.
    EXPECT_EQ(sprint::dateText(year_month_day{year{987}, December, day{31}}), "0987-12-31");
}

TEST(SprintHomeworkModelTest, SkipNeedsANoteOnlyForOther) {
    // The note is trimmed before it is judged, so spaces alone count as no note: that refuses
    // "other" but merely drops the note for "weather".
    EXPECT_FALSE(sprint::checkSkip("other", "   ").allowed);
    EXPECT_EQ(sprint::checkSkip("other", "").refusalKey, "sprint.skipNoteRequired");
    const auto weather = sprint::checkSkip("weather", "  ");
    EXPECT_TRUE(weather.allowed);
    EXPECT_EQ(weather.note, std::nullopt);
    EXPECT_EQ(sprint::checkSkip("other", " rain ").note, std::optional<std::string>("rain"));
}

TEST(ServerJsonTextTest, TextFormOfEveryType) {
    struct Case {
        Json value;
        std::string text;
    };
    // Strings come out without quotes, whole doubles without a fraction, null as empty text, and
    // arrays and objects as compact JSON.
    const std::vector<Case> cases{
        {"S05", "S05"},
        {42, "42"},
        {3.0, "3"},
        {-7.0, "-7"},
        {2.5, "2.5"},
        {true, "true"},
        {false, "false"},
        {nullptr, ""},
        {Json::array({1, "a"}), "[1,\"a\"]"},
        {Json{{"k", 1}}, "{\"k\":1}"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(serverJsonText(c.value), c.text) << c.value.dump();
    }
    EXPECT_EQ(serverJsonField(Json::array(), "id"), std::nullopt);
    // Only the JSON boolean counts as true; the string "true" does not.
    EXPECT_FALSE(serverJsonIsTrue(Json{{"required", "true"}}, "required"));
    EXPECT_TRUE(serverJsonIsTrue(Json{{"required", true}}, "required"));
}

}  // namespace
}  // namespace korvalt
