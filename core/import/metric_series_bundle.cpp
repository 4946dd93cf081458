/*
 * Turns a series bundle into JSON and back, matching channels by their enum names. Writing either
 * fills plain JSON arrays or, given a JsonLazyLists, registers callbacks that make, measure and
 * append one element at a time straight from the bundle. Reading takes the samples from the JSON
 * or, where an array there is empty and MetricSeriesLists is given, moves in the columns held by
 * it. A fault noted in those lists raises the same element error as the element loop does.
 */
#include "core/import/metric_series_bundle.h"

#include <cmath>
#include <utility>

#include "base/errors.h"
#include "base/iso8601.h"
#include "base/json_text_count.h"

namespace korvalt {

namespace {

// Joins several lambdas into one callable, from which std::visit picks the overload for the type
// held. An alternative of MetricScalar that no lambda accepts fails to compile.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Deduces the base types from the braced lambdas, whose types have no names to write out.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

std::vector<double> readTSec(const Json& json, MetricSeriesLists* lists) {
    std::vector<double> out;
    const Json* list = json::optionalArray(json, "tSec");
    if (list == nullptr) {
        return out;
    }
    // An empty array is the sign that the samples may be in `lists`. An array that still has
    // elements is read from the JSON even when `lists` is given, and without the key `lists` is
    // not looked at.
    if (lists != nullptr && list->empty()) {
        if (lists->tSecFault) {
            json::throwElementTypeError(json, "tSec", *lists->tSecFault, "a number");
        }
        // The column is moved out, so one MetricSeriesLists serves a single read; a second would
        // find it empty.
        return std::move(lists->tSec);
    }
    out.reserve(list->size());
    for (const Json& element : *list) {
        if (!element.is_number()) {
            // Each earlier element was pushed, so out.size() is the index of the failing one: for
            // [1, 2, "x"] it is 2.
            json::throwElementTypeError(json, "tSec", out.size(), "a number");
        }
        out.push_back(element.get<double>());
    }
    return out;
}

MetricSeriesMap readSeries(const Json& json, MetricSeriesLists* lists) {
    MetricSeriesMap out;
    const Json* object = json::optionalObject(json, "series");
    if (object == nullptr) {
        return out;
    }
    for (const auto& [key, value] : object->items()) {
        const auto id = enumFromName<MetricChannelId>(key);
        if (!id) {
            continue;
        }
        MetricSeries values;
        // The enum value doubles as the index into both arrays of `lists`, which works only while
        // the enumerators stay numbered from 0 without gaps and as many as their names.
        const auto channel = static_cast<std::size_t>(*id);
        if (lists != nullptr && value.is_array() && value.empty()) {
            if (const auto fault = lists->seriesFault[channel]) {
                json::throwElementTypeError(*object, key, *fault, "a number or null");
            }
            values = std::move(lists->series[channel]);
        } else if (value.is_array()) {
            values.reserve(value.size());
            for (const Json& element : value) {
                if (element.is_null()) {
                    values.push_back(std::nullopt);
                } else if (element.is_number()) {
                    values.push_back(element.get<double>());
                } else {
                    // Gaps are pushed as well as numbers, so values.size() is again the index of
                    // the failing element.
                    json::throwElementTypeError(*object, key, values.size(), "a number or null");
                }
            }
        }
        // Set even when `values` stayed empty, so a known channel keeps its place in the map
        // whatever its JSON value was.
        out.set(*id, std::move(values));
    }
    return out;
}

MetricScalarMap readScalars(const Json& json) {
    MetricScalarMap out;
    const Json* object = json::optionalObject(json, "scalars");
    if (object == nullptr) {
        return out;
    }
    for (const auto& [key, value] : object->items()) {
        const auto id = enumFromName<MetricChannelId>(key);
        if (!id || value.is_null()) {
            continue;
        }
        if (value.is_string()) {
            out.set(*id, MetricScalar{value.get<std::string>()});
        } else if (value.is_number()) {
            out.set(*id, MetricScalar{value.get<double>()});
        } else {
            // A boolean, array or object is wrapped whole, and metricScalarToJson() hands it back
            // unchanged.
            out.set(*id, MetricScalar{OtherJsonScalar{value}});
        }
    }
    return out;
}

}  // namespace

// An empty result makes toJson() leave out the key, unlike a sample in a series, which has to
// become null to keep the later ones aligned with tSec.
std::optional<Json> metricScalarToJson(const MetricScalar& value) {
    return std::visit(
        Overloaded{
            [](const std::string& text) -> std::optional<Json> { return Json(text); },
            [](double number) -> std::optional<Json> {
                if (!std::isfinite(number)) {
                    return std::nullopt;
                }
                return Json(number);
            },
            [](Instant t) -> std::optional<Json> { return Json(formatIsoUtc(t)); },
            [](const OtherJsonScalar& other) -> std::optional<Json> { return other.value; },
        },
        value);
}

MetricSeriesBundle::MetricSeriesBundle(Instant t0, std::vector<double> tSec, MetricSeriesMap series,
                                       MetricScalarMap scalars)
    : t0_(t0), tSec_(std::move(tSec)), series_(std::move(series)), scalars_(std::move(scalars)) {}

Json MetricSeriesBundle::toJson(JsonLazyLists* lazy) const {
    const auto valueJson = [](const std::optional<double>& value) {
        return value && std::isfinite(*value) ? Json(*value) : Json(nullptr);
    };
    Json out = Json::object();
    out["t0"] = formatIsoUtc(t0_);
    // The callbacks read tSec_ through `this`, so the bundle must stay alive and in place until
    // the lazy lists are written. The second counts the text bytes and the third appends the text,
    // so both need the same finite test; for a time that fails it they return false, as there is
    // no null form here.
    if (lazy != nullptr) {
        out["tSec"] = lazy->add(
            tSec_.size(), [this](std::size_t i) { return Json(tSec_[i]); },
            [this](std::size_t i, JsonTextCount& count) {
                if (!std::isfinite(tSec_[i])) {
                    return false;
                }
                count.bytes += jsonNumberTextBytes(tSec_[i]);
                ++count.values;
                return true;
            },
            [this](std::size_t i, std::string& out) {
                if (!std::isfinite(tSec_[i])) {
                    return false;
                }
                appendJsonNumber(out, tSec_[i]);
                return true;
            });
    } else {
        out["tSec"] = Json::array();
        for (double t : tSec_) {
            out["tSec"].push_back(t);
        }
    }
    Json series = Json::object();
    for (const auto& [id, values] : series_) {
        Json list = Json::array();
        if (lazy != nullptr) {
            // The lambdas hold a pointer to the column instead of a copy, which ties them to the
            // life of this bundle as well.
            const auto* column = &values;
            list = lazy->add(
                column->size(),
                [column, valueJson](std::size_t i) { return valueJson((*column)[i]); },
                [column](std::size_t i, JsonTextCount& count) {
                    // A value missing or not finite is written as null.
                    const std::optional<double>& value = (*column)[i];
                    // The 4 is the length of "null" and must match what the appending callback
                    // below writes for a gap.
                    count.bytes += value && std::isfinite(*value) ? jsonNumberTextBytes(*value) : 4;
                    ++count.values;
                    return true;
                },
                [column](std::size_t i, std::string& out) {
                    const std::optional<double>& value = (*column)[i];
                    if (value && std::isfinite(*value)) {
                        appendJsonNumber(out, *value);
                    } else {
                        out += "null";
                    }
                    return true;
                });
        } else {
            for (const std::optional<double>& value : values) {
                list.push_back(valueJson(value));
            }
        }
        series[std::string(enumName(id))] = std::move(list);
    }
    out["series"] = std::move(series);
    Json scalars = Json::object();
    for (const auto& [id, value] : scalars_) {
        if (auto written = metricScalarToJson(value)) {
            scalars[std::string(enumName(id))] = std::move(*written);
        }
    }
    if (!scalars.empty()) {
        out["scalars"] = std::move(scalars);
    }
    return out;
}

MetricSeriesBundle MetricSeriesBundle::fromJson(const Json& json, const LocalZone& zone,
                                                MetricSeriesLists* lists) {
    json::requireObject(json, "metricSeries");
    // Read in a statement of its own, so a bad "t0" is reported first and leaves `lists`
    // untouched. The three reads below are arguments of one call, and the language does not fix
    // their order.
    const Instant t0 = json::requireInstant(json, "t0", zone);
    return MetricSeriesBundle(t0, readTSec(json, lists), readSeries(json, lists),
                              readScalars(json));
}

}  // namespace korvalt
