#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/scenario/scenario_copy.h"
#include "base/json.h"
#include "base/seams/clock.h"

namespace korvalt {

// The rules of the sprint card and the sprint homework sheet, without a window: what to list,
// the card's line, the dates the reschedule offers and the skip's check. Server objects are
// read leniently: a missing or wrongly typed value takes its default.
namespace sprint {

struct SkipReason {
    const char* code;
    const char* label;
};
// In the drop-down's order; "other" is shown first.
extern const std::vector<SkipReason> kSkipReasons;
inline constexpr std::string_view kDefaultSkipReason = "other";

// The text of `key`, or `fallback` when the table has none or an empty one.
std::string text(const ScenarioCopy& copy, std::string_view key, std::string_view fallback);
// The sheet's own texts with their fallbacks.
std::string sheetText(const ScenarioCopy& copy, std::string_view key);

// "YYYY-MM-DD".
std::string dateText(std::chrono::year_month_day day);
// The local calendar day of the clock's now.
std::chrono::year_month_day today(const Clock& clock);
// A "YYYY-MM-DD" text (a longer one with a time after it too) as a day; none when unreadable.
std::optional<std::chrono::year_month_day> readDate(std::string_view text);

// The pending slots due now, late ones first, then today's, then by date text; slots dated
// after today (and not overdue) are left out, undated ones stay.
std::vector<Json> actionableSlots(const std::optional<Json>& progress,
                                  std::chrono::year_month_day today);

// The card's line: "Спринт · done/total[ · overdue N] · goal".
std::string cardLine(const Json& sprint, const std::optional<Json>& progress);
// The sheet's progress line: "done N · skipped N · pending N[ · overdue N]".
std::string progressLine(const Json& progress);
// A slot card's subtitle: date (or "—") · overdue|pending · cube ids.
std::string slotSubtitle(const Json& slot);
// The slot's task text, or its id.
std::string slotTitle(const Json& slot);

struct DateRange {
    std::chrono::year_month_day first;
    std::chrono::year_month_day last;
    std::chrono::year_month_day initial;
};
// The days the reschedule offers: the sprint's period (27 days from its first day when it has
// no end, and never ending before it starts) and the slot's own day moved into it.
DateRange rescheduleRange(const Json& progress, const Json& slot,
                          std::chrono::year_month_day today);

// The note to send with a skip (none when blank), or the refusal's text key.
struct SkipCheck {
    bool allowed = false;
    std::optional<std::string> note;
    std::string refusalKey;
};
SkipCheck checkSkip(std::string_view reason, std::string_view note);

// The whitelist of cubes to substitute with, each in text form.
std::vector<std::string> substituteWhitelist(const Json& progress);

// The retest page under the personal-account address.
std::string retestUrl(const ScenarioCopy& copy);

}  // namespace sprint

}  // namespace korvalt
