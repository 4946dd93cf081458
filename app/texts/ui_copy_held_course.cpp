// The field texts of a course held by its GPS positions over a map it is not yet placed on.

#include <string>
#include <vector>

#include "app/texts/ui_copy.h"

namespace korvalt {

namespace {

// "1 control", "5 controls"; "5 КП" in Russian, which does not decline the abbreviation.
std::string controlCount(std::int64_t n, bool ru) {
    if (ru) {
        return std::to_string(n) + " КП";
    }
    // Exactly 1 takes the singular: 0 gives "0 controls" and 21 gives "21 controls".
    return std::to_string(n) + (n == 1 ? " control" : " controls");
}

}  // namespace

// Gathers what is waiting into one bracketed list, then picks the sentence by language and by
// `georeferenced`. A start and 5 controls without a finish, on a map not georeferenced, give "The
// course held by GPS (start, 5 controls) waits for the map's georeference". At least one part has
// to be present for the brackets to name anything.
std::string UiCopy::heldCourseWaits(std::int64_t controls, bool start, bool finish,
                                    bool georeferenced) const {
    const bool ru = lang_ == HelpLang::ru;
    std::vector<std::string> parts;
    if (start) {
        parts.emplace_back(pick("start", "старт"));
    }
    if (finish) {
        parts.emplace_back(pick("finish", "финиш"));
    }
    // Zero adds no part, so a course with just its start or finish is not told as holding "0
    // controls".
    if (controls > 0) {
        parts.push_back(controlCount(controls, ru));
    }
    std::string held;
    for (const std::string& part : parts) {
        // The separator goes in front of every part but the first, so no comma is left over
        // whichever parts are absent.
        held += (held.empty() ? "" : ", ") + part;
    }
    // The bracket opens in the shared lead and closes at the head of either ending, so a reworded
    // ending must still begin with ")".
    if (ru) {
        return "Дистанция по GPS (" + held +
               (georeferenced ? ") пока не показана на карте: Sync px поставит её на карту."
                              : ") ждёт привязки карты и пока не показана. Когда карта будет "
                                "привязана, Sync px поставит её на карту.");
    }
    return "The course held by GPS (" + held +
           (georeferenced ? ") is not shown on the map yet: Sync px places it on the map."
                          : ") waits for the map's georeference and is not shown yet. Once the "
                            "map is georeferenced, Sync px places it on the map.");
}

std::string_view UiCopy::heldControlsDropTitle() const {
    return pick("Start the course on this map?", "Начать дистанцию на этой карте?");
}

// The count is not tested here: the question makes sense just while controls wait, and 0 would be
// printed as "0 controls".
std::string UiCopy::heldControlsDropText(std::int64_t controls) const {
    if (lang_ == HelpLang::ru) {
        return "Дистанция по GPS (" + controlCount(controls, true) +
               ") ещё не на этой карте; Sync px поставит её, когда карта будет привязана. "
               "Убрать эти КП и сделать этот КП первым на карте?";
    }
    return "The course held by GPS (" + controlCount(controls, false) +
           ") is not on this map yet; Sync px places it once the map is georeferenced. Drop "
           "those controls and make this one the first on the map?";
}

std::string_view UiCopy::heldControlsKeepLabel() const {
    return pick("Keep them", "Оставить");
}

std::string_view UiCopy::heldControlsDropLabel() const {
    return pick("Drop and place", "Убрать и поставить");
}

// The two endings differ in what the user has to do first: on a georeferenced map Sync px is
// enough, otherwise the map's georeference comes before it.
std::string UiCopy::heldControlsKept(std::int64_t controls, bool georeferenced) const {
    if (lang_ == HelpLang::ru) {
        return "КП не поставлен: " + controlCount(controls, true) + " по GPS " +
               (georeferenced ? "ждут. Sync px поставит их на карту."
                              : "ждут привязки карты. Привяжите карту, затем Sync px поставит "
                                "их.");
    }
    return "No control placed: " + controlCount(controls, false) + " held by GPS " +
           (georeferenced ? "wait. Sync px places them on the map."
                          : "wait for the map's georeference. Georeference the map, then Sync "
                            "px places them.");
}

}  // namespace korvalt
