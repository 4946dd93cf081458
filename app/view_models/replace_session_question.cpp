/*
 * Words the question whether a saved session may be replaced, in two variants built together: one
 * for the plain replacement and one for a replacement that leaves the map.
 * replaceSessionQuestion() gathers the lines that describe the session and puts the same lines
 * under both leads. questionBeforeDownload() later picks the variant for one package, judging its
 * layer list by comesWithoutMap(). The functions keep no state, so one question can be built once
 * and adapted for several packages.
 */
#include "app/view_models/replace_session_question.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "app/scenario/route_schedule.h"
#include "app/texts/ui_copy.h"
#include "core/kvt/layer_manifest.h"

namespace korvalt {

namespace {

// Formats the moment in the given zone, down to the minute. Seconds are cut, not rounded: 14:07:59
// shows as 14:07.
std::string savedAtText(Instant at, HelpLang lang, const LocalZone& zone) {
    const LocalTime local = zone.toLocal(at);
    // Rounding down, for moments before the epoch too, leaves a time of day that is not negative.
    const auto day = std::chrono::floor<std::chrono::days>(local);
    const std::chrono::year_month_day ymd{day};
    const std::chrono::hh_mm_ss hms{std::chrono::floor<std::chrono::minutes>(local - day)};
    char text[32];
    if (lang == HelpLang::ru) {
        std::snprintf(text, sizeof text, "%02u.%02u.%04d %02d:%02d", unsigned(ymd.day()),
                      unsigned(ymd.month()), int(ymd.year()), int(hms.hours().count()),
                      int(hms.minutes().count()));
    } else {
        std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d", int(ymd.year()),
                      unsigned(ymd.month()), unsigned(ymd.day()), int(hms.hours().count()),
                      int(hms.minutes().count()));
    }
    return text;
}

// Gives the line without a line break, or an empty text when the snapshot names no scenario. An id
// the registry does not know, or a missing registry, still gives the bare id.
std::string scenarioLine(const KvtSnapshot& saved, const ScenarioRegistry* registry,
                         const ScenarioCopy& copy) {
    std::optional<std::string> id;
    // The session's own scenario goes first. The snapshot's scenarioId is read only when the
    // session has no scenario, not when that scenario's id is empty.
    if (saved.session.scenario) {
        id = saved.session.scenario->id;
    } else if (saved.scenarioId) {
        id = saved.scenarioId;
    }
    if (!id || id->empty()) {
        return {};
    }
    const ScenarioDef* def = registry != nullptr ? registry->scenario(*id) : nullptr;
    if (def == nullptr) {
        return *id;
    }
    // A cube started alone from the cube browser runs inside a host scenario whose route need
    // not hold it: the user knows that session by the cube, never by the host. A scenario's
    // own session selects only cubes of its route or, at the close of the run, a Show, Play,
    // Share or Export cube, which the cube browser never offers.
    const std::optional<std::string>& cubeId =
        saved.session.scenario ? saved.session.scenario->progress.selectedCubeId : std::nullopt;
    // A found def implies a registry, so it is used below without another test. With a route of A
    // and B, a selected C gets a line of its own, while a selected A falls through to the
    // scenario's title, as does a cube the registry does not know.
    if (cubeId && def->route) {
        const std::vector<std::string> route = collectRouteCubeIds(*def->route);
        const CubeDef* cube = registry->cube(*cubeId);
        if (cube != nullptr && !cube->isPlayExport() &&
            std::find(route.begin(), route.end(), *cubeId) == route.end()) {
            return *cubeId + " \u00B7 " + copy.cubeTitle(cube->i18nKey);
        }
    }
    return *id + " \u00B7 " + copy.scenarioTitle(def->i18nKey);
}

}  // namespace

ReplaceSessionQuestion replaceSessionQuestion(const std::optional<KvtSnapshot>& saved,
                                              const ScenarioRegistry* registry,
                                              const ScenarioCopy& copy, HelpLang lang,
                                              const LocalZone& zone) {
    const bool ru = lang == HelpLang::ru;
    const UiCopy ui = UiCopy::of(lang);
    ReplaceSessionQuestion q;
    q.title = copy["log.replaceConfirm"];
    q.replaceLabel = copy["log.replace"];
    q.keepLabel = copy["common.cancel"];
    q.titleMapStays = ui.replaceSessionMapStaysTitle();
    // Fills both messages from the same lines and returns a copy of q. The lines bring their own
    // leading line breaks, so an empty text leaves just the lead.
    const auto withLead = [&q, ru, &ui](const std::string& lines) {
        q.message =
            (ru ? "Сохранённая сессия будет заменена:" : "The saved session will be replaced:") +
            lines;
        q.messageMapStays = std::string(ui.replaceSessionMapStaysLead()) + lines;
        return q;
    };
    if (!saved) {
        return withLead({});
    }
    // The lines that name the session, each after a line break.
    std::string lines;
    if (const std::string scenario = scenarioLine(*saved, registry, copy); !scenario.empty()) {
        lines += "\n" + scenario;
    }
    const int w = saved->session.imageWidthPx;
    const int h = saved->session.imageHeightPx;
    const std::size_t controls = saved->effectiveDualCourse().pixel.controls.size();
    std::string map;
    // Size and control count are independent: 2000 by 3000 with 12 controls gives "Map 2000 × 3000
    // px · controls: 12", and without a size just "controls: 12".
    if (w > 0 && h > 0) {
        map = (ru ? "Карта " : "Map ") + std::to_string(w) + " \u00D7 " + std::to_string(h) +
              (ru ? " пикс." : " px");
    }
    if (controls > 0) {
        map += (map.empty() ? "" : " \u00B7 ") + std::string(ru ? "КП: " : "controls: ") +
               std::to_string(controls);
    }
    if (!map.empty()) {
        lines += "\n" + map;
    }
    lines += "\n" + std::string(ru ? "Сохранена " : "Saved ") +
             savedAtText(saved->exportedAt, lang, zone);
    return withLead(lines);
}

bool comesWithoutMap(const LkKvtItem& item) {
    bool known = false;
    for (const std::string& name : item.layersIncluded) {
        // A name that does not parse gives an empty optional, which is unequal to map and leaves
        // known as it was.
        const std::optional<KvtLayerId> layer = KvtLayerIdX::tryParse(name);
        if (layer == KvtLayerId::map) {
            return false;
        }
        known = known || layer.has_value();
    }
    return known;
}

ReplaceSessionQuestion questionBeforeDownload(const ReplaceSessionQuestion& question,
                                              const LkKvtItem& item) {
    ReplaceSessionQuestion asked = question;
    // A question built without the second variant keeps its first title and message instead of
    // turning blank. The button labels are the same either way.
    if (comesWithoutMap(item) && !question.titleMapStays.empty()) {
        asked.title = question.titleMapStays;
        asked.message = question.messageMapStays;
    }
    return asked;
}

}  // namespace korvalt
