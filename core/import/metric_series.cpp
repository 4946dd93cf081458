/*
 * Builds and changes a series held as one column of doubles plus a bitset of gaps. Writes go
 * through edit(), which first gives the series values of its own, so other holders of shared
 * values see no change. push_back() keeps the one form sample by sample, while the constructor
 * taking raw columns leaves that to normalize().
 */
#include "core/import/metric_series.h"

#include <algorithm>
#include <utility>

namespace korvalt {

MetricSeries::MetricSeries(std::initializer_list<std::optional<double>> values) {
    reserve(values.size());
    for (const auto& v : values) {
        push_back(v);
    }
}

MetricSeries::MetricSeries(const std::vector<std::optional<double>>& values) {
    reserve(values.size());
    for (const auto& v : values) {
        push_back(v);
    }
}

MetricSeries::MetricSeries(std::vector<double> values, std::vector<std::uint64_t> missing) {
    SeriesValues& d = edit();
    d.values = std::move(values);
    d.missing = std::move(missing);
    normalize();
}

MetricSeries::MetricSeries(std::shared_ptr<const SeriesValues> values) : data_(std::move(values)) {}

const SeriesValues& MetricSeries::data() const {
    static const SeriesValues kNone;
    return data_ ? *data_ : kNone;
}

SeriesValues& MetricSeries::edit() {
    // data() gives the empty kNone for a null pointer, so the same copy serves a series without
    // values and a shared one.
    if (!data_ || data_.use_count() != 1) {
        data_ = std::make_shared<SeriesValues>(data());
    }
    // Every value a series holds was made as a changeable object; only sharing made it const.
    return const_cast<SeriesValues&>(*data_);
}

// For 65 samples this passes two full words; normalize() then cuts the second down to its lowest
// bit.
MetricSeries MetricSeries::allMissing(std::size_t count) {
    return MetricSeries(std::vector<double>(count, 0.0),
                        std::vector<std::uint64_t>((count + 63) / 64, ~std::uint64_t{0}));
}

void MetricSeries::push_back(std::optional<double> value) {
    SeriesValues& d = edit();
    const std::size_t i = d.values.size();
    d.values.push_back(value.value_or(0.0));
    if (i % 64 == 0 && !d.missing.empty()) {
        d.missing.push_back(0);
    }
    if (!value) {
        // The first gap creates words for the samples before it too: at i = 130 three words are
        // made and bit 2 of the last is set.
        if (d.missing.empty()) {
            d.missing.assign(i / 64 + 1, 0);
        }
        d.missing[i / 64] |= std::uint64_t{1} << (i % 64);
    }
}

void MetricSeries::normalize() {
    SeriesValues& d = edit();
    const std::size_t n = d.values.size();
    d.missing.resize(std::min(d.missing.size(), (n + 63) / 64));
    bool any = false;
    for (std::size_t w = 0; w < d.missing.size(); ++w) {
        if (w == d.missing.size() - 1 && n % 64 != 0) {
            d.missing[w] &= (std::uint64_t{1} << (n % 64)) - 1;  // no bits past the end
        }
        any = any || d.missing[w] != 0;
    }
    if (!any) {
        d.missing.clear();
        return;
    }
    // operator[] reads missing[i / 64] unchecked once the bitset is not empty, so it must cover
    // each sample.
    d.missing.resize((n + 63) / 64, 0);
    for (std::size_t i = 0; i < n; ++i) {
        if (((d.missing[i / 64] >> (i % 64)) & 1U) != 0) {
            d.values[i] = 0.0;
        }
    }
}

bool operator==(const MetricSeries& a, const std::vector<std::optional<double>>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace korvalt
