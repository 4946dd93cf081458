/*
 * Converts account items, analytics, dialog input and coach assignments into the values the hub
 * shows. The functions do not depend on each other and keep no state. Where input can be missing
 * or of the wrong kind, the result is a placeholder, an absent value or a smaller set, not an
 * error.
 */
#include "app/hub/hub_values.h"

#include <cstdio>

#include "base/text.h"

namespace korvalt {

std::string layersSummary(const LkKvtItem& item) {
    std::vector<std::string> parts = item.layersIncluded;
    // The flags count only when the list is empty: a list holding just "map" gives "map" even with
    // hasGps set.
    if (parts.empty()) {
        if (item.hasGps) {
            parts.emplace_back("gps");
        }
        if (item.hasGeoref) {
            parts.emplace_back("georef");
        }
    }
    if (parts.empty()) {
        return "\u2014";
    }
    std::string line;
    for (const std::string& p : parts) {
        if (!line.empty()) {
            line += ", ";
        }
        line += p;
    }
    return line;
}

std::string lkItemTimeText(Instant createdAt, const LocalZone& zone) {
    // Rounding down, first to seconds and then to days, keeps the time of day from going negative,
    // also for dates before 1970. A time ending in 59.9 seconds shows 59.
    const auto local = std::chrono::floor<std::chrono::seconds>(zone.toLocal(createdAt));
    const auto day = std::chrono::floor<std::chrono::days>(local);
    const std::chrono::year_month_day ymd{day};
    const std::chrono::hh_mm_ss<std::chrono::seconds> t{local - day};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(t.hours().count()), static_cast<int>(t.minutes().count()),
                  static_cast<int>(t.seconds().count()));
    return text;
}

std::optional<std::string> scenarioDtLabel(const ScenarioAnalyticsCatalog* analytics,
                                           std::string_view scenarioId) {
    if (analytics == nullptr) {
        return std::nullopt;
    }
    const ScenarioAnalytics* entry = (*analytics)[scenarioId];
    if (entry == nullptr || (!entry->difficulty && !entry->terrain)) {
        return std::nullopt;
    }
    auto part = [](const std::optional<int>& v) { return v ? std::to_string(*v) : "?"; };
    return "D" + part(entry->difficulty) + "\u00B7T" + part(entry->terrain);
}

double hubTileOpacity(bool canStart, bool osSupported) {
    if (canStart) {
        return 1.0;
    }
    return osSupported ? 0.55 : 0.45;
}

std::optional<UploadTitle> checkUploadTitle(std::string_view title, std::string_view note) {
    // The trimmed texts are both what is checked and what is returned, so " Park " becomes "Park"
    // and a note of blanks becomes no note.
    const std::string_view t = trimBlanks(title);
    if (t.empty()) {
        return std::nullopt;
    }
    const std::string_view n = trimBlanks(note);
    return UploadTitle{std::string(t), n.empty() ? std::nullopt : std::optional(std::string(n))};
}

std::set<std::string> coachScenarioHints(const std::vector<Json>& assignments) {
    // An id hinted at several times appears once.
    std::set<std::string> ids;
    for (const Json& a : assignments) {
        if (!a.is_object()) {
            continue;
        }
        const Json* hint = nullptr;
        // Any non-null value here settles the choice: a number under this key gives no hint, and
        // the second spelling is not tried.
        if (auto it = a.find("scenarioIdHint"); it != a.end() && !it->is_null()) {
            hint = &*it;
        } else if (auto alt = a.find("scenario_id_hint"); alt != a.end()) {
            hint = &*alt;
        }
        if (hint != nullptr && hint->is_string() && !hint->get<std::string>().empty()) {
            ids.insert(hint->get<std::string>());
        }
        const auto tasks = a.find("tasks");
        // Without a task list the assignment's own hint, added above, still stands.
        if (tasks == a.end() || !tasks->is_array()) {
            continue;
        }
        for (const Json& task : *tasks) {
            if (!task.is_object()) {
                continue;
            }
            if (auto h = task.find("scenarioIdHint"); h != task.end() && h->is_string()) {
                ids.insert(h->get<std::string>());
            }
        }
    }
    return ids;
}

}  // namespace korvalt
