/*
 * Converts the choice of what to show for a GPS run to and from JSON. A kind name stands for the
 * variant alternative at the same index, so writing looks the name up by index and reading
 * searches the names and builds the alternative found. Only the metric kind carries data, its
 * channel.
 */
#include "core/geo/gps_show_selection.h"

#include <array>
#include <string>
#include <type_traits>

namespace korvalt {

namespace {

// In the order of the variant's alternatives, which is also the order kinds are tried in.
constexpr std::array<std::string_view, std::variant_size_v<GpsShowSelection>> kKinds{
    "map", "distance", "compass", "metric", "georefTransform", "georefKp", "landmarkFind"};

// Ties the index to the type, so reordering the alternatives without updating it stops the build.
constexpr std::size_t kMetricIndex = 3;
static_assert(
    std::is_same_v<std::variant_alternative_t<kMetricIndex, GpsShowSelection>, GpsShowMetric>);

// Turns a run-time index into a compile-time one by trying each in turn; an index past the last
// gives none. Every alternative is instantiated here, so each must be default-constructible.
template <std::size_t I = 0>
std::optional<GpsShowSelection> plainKind(std::size_t index) {
    if constexpr (I < std::variant_size_v<GpsShowSelection>) {
        if (index == I) {
            return GpsShowSelection{std::in_place_index<I>};
        }
        return plainKind<I + 1>(index);
    } else {
        return std::nullopt;
    }
}

}  // namespace

std::string_view gpsShowSelectionKind(const GpsShowSelection& selection) {
    return kKinds[selection.index()];
}

Json gpsShowSelectionToJson(const GpsShowSelection& selection) {
    Json j = Json::object();
    j["kind"] = std::string(gpsShowSelectionKind(selection));
    if (const auto* metric = std::get_if<GpsShowMetric>(&selection)) {
        j["channel"] = std::string(enumName(metric->channel));
    }
    return j;
}

std::optional<GpsShowSelection> gpsShowSelectionFromJson(const Json& json) {
    if (!json.is_object()) {
        return std::nullopt;
    }
    const std::optional<std::string> kind = json::optionalString(json, "kind");
    if (!kind) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < kKinds.size(); ++i) {
        if (kKinds[i] != *kind) {
            continue;
        }
        // A metric with a missing or unknown channel gives no selection at all and does not fall
        // back to a default channel.
        if (i == kMetricIndex) {
            const std::optional<std::string> name = json::optionalString(json, "channel");
            if (!name) {
                return std::nullopt;
            }
            const std::optional<MetricChannelId> channel = enumFromName<MetricChannelId>(*name);
            if (!channel) {
                return std::nullopt;
            }
            return GpsShowMetric{*channel};
        }
        return plainKind(i);
    }
    return std::nullopt;
}

}  // namespace korvalt
