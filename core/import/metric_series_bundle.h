#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/insertion_ordered_map.h"
#include "base/json.h"
#include "base/json_lazy_lists.h"
#include "base/local_zone.h"
#include "base/time.h"
#include "core/import/metric_channel_catalog.h"
#include "core/import/metric_series.h"

namespace korvalt {

// Any JSON value a stored bundle carried as a scalar that is neither text nor a number; kept so
// that reading and writing a bundle loses nothing.
struct OtherJsonScalar {
    Json value;

    friend bool operator==(const OtherJsonScalar&, const OtherJsonScalar&) = default;
};

// A whole-activity value: text (sport), number (total ascent and descent) or instant (the
// activity start as imported; after a JSON round trip it is text).
using MetricScalar = std::variant<std::string, double, Instant, OtherJsonScalar>;

// The JSON value of a scalar: text and numbers as themselves, an instant as ISO-8601 UTC text.
// None for a number that is not finite, which JSON cannot carry.
std::optional<Json> metricScalarToJson(const MetricScalar& value);

using MetricSeriesMap = InsertionOrderedMap<MetricChannelId, MetricSeries>;
using MetricScalarMap = InsertionOrderedMap<MetricChannelId, MetricScalar>;

inline constexpr std::size_t kMetricChannelCount = EnumTraits<MetricChannelId>::names.size();

// The lists of a stored bundle taken out while its text was parsed (parseKvtSnapshotJson): a
// long session's samples are never held as JSON values, which take many times their size. A
// list with an element of the wrong kind is left empty with its fault noted: the index of that
// element.
struct MetricSeriesLists {
    std::vector<double> tSec;
    std::optional<std::size_t> tSecFault;
    // By channel, in MetricChannelId's order.
    std::array<MetricSeries, kMetricChannelCount> series{};
    std::array<std::optional<std::size_t>, kMetricChannelCount> seriesFault{};
};

// The imported time series kept with a session: per sample the seconds since t0 and, per
// chosen channel, one value or none aligned with tSec; plus whole-activity scalars.
class MetricSeriesBundle {
  public:
    MetricSeriesBundle(Instant t0, std::vector<double> tSec, MetricSeriesMap series = {},
                       MetricScalarMap scalars = {});

    Instant t0() const { return t0_; }
    const std::vector<double>& tSec() const { return tSec_; }
    const MetricSeriesMap& series() const { return series_; }
    const MetricScalarMap& scalars() const { return scalars_; }

    // {"t0", "tSec", "series", "scalars"}: "scalars" only when a scalar is written. A series
    // value that is not finite is written as null and such a scalar is left out, so the
    // snapshot stays valid JSON. With `lazy`, "tSec" and the series are lists of it
    // (JsonLazyLists), made from this bundle as they are written.
    Json toJson(JsonLazyLists* lazy = nullptr) const;

    // TypeError for a missing or non-text "t0", for "tSec", "series" or "scalars" of the wrong
    // kind and for list elements that are not numbers (or null, in a series); FormatError when
    // "t0" is no date and time. A zone-less "t0" is wall-clock time in `zone`. Unknown channel
    // names and null scalars are skipped; a series that is not a list reads as empty.
    // With `lists`, the lists taken out of `json` are moved in where it holds them empty, and a
    // fault noted in one fails where reading it whole would have failed.
    static MetricSeriesBundle fromJson(const Json& json, const LocalZone& zone = systemLocalZone(),
                                       MetricSeriesLists* lists = nullptr);

    friend bool operator==(const MetricSeriesBundle&, const MetricSeriesBundle&) = default;

  private:
    Instant t0_;
    std::vector<double> tSec_;
    MetricSeriesMap series_;
    MetricScalarMap scalars_;
};

}  // namespace korvalt
