/*
 * Turns the sprint, progress and slot objects sent by the server into the lines, lists and date
 * ranges of the homework card and sheet. Fields are read through the serverJson helpers, so a
 * missing or oddly typed one falls back to a default. Counts the server states win over counts
 * taken from the slot list. Slot dates are compared as "YYYY-MM-DD" text, whose order is calendar
 * order, and become calendar days only in rescheduleRange. No state is kept: the current day is
 * passed in, so one value from today() should serve a whole refresh.
 */
#include "app/hub/sprint_homework_model.h"

#include <algorithm>
#include <cstdio>

#include "app/hub/server_json_text.h"
#include "base/text.h"

namespace korvalt::sprint {

using namespace std::chrono;

// Pairs of a reason code and its label. The code "other" is tied to checkSkip, which demands a
// note for it, so renaming it here alone would drop that demand.
const std::vector<SkipReason> kSkipReasons{
    {"weather", "Погода / Weather"},         {"no_map", "Нет карты / No map"},
    {"illness", "Болезнь / Illness"},        {"travel", "Поездка / Travel"},
    {"equipment", "Снаряжение / Equipment"}, {"other", "Другое / Other"},
};

namespace {

// A copy key and the text shown when the copy has nothing for it. Both are views, so they must
// point at text that outlives the table, as literals do.
struct Fallback {
    std::string_view key;
    std::string_view text;
};

constexpr Fallback kFallbacks[] = {
    {"sprint.homeworkTitle", "Домашка спринта"},
    {"sprint.noActive", "Нет активного спринта"},
    {"sprint.noDueSlots", "Нет слотов на сегодня / просроченных"},
    {"sprint.skip", "Skip"},
    {"sprint.reschedule", "Перенос"},
    {"sprint.substitute", "Substitute"},
    {"sprint.skipTitle", "Пропустить слот"},
    {"sprint.skipReason", "Причина"},
    {"sprint.skipNote", "Заметка"},
    {"sprint.skipNoteRequired", "Для «Другое» нужна заметка"},
    {"sprint.substituteTitle", "Заменить кубы"},
    {"sprint.noWhitelist", "Нет кубов в whitelist"},
    {"common.cancel", "Отмена"},
};

// Empty when the slot has no date; the callers treat that as undated, not as an early date.
std::string slotDate(const Json& slot) {
    return serverJsonField(slot, "effectiveDate").value_or("");
}

// A slot without a status counts as pending, and slotCount makes the same assumption.
bool isPending(const Json& slot) {
    const auto status = serverJsonField(slot, "status");
    return !status || *status == "pending";
}

// What the progress's slot list says about a count the progress does not give: a server that
// sends only the slots must not show "0/0" beside a list of pending work.
std::optional<long long> slotCount(const Json& progress, std::string_view key) {
    const auto it = progress.is_object() ? progress.find("slots") : progress.end();
    if (!progress.is_object() || it == progress.end() || !it->is_array()) {
        return std::nullopt;
    }
    long long n = 0;
    for (const Json& slot : *it) {
        if (!slot.is_object()) {
            continue;
        }
        const std::string status = serverJsonField(slot, "status").value_or("pending");
        // One slot can count under several keys. With one done slot and one pending slot flagged
        // overdue, total is 2, done 1, pending 1 and overdue 1. Overdue depends on the flag here,
        // not on the date.
        const bool counted =
            key == "total" || (key == "pending" && status == "pending") ||
            (key == "overdue" && status == "pending" && serverJsonIsTrue(slot, "overdue")) ||
            status == key;
        n += counted ? 1 : 0;
    }
    return n;
}

// The progress's own count, else the one its slots give.
std::optional<long long> progressCount(const Json& progress, std::string_view key) {
    // A stated 0 is kept as it is; the slots are counted only when no usable number is given.
    if (auto given = serverJsonCount(progress, key)) {
        return given;
    }
    return slotCount(progress, key);
}

std::string countText(const Json& object, std::string_view key) {
    return std::to_string(progressCount(object, key).value_or(0));
}

}  // namespace

std::string text(const ScenarioCopy& copy, std::string_view key, std::string_view fallback) {
    std::string value = copy[key];
    // A value equal to its own key is treated as untranslated, just like an empty one.
    if (value.empty() || value == key) {
        return std::string(fallback);
    }
    return value;
}

std::string sheetText(const ScenarioCopy& copy, std::string_view key) {
    for (const Fallback& f : kFallbacks) {
        if (f.key == key) {
            return text(copy, key, f.text);
        }
    }
    // A key outside the table gets whatever the copy returns, without a fallback.
    return copy[key];
}

std::string dateText(year_month_day day) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(day.year()),
                  static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
    return buffer;
}

