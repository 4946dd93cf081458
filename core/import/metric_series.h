#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

namespace korvalt {

// The numbers of one series in the series' one form: per sample a value, 0 where bit i of
// `missing` is set, no bitset when no sample misses one. Shared, and then never changed, between
// an imported activity's samples and the series taken from them, so a long activity's columns
// are held once.
struct SeriesValues {
    std::vector<double> values{};
    std::vector<std::uint64_t> missing{};

    friend bool operator==(const SeriesValues&, const SeriesValues&) = default;
};

// One channel of a series bundle: per sample a number or none. Kept as plain doubles plus a
// bitset of the samples without one, half the memory of a list of optional values: a long
// activity keeps seven of these at hundreds of thousands of samples each, and the import fills
// them by copying whole columns. Reads as a list of optional<double>.
class MetricSeries {
  public:
    class const_iterator {
      public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = std::optional<double>;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::optional<double>;

        const_iterator() = default;
        const_iterator(const MetricSeries* series, std::size_t index)
            : series_(series), index_(index) {}
        std::optional<double> operator*() const { return (*series_)[index_]; }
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
        const MetricSeries* series_ = nullptr;
        std::size_t index_ = 0;
    };
    using iterator = const_iterator;
    using value_type = std::optional<double>;

    MetricSeries() = default;
    MetricSeries(std::initializer_list<std::optional<double>> values);
    MetricSeries(const std::vector<std::optional<double>>& values);  // NOLINT: reads as one
    // Takes the values over; bit i of `missing` set marks sample i as having none (the value
    // under it is ignored). A short or empty bitset marks nothing beyond its end.
    MetricSeries(std::vector<double> values, std::vector<std::uint64_t> missing);
    // Shares values that are in the series' one form already, without copying them.
    explicit MetricSeries(std::shared_ptr<const SeriesValues> values);
    // `count` samples, none with a value.
    static MetricSeries allMissing(std::size_t count);

    std::size_t size() const { return data().values.size(); }
    bool empty() const { return data().values.empty(); }
    std::optional<double> operator[](std::size_t i) const {
        const SeriesValues& d = data();
        if (!d.missing.empty() && ((d.missing[i / 64] >> (i % 64)) & 1U) != 0) {
            return std::nullopt;
        }
        return d.values[i];
    }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    void reserve(std::size_t n) { edit().values.reserve(n); }
    void push_back(std::optional<double> value);

    // One form per content (0 under every missing value, no bitset when none is missing), so
    // equal series compare equal.
    // By value even when the values are shared: a value that is not a number is unequal to
    // itself.
    friend bool operator==(const MetricSeries& a, const MetricSeries& b) {
        return a.data() == b.data();
    }
    friend bool operator==(const MetricSeries& a, const std::vector<std::optional<double>>& b);

  private:
    const SeriesValues& data() const;
    // The values to change, copied first when they are shared.
    SeriesValues& edit();
    void normalize();

    std::shared_ptr<const SeriesValues> data_{};  // none: no sample
};

}  // namespace korvalt
