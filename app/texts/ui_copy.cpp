/*
 * Supplies the fixed interface texts in English and Russian: titles, button captions, chart
 * legends, hints and status lines. Nearly every method hands two literals to pick, English first
 * and Russian second, and returns what pick chooses; the others return one literal for both
 * languages. The methods are const and none calls another, so they can be called in any order.
 * Only overSessionAdvice takes an argument and branches on it. Limits and defaults quoted in the
 * hints are plain characters, so a change to such a value has to be made by hand in both
 * languages.
 */
#include "app/texts/ui_copy.h"

namespace korvalt {

std::string_view UiCopy::showChoiceTitle() const {
    return pick("Show — what to display", "Show — что показать");
}

std::string_view UiCopy::showChoiceMap() const {
    return pick("Track on map", "Трек на карте");
}

std::string_view UiCopy::showChoiceLandmarkFind() const {
    return pick("Landmark hunt: accuracy / miss", "Охота: точность / промах");
}

// The Russian has "КП" both here and in showBtnGeorefKp, while the English says "Controls" here
// and "KP" there. A rename in English has to cover both words.
std::string_view UiCopy::showChoiceGeorefKp() const {
    return pick("Controls / finish (split times)", "КП / финиш (сплиты)");
}

std::string_view UiCopy::showChoiceGeorefTransform() const {
    return pick("Anchors / transform (T changes)", "Якоря / transform (смены T)");
}

std::string_view UiCopy::showChoiceImportedMetrics() const {
    return pick("Imported metrics", "Импортированные показатели");
}

std::string_view UiCopy::showChoiceGeorefSection() const {
    return pick("Map georef", "Привязка карты");
}

std::string_view UiCopy::showChoiceCompass() const {
    return pick("Magnetic vs map north", "Магнитный север и север карты");
}

std::string_view UiCopy::showChoiceDistance() const {
    return pick("Distance vs time", "Дистанция по времени");
}

// Returned without pick, so both languages read the same. The literal has static storage, so the
// view stays valid for the whole run of the program.
std::string_view UiCopy::showBtnMany() const {
    return "Show…";
}

// The short form of showChoiceMap, sized for a button. A view's size() counts bytes, not letters:
// encoded as UTF-8, "map" is 3 letters in 3 bytes but "карта" is 5 letters in 10, so size() can't
// stand for the width of a caption.
std::string_view UiCopy::showBtnMap() const {
    return pick("map", "карта");
}

std::string_view UiCopy::showBtnHunt() const {
    return pick("hunt", "охота");
}

std::string_view UiCopy::showBtnGeorefKp() const {
    return pick("KP", "КП");
}

// The period in the Russian marks a cut word, as in showBtnDistance; the English short forms go
// without one.
std::string_view UiCopy::showBtnGeorefT() const {
    return pick("georef", "привяз.");
}

std::string_view UiCopy::showBtnCompass() const {
    return pick("compass", "компас");
}

std::string_view UiCopy::showBtnDistance() const {
    return pick("dist", "дист.");
}

std::string_view UiCopy::showChartXTime() const {
    return pick("time", "время");
}

std::string_view UiCopy::showChartYCompass() const {
    return pick("degrees", "градусы");
}

// Metres here, while distanceKmLabel speaks of kilometres: a point 5 km from the start belongs at
// 5000 under this caption, not at 5.
std::string_view UiCopy::showChartYDistance() const {
    return pick("m from start", "м от старта");
}

std::string_view UiCopy::showChartCompassTitle() const {
    return pick("Compass vs map true north", "Отклонение компаса от севера карты");
}

std::string_view UiCopy::showChartDistanceTitle() const {
    return pick("GPS distance", "Пробег по GPS");
}

std::string_view UiCopy::showChartLandmarkFindTitle() const {
    return pick("Landmark hunt", "Охота за ориентирами");
}

std::string_view UiCopy::showChartLandmarkFindCountTitle() const {
    return pick("Landmarks found", "Найдено ориентиров");
}

// This and the next two series names skip pick and stay in English in the Russian interface as
// well.
std::string_view UiCopy::showChartLandmarkFindExcess() const {
    return "excess";
}

std::string_view UiCopy::showChartLandmarkFindRes() const {
    return "residual";
}

std::string_view UiCopy::showChartLandmarkFindAcc() const {
    return "accuracy";
}

// The Russian title keeps "accuracy / residual" in English, the same words that
// showChartLandmarkFindAcc and showChartLandmarkFindRes return in both languages. Translating them
// here alone would give one term two names across the charts.
std::string_view UiCopy::showChartGeorefMeterTitle() const {
    return pick("Georef: ±m (accuracy / residual)", "Привязка: ±м (accuracy / residual)");
}

std::string_view UiCopy::showChartGeorefMeterY() const {
    return pick("meters", "метры");
}

std::string_view UiCopy::showChartGeorefCountTitle() const {
    return pick("Georef: anchors (transform changes)", "Привязка: якоря (смена transform)");
}

// A number of anchors, unlike the metres of showChartGeorefMeterY: a 4 means four anchors here and
// 4 m there, so the two captions can't be swapped. The Russian is an abbreviation for pieces,
// hence its period.
std::string_view UiCopy::showChartGeorefCountY() const {
    return pick("count", "шт.");
}

std::string_view UiCopy::showChartXChangeOrder() const {
    return pick("changes in order", "изменения по порядку");
}

// A prefix, not a whole caption: it ends in a colon and a space so that a value can follow
// directly, as in "changes in order: 7". Trimming the space would glue the two together. The
// Russian noun is in the genitive to suit a count, which is why showChartXChangeOrder, a caption
// that stands alone, has its own wording.
std::string_view UiCopy::showChartChangesInOrder() const {
    return pick("changes in order: ", "изменений по порядку: ");
}

// Introduces the short forms "acc" and "res" that the series names below use in both languages;
// changing them here means changing them there too.
std::string_view UiCopy::showChartGeorefKpMeterTitle() const {
    return pick("Controls/finish: ±m (acc / res)", "КП/финиш: ±м (acc / res)");
}

// The parts swap places in Russian: the metric comes last in English and first in Russian. The
// name therefore can't be built by joining a common prefix and suffix, and each language needs its
// whole text.
std::string_view UiCopy::showChartGeorefKpRes() const {
    return pick("KP/F res", "res КП/F");
}

std::string_view UiCopy::showChartGeorefKpAcc() const {
    return pick("KP/F acc", "acc КП/F");
}

std::string_view UiCopy::showChartGeorefResAll() const {
    return pick("res all", "res все");
}

std::string_view UiCopy::showChartGeorefAccAll() const {
    return pick("acc all", "acc все");
}

// One literal for both languages, since its words are kept in English in the Russian texts too;
// compare "res все" in showChartGeorefResAll, where only the other word is translated.
std::string_view UiCopy::showChartGeorefResTransform() const {
    return "res transform";
}

std::string_view UiCopy::showChartGeorefAccTransform() const {
    return "acc transform";
}

std::string_view UiCopy::showChartGeorefTransformAnchors() const {
    return pick("in transform", "в transform");
}

std::string_view UiCopy::showChartGeorefTotalAnchors() const {
    return pick("all S/F/L", "все S/F/L");
}

std::string_view UiCopy::showNeedGpsTrack() const {
    return pick("Need a GPS track for the chart", "Нужен GPS-трек для графика");
}

std::string_view UiCopy::showNeedMetric() const {
    return pick("No metric data for the chart", "Нет данных показателя для графика");
}

std::string_view UiCopy::showNeedCompassLog() const {
    return pick("No compass deviation events", "Нет записанных отклонений компаса");
}

std::string_view UiCopy::showNeedLandmarkFind() const {
    return pick("No landmark find attempts yet", "Нет попыток поиска ориентиров");
}

// Names two requirements, the split times and the GPS track. The text is the same whichever of
// them is lacking, so it can't tell the user which one to add.
std::string_view UiCopy::showNeedGeorefKp() const {
    return pick("Need control/finish split times and a GPS track",
                "Нужны split times КП/финиша и GPS-трек");
}

std::string_view UiCopy::showNeedGeorefTransform() const {
    return pick("No logged transform changes", "Нет записанных смен transform");
}

std::string_view UiCopy::playBtnTracks() const {
    return pick("Play:track", "Play:трек");
}

// Stays "Cancel" in Russian too, unlike cancel(), which offers "Отмена". Using one in place of the
// other would change what a Russian user reads.
std::string_view UiCopy::playBtnCancel() const {
    return "Cancel";
}

// The bound is strict: by this text a finish time of 0 counts as no finish time, and 1 is already
// enough.
std::string_view UiCopy::playbackNeedFinishTime() const {
    return pick("Need T_finish > 0 (finish time / track)",
                "Нужно T_finish > 0 (время финиша / трек)");
}

std::string_view UiCopy::drawRouteLabel() const {
    return pick("Draw", "Нарисовать");
}

std::string_view UiCopy::gpsFitLabel() const {
    return pick("GPS fit", "Подгонка GPS");
}

std::string_view UiCopy::playFromControlLabel() const {
    return pick("Start from", "Старт с");
}

std::string_view UiCopy::huntSummaryTitle() const {
    return pick("Hunt summary", "Сводка Hunt");
}

std::string_view UiCopy::huntSummaryColLm() const {
    return "LM";
}

std::string_view UiCopy::huntSummaryColStatus() const {
    return pick("Status", "Статус");
}

std::string_view UiCopy::huntSummaryColAttempts() const {
    return pick("Att.", "Попытки");
}

std::string_view UiCopy::huntSummaryColMisses() const {
    return pick("Miss", "Промахи");
}

std::string_view UiCopy::huntSummaryColOrder() const {
    return pick("Order", "Порядок");
}

// This heading and the next two are the same in both languages, while the status, attempts, misses
// and order columns are translated. The unit is part of the heading (seconds here, metres in the
// next two), so a change of unit in the cells has to be made here as well.
std::string_view UiCopy::huntSummaryColFoundAt() const {
    return "Found, s";
}

std::string_view UiCopy::huntSummaryColHitRes() const {
    return "Hit, m";
}

std::string_view UiCopy::huntSummaryColMissExcess() const {
    return "Excess, m";
}

std::string_view UiCopy::huntSummaryEmpty() const {
    return pick("No planned landmarks for summary", "Нет planned LM для сводки");
}

std::string_view UiCopy::huntOrderSectionLabel() const {
    return pick("Landmark hunt find", "Поиск ориентиров (Hunt)");
}

std::string_view UiCopy::huntOrderAnyLabel() const {
    return pick("Any order", "Любой порядок");
}

// Contrasts with huntOrderSequentialHint: with L#1 and L#2 both pending and the aim on L#2, a find
// is judged for L#2 under this hint, while under the sequential one only L#1 can count.
std::string_view UiCopy::huntOrderAnyHint() const {
    return pick("Find is evaluated for the aimed-at pending landmark.",
                "Find по наведённому квадрату среди pending LM.");
}

std::string_view UiCopy::huntOrderSequentialLabel() const {
    return pick("In order (L#1 → L#2 …)", "По порядку (L#1 → L#2 …)");
}

std::string_view UiCopy::huntOrderSequentialHint() const {
    return pick("Find counts only for the next pending landmark.",
                "Find засчитывается только для следующего pending LM.");
}

std::string_view UiCopy::settingsTitle() const {
    return pick("Settings", "Настройки");
}

std::string_view UiCopy::georefMaxOrderLabel() const {
    return pick("Georef anchors (max)", "Якорей привязки (max)");
}

// Neighbouring literals are joined by the compiler, and only the comma after "set." parts the
// English from the Russian. Without that comma both languages would merge into a single argument.
// The pieces carry their own spaces at the joins, so rewrapping the text must keep them.
std::string_view UiCopy::georefMaxOrderHint() const {
    return pick(
        "2 — pair only; 3–5 — multi-anchor (Ok=1, Weak=0.35). At 5 — RANSAC. Weak GPS expands the "
        "set.",
        "2 — только пара; 3–5 — multi-anchor (Ok=1, Weak=0.35). При 5 — RANSAC. Слабый GPS "
        "расширяет набор.");
}

std::string_view UiCopy::georefRobustFitLabel() const {
    return pick("Robust georef fit (IRLS)", "Robust-привязка (IRLS)");
}

// Repeats two bounds from georefMaxOrderHint, more than a pair (3+) and RANSAC at 5. The two hints
// have to change together or they will contradict each other.
std::string_view UiCopy::georefRobustFitHint() const {
    return pick(
        "3+ anchors: down-weight outliers; at 5 — RANSAC over pairs. Off — plain weighted fit "
        "only.",
        "3+ якоря: снижение веса выбросов; при 5 — RANSAC по парам. Выключить — только взвешенный "
        "fit.");
}

std::string_view UiCopy::memoryRecallRadiusLabel() const {
    return pick("Memory: match radius (px)", "Память: радиус совпадения (px)");
}

// The radius is in pixels of the image, not of the screen. The default of 2 is typed into both
// languages.
std::string_view UiCopy::memoryRecallRadiusHint() const {
    return pick("CP09: reference neighborhood in image pixels (default 2).",
                "CP09: окрестность эталона в пикселях изображения (по умолчанию 2).");
}

std::string_view UiCopy::trackTailSecondsLabel() const {
    return pick("Track tail (sec)", "Хвост пути (сек)");
}

// The sign selects the mode and only a positive number is a length: -1 gives the full path, 0
// hides it, 30 leaves the last 30 seconds. Zero and negative values are thus opposites, not two
// ways of switching the tail off.
std::string_view UiCopy::trackTailSecondsHint() const {
    return pick("< 0 — full path; 0 — hide; > 0 — last N seconds",
                "< 0 — весь путь; 0 — не показывать; > 0 — последние N секунд");
}

std::string_view UiCopy::compassDeviationThresholdLabel() const {
    return pick("Compass deviation threshold (°)", "Порог отклонения компаса (°)");
}

// The threshold is compared with the size of the difference, and the sign only tells the
// direction. At the default 3°, a deviation of −4° is logged because 4 > 3 and reads as
// counterclockwise; 2° is not, and neither is exactly 3°, as the text says "above".
std::string_view UiCopy::compassDeviationThresholdHint() const {
    return pick(
        "GPS track: .kvt logs only |compass north − map north| above the threshold (default 3°). "
        "With true-north mode, declination is removed. + clockwise, − counterclockwise.",
        "GPS-трек: в .kvt пишутся только |север компаса − север карты| выше порога (по умолчанию "
        "3°). При «истинном севере» сравнение без склонения. + по часовой, − против.");
}

std::string_view UiCopy::compassUseTrueNorthLabel() const {
    return pick("True north (declination)", "Истинный север (склонение)");
}

std::string_view UiCopy::compassUseTrueNorthHint() const {
    return pick(
        "Needle and deviation log: magnetic − WMM declination (needs GPS). Off = magnetic north.",
        "Стрелка и лог отклонений: магнитный − склонение WMM (нужен GPS). Выкл. = магнитный "
        "север.");
}

std::string_view UiCopy::labelStretch() const {
    return pick("Stretch lp %", "Удлинение lp %");
}

// The default of 20 is a percentage, as the % in labelStretch shows; this hint leaves the unit
// out.
std::string_view UiCopy::stretchLpHint() const {
    return pick("Single constant for Brownian (default 20)",
                "Единая константа для Brownian (по умолчанию 20)");
}

std::string_view UiCopy::playShowMapSettingsTitle() const {
    return pick("Play / Show map", "Play / Show карта");
}

// The order is minutes, then seconds: 1:30 is 90 seconds. labelMin and labelSec give the same two
// units as separate words.
std::string_view UiCopy::playbackDurationTitle() const {
    return pick("Play duration (min:sec)", "Длительность Play (мин:сек)");
}

std::string_view UiCopy::labelMin() const {
    return pick("min", "мин");
}

std::string_view UiCopy::labelSec() const {
    return pick("sec", "сек");
}

std::string_view UiCopy::rgSpeedColorsLabel() const {
    return pick("Speed colours (pace)", "Цвет скорости (pace)");
}

// Pace is time per distance, so a smaller number is faster: 4 min/km beats 6 min/km. Any
// comparison of the green and red values has to keep that direction in mind.
std::string_view UiCopy::rgGreenPaceLabel() const {
    return pick("Green pace (min/km)", "Зелёный pace (мин/км)");
}

std::string_view UiCopy::rgRedPaceLabel() const {
    return pick("Red pace (min/km)", "Красный pace (мин/км)");
}

// Zero is reserved for "no dots", so it is not an interval; 10 means a dot every ten seconds.
std::string_view UiCopy::rgTickSecLabel() const {
    return pick("Dots every N s (0 = off)", "Точки каждые N с (0 = выкл.)");
}

std::string_view UiCopy::rgRunnerDisksLabel() const {
    return pick("RG runner disks", "Бегуны как диски (RG)");
}

std::string_view UiCopy::cancel() const {
    return pick("Cancel", "Отмена");
}

std::string_view UiCopy::apply() const {
    return pick("Apply", "Применить");
}

std::string_view UiCopy::exchangeFolderTitle() const {
    return pick("Exchange folder (export / import)", "Папка обмена (экспорт / импорт)");
}

// Downloads is named here, in exchangeFolderHint and in exchangeFolderReset, in Russian as
// "Загрузки". A different default folder would need all three changed.
std::string_view UiCopy::exchangeFolderDefault() const {
    return pick("Downloads (default)", "Загрузки (по умолчанию)");
}

std::string_view UiCopy::exchangeFolderHint() const {
    return pick("If unset, Downloads is used. You can pick another folder in the file dialog.",
                "Если не задана — используются Загрузки. В диалоге можно выбрать другую папку.");
}

std::string_view UiCopy::exchangeFolderChoose() const {
    return pick("Choose folder", "Выбрать папку");
}

std::string_view UiCopy::exchangeFolderReset() const {
    return pick("Reset to Downloads", "Сбросить на Загрузки");
}

std::string_view UiCopy::paramsTableTitle() const {
    return pick("Course params", "Параметры курса");
}

std::string_view UiCopy::paramsColOrder() const {
    return pick("#", "№");
}

std::string_view UiCopy::paramsColNumber() const {
    return pick("Code", "Факт. №");
}

std::string_view UiCopy::paramsColTime() const {
    return pick("Time", "Время");
}

// The same hh:mm:ss form has two meanings: for the start it is a time of day, for controls and the
// finish the time elapsed since the start. With a start of 10:00:00, a control entered as 00:12:30
// was reached at 10:12:30. Each later entry has to be larger. All zeros is kept for "unset", which
// is also what formatHms shows for an absent duration.
std::string_view UiCopy::paramsGpsClockHint() const {
    return pick(
        "S: absolute clock hh:mm:ss (date from GPS track). KP/F: from start, increasing. 00:00:00 "
        "= unset",
        "S: абсолютное время чч:мм:сс (дата с GPS-трека). КП и финиш — от старта, по возрастанию. "
        "00:00:00 — не задано");
}

// The start is a time of day, so its hours end at 23, tighter than the default of 99 in parseHms.
// 24:00:00 is therefore out of range for the start, though it would be a valid duration.
std::string_view UiCopy::paramsStartClockInvalid() const {
    return pick("Start: clock hh:mm:ss (hours 0–23)", "Старт: часы чч:мм:сс (часы 0–23)");
}

std::string_view UiCopy::distanceKmLabel() const {
    return pick("Distance (km)", "Дистанция (км)");
}

std::string_view UiCopy::scatteringHint() const {
    return pick("Each athlete has their own printed-KP order",
                "У каждого участника свой порядок фактических КП");
}

std::string_view UiCopy::protocolImportAction() const {
    return pick("From protocol", "Из протокола");
}

std::string_view UiCopy::protocolImportTitle() const {
    return pick("Split protocol", "Протокол сплитов");
}

std::string_view UiCopy::protocolUrlLabel() const {
    return "URL";
}

std::string_view UiCopy::protocolAthleteLabel() const {
    return pick("Surname, name", "Фамилия, имя");
}

std::string_view UiCopy::protocolGroupLabel() const {
    return pick("Group (optional)", "Группа (необязательно)");
}

std::string_view UiCopy::metricImportTitle() const {
    return pick("Import GPX / FIT", "Импорт GPX / FIT");
}

std::string_view UiCopy::metricImportHints() const {
    return pick("File summary", "Сводка файла");
}

std::string_view UiCopy::metricImportAlways() const {
    return pick("Always (track / elevation)", "Всегда (трек / высота)");
}

std::string_view UiCopy::metricImportOptional() const {
    return pick("Optional", "По выбору");
}

// Speaks of known channels only: a file may hold data and still lead to this text if none of its
// channels is recognised.
std::string_view UiCopy::metricImportEmpty() const {
    return pick("No known channels in file", "В файле нет известных каналов");
}

std::string_view UiCopy::gpsDiagnosticsTitle() const {
    return pick("GPS diagnostics", "Диагностика GPS");
}

std::string_view UiCopy::gpsDiagnosticsTrust() const {
    return pick("Trust", "Доверие");
}

std::string_view UiCopy::gpsTrustLevelLost() const {
    return pick("Lost", "Потерян");
}

std::string_view UiCopy::gpsDiagnosticsAccuracy() const {
    return pick("Accuracy", "Точность");
}

std::string_view UiCopy::gpsDiagnosticsAge() const {
    return pick("Fix age", "Давность фикса");
}

std::string_view UiCopy::gpsDiagnosticsReason() const {
    return pick("Reason", "Причина");
}

std::string_view UiCopy::gpsDiagnosticsCompassFlat() const {
    return pick("Phone flat", "Телефон горизонтально");
}

std::string_view UiCopy::gpsDiagnosticsMagAcc() const {
    return pick("Magnetometer accuracy", "Точность магнитометра");
}

std::string_view UiCopy::magAccUnknown() const {
    return pick("unknown", "неизвестно");
}

std::string_view UiCopy::no() const {
    return pick("no", "нет");
}

std::string_view UiCopy::gpsDiagnosticsOpenAppSettings() const {
    return pick("App settings", "Настройки приложения");
}

std::string_view UiCopy::gpsDiagnosticsOpenLocationSettings() const {
    return pick("Location settings", "Настройки геолокации");
}

std::string_view UiCopy::compassCalibrateTitle() const {
    return pick("Compass calibration", "Калибровка компаса");
}

// The order matters to the user: first the figure-8, then the phone held flat. The 3 seconds are
// written into both texts and have to match the time the calibration really waits.
std::string_view UiCopy::compassCalibrateHint() const {
    return pick("Move the phone in a figure-8, then hold it flat for 3 seconds.",
                "Поводите телефоном восьмёркой, затем держите его горизонтально 3 секунды.");
}

std::string_view UiCopy::compassCalibrateFlatNeeded() const {
    return pick("Keep the phone flat", "Держите телефон горизонтально");
}

std::string_view UiCopy::compassCalibrateSkip() const {
    return pick("Skip", "Пропустить");
}

std::string_view UiCopy::compassCalibrateDoneToast() const {
    return pick("Compass calibrated", "Компас откалиброван");
}

std::string_view UiCopy::helpNow() const {
    return pick("Now", "Сейчас");
}

std::string_view UiCopy::helpYouCan() const {
    return pick("You can", "Можно");
}

std::string_view UiCopy::helpNext() const {
    return pick("Next", "Дальше");
}

std::string_view UiCopy::helpBack() const {
    return pick("Back", "Назад");
}

std::string_view UiCopy::helpCompass() const {
    return pick("Compass", "Компас");
}

// Explains a border that stays red as the normal state on a desktop, so that it isn't taken for a
// failed calibration. The north named here comes from the Start and Finish anchors and is only
// approximate.
std::string_view UiCopy::compassDesktopHelp() const {
    return pick(
        "Desktop has no magnetometer: compass border stays red; north is set approximately from "
        "Start/Finish GPS anchors.",
        "На десктопе нет магнитометра: рамка компаса остаётся красной; север задаётся "
        "приблизительно по GPS-якорям Старта/Финиша.");
}

std::string_view UiCopy::sessionRestoredStatus() const {
    return pick("Session restored", "Сессия восстановлена");
}

std::string_view UiCopy::gpsDesktopTrackIncomplete() const {
    return pick("Desktop: GPS track closed (too few points for finish)",
                "На десктопе GPS-трек закрыт (мало точек для финиша)");
}

std::string_view UiCopy::statusNeedStartFinish() const {
    return pick("Set Start and Finish", "Задайте Старт и Финиш");
}

std::string_view UiCopy::statusParamsSynced() const {
    return pick("Params synced to course", "Параметры синхронизированы с курсом");
}

std::string_view UiCopy::statusStartFixed() const {
    return pick("Start fixed", "Старт зафиксирован");
}

std::string_view UiCopy::statusStartRemoved() const {
    return pick("Start removed", "Старт удалён");
}

std::string_view UiCopy::statusFinishFixed() const {
    return pick("Finish fixed", "Финиш зафиксирован");
}

// Kept apart from statusFinishFixed: "marked" and "fixed" are separate messages in both languages,
// so they shouldn't be merged as duplicates.
std::string_view UiCopy::statusFinishMarked() const {
    return pick("Finish marked", "Финиш отмечен");
}

std::string_view UiCopy::statusFinishRemoved() const {
    return pick("Finish removed", "Финиш удалён");
}

std::string_view UiCopy::statusControlRemoved() const {
    return pick("Control removed", "КП удалён");
}

// The busy texts end in the single character "…", not three dots. Code that compares or trims them
// has to look for that character.
std::string_view UiCopy::busyImportingPackage() const {
    return pick("Importing the package…", "Импорт пакета…");
}

std::string_view UiCopy::busyImportingActivity() const {
    return pick("Importing the activity…", "Импорт активности…");
}

// The advice depends on what was being imported, as the way out differs: a package can be opened
// by another route, while other imports have to get smaller.
std::string_view UiCopy::overSessionAdvice(OverSessionImport what) const {
    if (what == OverSessionImport::package) {
        // The package's track joins the session on the loaded map; alone it fits, as it was read.
        return pick("Import the package at the hub to open it as a session of its own.",
                    "Импортируйте пакет в хабе, чтобы открыть его отдельной сессией.");
    }
    // Reached for every value other than package. As this is an if and not a switch, a value added
    // to OverSessionImport gets this advice without a compiler warning, even if it has no
    // recording or channels to cut down.
    return pick("Take a shorter recording or fewer channels.",
                "Возьмите более короткую запись или меньше каналов.");
}

std::string_view UiCopy::busyOpeningSession() const {
    return pick("Opening the session…", "Открытие сессии…");
}

std::string_view UiCopy::busySaving() const {
    return pick("Saving…", "Сохранение…");
}

std::string_view UiCopy::busyReadingSavedSession() const {
    return pick("Reading the saved session…", "Чтение сохранённой сессии…");
}

std::string_view UiCopy::busyExporting() const {
    return pick("Exporting…", "Экспорт…");
}

// Says both what is lost and what is kept, since the loaded map outlives the replaced session.
// replaceSessionMapStaysLead gives the reason, so the two texts have to keep telling the same
// story.
std::string_view UiCopy::replaceSessionMapStaysTitle() const {
    return pick("Replace the saved session? The loaded map stays.",
                "Заменить сохранённую сессию? Загруженная карта останется.");
}

// Ends in a colon, so details of the session to be replaced are expected right after it; shown
// alone it reads as cut off.
std::string_view UiCopy::replaceSessionMapStaysLead() const {
    return pick(
        "The package has no map: the loaded map stays, and the saved session on it, with "
        "its controls, will be replaced:",
        "В пакете нет карты: загруженная карта останется, а сохранённая сессия на ней "
        "вместе с КП будет заменена:");
}

// Names no task, so it fits work that none of the more specific busy texts describes.
std::string_view UiCopy::busyWorking() const {
    return pick("Working…", "Выполняется…");
}

}  // namespace korvalt
