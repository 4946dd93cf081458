/*
 * Keeps an activity's samples as columns and reads them back as rows, track points or a series
 * bundle. Samples arrive one at a time through push_back or as whole columns through the
 * constructor, and both leave the same normal form, which equality relies on. Columns sit behind
 * shared pointers: toSeriesBundle hands them out as they are, and every later change goes through
 * edit, which copies a shared column first. A bundle made earlier therefore keeps its values while
 * the list grows.
 */
#include "core/import/imported_activity.h"

#include <array>
#include <utility>

#include "base/memory_reuse.h"

namespace korvalt {

// The default also takes in a channel added to the enum later, so a new sample field needs a case
// here as well as in valueOf.
std::optional<ImportedSampleField> sampleFieldOf(MetricChannelId id) {
    switch (id) {
        case MetricChannelId::ele:
            return ImportedSampleField::ele;
        case MetricChannelId::hr:
            return ImportedSampleField::hr;
        case MetricChannelId::cad:
            return ImportedSampleField::cad;
        case MetricChannelId::power:
            return ImportedSampleField::power;
        case MetricChannelId::temp:
            return ImportedSampleField::temp;
        case MetricChannelId::speed:
            return ImportedSampleField::speed;
        case MetricChannelId::distance:
            return ImportedSampleField::distance;
        default:
            return std::nullopt;
    }
}

// There is no default, so a compiler that checks switches over enums can point out a channel added
// without a case.
std::optional<double> ImportedSample::valueOf(MetricChannelId id) const {
    switch (id) {
        case MetricChannelId::lat:
            return lat;
        case MetricChannelId::lon:
            return lon;
        case MetricChannelId::ele:
            return ele;
        case MetricChannelId::hr:
            return hr;
        case MetricChannelId::cad:
            return cad;
        case MetricChannelId::power:
            return power;
        case MetricChannelId::temp:
            return temp;
        case MetricChannelId::speed:
            return speed;
        case MetricChannelId::distance:
            return distance;
        case MetricChannelId::time:
        case MetricChannelId::sport:
        case MetricChannelId::activityStart:
        case MetricChannelId::totalAscent:
        case MetricChannelId::totalDescent:
            break;
    }
    return std::nullopt;
}

namespace {

// Indexed by the ImportedSampleField value, so the order must be the enum's: index 3 is power in
// both. All members have one type, so a swapped pair would still compile and file values under the
// wrong field.
constexpr std::array<std::optional<double> ImportedSample::*, kImportedSampleFieldCount>
    kSampleFields{&ImportedSample::ele,     &ImportedSample::hr,   &ImportedSample::cad,
                  &ImportedSample::power,   &ImportedSample::temp, &ImportedSample::speed,
                  &ImportedSample::distance};

// A bit past the stored words reads as 0, so an empty bitset means that no value is missing.
// Sample 70 is bit 6 of word 1.
bool bitAt(const std::vector<std::uint64_t>& bits, std::size_t i) {
    return i / 64 < bits.size() && ((bits[i / 64] >> (i % 64)) & 1U) != 0;
}

// Grows only to the word that holds bit i, so the bitset can end up shorter than the samples need;
// callers pad it afterwards.
void setBit(std::vector<std::uint64_t>& bits, std::size_t i) {
    if (bits.size() <= i / 64) {
        bits.resize(i / 64 + 1, 0);
    }
    bits[i / 64] |= std::uint64_t{1} << (i % 64);
}

// One form per content, so equal lists compare equal: no values when no sample has one, no
// bitset when every sample has one, 0 under every missing value.
void normalize(ImportedSampleList::Column& column, std::size_t size) {
    // Counts every set bit, so the bitset must have none at or beyond size, or the comparisons
    // below go wrong.
    std::size_t missing = 0;
    for (const std::uint64_t word : column.missing) {
        missing += static_cast<std::size_t>(__builtin_popcountll(word));
    }
    if (column.values.empty() || missing >= size) {
        column.values.clear();
        column.missing.clear();
        return;
    }
    if (missing == 0) {
        column.missing.clear();
        return;
    }
    // Pads to one bit per sample, rounded up to whole words: 130 samples take (130 + 63) / 64 = 3
    // words. A bitset with only bit 5 set may arrive with one word and would otherwise differ from
    // the same content built by push_back.
    column.missing.resize((size + 63) / 64, 0);
    for (std::size_t i = 0; i < size; ++i) {
        if (bitAt(column.missing, i)) {
            column.values[i] = 0.0;
        }
    }
}

}  // namespace

ImportedSampleList::ImportedSampleList(std::initializer_list<ImportedSample> samples) {
    reserve(samples.size());
    for (const ImportedSample& s : samples) {
        push_back(s);
    }
}

// The three vectors must have equal lengths, and a column with values needs one per time; neither
// is checked.
ImportedSampleList::ImportedSampleList(std::vector<Instant> times, std::vector<double> lats,
                                       std::vector<double> lons,
                                       std::array<Column, kImportedSampleFieldCount> columns)
    : times_(std::move(times)),
      lats_(std::make_shared<SeriesValues>(SeriesValues{std::move(lats), {}})),
      lons_(std::make_shared<SeriesValues>(SeriesValues{std::move(lons), {}})) {
    // The length is read from the member, because the parameter has already been moved from.
    for (std::size_t f = 0; f < kImportedSampleFieldCount; ++f) {
        normalize(columns[f], times_.size());
        if (!columns[f].values.empty()) {
            columns_[f] = std::make_shared<SeriesValues>(std::move(columns[f]));
        }
    }
}

// Gives readers an empty column in place of a null pointer, so a column never made and one made
// without values look alike.
const SeriesValues& ImportedSampleList::valuesOf(const std::shared_ptr<SeriesValues>& column) {
    static const SeriesValues kNone;
    return column ? *column : kNone;
}

// Copies on write: after a column has been shared, the first change copies it whole, and later
// ones work in place until it is shared again.
SeriesValues& ImportedSampleList::edit(std::shared_ptr<SeriesValues>& column) {
    if (!column) {
        column = std::make_shared<SeriesValues>();
    } else if (column.use_count() != 1) {
        column = std::make_shared<SeriesValues>(*column);
    }
    return *column;
}

// Compares contents, not pointers, so two lists that share no memory can be equal.
bool operator==(const ImportedSampleList& a, const ImportedSampleList& b) {
    if (a.times_ != b.times_ || a.lats() != b.lats() || a.lons() != b.lons()) {
        return false;
    }
    for (std::size_t f = 0; f < kImportedSampleFieldCount; ++f) {
        const auto field = static_cast<ImportedSampleField>(f);
        if (!(a.column(field) == b.column(field))) {
            return false;
        }
    }
    return true;
}

// Builds a new row from all columns on each call, with no range check; loops that need one or two
// fields are cheaper on the columns.
ImportedSample ImportedSampleList::operator[](std::size_t i) const {
    ImportedSample s{.time = times_[i], .lat = lats()[i], .lon = lons()[i]};
    for (std::size_t f = 0; f < kImportedSampleFieldCount; ++f) {
        s.*kSampleFields[f] = value(static_cast<ImportedSampleField>(f), i);
    }
    return s;
}

std::optional<double> ImportedSampleList::value(ImportedSampleField field, std::size_t i) const {
    const Column& c = column(field);
    if (c.values.empty() || bitAt(c.missing, i)) {
        return std::nullopt;
    }
    return c.values[i];
}

// Optional columns get no space here, since one exists only once a sample has a value for it.
void ImportedSampleList::reserve(std::size_t n) {
    times_.reserve(n);
    edit(lats_).values.reserve(n);
    edit(lons_).values.reserve(n);
}

void ImportedSampleList::push_back(const ImportedSample& sample) {
    // Taken before the time is appended, because size() counts the times.
    const std::size_t i = size();
    times_.push_back(sample.time);
    edit(lats_).values.push_back(sample.lat);
    edit(lons_).values.push_back(sample.lon);
    for (std::size_t f = 0; f < kImportedSampleFieldCount; ++f) {
        const std::optional<double>& v = sample.*kSampleFields[f];
        // A field that no sample has had so far stays without a column; once the column exists, a
        // missing value still needs its placeholder.
        if (!v && !columns_[f]) {
            continue;
        }
        Column& c = edit(columns_[f]);
        if (v) {
            if (c.values.empty()) {
                // The first value: every earlier sample had none.
                c.values.assign(i, 0.0);
                for (std::size_t k = 0; k < i; ++k) {
                    setBit(c.missing, k);
                }
            }
            c.values.push_back(*v);
        } else {
            c.values.push_back(0.0);
            setBit(c.missing, i);
        }
        if (!c.missing.empty()) {
            // Keeps the padded length that normalize gives. If the first value comes at i = 64,
            // the loop has filled one word, and this adds the second for sample 64.
            c.missing.resize((i + 1 + 63) / 64, 0);
        }
    }
}

std::vector<TrackPoint> ImportedActivity::trackPoints() const {
    std::vector<TrackPoint> out;
    out.reserve(samples.size());
    // Has to follow reserve, when data() points at the final block, and precede the first
    // push_back; the loop never outgrows that block.
    prepareForWriting(out.data(), out.capacity() * sizeof(TrackPoint));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        out.push_back(TrackPoint{.lat = samples.lats()[i],
                                 .lon = samples.lons()[i],
                                 .t = samples.times()[i],
                                 .trustLevel = {},
                                 .accuracyM = {}});
    }
    return out;
}

