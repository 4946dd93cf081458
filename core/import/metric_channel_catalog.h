#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "base/enum_names.h"
#include "core/models/help_lang.h"

namespace korvalt {

// The quantities an activity file can contribute to a session. Stored by value name (JSON keys
// of the metric series, the Show selection).
enum class MetricChannelId {
    time,
    lat,
    lon,
    ele,
    hr,
    cad,
    power,
    temp,
    speed,
    distance,
    sport,
    activityStart,
    totalAscent,
    totalDescent
};

template <>
struct EnumTraits<MetricChannelId> {
    static constexpr std::string_view typeName = "MetricChannelId";
    static constexpr std::array<std::string_view, 14> names{
        "time",  "lat",           "lon",         "ele",         "hr",
        "cad",   "power",         "temp",        "speed",       "distance",
        "sport", "activityStart", "totalAscent", "totalDescent"};
};

enum class MetricUnit {
    utc,
    degrees,
    meters,
    bpm,
    rpmOrSpm,
    watts,
    celsius,
    metersPerSecond,
    sportCode
};

template <>
struct EnumTraits<MetricUnit> {
    static constexpr std::string_view typeName = "MetricUnit";
    static constexpr std::array<std::string_view, 9> names{
        "utc",   "degrees", "meters",          "bpm",      "rpmOrSpm",
        "watts", "celsius", "metersPerSecond", "sportCode"};
};

// sample: one value per track point; scalar: one value per activity.
enum class MetricChannelKind { sample, scalar };

template <>
struct EnumTraits<MetricChannelKind> {
    static constexpr std::string_view typeName = "MetricChannelKind";
    static constexpr std::array<std::string_view, 2> names{"sample", "scalar"};
};

// alwaysIfPresent: imported whenever the file has it, without asking; userOptional: offered to
// the user, who chooses; fileHint: a whole-activity value always kept with the series.
enum class MetricImportPolicy { alwaysIfPresent, userOptional, fileHint };

template <>
struct EnumTraits<MetricImportPolicy> {
    static constexpr std::string_view typeName = "MetricImportPolicy";
    static constexpr std::array<std::string_view, 3> names{"alwaysIfPresent", "userOptional",
                                                           "fileHint"};
};

// One row of the catalogue. The GPX and FIT names, the notes and the sport flag are reference
// data: no reader or import step branches on them.
struct MetricChannelDef {
    MetricChannelId id;
    MetricUnit unit;
    MetricChannelKind kind;
    MetricImportPolicy policy;
    std::vector<std::string_view> gpxNames;
    std::vector<std::string_view> fitNames;  // preferred first
    std::string_view labelRu;
    std::string_view labelEn;
    std::string_view descriptionRu;
    std::string_view descriptionEn;
    std::string_view unitLabelRu;
    std::string_view unitLabelEn;
    bool sportDependent = false;
    std::optional<std::string_view> fitNote;
    std::optional<std::string_view> gpxNote;

    // Texts in the UI language: Russian for ru, English otherwise.
    std::string_view label(HelpLang lang) const { return lang == HelpLang::ru ? labelRu : labelEn; }
    std::string_view unitLabel(HelpLang lang) const {
        return lang == HelpLang::ru ? unitLabelRu : unitLabelEn;
    }
    std::string_view description(HelpLang lang) const {
        return lang == HelpLang::ru ? descriptionRu : descriptionEn;
    }

    friend bool operator==(const MetricChannelDef&, const MetricChannelDef&) = default;
};

// The fixed list of metric channels, one row per MetricChannelId in declaration order.
class MetricChannelCatalog {
  public:
    // Every row, in MetricChannelId order.
    static const std::vector<MetricChannelDef>& rows();

    // The row of the channel; StateError "Unknown metric channel: MetricChannelId.x" when there
    // is none (only a value outside the enumeration can get there).
    static const MetricChannelDef& of(MetricChannelId id);

    // The rows with the policy, in catalogue order.
    static std::vector<MetricChannelDef> withPolicy(MetricImportPolicy policy);
    static std::vector<MetricChannelDef> alwaysIfPresent() {
        return withPolicy(MetricImportPolicy::alwaysIfPresent);
    }
    static std::vector<MetricChannelDef> userOptional() {
        return withPolicy(MetricImportPolicy::userOptional);
    }
    static std::vector<MetricChannelDef> fileHints() {
        return withPolicy(MetricImportPolicy::fileHint);
    }
};

}  // namespace korvalt