year_month_day today(const Clock& clock) {
    // The conversion to local time comes before rounding down to days, so the day changes at local
    // midnight rather than at midnight UTC.
    return year_month_day{floor<days>(clock.localZone().toLocal(clock.nowUtc()))};
}

std::optional<year_month_day> readDate(std::string_view text) {
    int y = 0;
    unsigned m = 0;
    unsigned d = 0;
    // Only the first ten characters are read, so "2024-05-01T10:00" gives 1 May 2024. The length
    // and dash checks refuse unpadded forms such as "2024-5-1", which the scan alone would accept.
    const std::string head(text.substr(0, 10));
    if (head.size() != 10 || head[4] != '-' || head[7] != '-' ||
        std::sscanf(head.c_str(), "%4d-%2u-%2u", &y, &m, &d) != 3) {
        return std::nullopt;
    }
    const year_month_day day{year{y}, month{m}, std::chrono::day{d}};
    // The scan accepts numbers that form no real date, such as 2024-02-30.
    if (!day.ok()) {
        return std::nullopt;
    }
    return day;
}

// Picks the pending slots to act on now. With today at 2024-05-10, a slot of 05-08 comes first,
// then one of 05-10, then an undated one; a slot of 05-12 is dropped unless it is flagged overdue.
std::vector<Json> actionableSlots(const std::optional<Json>& progress, year_month_day todayDay) {
    std::vector<Json> slots;
    if (!progress || !progress->is_object()) {
        return slots;
    }
    const auto it = progress->find("slots");
    if (it == progress->end() || !it->is_array()) {
        return slots;
    }
    for (const Json& slot : *it) {
        if (slot.is_object() && isPending(slot)) {
            slots.push_back(slot);
        }
    }
    const std::string now = dateText(todayDay);
    // The server's flag is enough by itself; without it a date before today makes the slot late,
    // and an empty date does not.
    auto late = [&now](const Json& slot) {
        const std::string date = slotDate(slot);
        return serverJsonIsTrue(slot, "overdue") || (!date.empty() && date < now);
    };
    // Late slots come before today's and today's before the rest, with earlier dates first inside
    // a group. The sort is stable, so slots with equal dates keep the server's order.
    std::stable_sort(slots.begin(), slots.end(), [&](const Json& a, const Json& b) {
        const bool lateA = late(a);
        const bool lateB = late(b);
        if (lateA != lateB) {
            return lateA;
        }
        const bool todayA = slotDate(a) == now;
        const bool todayB = slotDate(b) == now;
        if (todayA != todayB) {
            return todayA;
        }
        return slotDate(a) < slotDate(b);
    });
    std::erase_if(slots, [&now](const Json& slot) {
        const std::string date = slotDate(slot);
        return !serverJsonIsTrue(slot, "overdue") && !date.empty() && date > now;
    });
    return slots;
}

std::string cardLine(const Json& sprintObject, const std::optional<Json>& progress) {
    const Json empty = Json::object();
    const Json& p = progress ? *progress : empty;
    auto count = [&](std::string_view key, std::string_view sprintKey) {
        // The sprint object's number ranks between the stated progress count and the slot list.
        // With no stated "done", a slotsDone of 3 is shown even if the list holds two done slots.
        if (auto given = serverJsonCount(p, key)) {
            return *given;
        }
        if (auto given = serverJsonCount(sprintObject, sprintKey)) {
            return *given;
        }
        return slotCount(p, key).value_or(0);
    };
    const long long done = count("done", "slotsDone");
    const long long total = count("total", "slotsTotal");
    // Overdue is looked for in the progress alone, as a stated count or from its slots.
    const long long overdue = progressCount(p, "overdue").value_or(0);
    std::string line = "Спринт · " + std::to_string(done) + "/" + std::to_string(total);
    if (overdue > 0) {
        line += " · overdue " + std::to_string(overdue);
    }
    line += " · " + serverJsonField(sprintObject, "goalText").value_or("");
    return line;
}