MetricSeriesBundle ImportedActivity::toSeriesBundle(const MetricChannelSet& chosen,
                                                    const Clock& clock) const {
    const Instant t0 = samples.empty() ? clock.nowUtc() : samples.times().front();
    std::vector<double> tSec;
    tSec.reserve(samples.size());
    prepareForWriting(tSec.data(), tSec.capacity() * sizeof(double));
    for (const Instant t : samples.times()) {
        tSec.push_back(secondsBetween(t0, t));
    }

    MetricSeriesMap series;
    for (MetricChannelId id : chosen) {
        // Time is a sample channel in the catalog, so it needs its own test; it travels as t0 and
        // tSec. A chosen id without a catalog row makes of() throw.
        if (id == MetricChannelId::time ||
            MetricChannelCatalog::of(id).kind != MetricChannelKind::sample) {
            continue;
        }
        // The position is always there; other channels only when the file offers them.
        const bool position = id == MetricChannelId::lat || id == MetricChannelId::lon;
        // The activity's channel set decides here, not the columns: a column with values is left
        // out if its channel is not in the set.
        if (!position && !channels.contains(id)) {
            continue;
        }
        // Whole columns are shared, not copied: the sample list keeps its values in the
        // series' own form and never changes them.
        MetricSeries values;
        if (id == MetricChannelId::lat || id == MetricChannelId::lon) {
            values = MetricSeries(id == MetricChannelId::lat ? samples.sharedLats()
                                                             : samples.sharedLons());
        } else if (const auto field = sampleFieldOf(id); field && samples.hasAny(*field)) {
            values = MetricSeries(samples.sharedColumn(*field));
        } else {
            // An offered channel without values still gets a series of full length, in step with
            // tSec.
            values = MetricSeries::allMissing(samples.size());
        }
        series.set(id, std::move(values));
    }

    MetricScalarMap kept;
    for (const auto& [id, value] : scalars) {
        // A file hint such as sport is kept even when nothing is chosen, so cadence can still be
        // interpreted.
        if (chosen.contains(id) ||
            MetricChannelCatalog::of(id).policy == MetricImportPolicy::fileHint) {
            kept.set(id, value);
        }
    }
    return MetricSeriesBundle(t0, std::move(tSec), std::move(series), std::move(kept));
}

}  // namespace korvalt
