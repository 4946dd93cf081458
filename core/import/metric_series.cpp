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

MetricSeries::MetricSeries(std::vector<double> values, std::vector<std::uint64_t> missing)
    : values_(std::move(values)), missing_(std::move(missing)) {
    normalize();
}

MetricSeries MetricSeries::allMissing(std::size_t count) {
    return MetricSeries(std::vector<double>(count, 0.0),
                        std::vector<std::uint64_t>((count + 63) / 64, ~std::uint64_t{0}));
}

void MetricSeries::push_back(std::optional<double> value) {
    const std::size_t i = values_.size();
    values_.push_back(value.value_or(0.0));
    if (i % 64 == 0 && !missing_.empty()) {
        missing_.push_back(0);
    }
    if (!value) {
        if (missing_.empty()) {
            missing_.assign(i / 64 + 1, 0);
        }
        missing_[i / 64] |= std::uint64_t{1} << (i % 64);
    }
}

void MetricSeries::normalize() {
    const std::size_t n = values_.size();
    missing_.resize(std::min(missing_.size(), (n + 63) / 64));
    bool any = false;
    for (std::size_t w = 0; w < missing_.size(); ++w) {
        if (w == missing_.size() - 1 && n % 64 != 0) {
            missing_[w] &= (std::uint64_t{1} << (n % 64)) - 1;  // no bits past the end
        }
        any = any || missing_[w] != 0;
    }
    if (!any) {
        missing_.clear();
        return;
    }
    missing_.resize((n + 63) / 64, 0);
    for (std::size_t i = 0; i < n; ++i) {
        if (((missing_[i / 64] >> (i % 64)) & 1U) != 0) {
            values_[i] = 0.0;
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