std::string progressLine(const Json& progress) {
    std::string line = "done " + countText(progress, "done") + " · skipped " +
                       countText(progress, "skipped") + " · pending " +
                       countText(progress, "pending");
    if (progressCount(progress, "overdue").value_or(0) > 0) {
        line += " · overdue " + countText(progress, "overdue");
    }
    return line;
}

std::string slotSubtitle(const Json& slot) {
    const std::string date = slotDate(slot);
    std::string cubes;
    if (const auto it = slot.find("cube_ids"); it != slot.end() && it->is_array()) {
        // Ids go through the text form, so a numeric 12 is listed as "12".
        for (const Json& id : *it) {
            cubes += (cubes.empty() ? "" : ", ") + serverJsonText(id);
        }
    }
    // The status itself is not read: whatever lacks the overdue flag is called pending, which
    // suits slots that come from actionableSlots.
    return (date.empty() ? std::string("—") : date) + " · " +
           (serverJsonIsTrue(slot, "overdue") ? "overdue" : "pending") + " · " + cubes;
}

std::string slotTitle(const Json& slot) {
    // The id stands in for a missing or null task text; an empty text is returned as it is.
    if (auto task = serverJsonField(slot, "task_text")) {
        return *task;
    }
    return serverJsonField(slot, "id").value_or("");
}

DateRange rescheduleRange(const Json& progress, const Json& slot, year_month_day todayDay) {
    const year_month_day first =
        readDate(serverJsonField(progress, "periodFrom").value_or("")).value_or(todayDay);
    // Without a readable end the period lasts 28 days counting both ends: a start of 2024-05-01
    // gives 2024-05-28. The sum goes through sys_days because year_month_day has no day
    // arithmetic.
    year_month_day last = readDate(serverJsonField(progress, "periodTo").value_or(""))
                              .value_or(year_month_day{sys_days{first} + days{27}});
    // A period whose end comes before its start offers its first day alone.
    if (sys_days{last} < sys_days{first}) {
        last = first;
    }
    // The suggested day is the slot's own, or today, moved into the period: for 1 to 28 May a slot
    // of 30 May starts at 28 May. This needs last to be no earlier than first, which the step
    // above ensures.
    year_month_day initial = readDate(slotDate(slot)).value_or(todayDay);
    if (sys_days{initial} < sys_days{first}) {
        initial = first;
    }
    if (sys_days{initial} > sys_days{last}) {
        initial = last;
    }
    return {first, last, initial};
}

SkipCheck checkSkip(std::string_view reason, std::string_view note) {
    const std::string trimmed(trimBlanks(note));
    // Blanks do not count as a note. The third value is a copy key for the message, not the
    // message itself.
    if (reason == "other" && trimmed.empty()) {
        return {false, std::nullopt, "sprint.skipNoteRequired"};
    }
    return {true, trimmed.empty() ? std::nullopt : std::optional<std::string>(trimmed), ""};
}

std::vector<std::string> substituteWhitelist(const Json& progress) {
    std::vector<std::string> ids;
    if (!progress.is_object()) {
        return ids;
    }
    // A missing or non-list value gives an empty result, the same as an empty list.
    if (const auto it = progress.find("substituteWhitelist");
        it != progress.end() && it->is_array()) {
        for (const Json& id : *it) {
            ids.push_back(serverJsonText(id));
        }
    }
    return ids;
}

std::string retestUrl(const ScenarioCopy& copy) {
    // The path is joined without a separator, so the address in the copy has to end with a slash.
    return copy["hub.link.lk.url"] + "assessments/run/?pack=periodic";
}

}  // namespace korvalt::sprint
