/*
 * Holds the fixed table that describes each metric channel: its unit, kind, import policy, names
 * in GPX and FIT, and texts in Russian and English. The table is built on first use and then only
 * read. Lookup by id goes through an index of pointers into it, while selection by policy walks
 * the rows and returns copies. The kind and policy set here steer the import: toSeriesBundle makes
 * series only of sample channels and keeps file-hint scalars whether or not they were chosen, so
 * editing a row can change what is imported, not just what is shown.
 */
#include "core/import/metric_channel_catalog.h"

#include <string>

#include "base/errors.h"

namespace korvalt {

namespace {

// The texts are shown as they are; the notes record how each file format carries the value.
std::vector<MetricChannelDef> buildRows() {
    // Each id must have exactly one row, but the order of rows is free for lookup by id and shows
    // only in rows() and withPolicy. The designated initializers must follow the order in which
    // MetricChannelDef declares its members. A file name does not identify a channel by itself:
    // the GPX name "time" stands both in the time row and in the activityStart row, and the FIT
    // name "distance" has no GPX counterpart. Where two FIT fields carry one value, the preferred
    // one comes first, as enhanced_altitude does before altitude. Names starting with @ are
    // attributes of the GPX point, not elements.
    return {
        {.id = MetricChannelId::time,
         .unit = MetricUnit::utc,
         .kind = MetricChannelKind::sample,
         .policy = MetricImportPolicy::alwaysIfPresent,
         .gpxNames = {"time"},
         .fitNames = {"timestamp"},
         .labelRu = "Время",
         .labelEn = "Time",
         .descriptionRu =
             "Момент точки трека (абсолютное UTC). Ось привязки к старту, КП и финишу.",
         .descriptionEn =
             "Track-point instant (absolute UTC). Time axis for start, controls and finish.",
         .unitLabelRu = "UTC",
         .unitLabelEn = "UTC",
         .sportDependent = false,
         .fitNote = "FIT epoch seconds from 1989-12-31 UTC (+ fractional if present).",
         .gpxNote = std::nullopt},
        {.id = MetricChannelId::lat,
         .unit = MetricUnit::degrees,
         .kind = MetricChannelKind::sample,
         .policy = MetricImportPolicy::alwaysIfPresent,
         .gpxNames = {"@lat"},
         .fitNames = {"position_lat"},
         .labelRu = "Широта",
         .labelEn = "Latitude",
         .descriptionRu = "Географическая широта точки (WGS84).",
         .descriptionEn = "Geographic latitude of the point (WGS84).",
         .unitLabelRu = "°",
         .unitLabelEn = "°",
         .sportDependent = false,
         .fitNote = "Semicircles → degrees via MetricChannelCatalog.fitSemicirclesToDegrees.",
         .gpxNote = std::nullopt},
        {.id = MetricChannelId::lon,
         .unit = MetricUnit::degrees,
         .kind = MetricChannelKind::sample,
         .policy = MetricImportPolicy::alwaysIfPresent,
         .gpxNames = {"@lon"},
         .fitNames = {"position_long"},
         .labelRu = "Долгота",
         .labelEn = "Longitude",
         .descriptionRu = "Географическая долгота точки (WGS84).",
         .descriptionEn = "Geographic longitude of the point (WGS84).",
         .unitLabelRu = "°",
         .unitLabelEn = "°",
         .sportDependent = false,
         .fitNote = "Semicircles → degrees via MetricChannelCatalog.fitSemicirclesToDegrees.",
         .gpxNote = std::nullopt},
        {.id = MetricChannelId::ele,
         .unit = MetricUnit::meters,
         .kind = MetricChannelKind::sample,
         .policy = MetricImportPolicy::alwaysIfPresent,
         .gpxNames = {"ele"},
         .fitNames = {"enhanced_altitude", "altitude"},
         .labelRu = "Высота",
         .labelEn = "Elevation",
         .descriptionRu = "Высота точки над уровнем моря (или баро-высота устройства). Общий канал "
                          "профиля подъёмов/спусков.",
         .descriptionEn = "Point elevation (MSL or device barometric altitude). Shared "
                          "climb/descent profile channel.",
         .unitLabelRu = "м",
         .unitLabelEn = "m",
         .sportDependent = false,
         .fitNote = "Prefer enhanced_altitude over altitude.",
         .gpxNote = std::nullopt},
        {.id = MetricChannelId::hr,
         .unit = MetricUnit::bpm,
         .kind = MetricChannelKind::sample,
         .policy = MetricImportPolicy::userOptional,
         .gpxNames = {"gpxtpx:hr", "hr", "heartrate"},
         .fitNames = {"heart_rate"},
         .labelRu = "Пульс",
         .labelEn = "Heart rate",
         .descriptionRu = "Частота сердечных сокращений в момент точки.",
         .descriptionEn = "Heart rate at the track point.",
         .unitLabelRu = "уд/мин",
         .unitLabelEn = "bpm",
         .sportDependent = false,
         .fitNote = std::nullopt,
         .gpxNote = "Usually Garmin TrackPointExtension gpxtpx:hr."},
        {.id = MetricChannelId::cad,
         .unit = MetricUnit::rpmOrSpm,
         .kind = MetricChannelKind::sample,
         .policy = MetricImportPolicy::userOptional,
         .gpxNames = {"gpxtpx:cad", "cadence"},
         .fitNames = {"cadence"},
         .labelRu = "Каденс",
         .labelEn = "Cadence",
         .descriptionRu = "Частота оборотов педалей (вело, об/мин) или шагов (бег, шаг/мин). "
                          "Уточняется по sport файла или выбором пользователя.",
         .descriptionEn = "Pedal revolutions (cycling, rpm) or steps (running, spm). Disambiguate "
                          "via file sport or user choice.",
         .unitLabelRu = "об/мин или шаг/мин",
         .unitLabelEn = "rpm or spm",
         .sportDependent = true,
         .fitNote = std::nullopt,
         .gpxNote = std::nullopt},
        {.id = MetricChannelId::power,
         .unit = MetricUnit::watts,
         .kind = MetricChannelKind::sample,
         .policy = MetricImportPolicy::userOptional,
         .gpxNames = {"power", "gpxtpx:power"},
         .fitNames = {"power"},
         .labelRu = "Мощность",
         .labelEn = "Power",
         .descriptionRu = "Мгновенная механическая мощность (вело/лыжи с датчиком).",
         .descriptionEn = "Instantaneous mechanical power (bike/ski with power meter).",
         .unitLabelRu = "Вт",
         .unitLabelEn = "W",
         .sportDependent = false,
         .fitNote = std::nullopt,
         .gpxNote = "Rare in GPX; mostly FIT."},
        {.id = MetricChannelId::temp,
         .unit = MetricUnit::celsius,
         .kind = MetricChannelKind::sample,
         .policy = MetricImportPolicy::userOptional,
         .gpxNames = {"gpxtpx:atemp", "atemp"},
         .fitNames = {"temperature"},
         .labelRu = "Температура",
         .labelEn = "Temperature",
         .descriptionRu = "Температура воздуха или датчика устройства в точке.",
         .descriptionEn = "Air or device-sensor temperature at the point.",
         .unitLabelRu = "°C",
         .unitLabelEn = "°C",
         .sportDependent = false,
         .fitNote = std::nullopt,
         .gpxNote = "gpxtpx:atemp (air); wtemp is water — not mapped in v1."},
        {.id = MetricChannelId::speed,
         .unit = MetricUnit::metersPerSecond,
         .kind = MetricChannelKind::sample,
         .policy = MetricImportPolicy::userOptional,
         .gpxNames = {"gpxtpx:speed", "speed"},
         .fitNames = {"enhanced_speed", "speed"},
         .labelRu = "Скорость",
         .labelEn = "Speed",
         .descriptionRu = "Мгновенная скорость движения в точке.",
         .descriptionEn = "Instantaneous ground speed at the point.",
         .unitLabelRu = "м/с",
         .unitLabelEn = "m/s",
         .sportDependent = false,
         .fitNote = "Prefer enhanced_speed over speed.",
         .gpxNote = std::nullopt},
        {.id = MetricChannelId::distance,
         .unit = MetricUnit::meters,
         .kind = MetricChannelKind::sample,
         .policy = MetricImportPolicy::userOptional,
         .gpxNames = {},
         .fitNames = {"distance"},
         .labelRu = "Дистанция",
         .labelEn = "Distance",
         .descriptionRu = "Накопленный путь от начала активности в файле (не длина прямой S→F).",
         .descriptionEn =
             "Cumulative path distance from activity start in the file (not S→F straight line).",
         .unitLabelRu = "м",
         .unitLabelEn = "m",
         .sportDependent = false,
         .fitNote = std::nullopt,
         .gpxNote = "Not in core GPX; leave empty unless a known extension appears."},
        {.id = MetricChannelId::sport,
         .unit = MetricUnit::sportCode,
         .kind = MetricChannelKind::scalar,
         .policy = MetricImportPolicy::fileHint,
         .gpxNames = {"type", "sport"},
         .fitNames = {"sport", "sub_sport"},
         .labelRu = "Вид спорта",
         .labelEn = "Sport",
         .descriptionRu =
             "Тип активности в файле (бег, вело…). Нужен, чтобы правильно читать каденс.",
         .descriptionEn = "Activity type in the file (run, ride…). Used to interpret cadence.",
         .unitLabelRu = "код",
         .unitLabelEn = "code",
         .sportDependent = false,
         .fitNote = "Prefer session/activity messages, not per-record.",
         .gpxNote = std::nullopt},
        {.id = MetricChannelId::activityStart,
         .unit = MetricUnit::utc,
         .kind = MetricChannelKind::scalar,
         .policy = MetricImportPolicy::fileHint,
         .gpxNames = {"metadata/time", "time"},
         .fitNames = {"start_time"},
         .labelRu = "Старт активности",
         .labelEn = "Activity start",
         .descriptionRu =
             "Время начала записи в файле (может не совпадать с punch старта на карте).",
         .descriptionEn = "Recording start in the file (may differ from map start punch).",
         .unitLabelRu = "UTC",
         .unitLabelEn = "UTC",
         .sportDependent = false,
         .fitNote = "session.start_time",
         .gpxNote = std::nullopt},
        {.id = MetricChannelId::totalAscent,
         .unit = MetricUnit::meters,
         .kind = MetricChannelKind::scalar,
         .policy = MetricImportPolicy::fileHint,
         .gpxNames = {},
         .fitNames = {"total_ascent"},
         .labelRu = "Набор высоты",
         .labelEn = "Total ascent",
         .descriptionRu = "Суммарный набор высоты по сводке файла (session).",
         .descriptionEn = "Total elevation gain from the file summary (session).",
         .unitLabelRu = "м",
         .unitLabelEn = "m",
         .sportDependent = false,
         .fitNote = std::nullopt,
         .gpxNote = std::nullopt},
        {.id = MetricChannelId::totalDescent,
         .unit = MetricUnit::meters,
         .kind = MetricChannelKind::scalar,
         .policy = MetricImportPolicy::fileHint,
         .gpxNames = {},
         .fitNames = {"total_descent"},
         .labelRu = "Сброс высоты",
         .labelEn = "Total descent",
         .descriptionRu = "Суммарный сброс высоты по сводке файла (session).",
         .descriptionEn = "Total elevation loss from the file summary (session).",
         .unitLabelRu = "м",
         .unitLabelEn = "m",
         .sportDependent = false,
         .fitNote = std::nullopt,
         .gpxNote = std::nullopt},
    };
}

}  // namespace

// Returns the one shared table, in the order written in buildRows. The reference stays valid for
// the rest of normal program execution, so callers may keep it or point into its rows without
// copying them; of() depends on this for its index.
const std::vector<MetricChannelDef>& MetricChannelCatalog::rows() {
    // A function-local static is built when control first reaches it, and the language makes that
    // happen once even if several threads arrive together. It also lets code that runs during
    // static initialization in another source file use the table, which a namespace-level variable
    // could not promise. Being const, the vector never reallocates, so pointers to its rows do not
    // go stale.
    static const std::vector<MetricChannelDef> table = buildRows();
    return table;
}

// Finds a row in constant time through an array with one slot per enum value, each slot pointing
// into the table from rows(). An id without a row is treated as a programming error and throws
// StateError instead of giving a default row, so callers such as toSeriesBundle can read kind and
// policy straight from the result.
const MetricChannelDef& MetricChannelCatalog::of(MetricChannelId id) {
    // Indexed by id once; a row missing from the table leaves its slot empty.
    static const std::array<const MetricChannelDef*, enumCount<MetricChannelId>()> byId = [] {
        // The empty braces set every slot to null, which is what the lookup below takes as the
        // sign of a missing row. Without them the slots would hold indeterminate values.
        std::array<const MetricChannelDef*, enumCount<MetricChannelId>()> out{};
        // Binding by reference matters: the address stored must be that of the row in the static
        // table. A copy made for the loop would be gone after each step and leave a dangling
        // pointer.
        for (const MetricChannelDef& row : rows()) {
            // The id is used as an index without a check, so the enum values must run from 0
            // without gaps and enumCount must cover them all. If two rows had the same id, the
            // later one would silently replace the earlier in lookups, while rows() would still
            // list both.
            out[static_cast<std::size_t>(row.id)] = &row;
        }
        return out;
    }();
    const auto index = static_cast<std::size_t>(id);
    // The range test has to come first, because byId[index] must not be read for a value outside
    // the enum, such as one cast from a number. The null test then catches an enum value that was
    // added without a row in buildRows.
    if (index >= byId.size() || byId[index] == nullptr) {
        throw StateError("Unknown metric channel: " + enumPrintable(id));
    }
    return *byId[index];
}

// Returns copies in table order, so the caller owns the result and may sort or change it without
// touching the catalog. With the present rows, alwaysIfPresent gives time, lat, lon and ele,
// userOptional gives hr, cad, power, temp, speed and distance, and fileHint gives the four
// scalars. A policy that no row has gives an empty list, not an error.
std::vector<MetricChannelDef> MetricChannelCatalog::withPolicy(MetricImportPolicy policy) {
    std::vector<MetricChannelDef> out;
    for (const MetricChannelDef& row : rows()) {
        if (row.policy == policy) {
            // Copies the whole row with its texts and name lists; a caller that only needs to look
            // at the rows can walk rows() instead.
            out.push_back(row);
        }
    }
    return out;
}

}  // namespace korvalt
