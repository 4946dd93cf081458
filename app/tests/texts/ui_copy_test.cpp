/*
 * Checks the wording that UiCopy gives in English and Russian, both the fixed texts and the ones
 * built from arguments. A constant table pairs getter names with member pointers and expected
 * texts; one test checks the table itself and another calls each pointer in it on an English and a
 * Russian UiCopy. The size tests build SizeBoundError values and compare the whole sentence that
 * sizeRefusal makes from them, and the last tests do the same for the other formatters and the
 * protocol failures. The tests share no state that changes, so they can run in any order. Their
 * checks use EXPECT macros, so one wrong text is reported and the loop goes on to the next row.
 */
#include "app/texts/ui_copy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "base/seams/file_dialogs.h"

namespace korvalt {
namespace {

using Getter = std::string_view (UiCopy::*)() const;

// Markers in place of a Russian text: kShared is one text for both languages; kOwn is a
// Russian text written for this table, checked for being a translation rather than exactly.
constexpr const char* kShared = "<shared>";
// Both markers are told apart from real wording by comparing text, so neither string may ever
// become the true Russian text of a getter. A row marked this way accepts a reworded translation
// without a change here, while a row with a literal Russian text has to be edited along with the
// wording.
constexpr const char* kOwn = "<own>";

// One getter and what it must return. The members are plain pointers to string literals and to a
// member function, so the table owns nothing and its texts stay valid for the whole run.
struct Row {
    // Typed by hand next to the pointer. It identifies the row in failure output and is the key
    // for the duplicate check, so it should be spelled exactly like the getter it stands beside.
    const char* name;
    // A pointer to member carries no object, which lets the same row be called on the English and
    // on the Russian instance.
    Getter getter;
    // Compared exactly in each row, punctuation included: "Show…" holds the single ellipsis
    // character, and three dots in its place would fail.
    const char* en;
    // Holds either the exact Russian text or one of the two markers above. The marker decides
    // which check the row gets, so a text that is the same in both languages needs the shared
    // marker: "URL" has no Cyrillic letter and would fail as an own translation.
    const char* ru;
};

// Every getter with its English text and its Russian text where that is fixed.
const Row kRows[] = {
    {"showChoiceTitle", &UiCopy::showChoiceTitle, "Show — what to display", "Show — что показать"},
    {"showChoiceMap", &UiCopy::showChoiceMap, "Track on map", "Трек на карте"},
    {"showChoiceLandmarkFind", &UiCopy::showChoiceLandmarkFind, "Landmark hunt: accuracy / miss",
     "Охота: точность / промах"},
    {"showChoiceGeorefKp", &UiCopy::showChoiceGeorefKp, "Controls / finish (split times)", kOwn},
    {"showChoiceGeorefTransform", &UiCopy::showChoiceGeorefTransform,
     "Anchors / transform (T changes)", kOwn},
    {"showChoiceImportedMetrics", &UiCopy::showChoiceImportedMetrics, "Imported metrics", kOwn},
    {"showChoiceGeorefSection", &UiCopy::showChoiceGeorefSection, "Map georef", kOwn},
    {"showChoiceCompass", &UiCopy::showChoiceCompass, "Magnetic vs map north", kOwn},
    {"showChoiceDistance", &UiCopy::showChoiceDistance, "Distance vs time", kOwn},
    {"showBtnMany", &UiCopy::showBtnMany, "Show…", kShared},
    {"showBtnMap", &UiCopy::showBtnMap, "map", "карта"},
    {"showBtnHunt", &UiCopy::showBtnHunt, "hunt", "охота"},
    {"showBtnGeorefKp", &UiCopy::showBtnGeorefKp, "KP", "КП"},
    {"showBtnGeorefT", &UiCopy::showBtnGeorefT, "georef", "привяз."},
    {"showBtnCompass", &UiCopy::showBtnCompass, "compass", "компас"},
    {"showBtnDistance", &UiCopy::showBtnDistance, "dist", "дист."},
    {"showChartXTime", &UiCopy::showChartXTime, "time", kOwn},
    {"showChartYCompass", &UiCopy::showChartYCompass, "degrees", kOwn},
    {"showChartYDistance", &UiCopy::showChartYDistance, "m from start", kOwn},
    {"showChartCompassTitle", &UiCopy::showChartCompassTitle, "Compass vs map true north",
     "Отклонение компаса от севера карты"},
    {"showChartDistanceTitle", &UiCopy::showChartDistanceTitle, "GPS distance", "Пробег по GPS"},
    {"showChartLandmarkFindTitle", &UiCopy::showChartLandmarkFindTitle, "Landmark hunt",
     "Охота за ориентирами"},
    {"showChartLandmarkFindCountTitle", &UiCopy::showChartLandmarkFindCountTitle, "Landmarks found",
     "Найдено ориентиров"},
    {"showChartLandmarkFindExcess", &UiCopy::showChartLandmarkFindExcess, "excess", kShared},
    {"showChartLandmarkFindRes", &UiCopy::showChartLandmarkFindRes, "residual", kShared},
    {"showChartLandmarkFindAcc", &UiCopy::showChartLandmarkFindAcc, "accuracy", kShared},
    {"showChartGeorefMeterTitle", &UiCopy::showChartGeorefMeterTitle,
     "Georef: ±m (accuracy / residual)", "Привязка: ±м (accuracy / residual)"},
    {"showChartGeorefMeterY", &UiCopy::showChartGeorefMeterY, "meters", kOwn},
    {"showChartGeorefCountTitle", &UiCopy::showChartGeorefCountTitle,
     "Georef: anchors (transform changes)", "Привязка: якоря (смена transform)"},
    {"showChartGeorefCountY", &UiCopy::showChartGeorefCountY, "count", "шт."},
    {"showChartXChangeOrder", &UiCopy::showChartXChangeOrder, "changes in order", kOwn},
    {"showChartChangesInOrder", &UiCopy::showChartChangesInOrder, "changes in order: ", kOwn},
    {"showChartGeorefKpMeterTitle", &UiCopy::showChartGeorefKpMeterTitle,
     "Controls/finish: ±m (acc / res)", "КП/финиш: ±м (acc / res)"},
    {"showChartGeorefKpRes", &UiCopy::showChartGeorefKpRes, "KP/F res", "res КП/F"},
    {"showChartGeorefKpAcc", &UiCopy::showChartGeorefKpAcc, "KP/F acc", "acc КП/F"},
    {"showChartGeorefResAll", &UiCopy::showChartGeorefResAll, "res all", "res все"},
    {"showChartGeorefAccAll", &UiCopy::showChartGeorefAccAll, "acc all", "acc все"},
    {"showChartGeorefResTransform", &UiCopy::showChartGeorefResTransform, "res transform", kShared},
    {"showChartGeorefAccTransform", &UiCopy::showChartGeorefAccTransform, "acc transform", kShared},
    {"showChartGeorefTransformAnchors", &UiCopy::showChartGeorefTransformAnchors, "in transform",
     kOwn},
    {"showChartGeorefTotalAnchors", &UiCopy::showChartGeorefTotalAnchors, "all S/F/L", kOwn},
    {"showNeedGpsTrack", &UiCopy::showNeedGpsTrack, "Need a GPS track for the chart",
     "Нужен GPS-трек для графика"},
    {"showNeedMetric", &UiCopy::showNeedMetric, "No metric data for the chart",
     "Нет данных показателя для графика"},
    {"showNeedCompassLog", &UiCopy::showNeedCompassLog, "No compass deviation events",
     "Нет записанных отклонений компаса"},
    {"showNeedLandmarkFind", &UiCopy::showNeedLandmarkFind, "No landmark find attempts yet",
     "Нет попыток поиска ориентиров"},
    {"showNeedGeorefKp", &UiCopy::showNeedGeorefKp,
     "Need control/finish split times and a GPS track", "Нужны split times КП/финиша и GPS-трек"},
    {"showNeedGeorefTransform", &UiCopy::showNeedGeorefTransform, "No logged transform changes",
     "Нет записанных смен transform"},
    {"playBtnTracks", &UiCopy::playBtnTracks, "Play:track", "Play:трек"},
    {"playBtnCancel", &UiCopy::playBtnCancel, "Cancel", kShared},
    {"playbackNeedFinishTime", &UiCopy::playbackNeedFinishTime,
     "Need T_finish > 0 (finish time / track)", "Нужно T_finish > 0 (время финиша / трек)"},
    {"drawRouteLabel", &UiCopy::drawRouteLabel, "Draw", "Нарисовать"},
    {"gpsFitLabel", &UiCopy::gpsFitLabel, "GPS fit", "Подгонка GPS"},
    {"playFromControlLabel", &UiCopy::playFromControlLabel, "Start from", "Старт с"},
    {"huntSummaryTitle", &UiCopy::huntSummaryTitle, "Hunt summary", "Сводка Hunt"},
    {"huntSummaryColLm", &UiCopy::huntSummaryColLm, "LM", kShared},
    {"huntSummaryColStatus", &UiCopy::huntSummaryColStatus, "Status", kOwn},
    {"huntSummaryColAttempts", &UiCopy::huntSummaryColAttempts, "Att.", kOwn},
    {"huntSummaryColMisses", &UiCopy::huntSummaryColMisses, "Miss", kOwn},
    {"huntSummaryColOrder", &UiCopy::huntSummaryColOrder, "Order", kOwn},
    {"huntSummaryColFoundAt", &UiCopy::huntSummaryColFoundAt, "Found, s", kShared},
    {"huntSummaryColHitRes", &UiCopy::huntSummaryColHitRes, "Hit, m", kShared},
    {"huntSummaryColMissExcess", &UiCopy::huntSummaryColMissExcess, "Excess, m", kShared},
    {"huntSummaryEmpty", &UiCopy::huntSummaryEmpty, "No planned landmarks for summary",
     "Нет planned LM для сводки"},
    {"huntOrderSectionLabel", &UiCopy::huntOrderSectionLabel, "Landmark hunt find",
     "Поиск ориентиров (Hunt)"},
    {"huntOrderAnyLabel", &UiCopy::huntOrderAnyLabel, "Any order", "Любой порядок"},
    {"huntOrderAnyHint", &UiCopy::huntOrderAnyHint,
     "Find is evaluated for the aimed-at pending landmark.",
     "Find по наведённому квадрату среди pending LM."},
    {"huntOrderSequentialLabel", &UiCopy::huntOrderSequentialLabel, "In order (L#1 → L#2 …)",
     "По порядку (L#1 → L#2 …)"},
    {"huntOrderSequentialHint", &UiCopy::huntOrderSequentialHint,
     "Find counts only for the next pending landmark.",
     "Find засчитывается только для следующего pending LM."},
    {"settingsTitle", &UiCopy::settingsTitle, "Settings", "Настройки"},
    {"georefMaxOrderLabel", &UiCopy::georefMaxOrderLabel, "Georef anchors (max)",
     "Якорей привязки (max)"},
    {"georefMaxOrderHint", &UiCopy::georefMaxOrderHint,
     "2 — pair only; 3–5 — multi-anchor (Ok=1, Weak=0.35). At 5 — RANSAC. Weak GPS expands the "
     "set.",
     "2 — только пара; 3–5 — multi-anchor (Ok=1, Weak=0.35). При 5 — RANSAC. Слабый GPS расширяет "
     "набор."},
    {"georefRobustFitLabel", &UiCopy::georefRobustFitLabel, "Robust georef fit (IRLS)",
     "Robust-привязка (IRLS)"},
    {"georefRobustFitHint", &UiCopy::georefRobustFitHint,
     "3+ anchors: down-weight outliers; at 5 — RANSAC over pairs. Off — plain weighted fit only.",
     "3+ якоря: снижение веса выбросов; при 5 — RANSAC по парам. Выключить — только взвешенный "
     "fit."},
    {"memoryRecallRadiusLabel", &UiCopy::memoryRecallRadiusLabel, "Memory: match radius (px)",
     "Память: радиус совпадения (px)"},
    {"memoryRecallRadiusHint", &UiCopy::memoryRecallRadiusHint,
     "CP09: reference neighborhood in image pixels (default 2).",
     "CP09: окрестность эталона в пикселях изображения (по умолчанию 2)."},
    {"trackTailSecondsLabel", &UiCopy::trackTailSecondsLabel, "Track tail (sec)",
     "Хвост пути (сек)"},
    {"trackTailSecondsHint", &UiCopy::trackTailSecondsHint,
     "< 0 — full path; 0 — hide; > 0 — last N seconds",
     "< 0 — весь путь; 0 — не показывать; > 0 — последние N секунд"},
    {"compassDeviationThresholdLabel", &UiCopy::compassDeviationThresholdLabel,
     "Compass deviation threshold (°)", "Порог отклонения компаса (°)"},
    {"compassDeviationThresholdHint", &UiCopy::compassDeviationThresholdHint,
     "GPS track: .kvt logs only |compass north − map north| above the threshold (default 3°). With "
     "true-north mode, declination is removed. + clockwise, − counterclockwise.",
     "GPS-трек: в .kvt пишутся только |север компаса − север карты| выше порога (по умолчанию 3°). "
     "При «истинном севере» сравнение без склонения. + по часовой, − против."},
    {"compassUseTrueNorthLabel", &UiCopy::compassUseTrueNorthLabel, "True north (declination)",
     "Истинный север (склонение)"},
    {"compassUseTrueNorthHint", &UiCopy::compassUseTrueNorthHint,
     "Needle and deviation log: magnetic − WMM declination (needs GPS). Off = magnetic north.",
     "Стрелка и лог отклонений: магнитный − склонение WMM (нужен GPS). Выкл. = магнитный север."},
    {"labelStretch", &UiCopy::labelStretch, "Stretch lp %", "Удлинение lp %"},
    {"stretchLpHint", &UiCopy::stretchLpHint, "Single constant for Brownian (default 20)",
     "Единая константа для Brownian (по умолчанию 20)"},
    {"playShowMapSettingsTitle", &UiCopy::playShowMapSettingsTitle, "Play / Show map",
     "Play / Show карта"},
    {"playbackDurationTitle", &UiCopy::playbackDurationTitle, "Play duration (min:sec)",
     "Длительность Play (мин:сек)"},
    {"labelMin", &UiCopy::labelMin, "min", "мин"},
    {"labelSec", &UiCopy::labelSec, "sec", "сек"},
    {"rgSpeedColorsLabel", &UiCopy::rgSpeedColorsLabel, "Speed colours (pace)",
     "Цвет скорости (pace)"},
    {"rgGreenPaceLabel", &UiCopy::rgGreenPaceLabel, "Green pace (min/km)", "Зелёный pace (мин/км)"},
    {"rgRedPaceLabel", &UiCopy::rgRedPaceLabel, "Red pace (min/km)", "Красный pace (мин/км)"},
    {"rgTickSecLabel", &UiCopy::rgTickSecLabel, "Dots every N s (0 = off)",
     "Точки каждые N с (0 = выкл.)"},
    {"rgRunnerDisksLabel", &UiCopy::rgRunnerDisksLabel, "RG runner disks", "Бегуны как диски (RG)"},
    {"cancel", &UiCopy::cancel, "Cancel", "Отмена"},
    {"apply", &UiCopy::apply, "Apply", "Применить"},
    {"exchangeFolderTitle", &UiCopy::exchangeFolderTitle, "Exchange folder (export / import)",
     "Папка обмена (экспорт / импорт)"},
    {"exchangeFolderDefault", &UiCopy::exchangeFolderDefault, "Downloads (default)",
     "Загрузки (по умолчанию)"},
    {"exchangeFolderHint", &UiCopy::exchangeFolderHint,
     "If unset, Downloads is used. You can pick another folder in the file dialog.",
     "Если не задана — используются Загрузки. В диалоге можно выбрать другую папку."},
    {"exchangeFolderChoose", &UiCopy::exchangeFolderChoose, "Choose folder", "Выбрать папку"},
    {"exchangeFolderReset", &UiCopy::exchangeFolderReset, "Reset to Downloads",
     "Сбросить на Загрузки"},
    {"paramsTableTitle", &UiCopy::paramsTableTitle, "Course params", "Параметры курса"},
    {"paramsColOrder", &UiCopy::paramsColOrder, "#", "№"},
    {"paramsColNumber", &UiCopy::paramsColNumber, "Code", "Факт. №"},
    {"paramsColTime", &UiCopy::paramsColTime, "Time", "Время"},
    {"paramsGpsClockHint", &UiCopy::paramsGpsClockHint,
     "S: absolute clock hh:mm:ss (date from GPS track). KP/F: from start, increasing. 00:00:00 = "
     "unset",
     "S: абсолютное время чч:мм:сс (дата с GPS-трека). КП и финиш — от старта, по возрастанию. "
     "00:00:00 — не задано"},
    {"paramsStartClockInvalid", &UiCopy::paramsStartClockInvalid,
     "Start: clock hh:mm:ss (hours 0–23)", "Старт: часы чч:мм:сс (часы 0–23)"},
    {"distanceKmLabel", &UiCopy::distanceKmLabel, "Distance (km)", "Дистанция (км)"},
    {"scatteringHint", &UiCopy::scatteringHint, "Each athlete has their own printed-KP order",
     "У каждого участника свой порядок фактических КП"},
    {"protocolImportAction", &UiCopy::protocolImportAction, "From protocol", "Из протокола"},
    {"protocolImportTitle", &UiCopy::protocolImportTitle, "Split protocol", "Протокол сплитов"},
    {"protocolUrlLabel", &UiCopy::protocolUrlLabel, "URL", kShared},
    {"protocolAthleteLabel", &UiCopy::protocolAthleteLabel, "Surname, name", "Фамилия, имя"},
    {"protocolGroupLabel", &UiCopy::protocolGroupLabel, "Group (optional)",
     "Группа (необязательно)"},
    {"metricImportTitle", &UiCopy::metricImportTitle, "Import GPX / FIT", "Импорт GPX / FIT"},
    {"metricImportHints", &UiCopy::metricImportHints, "File summary", kOwn},
    {"metricImportAlways", &UiCopy::metricImportAlways, "Always (track / elevation)", kOwn},
    {"metricImportOptional", &UiCopy::metricImportOptional, "Optional", kOwn},
    {"metricImportEmpty", &UiCopy::metricImportEmpty, "No known channels in file",
     "В файле нет известных каналов"},
    {"gpsDiagnosticsTitle", &UiCopy::gpsDiagnosticsTitle, "GPS diagnostics", "Диагностика GPS"},
    {"gpsDiagnosticsTrust", &UiCopy::gpsDiagnosticsTrust, "Trust", kOwn},
    {"gpsTrustLevelLost", &UiCopy::gpsTrustLevelLost, "Lost", kOwn},
    {"gpsDiagnosticsAccuracy", &UiCopy::gpsDiagnosticsAccuracy, "Accuracy", kOwn},
    {"gpsDiagnosticsAge", &UiCopy::gpsDiagnosticsAge, "Fix age", kOwn},
    {"gpsDiagnosticsReason", &UiCopy::gpsDiagnosticsReason, "Reason", kOwn},
    {"gpsDiagnosticsCompassFlat", &UiCopy::gpsDiagnosticsCompassFlat, "Phone flat", kOwn},
    {"gpsDiagnosticsMagAcc", &UiCopy::gpsDiagnosticsMagAcc, "Magnetometer accuracy", kOwn},
    {"magAccUnknown", &UiCopy::magAccUnknown, "unknown", kOwn},
    {"no", &UiCopy::no, "no", kOwn},
    {"gpsDiagnosticsOpenAppSettings", &UiCopy::gpsDiagnosticsOpenAppSettings, "App settings", kOwn},
    {"gpsDiagnosticsOpenLocationSettings", &UiCopy::gpsDiagnosticsOpenLocationSettings,
     "Location settings", kOwn},
    {"compassCalibrateTitle", &UiCopy::compassCalibrateTitle, "Compass calibration",
     "Калибровка компаса"},
    {"compassCalibrateHint", &UiCopy::compassCalibrateHint,
     "Move the phone in a figure-8, then hold it flat for 3 seconds.", kOwn},
    {"compassCalibrateFlatNeeded", &UiCopy::compassCalibrateFlatNeeded, "Keep the phone flat",
     "Держите телефон горизонтально"},
    {"compassCalibrateSkip", &UiCopy::compassCalibrateSkip, "Skip", kOwn},
    {"compassCalibrateDoneToast", &UiCopy::compassCalibrateDoneToast, "Compass calibrated",
     "Компас откалиброван"},
    {"helpNow", &UiCopy::helpNow, "Now", "Сейчас"},
    {"helpYouCan", &UiCopy::helpYouCan, "You can", "Можно"},
    {"helpNext", &UiCopy::helpNext, "Next", "Дальше"},
    {"helpBack", &UiCopy::helpBack, "Back", "Назад"},
    {"helpCompass", &UiCopy::helpCompass, "Compass", "Компас"},
    {"compassDesktopHelp", &UiCopy::compassDesktopHelp,
     "Desktop has no magnetometer: compass border stays red; north is set approximately from "
     "Start/Finish GPS anchors.",
     kOwn},
    {"sessionRestoredStatus", &UiCopy::sessionRestoredStatus, "Session restored",
     "Сессия восстановлена"},
    {"gpsDesktopTrackIncomplete", &UiCopy::gpsDesktopTrackIncomplete,
     "Desktop: GPS track closed (too few points for finish)",
     "На десктопе GPS-трек закрыт (мало точек для финиша)"},
    {"statusNeedStartFinish", &UiCopy::statusNeedStartFinish, "Set Start and Finish",
     "Задайте Старт и Финиш"},
    {"statusParamsSynced", &UiCopy::statusParamsSynced, "Params synced to course",
     "Параметры синхронизированы с курсом"},
    {"statusStartFixed", &UiCopy::statusStartFixed, "Start fixed", "Старт зафиксирован"},
    {"statusStartRemoved", &UiCopy::statusStartRemoved, "Start removed", "Старт удалён"},
    {"statusFinishFixed", &UiCopy::statusFinishFixed, "Finish fixed", "Финиш зафиксирован"},
    {"statusFinishMarked", &UiCopy::statusFinishMarked, "Finish marked", "Финиш отмечен"},
    {"statusFinishRemoved", &UiCopy::statusFinishRemoved, "Finish removed", "Финиш удалён"},
    {"statusControlRemoved", &UiCopy::statusControlRemoved, "Control removed", "КП удалён"},
    {"busyImportingPackage", &UiCopy::busyImportingPackage, "Importing the package…",
     "Импорт пакета…"},
    {"busyOpeningSession", &UiCopy::busyOpeningSession, "Opening the session…", "Открытие сессии…"},
    {"busySaving", &UiCopy::busySaving, "Saving…", "Сохранение…"},
    {"busyReadingSavedSession", &UiCopy::busyReadingSavedSession, "Reading the saved session…",
     "Чтение сохранённой сессии…"},
    {"busyWorking", &UiCopy::busyWorking, "Working…", "Выполняется…"},
};

// Looks for one Cyrillic letter anywhere, which is enough to tell a translation from leftover
// English. A mixed text such as "Нет planned LM для сводки" counts as Cyrillic, while "Show…" does
// not, because its ellipsis is encoded as E2 80 A6. The scan needs no UTF-8 decoding: continuation
// bytes lie in 0x80 to 0xBF and so cannot be mistaken for the lead bytes sought here.
bool hasCyrillic(std::string_view text) {
    // U+0400..U+04FF start with the UTF-8 lead byte 0xD0 or 0xD1.
    for (char c : text) {
        // Where plain char is signed, the byte 0xD0 reads as -48 and would not equal the int 0xD0,
        // which is 208. Without this cast the search would find nothing on such platforms.
        const auto byte = static_cast<unsigned char>(c);
        // The Russian alphabet is split over these two lead bytes: А (U+0410) is D0 90 and я
        // (U+044F) is D1 8F. Testing for one of them alone would miss words made wholly of letters
        // from the other half.
        if (byte == 0xD0 || byte == 0xD1) {
            return true;
        }
    }
    // Also the result for an empty text, so an empty translation cannot pass as a Cyrillic one.
    return false;
}

// Guards the table rather than the texts. The per-language test below can check no more than the
// rows it is given, so a row lost or pasted twice has to be noticed here.
TEST(UiCopyTest, TableCoversEveryGetterOnce) {
    // Holds views into the literals of the table, so nothing is copied; the set compares the
    // characters, not the addresses.
    std::set<std::string_view> names;
    for (const Row& row : kRows) {
        // insert returns a pair whose second part is false when the name was already present. The
        // name is printed with the failure, so a row that was copied and not renamed is easy to
        // find.
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
    }
    // A fixed count kept by hand: adding or removing a getter means changing the table and this
    // number together. Because it counts distinct names, a duplicate in a table of 155 rows would
    // leave 154 here and fail as well.
    EXPECT_EQ(names.size(), 155u);
}

// Runs each row through both languages. English is compared exactly in all cases; how strictly
// Russian is compared depends on the text or marker in the row.
TEST(UiCopyTest, EveryGetterGivesItsTextInBothLanguages) {
    const UiCopy en = UiCopy::of(HelpLang::en);
    const UiCopy ru = UiCopy::of(HelpLang::ru);
    for (const Row& row : kRows) {
        // All rows run through the same few checks, so the line of a failure says nothing about
        // which getter is wrong. The trace adds the row name to failures until the end of this
        // iteration.
        SCOPED_TRACE(row.name);
        // The inner parentheses are required: a function call binds tighter than .*, so without
        // them the compiler would try to call row.getter as an ordinary function.
        const std::string_view english = (en.*row.getter)();
        const std::string_view russian = (ru.*row.getter)();
        EXPECT_EQ(english, row.en);
        // Not covered by the comparison above it: a row whose expected text was left empty would
        // agree with a getter that returns nothing, and this check would still fail.
        EXPECT_FALSE(english.empty());
        // Matters most for the shared and exact branches below, where an empty result could match
        // an equally empty expectation.
        EXPECT_FALSE(russian.empty());
        // Wrapped in a string_view so that the comparisons with the markers look at characters.
        // Comparing the raw const char* values would compare addresses, and whether equal literals
        // share one address is up to the compiler.
        const std::string_view expected = row.ru;
        if (expected == kShared) {
            // Compared with the getter's own English result, so Russian must repeat it unchanged.
            // The choice belongs to the getter and not to the word: playBtnCancel keeps "Cancel"
            // in Russian, while cancel turns the same English into "Отмена".
            EXPECT_EQ(russian, english);
        } else if (expected == kOwn) {
            // An untranslated getter would hand the English text to a Russian user.
            EXPECT_TRUE(hasCyrillic(russian)) << russian;
        } else {
            // Exact match, so a change of wording in UiCopy has to be made in the row too. This is
            // also the branch that catches two Russian texts swapped between getters, which the
            // Cyrillic check would let through.
            EXPECT_EQ(russian, expected);
        }
    }
}

// A size past a bound in the screen's language: what was refused, which part, its size when
// known and the bound, in megabytes with the language's decimal point and unit, never in bytes.
TEST(UiCopyTest, SizeRefusalsAreToldInMegabytesInTheScreensLanguage) {
    using Step = UiCopy::SizeRefusedStep;
    // The arguments are the message, the part, the size in bytes and the bound. 90,539,290 /
    // 1,048,576 is about 86.345, and the expected text says 86.4: sizes are rounded up to a tenth,
    // where rounding to the nearest would give 86.3. The bound, 64ull << 20, is 67,108,864 bytes
    // and reads as 64 MB with no decimal.
    const SizeBoundError sessionWritten("session.json for .kvt would take 86.4 MB, more than 64 MB",
                                        "session.json", 90'539'290, 64ull << 20);
    // One byte over the bound, the smallest excess there is. Rounding up makes it 256.1 MB, so the
    // sentence does not claim that 256 MB is more than 256 MB.
    const SizeBoundError mapWritten("map_image.jpg for .kvt would take 256.1 MB, more than 256 MB",
                                    "map_image.jpg", (256ull << 20) + 1, 256ull << 20);
    // With no size to quote, the sentence changes shape: it says that the session takes more than
    // the 64 MB, instead of naming a size and then the bound.
    const SizeBoundError sessionRead("session.json in .kvt exceeds 64 MB", "session.json",
                                     std::nullopt, 64ull << 20);
    // An exact number of megabytes, so it is told as 70 MB and not 70.0 MB. This part, together
    // with the importFile step, also brings the advice to export a shorter part or split the file;
    // the picked files in the next test use the same step without that advice.
    const SizeBoundError payload("Payload takes 70 MB, more than 64 MB.", "payload", 70ull << 20,
                                 64ull << 20);
    // A part name with no wording of its own. The sentence falls back to "данные" and a plain
    // "допустимо не больше" instead of showing the name extra.bin to the user.
    const SizeBoundError unnamed("part too large", "extra.bin", 3ull << 20, 1ull << 20);
    // One refusal in one language. Step and part choose the words between them: session.json
    // "would take" its size when a package is being written for export, but "takes" it when the
    // package is being read.
    struct Case {
        const char* name;
        HelpLang lang;
        Step step;
        // Not owned. Several cases point at the same error, for instance the written session in
        // English and Russian, and the errors must therefore be declared before the table and
        // outlive the loop.
        const SizeBoundError* error;
        const char* expected;
    };
    // The same error appears under different steps and languages, so a wrong sentence can be
    // traced to one of them. Russian rows also pin the decimal comma and the unit: 86,4 МБ against
    // 86.4 MB.
    const Case cases[]{
        {"export session en", HelpLang::en, Step::exportPackage, &sessionWritten,
         "Export refused: the session would take 86.4 MB, more than the 64 MB a package can "
         "carry."},
        {"export session ru", HelpLang::ru, Step::exportPackage, &sessionWritten,
         "Экспорт отклонён: сессия заняла бы 86,4 МБ, а пакет вмещает сессию не больше 64 МБ."},
        {"export map ru", HelpLang::ru, Step::exportPackage, &mapWritten,
         "Экспорт отклонён: карта заняла бы 256,1 МБ, а пакет вмещает карту не больше 256 МБ."},
        {"upload map en", HelpLang::en, Step::uploadPackage, &mapWritten,
         "Upload refused: the map would take 256.1 MB, more than the 256 MB a package can carry."},
        {"upload session ru", HelpLang::ru, Step::uploadPackage, &sessionWritten,
         "Отправка отклонена: сессия заняла бы 86,4 МБ, а пакет вмещает сессию не больше 64 МБ."},
        // The reader stops at the bound, so it never learns the size.
        {"import package en", HelpLang::en, Step::importPackage, &sessionRead,
         "Import refused: the session in the package takes more than the 64 MB a package can "
         "carry."},
        {"import package ru", HelpLang::ru, Step::importPackage, &sessionRead,
         "Импорт отклонён: сессия в пакете занимает больше 64 МБ — больше, чем вмещает пакет."},
        {"import file en", HelpLang::en, Step::importFile, &payload,
         "Import refused: the file takes 70 MB, more than the 64 MB an activity file may take. "
         "Export a shorter part of the activity, or split the file, and load that instead."},
        {"import file ru", HelpLang::ru, Step::importFile, &payload,
         "Импорт отклонён: файл занимает 70 МБ, а файл активности может занимать не больше "
         "64 МБ. Экспортируйте более короткую часть активности или разделите файл и загрузите "
         "эту часть."},
        {"unnamed part ru", HelpLang::ru, Step::importPackage, &unnamed,
         "Импорт отклонён: данные занимают 3 МБ, а допустимо не больше 1 МБ."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No file name is passed, so the subject of the sentence comes from the part alone. The
        // UiCopy made by of is a temporary, which lives until the comparison has been made.
        EXPECT_EQ(UiCopy::of(c.lang).sizeRefusal(c.step, *c.error), c.expected);
    }
}

// A whole file over its bound: a file picked in a dialog, named when its name is known, and a map
// image downloaded from the catalogue, whose size is unknown when the transport stopped at the
// bound.
TEST(UiCopyTest, WholeFileSizeRefusalsNameTheFileAndTellMegabytes) {
    using Step = UiCopy::SizeRefusedStep;
    // Kept in a variable because it is used twice: as the size in the error, and as digits
    // searched for in the finished text at the end of the test.
    const std::uint64_t picked = kMaxPickedFileBytes + 1;  // just over: never shown as the bound
    // The file name in this message is not where the sentence gets its name. The import cases
    // below use this same error and expect big.kvt, which is the name handed to sizeRefusal.
    const SizeBoundError pickedFile("big.png is larger than 512 MB and cannot be opened",
                                    kPickedFilePart, picked, kMaxPickedFileBytes);
    // Stands for a transfer stopped at the bound, so the size is nullopt and the text can say no
    // more than that the image takes over 256 MB.
    const SizeBoundError imageCut("Download failed: Image larger than 256 MB", "skarbo image",
                                  std::nullopt, 256ull << 20);
    // The same part and bound as the cut download, now with a known size. Exactly 300 MB is told
    // without a decimal, and the pair shows that the known size alone switches the sentence form.
    const SizeBoundError imageWhole("Download failed: Image larger than 256 MB", "skarbo image",
                                    300ull << 20, 256ull << 20);
    // Extends the case of the previous test with a file name, since a picked file can be named to
    // the user while the parts inside a package are described by what they are.
    struct Case {
        const char* name;
        HelpLang lang;
        Step step;
        const SizeBoundError* error;
        // An empty string means that the name is not known. The text then says "the file" or
        // "файл", as in the photo cases, rather than leaving a gap before "takes". The download
        // cases leave it empty too and speak of the map image.
        const char* fileName;
        const char* expected;
    };
    // Three steps share one error here, and each opens differently: "Map not loaded", "Import
    // refused" and "File not opened". The rest of the English sentence stays the same apart from
    // the file name.
    const Case cases[]{
        {"map pick en", HelpLang::en, Step::loadMap, &pickedFile, "big.png",
         "Map not loaded: big.png takes 512.1 MB, more than the 512 MB a file may take."},
        {"map pick ru", HelpLang::ru, Step::loadMap, &pickedFile, "big.png",
         "Карта не загружена: big.png занимает 512,1 МБ, а открыть можно не больше 512 МБ."},
        {"import pick en", HelpLang::en, Step::importFile, &pickedFile, "big.kvt",
         "Import refused: big.kvt takes 512.1 MB, more than the 512 MB a file may take."},
        {"import pick ru", HelpLang::ru, Step::importFile, &pickedFile, "big.kvt",
         "Импорт отклонён: big.kvt занимает 512,1 МБ, а открыть можно не больше 512 МБ."},
        {"photo pick en", HelpLang::en, Step::openFile, &pickedFile, "",
         "File not opened: the file takes 512.1 MB, more than the 512 MB a file may take."},
        {"photo pick ru", HelpLang::ru, Step::openFile, &pickedFile, "",
         "Файл не открыт: файл занимает 512,1 МБ, а открыть можно не больше 512 МБ."},
        {"download cut en", HelpLang::en, Step::downloadMap, &imageCut, "",
         "Download refused: the map image takes more than the 256 MB a map download may take."},
        {"download cut ru", HelpLang::ru, Step::downloadMap, &imageCut, "",
         "Скачивание отклонено: изображение карты занимает больше 256 МБ — больше, чем можно "
         "скачать."},
        {"download whole en", HelpLang::en, Step::downloadMap, &imageWhole, "",
         "Download refused: the map image takes 300 MB, more than the 256 MB a map download may "
         "take."},
        {"download whole ru", HelpLang::ru, Step::downloadMap, &imageWhole, "",
         "Скачивание отклонено: изображение карты занимает 300 МБ, а скачать можно не больше "
         "256 МБ."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stored first because it is checked twice, once as a whole and once for digits it must
        // not contain.
        const std::string text = UiCopy::of(c.lang).sizeRefusal(c.step, *c.error, c.fileName);
        EXPECT_EQ(text, c.expected);
        // Looks for the plain byte count of the picked file, without separators. The comparison
        // above pins the present wording; this one states the rule behind it, so it still speaks
        // up if the expected sentences are edited to include raw bytes.
        EXPECT_EQ(text.find(std::to_string(picked)), std::string::npos);
    }
}

// Every bound and every size just over it in units that show it, in both languages: a bound
// under a megabyte in kilobytes, never as "0.1 MB", and a size one byte over a bound never as the
// bound itself. The server's answers over their bound, a package download among them, are told as
// the screen's own sentences.
TEST(UiCopyTest, SizeRefusalsTellEachBoundInUnitsThatShowIt) {
    using Step = UiCopy::SizeRefusedStep;
    // Units are binary although the texts write KB and MB: 64 KB is 65,536 bytes, and one byte
    // more, 65,537, reads as 64.1 KB.
    constexpr std::uint64_t kKiB = 1024;
    // 1,048,576 bytes. The bounds below lie on both sides of this value, and that is what decides
    // whether the sentence speaks in kilobytes or megabytes: 16 and 64 KB below it, 64 MB and more
    // above.
    constexpr std::uint64_t kMiB = kKiB * kKiB;
    // Both languages sit in one row because they are made from the same error. There is no name
    // field; the English sentence differs from row to row and serves as the label.
    struct Case {
        Step step;
        std::string part;
        // In bytes. The error's size is derived from it in the loop, so a row cannot hold a size
        // that disagrees with its bound.
        std::uint64_t bound;
        // True gives the error a size one byte over the bound, and false gives it none. The
        // package and the 16 KB answer appear both ways, which covers the two sentence forms for
        // one step.
        bool sizeKnown;
        const char* en;
        const char* ru;
    };
    // The receiveAnswer step appears with a bound of 16 KB and one of 256 MB, so the unit follows
    // the bound and not the step. Parts met in the earlier tests return here at one byte over: the
    // session reads 64.1 MB, the map 256.1 MB.
    const Case cases[]{
        {Step::downloadPackage, "package", 64 * kKiB, true,
         "Download refused: the package takes 64.1 KB, more than the 64 KB a package download "
         "may take.",
         "Скачивание отклонено: пакет занимает 64,1 КБ, а скачать можно не больше 64 КБ."},
        {Step::downloadPackage, "package", 64 * kKiB, false,
         "Download refused: the package takes more than the 64 KB a package download may take.",
         "Скачивание отклонено: пакет занимает больше 64 КБ — больше, чем можно скачать."},
        {Step::receiveAnswer, "answer", 16 * kKiB, true,
         "Answer refused: the server's answer takes 16.1 KB, more than the 16 KB an answer may "
         "take.",
         "Ответ отклонён: ответ сервера занимает 16,1 КБ, а принять можно не больше 16 КБ."},
        {Step::receiveAnswer, "answer", 16 * kKiB, false,
         "Answer refused: the server's answer takes more than the 16 KB an answer may take.",
         "Ответ отклонён: ответ сервера занимает больше 16 КБ — больше, чем можно принять."},
        {Step::importPackage, "extra.bin", 16 * kKiB, true,
         "Import refused: the data takes 16.1 KB, more than the 16 KB allowed.",
         "Импорт отклонён: данные занимают 16,1 КБ, а допустимо не больше 16 КБ."},
        {Step::exportPackage, "session.json", 64 * kMiB, true,
         "Export refused: the session would take 64.1 MB, more than the 64 MB a package can "
         "carry.",
         "Экспорт отклонён: сессия заняла бы 64,1 МБ, а пакет вмещает сессию не больше 64 МБ."},
        {Step::importPackage, "map_image.jpg", 256 * kMiB, true,
         "Import refused: the map in the package takes 256.1 MB, more than the 256 MB a package "
         "can carry.",
         "Импорт отклонён: карта в пакете занимает 256,1 МБ, а пакет вмещает карту не больше "
         "256 МБ."},
        {Step::receiveAnswer, "answer", 256 * kMiB, false,
         "Answer refused: the server's answer takes more than the 256 MB an answer may take.",
         "Ответ отклонён: ответ сервера занимает больше 256 МБ — больше, чем можно принять."},
        {Step::loadMap, kPickedFilePart, 512 * kMiB, true,
         "Map not loaded: the file takes 512.1 MB, more than the 512 MB a file may take.",
         "Карта не загружена: файл занимает 512,1 МБ, а открыть можно не больше 512 МБ."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.en);
        // The size is wrapped in std::optional because the two branches of the conditional need a
        // common type, and a bare integer and std::nullopt have none. The message is the same for
        // all rows while the expected sentences differ, so the wording has to come from the step,
        // the part, the size and the bound.
        const SizeBoundError error(
            "over", c.part, c.sizeKnown ? std::optional(c.bound + 1) : std::nullopt, c.bound);
        // No file name is given, which is why the loadMap row with the picked-file part expects
        // "the file" here, though the previous test had big.png in the same sentence.
        EXPECT_EQ(UiCopy::of(HelpLang::en).sizeRefusal(c.step, error), c.en);
        EXPECT_EQ(UiCopy::of(HelpLang::ru).sizeRefusal(c.step, error), c.ru);
    }
}

// Checks the language twice: as the value that lang reports, and as the text that a getter gives.
// A UiCopy that stored the right language but read its texts from the wrong one would pass the
// first pair and fail the second.
TEST(UiCopyTest, KeepsItsLanguage) {
    EXPECT_EQ(UiCopy::of(HelpLang::ru).lang(), HelpLang::ru);
    EXPECT_EQ(UiCopy::of(HelpLang::en).lang(), HelpLang::en);
    // Chosen texts differ between the languages; a getter with a shared text would prove nothing
    // here.
    EXPECT_EQ(UiCopy::of(HelpLang::en).sessionRestoredStatus(), "Session restored");
    EXPECT_EQ(UiCopy::of(HelpLang::ru).sessionRestoredStatus(), "Сессия восстановлена");
}

// Covers the texts put together from arguments, with the values picked at the points where a
// sentence gains or loses a part: zero and non-zero counts, missing names, unknown accuracy and
// negative time left.
TEST(UiCopyTest, FormattersBuildTheirMessages) {
    const UiCopy en = UiCopy::of(HelpLang::en);
    const UiCopy ru = UiCopy::of(HelpLang::ru);
    // Selects the closing advice of the over-session messages, here to take a shorter recording or
    // fewer channels. The first sentence, with the size or the number of values, does not depend
    // on it.
    constexpr auto activity = UiCopy::OverSessionImport::activity;
    // Ends the same messages with the advice to import the package at the hub. 70,000,000 bytes is
    // about 66.76 MB and is told as 66.8.
    constexpr auto package = UiCopy::OverSessionImport::package;
    // Unlike the other tables, this one stores results and not arguments, since the formatters
    // take different parameters and could not share one argument list.
    struct Case {
        // A label written by hand for the failure output. It is not checked against the call
        // beside it, so the two have to be edited together.
        const char* call;
        // Filled while the table is being built, so all formatters have run before the first
        // comparison. It holds its own copy of the text, which therefore outlasts whatever the
        // call returned.
        std::string actual;
        const char* expected;
    };
    // Values in the session limit are grouped by thousands, so 6'500'001 reads 6 500 001 and 999
    // stays as it is, while the point count 1200 of an import is not grouped. Accuracy is rounded
    // to whole metres with halves going up: 12.4 gives ±12 and 12.5 gives ±13; a missing or NaN
    // accuracy is left out. A track age of 0 drops the "ago" part. The closed-track texts end in a
    // space, and that space is part of the expected text. For heldCourseWaits the arguments are
    // the control count, start, finish and whether the map is georeferenced; a count of 0 is not
    // listed.
    const Case cases[]{
        {"gpsDesktopTrackClosed(false, 0) en", en.gpsDesktopTrackClosed(false, 0),
         "Desktop: GPS track closed; finish = last point. "},
        {"gpsDesktopTrackClosed(true, 2) en", en.gpsDesktopTrackClosed(true, 2),
         "Desktop: GPS track closed; finish = last point. KPs without split time dropped (2). "
         "S/F GPS taken from first and last track points. "},
        {"gpsDesktopTrackClosed(true, 0) ru", ru.gpsDesktopTrackClosed(true, 0),
         "На десктопе GPS-трек закрыт: финиш = последняя точка. GPS S/F взяты из первой и "
         "последней точек трека. "},
        {"gpsDesktopTrackClosed(false, 1) ru", ru.gpsDesktopTrackClosed(false, 1),
         "На десктопе GPS-трек закрыт: финиш = последняя точка. КП без времени от старта "
         "отброшены (1). "},
        {"metricImportDone en", en.metricImportDone(5, "GPX", 1200),
         "Imported GPX: 1200 pts, 5 channels"},
        {"metricImportDone ru", ru.metricImportDone(5, "GPX", 1200),
         "Импорт GPX: 1200 точек, каналов 5"},
        {"importOverSessionBytes en", en.importOverSessionBytes(90'539'290, 64ull << 20, activity),
         "Import refused: the session would take 86.4 MB, and one session holds at most 64 MB. "
         "Take a shorter recording or fewer channels."},
        {"importOverSessionBytes ru", ru.importOverSessionBytes(90'539'290, 64ull << 20, activity),
         "Импорт отклонён: сессия заняла бы 86,4 МБ, а одна сессия вмещает не больше 64 МБ. "
         "Возьмите более короткую запись или меньше каналов."},
        // Rounded up: a session a byte over the bound never reads as the bound itself.
        {"importOverSessionBytes one byte over en",
         en.importOverSessionBytes((64ull << 20) + 1, 64ull << 20, activity),
         "Import refused: the session would take 64.1 MB, and one session holds at most 64 MB. "
         "Take a shorter recording or fewer channels."},
        {"importOverSessionValues en", en.importOverSessionValues(6'500'001, 6'000'000, activity),
         "Import refused: the session would hold 6 500 001 values, and one session holds at most "
         "6 000 000. Take a shorter recording or fewer channels."},
        {"importOverSessionValues ru", ru.importOverSessionValues(999, 6'000'000, activity),
         "Импорт отклонён: в сессии было бы 999 значений, а одна сессия вмещает не больше "
         "6 000 000. Возьмите более короткую запись или меньше каналов."},
        // A package has no recording to shorten: it fits alone, as a session of its own.
        {"importOverSessionBytes package en",
         en.importOverSessionBytes(70'000'000, 64ull << 20, package),
         "Import refused: the session would take 66.8 MB, and one session holds at most 64 MB. "
         "Import the package at the hub to open it as a session of its own."},
        {"importOverSessionBytes package ru",
         ru.importOverSessionBytes(70'000'000, 64ull << 20, package),
         "Импорт отклонён: сессия заняла бы 66,8 МБ, а одна сессия вмещает не больше 64 МБ. "
         "Импортируйте пакет в хабе, чтобы открыть его отдельной сессией."},
        {"importOverSessionValues package en",
         en.importOverSessionValues(6'000'001, 6'000'000, package),
         "Import refused: the session would hold 6 000 001 values, and one session holds at most "
         "6 000 000. Import the package at the hub to open it as a session of its own."},
        {"importOverSessionValues package ru",
         ru.importOverSessionValues(6'000'001, 6'000'000, package),
         "Импорт отклонён: в сессии было бы 6 000 001 значений, а одна сессия вмещает не больше "
         "6 000 000. Импортируйте пакет в хабе, чтобы открыть его отдельной сессией."},
        {"georefOutliersExcludedStatus en", en.georefOutliersExcludedStatus(2),
         "2 outlier(s) excluded"},
        {"georefOutliersExcludedStatus ru", ru.georefOutliersExcludedStatus(2),
         "Исключено выбросов: 2"},
        {"georefExpandedStatus none en", en.georefExpandedStatus(std::nullopt), "Georef expanded"},
        {"georefExpandedStatus L3 ru", ru.georefExpandedStatus("L3"), "Привязка расширена (L3)"},
        {"georefUpgradedStatus none en", en.georefUpgradedStatus(std::nullopt),
         "Georef upgraded (replaced weak anchor)"},
        {"georefUpgradedStatus L3 en", en.georefUpgradedStatus("L3"),
         "Georef upgraded (replaced weak anchor: L3)"},
        {"georefUpgradedStatus L3 ru", ru.georefUpgradedStatus("L3"),
         "Привязка улучшена (замена слабого якоря: L3)"},
        {"gpsAnchorTrackFallbackApplied weak 12.4 en",
         en.gpsAnchorTrackFallbackApplied("S", GpsTrustLevel::weak, 12.4, 0),
         "S: Lost GPS → nearest track point (Weak (±12 m))"},
        {"gpsAnchorTrackFallbackApplied ok 12.5 ru",
         ru.gpsAnchorTrackFallbackApplied("F", GpsTrustLevel::ok, 12.5, 7),
         "F: Lost GPS → ближайшая точка трека (Ok (±13 м), трек 7s назад)"},
        {"gpsAnchorTrackFallbackApplied bad, no accuracy en",
         en.gpsAnchorTrackFallbackApplied("L4", GpsTrustLevel::bad, std::nullopt, 3),
         "L4: Lost GPS → nearest track point (Bad, track 3s ago)"},
        {"gpsAnchorTrackFallbackApplied lost, NaN accuracy en",
         en.gpsAnchorTrackFallbackApplied("S", GpsTrustLevel::lost, std::nan(""), 0),
         "S: Lost GPS → nearest track point (Lost)"},
        {"gpsAnchorLost(0) en", en.gpsAnchorLost(0), "No fresh GPS"},
        {"gpsAnchorLost(5) ru", ru.gpsAnchorLost(5), "Нет свежего GPS (5s)"},
        {"statusControlN en", en.statusControlN(31), "Control 31"},
        {"statusControlN ru", ru.statusControlN(31), "КП 31"},
        {"heldCourseWaits one control en", en.heldCourseWaits(1, false, false, false),
         "The course held by GPS (1 control) waits for the map's georeference and is not shown "
         "yet. Once the map is georeferenced, Sync px places it on the map."},
        {"heldCourseWaits whole ru", ru.heldCourseWaits(5, true, true, false),
         "Дистанция по GPS (старт, финиш, 5 КП) ждёт привязки карты и пока не показана. Когда "
         "карта будет привязана, Sync px поставит её на карту."},
        {"heldCourseWaits finish, georeferenced en", en.heldCourseWaits(0, false, true, true),
         "The course held by GPS (finish) is not shown on the map yet: Sync px places it on the "
         "map."},
        {"heldCourseWaits start, georeferenced ru", ru.heldCourseWaits(2, true, false, true),
         "Дистанция по GPS (старт, 2 КП) пока не показана на карте: Sync px поставит её на "
         "карту."},
        {"heldControlsDropText ru", ru.heldControlsDropText(5),
         "Дистанция по GPS (5 КП) ещё не на этой карте; Sync px поставит её, когда карта будет "
         "привязана. Убрать эти КП и сделать этот КП первым на карте?"},
        {"heldControlsKept ru", ru.heldControlsKept(5, false),
         "КП не поставлен: 5 КП по GPS ждут привязки карты. Привяжите карту, затем Sync px "
         "поставит их."},
        {"heldControlsKept georeferenced en", en.heldControlsKept(2, true),
         "No control placed: 2 controls held by GPS wait. Sync px places them on the map."},
        {"compassCalibrateHoldProgress(0) en", en.compassCalibrateHoldProgress(0), "Done…"},
        {"compassCalibrateHoldProgress(3) ru", ru.compassCalibrateHoldProgress(3), "Ещё 3s…"},
        {"compassCalibrateHoldProgress(3) en", en.compassCalibrateHoldProgress(3), "3s left…"},
        {"compassCalibrateHoldProgress(-1) ru", ru.compassCalibrateHoldProgress(-1), "Готово…"},
        {"compassCalibrateMagAcc ru", ru.compassCalibrateMagAcc("high"),
         "Точность магнитометра: high"},
        {"metricImportSummary en", en.metricImportSummary("FIT", 3600),
         "FIT · 3600 points. Choose channels to keep."},
        {"metricImportSummary ru", ru.metricImportSummary("FIT", 3600),
         "FIT · 3600 точек. Выберите каналы для сохранения."},
        {"protocolImportDone en", en.protocolImportDone("Spring Cup"),
         "Protocol Spring Cup: KP codes and times from start. Your track will be visible to this "
         "competition’s participants."},
        {"protocolImportDone ru", ru.protocolImportDone("Spring Cup"),
         "Протокол Spring Cup: коды КП и время от старта. Трек будет виден участникам этого "
         "соревнования."},
    };
    for (const Case& c : cases) {
        // Compares a std::string with a const char*, so the contents are compared. The label
        // follows the macro because the failure would otherwise show the two texts without naming
        // the formatter or its arguments.
        EXPECT_EQ(c.actual, c.expected) << c.call;
    }
}

// Ties each failure kind to one sentence in each language, and also pins what a value outside the
// named kinds produces.
TEST(UiCopyTest, ProtocolFailGivesOneMessagePerKind) {
    // An unnamed type, as it is needed for this one array. The length is left to the initializer
    // so that the assertion after it can measure how many rows were really written.
    const struct {
        // Should differ in each row, because the assertion below compares counts and would not
        // notice one kind listed twice in place of another.
        ProtocolParseFail kind;
        const char* en;
        const char* ru;
    } rows[] = {
        {ProtocolParseFail::unknownParser, "Unknown parser", "Неизвестный парсер"},
        {ProtocolParseFail::wrongParser, "Wrong parser — page is a different format",
         "Выбран неверный парсер — страница другого формата"},
        {ProtocolParseFail::athleteRequired, "Enter surname and name", "Укажите «Фамилия, имя»"},
        {ProtocolParseFail::athleteNotFound, "Athlete not found", "Участник не найден"},
        {ProtocolParseFail::groupNotFound, "Group not found on the page",
         "Группа не найдена на странице"},
        {ProtocolParseFail::groupAmbiguous, "Athlete is in several groups — set the group",
         "Участник в нескольких группах — укажите группу"},
        {ProtocolParseFail::kpCountMismatch,
         "KP count on the map does not match the protocol — not imported",
         "Число КП на карте не совпадает с протоколом — не импортировано"},
        {ProtocolParseFail::missingStartFinish, "Need Start and Finish on the map",
         "Нужны S и F на карте"},
        {ProtocolParseFail::emptyCourse, "No numbered controls on the map",
         "На карте нет КП с порядковыми номерами"},
        {ProtocolParseFail::fetchFailed, "Failed to load the page",
         "Не удалось загрузить страницу"},
    };
    // Checked at compile time: adding a kind to ProtocolParseFail stops this test from building
    // until its two texts are added here. The table has ten rows at present.
    static_assert(std::size(rows) == enumCount<ProtocolParseFail>());
    for (const auto& row : rows) {
        // The enumerator's name goes with the failure, since the row has no label and the message
        // alone may not show which kind was asked for.
        EXPECT_EQ(UiCopy::of(HelpLang::en).protocolFail(row.kind), row.en) << enumName(row.kind);
        EXPECT_EQ(UiCopy::of(HelpLang::ru).protocolFail(row.kind), row.ru) << enumName(row.kind);
    }
    // A number cast to the enum instead of a named kind. The answer must be the same text as for
    // fetchFailed, so a value that has no sentence of its own still gives the user a readable
    // message instead of an empty one.
    EXPECT_EQ(UiCopy::of(HelpLang::en).protocolFail(static_cast<ProtocolParseFail>(42)),
              "Failed to load the page");
}

}  // namespace
}  // namespace korvalt
