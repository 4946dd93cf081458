#include "app/field/tool_command_model.h"

#include <algorithm>
#include <array>
#include <optional>

#include "app/texts/ui_copy.h"

namespace korvalt {
namespace {

// How a key compares a label beyond its fixed texts.
enum class KeyRuleKind {
    labels,             // only the fixed texts, prefixes and scenario text
    showCommand,        // any Show command
    playWhileIdle,      // any Play command while no replay runs
    cancelWhilePlaying  // its texts, and any Play command while a replay runs
};

struct KeyRule {
    std::string_view key;
    std::array<std::string_view, 4> labels{};
    KeyRuleKind kind = KeyRuleKind::labels;
    std::array<std::string_view, 2> prefixes{};
    // A scenario text that names the command, with the text used while none is loaded.
    std::string_view textKey{};
    std::string_view textFallback{};
};

using K = KeyRuleKind;

// One row per action key. The labels are those the stage rows build, in either language.
const std::array kKeyRules = {
    KeyRule{"camera", {"Camera"}},
    KeyRule{"file", {"File"}},
    KeyRule{"server", {"Server"}},
    KeyRule{"skarbo", {"skarbo"}},
    KeyRule{"import", {"Import"}},
    KeyRule{"export", {"Export"}},
    KeyRule{"record", {"Record"}},
    KeyRule{"stopR", {"Stop R"}},
    KeyRule{"test", {"Test"}},
    KeyRule{"gpsCopy", {"Gps"}},
    KeyRule{"brownian", {"Brownian"}},
    KeyRule{"tap", {"Tap"}},
    KeyRule{"path", {"Path"}},
    KeyRule{"undo", {"Undo"}},
    KeyRule{"start", {"Start"}},
    KeyRule{"finish", {"Finish"}},
    KeyRule{"control", {"Control"}},
    KeyRule{"length", {"Length"}},
    KeyRule{"params", {"Params"}},
    KeyRule{"landmark", {"Landmark"}},
    KeyRule{"peek", {"Peek", "Подсмотреть"}},
    KeyRule{"continue", {"Continue", "Продолжить"}},
    KeyRule{"nextPoint", {"Next point", "Следующая точка"}},
    KeyRule{"category", {"Category", "Категория"}},
    KeyRule{"type", {"Type", "Тип"}},
    KeyRule{"selected", {"Selected", "Выбранные"}},
    KeyRule{"place", {"Place", "Крест"}},
    KeyRule{"pivot", {"Pivot", "Точка вращения"}},
    KeyRule{"rotate", {"Rotate", "Повернуть"}},
    KeyRule{"peekRun", {"Map while running", "Карта на бегу"}},
    KeyRule{"setCourse", {"Set course", "Курс"}},
    KeyRule{"readGps", {"Read GPS", "Считать GPS"}},
    KeyRule{"photo", {"Photo", "Фото"}},
    KeyRule{"remember", {"Remember", "Запомнить"}},
    KeyRule{"radius", {"Radius", "Радиус"}},
    KeyRule{"others", {"Others", "Другие"}},
    KeyRule{"saveServer", {"Save server", "На сервер"}},
    KeyRule{"share", {"Share"}},
    KeyRule{"modeGps", {"GPS"}},
    KeyRule{"round", {"Round", "Раунд"}},
    KeyRule{"landmarks", {"Landmarks", "Ориентиры"}},
    KeyRule{"rotateDir", {"Rotate left", "Rotate right", "Вращать влево", "Вращать вправо"}},
    KeyRule{"angle", {}, K::labels, {"Angle =", "Угол ="}},
    KeyRule{"hideMap", {"Hide map", "Спрятать карту", "Show map", "Показать карту"}},
    KeyRule{"showMap", {"Show map", "Показать карту"}},
    KeyRule{"show", {}, K::showCommand},
    KeyRule{"play", {}, K::playWhileIdle},
    KeyRule{"cancel", {"Cancel"}, K::cancelWhilePlaying},
    KeyRule{"finishSearch", {}, K::labels, {}, "action.finishSearch", "Finish search"},
    KeyRule{"next", {}, K::labels, {}, "action.next", "Next"},
    KeyRule{"back", {}, K::labels, {}, "action.back", "Back"},
    KeyRule{"know", {"I know", "Я знаю"}, K::labels, {}, "action.iKnow", "I know"},
    KeyRule{"dontKnow",
            {"I don't know", "Я не знаю"},
            K::labels,
            {},
            "action.iDontKnow",
            "I don't know"},
    KeyRule{"stop", {"Stop", "Стоп"}, K::labels, {}, "action.stop", "Stop"},
    // The play, track and mode rows' own commands.
    KeyRule{"compare", {"Compare"}},
    KeyRule{"startFrom", {"Start from", "Старт с"}},
    KeyRule{"gpsFit", {"GPS fit", "Подгонка GPS"}},
    KeyRule{"draw", {"Draw", "Нарисовать"}},
    KeyRule{"skipM", {"Skip M"}, K::labels, {"M-"}},
    KeyRule{"waypoint", {"Waypoint", "Точка"}},
    KeyRule{"memorial", {"Memorial", "Память"}},
    KeyRule{"save", {"Save", "Сохранить"}},
    KeyRule{"track", {"Track", "Трек"}},
    KeyRule{"wp", {"WP"}},
    KeyRule{"bind", {"Bind", "Привязать"}},
    // The marking command in both states, as "hideMap" keeps CP12's map command.
    KeyRule{"run", {"Run", "Бег", "Stop", "Стоп"}},
    KeyRule{"view", {"View", "Вид"}},
    KeyRule{"mark", {"Mark", "Отметить"}},
    KeyRule{"syncPx", {"Sync px"}},
    KeyRule{"mapPlan", {"Map-plan"}},
    KeyRule{"gpsFact", {"GPS-fact"}},
};

const KeyRule* ruleFor(std::string_view key) {
    const auto it = std::find_if(kKeyRules.begin(), kKeyRules.end(),
                                 [&](const KeyRule& r) { return r.key == key; });
    return it == kKeyRules.end() ? nullptr : &*it;
}

bool isShowLabel(std::string_view label) {
    return label.starts_with("Show") && label != "Show map";
}

bool isPlayLabel(std::string_view label) {
    return label == "Cancel" || label.starts_with("Play");
}

bool labelOfKey(std::string_view label, std::string_view key) {
    const KeyRule* rule = ruleFor(key);
    return rule != nullptr && !label.empty() &&
           std::find(rule->labels.begin(), rule->labels.end(), label) != rule->labels.end();
}

// The play stage's analysis commands (Compare, Start from, GPS fit) ride along with Show and
// Play: the play stage row is reached only through this menu, and no cube names them, so
// without them here a user could never fit a track, pick the replay's start or compare. Draw
// stays out: it leaves the play stage, and a closed route brings the screen straight back.
bool closeOfRunCommand(const FieldAction& action) {
    return action.label == "Share" || isShowAction(action) || isPlayAction(action) ||
           labelOfKey(action.label, "compare") || labelOfKey(action.label, "startFrom") ||
           labelOfKey(action.label, "gpsFit");
}

// The engine's close of the run lists Export (CE04) beside Show, Play and Share, and the play
// stage row has no Export of its own: the scenario's Export is added here as in every other
// row of a scenario, or a finished run could not be exported from the screen that shows it.
std::vector<FieldAction> closeOfRunMenu(const CubeActionInputs& in) {
    std::vector<FieldAction> row;
    if (in.stageRow) {
        for (auto& action : in.stageRow(FieldStage::play)) {
            if (closeOfRunCommand(action)) {
                row.push_back(std::move(action));
            }
        }
    }
    row = withScenarioTransferActions(std::move(row), in.scenarioLoaded, in.mapReady,
                                      in.onExportFromScenario);
    return filterActionRow(std::move(row), in.availability);
}

FieldAction command(std::string label, std::optional<IconId> icon, std::function<void()> onTap,
                    bool enabled = true, bool selected = false) {
    FieldAction a;
    a.enabled = enabled;
    a.icon = icon;
    a.label = std::move(label);
    a.onTap = std::move(onTap);
    a.selected = selected;
    return a;
}

bool anyOf(const std::vector<FieldAction>& row, bool (*test)(const FieldAction&)) {
    return std::any_of(row.begin(), row.end(), test);
}

}  // namespace

bool actionMatchesCubeKey(const FieldAction& action, std::string_view key, bool playing,
                          const ScenarioCopy* texts) {
    const KeyRule* rule = ruleFor(key);
    if (!rule) {
        return false;
    }
    const std::string_view label = action.label;
    switch (rule->kind) {
        case K::showCommand:
            return isShowAction(action);
        case K::playWhileIdle:
            return !playing && isPlayAction(action);
        case K::cancelWhilePlaying:
            if (playing && isPlayAction(action)) {
                return true;
            }
            break;
        case K::labels:
            break;
    }
    for (const auto text : rule->labels) {
        if (!text.empty() && label == text) {
            return true;
        }
    }
    for (const auto prefix : rule->prefixes) {
        if (!prefix.empty() && label.starts_with(prefix)) {
            return true;
        }
    }
    if (!rule->textKey.empty()) {
        const std::string named = texts ? (*texts)[rule->textKey] : std::string(rule->textFallback);
        return label == named;
    }
    return false;
}

std::vector<std::string_view> knownCubeActionKeys() {
    std::vector<std::string_view> keys;
    keys.reserve(kKeyRules.size());
    for (const auto& rule : kKeyRules) {
        keys.push_back(rule.key);
    }
    return keys;
}

bool isShowAction(const FieldAction& action) {
    return isShowLabel(action.label);
}

bool isPlayAction(const FieldAction& action) {
    return isPlayLabel(action.label);
}

std::string playActionLabel(bool playing, HelpLang lang) {
    return playing ? std::string("Cancel") : std::string(UiCopy::of(lang).playBtnTracks());
}

std::vector<FieldAction> filterUnavailableShowPlay(std::vector<FieldAction> row,
                                                   const ShowPlayAvailability& availability) {
    const bool playWorks = availability.playing || availability.playableTrack;
    std::erase_if(row, [&](const FieldAction& action) {
        return (isShowAction(action) && !availability.hasShowOption) ||
               (isPlayAction(action) && !playWorks);
    });
    return row;
}

std::vector<FieldAction> filterActionRow(std::vector<FieldAction> row,
                                         const ShowPlayAvailability& availability) {
    std::erase_if(row, [](const FieldAction& action) { return action.label == "Import"; });
    return filterUnavailableShowPlay(std::move(row), availability);
}

std::vector<FieldAction> withScenarioTransferActions(std::vector<FieldAction> row,
                                                     bool scenarioLoaded, bool mapReady,
                                                     std::function<void()> onExport) {
    if (!scenarioLoaded) {
        return row;
    }
    const bool hasExport = std::any_of(row.begin(), row.end(),
                                       [](const FieldAction& a) { return a.label == "Export"; });
    if (!hasExport) {
        row.push_back(command("Export", IconId::uploadFile, std::move(onExport), mapReady));
    }
    return row;
}

std::vector<FieldAction> cubeActions(const CubeActionInputs& in) {
    const bool playExport = in.cube && in.cube->isPlayExport();
    if (in.scenarioLoaded && (in.routeComplete || in.progressCompleted) &&
        (!in.cube || playExport)) {
        return closeOfRunMenu(in);
    }
    if (!in.cube) {
        return {};
    }
    const CubeDef& cube = *in.cube;
    const auto keys = cube.actionsForOs();
    const bool playing = in.availability.playing;
    std::vector<FieldAction> row;
    if (in.stageRow) {
        for (auto& action : in.stageRow(cube.stage)) {
            const bool named = std::any_of(keys.begin(), keys.end(), [&](const std::string& key) {
                return actionMatchesCubeKey(action, key, playing, in.texts);
            });
            if (named) {
                row.push_back(std::move(action));
            }
        }
    }
    // What a cube started alone lacks comes first, each command once.
    std::vector<FieldAction> lead;
    const auto leadWith = [&](std::vector<FieldAction> offered,
                              std::initializer_list<const char*> wanted) {
        for (auto& action : offered) {
            const bool wantedKey = std::any_of(wanted.begin(), wanted.end(), [&](const char* key) {
                return actionMatchesCubeKey(action, key, playing, in.texts);
            });
            const bool present = std::any_of(row.begin(), row.end(), [&](const FieldAction& a) {
                return a.label == action.label;
            });
            if (wantedKey && !present) {
                lead.push_back(std::move(action));
            }
        }
    };
    if (in.offerMapLoad && in.mapLoadRow) {
        leadWith(in.mapLoadRow(), {"file", "skarbo"});
    }
    if (in.offerCourse && (in.courseRow || in.stageRow)) {
        auto offered = in.courseRow ? in.courseRow() : in.stageRow(FieldStage::course);
        if (in.offerCourseControl) {
            leadWith(std::move(offered), {"start", "finish", "control"});
        } else {
            leadWith(std::move(offered), {"start", "finish"});
        }
    }
    if (in.offerRoute && in.routeRow) {
        leadWith(in.routeRow(), {"tap", "path", "undo"});
    }
    row.insert(row.begin(), std::make_move_iterator(lead.begin()),
               std::make_move_iterator(lead.end()));
    if (in.scenarioLoaded) {
        if (in.routeComplete || playExport) {
            return closeOfRunMenu(in);
        }
        if (in.terminalOffers) {
            if (in.showOfferAllowed && !anyOf(row, isShowAction)) {
                row.push_back(command(in.showLabel, IconId::lineChart, in.onShowFromScenario, true,
                                      in.showSelected));
            }
            if (in.playOfferAllowed && !anyOf(row, isPlayAction)) {
                row.push_back(command(playActionLabel(playing, in.lang),
                                      playing ? IconId::stopSquare : IconId::play,
                                      in.onPlayFromScenario, true, playing));
            }
        }
    }
    if (cube.id == "CF05" && std::find(keys.begin(), keys.end(), "finishSearch") != keys.end()) {
        const std::string label =
            in.texts ? (*in.texts)["action.finishSearch"] : std::string("Finish search");
        // Without scenario texts the command is always added.
        const bool present =
            in.texts && std::any_of(row.begin(), row.end(),
                                    [&](const FieldAction& a) { return a.label == label; });
        if (!present) {
            row.push_back(command(label, IconId::doneAll, in.onFinishHuntSearch));
        }
    }
    row = withScenarioTransferActions(std::move(row), in.scenarioLoaded, in.mapReady,
                                      in.onExportFromScenario);
    return filterActionRow(std::move(row), in.availability);
}

}  // namespace korvalt
