#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <vector>

namespace korvalt {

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
    // `count` samples, none with a value.
    static MetricSeries allMissing(std::size_t count);

    std::size_t size() const { return values_.size(); }
    bool empty() const { return values_.empty(); }
    std::optional<double> operator[](std::size_t i) const {
        if (!missing_.empty() && ((missing_[i / 64] >> (i % 64)) & 1U) != 0) {
            return std::nullopt;
        }
        return values_[i];
    }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    void reserve(std::size_t n) { values_.reserve(n); }
    void push_back(std::optional<double> value);

    // One form per content (0 under every missing value, no bitset when none is missing), so
    // equal series compare equal.
    friend bool operator==(const MetricSeries&, const MetricSeries&) = default;
    friend bool operator==(const MetricSeries& a, const std::vector<std::optional<double>>& b);

  private:
    void normalize();

    std::vector<double> values_{};
    std::vector<std::uint64_t> missing_{};  // bit i set: sample i has none; empty when all have one
};

}  // namespace korvalt
