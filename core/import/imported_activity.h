#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "base/enum_names.h"
#include "base/insertion_ordered_set.h"
#include "base/seams/clock.h"
#include "base/time.h"
#include "core/import/metric_channel_catalog.h"
#include "core/import/metric_series_bundle.h"
#include "core/models/track_point.h"

namespace korvalt {

// The activity formats the application imports; the activity reader's format of the same name
// reads them.
enum class ActivityImportFormat { gpx, fit };

template <>
struct EnumTraits<ActivityImportFormat> {
    static constexpr std::string_view typeName = "ActivityImportFormat";
    static constexpr std::array<std::string_view, 2> names{"gpx", "fit"};
};

// One track point with the sensor values nearest its time.
struct ImportedSample {
    Instant time{};  // UTC
    double lat = 0.0;
    double lon = 0.0;
    std::optional<double> ele{};
    std::optional<double> hr{};
    std::optional<double> cad{};
    std::optional<double> power{};
    std::optional<double> temp{};
    std::optional<double> speed{};
    std::optional<double> distance{};

    // The field of the channel's name; none for time and the scalar channels.
    std::optional<double> valueOf(MetricChannelId id) const;

    friend bool operator==(const ImportedSample&, const ImportedSample&) = default;
};

using MetricChannelSet = InsertionOrderedSet<MetricChannelId>;

// The optional values of a sample, in the order of its fields.
enum class ImportedSampleField { ele, hr, cad, power, temp, speed, distance };
inline constexpr std::size_t kImportedSampleFieldCount = 7;

// The sample field of a channel; none for time, lat, lon and the scalar channels.
std::optional<ImportedSampleField> sampleFieldOf(MetricChannelId id);

// The samples of an activity, kept by column: a long activity holds hundreds of thousands of
// them, and a column of plain doubles is a sixth of the memory of optional values in a row, one
// allocation per series, and what the series bundle copies out. A column with no value at all
// holds nothing; one with some values missing marks them in a bitset of its own. Reads as a list
// of ImportedSample.
class ImportedSampleList {
  public:
    class const_iterator {
      public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = ImportedSample;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = ImportedSample;

        const_iterator() = default;
        const_iterator(const ImportedSampleList* list, std::size_t index)
            : list_(list), index_(index) {}
        ImportedSample operator*() const { return (*list_)[index_]; }
        const_iterator& operator++() {
            ++index_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator old = *this;
            ++index_;
            return old;
        }
        difference_type operator-(const const_iterator& other) const {
            return static_cast<difference_type>(index_) -
                   static_cast<difference_type>(other.index_);
        }
        friend bool operator==(const const_iterator&, const const_iterator&) = default;

      private:
        const ImportedSampleList* list_ = nullptr;
        std::size_t index_ = 0;
    };

    ImportedSampleList() = default;
    ImportedSampleList(std::initializer_list<ImportedSample> samples);

    std::size_t size() const { return times_.size(); }
    bool empty() const { return times_.empty(); }
    ImportedSample operator[](std::size_t i) const;
    ImportedSample front() const { return (*this)[0]; }
    ImportedSample back() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    void reserve(std::size_t n);
    void push_back(const ImportedSample& sample);

    const std::vector<Instant>& times() const { return times_; }
    const std::vector<double>& lats() const { return valuesOf(lats_).values; }
    const std::vector<double>& lons() const { return valuesOf(lons_).values; }
    // The field of sample i.
    std::optional<double> value(ImportedSampleField field, std::size_t i) const;
    // Whether any sample has the field.
    bool hasAny(ImportedSampleField field) const { return !column(field).values.empty(); }

    // One optional field of every sample. A column with values holds one per sample (0 where
    // the sample has none), with bit i of `missing` set where sample i has none; no values when
    // no sample has one.
    using Column = SeriesValues;
    // Builds the list from whole columns, taking them over without copying.
    ImportedSampleList(std::vector<Instant> times, std::vector<double> lats,
                       std::vector<double> lons,
                       std::array<Column, kImportedSampleFieldCount> columns);

    const Column& column(ImportedSampleField field) const {
        return valuesOf(columns_[static_cast<std::size_t>(field)]);
    }
    // The column, or the latitudes or longitudes, shared with whoever takes them as a series:
    // the list never changes what it has shared.
    std::shared_ptr<const SeriesValues> sharedColumn(ImportedSampleField field) const {
        return columns_[static_cast<std::size_t>(field)];
    }
    std::shared_ptr<const SeriesValues> sharedLats() const { return lats_; }
    std::shared_ptr<const SeriesValues> sharedLons() const { return lons_; }

    friend bool operator==(const ImportedSampleList& a, const ImportedSampleList& b);

  private:
    static const SeriesValues& valuesOf(const std::shared_ptr<SeriesValues>& column);
    // The column to change, made or copied first when it is none or shared.
    static SeriesValues& edit(std::shared_ptr<SeriesValues>& column);

    // None stands for no values.
    std::vector<Instant> times_{};
    std::shared_ptr<SeriesValues> lats_{};
    std::shared_ptr<SeriesValues> lons_{};
    std::array<std::shared_ptr<SeriesValues>, kImportedSampleFieldCount> columns_{};
};

// An activity file turned into metric channels: one sample per track point, the channels the
// file offers and the whole-activity values.
struct ImportedActivity {
    ActivityImportFormat format = ActivityImportFormat::gpx;
    ImportedSampleList samples{};
    MetricChannelSet channels{};
    MetricScalarMap scalars{};

    // Per sample its position and time, without trust level or accuracy.
    std::vector<TrackPoint> trackPoints() const;

    // The series of the chosen sample channels the activity offers (lat and lon always; time
    // never) and the chosen scalars plus every file-hint scalar. t0 is the first sample's time,
    // or the clock's time when there is no sample.
    MetricSeriesBundle toSeriesBundle(const MetricChannelSet& chosen,
                                      const Clock& clock = SystemClock()) const;

    friend bool operator==(const ImportedActivity&, const ImportedActivity&) = default;
};

}  // namespace korvalt
