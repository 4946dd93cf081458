#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "base/json_object_map.h"
#include "base/local_zone.h"
#include "base/time.h"

namespace korvalt {

// Keys come out in the order they were inserted, so writers follow their format's key order; a
// member is found in a few steps however many an object holds and whatever their names
// (JsonObjectMap).
using Json = nlohmann::basic_json<JsonObjectMap>;

}  // namespace korvalt

// The value type and its text reader and writer are compiled once, in base/json_instances.cpp,
// rather than in every file that copies, parses or writes a value: instantiated in each, they
// were most of the compile time of a file that does little else.
extern template class nlohmann::basic_json<korvalt::JsonObjectMap>;
namespace nlohmann::detail {
extern template class serializer<korvalt::Json>;
extern template class lexer<korvalt::Json, iterator_input_adapter<const char*>>;
extern template class parser<korvalt::Json, iterator_input_adapter<const char*>>;
extern template class lexer<korvalt::Json, iterator_input_adapter<std::string::const_iterator>>;
extern template class parser<korvalt::Json, iterator_input_adapter<std::string::const_iterator>>;
extern template class json_sax_dom_parser<korvalt::Json>;
extern template class json_sax_dom_callback_parser<korvalt::Json>;
}  // namespace nlohmann::detail

namespace korvalt {

// Two-space indented text. Throws JsonValueError naming the path of the first NaN or infinity:
// JSON cannot carry them, and writing null in their place would make the file unreadable.
std::string dumpJson(const Json& value, int indent = 2);

// One line, for JSON Lines files and request bodies. Same refusal of NaN and infinity.
std::string dumpJsonLine(const Json& value);

// Throws JsonValueError when the value holds a NaN or infinity anywhere.
void ensureFinite(const Json& value);
// The same for a value that stands at `path` in a larger one, which the error then names.
void ensureFinite(const Json& value, std::string_view path);

// The deepest nesting of arrays and objects the parsers accept. Copying, comparing or writing a
// JSON value recurses once per level, so a deeper document from a file or the server could
// exhaust the stack long before any size bound; no record of this system comes near it.
inline constexpr std::size_t kMaxJsonNesting = 512;

// Whether JSON text nests arrays and objects deeper than `limit`, counted without parsing
// (brackets inside strings do not count); malformed text is left to the parser.
bool jsonNestsDeeperThan(std::string_view text, std::size_t limit);

// Throws FormatError("JSON nested deeper than 512 levels") for text nested past kMaxJsonNesting.
void ensureJsonNestingWithinLimit(std::string_view text);

// Parses UTF-8 JSON text; throws FormatError("Invalid JSON") on anything else, and the nesting
// error above for text nested too deep. tryParseJson gives none for both.
Json parseJson(std::string_view text);
std::optional<Json> tryParseJson(std::string_view text);

// Where a fault lies in a JSON document: a key of an object (`holder`), or with no key the value
// `holder` itself. Its message is `before`, the key and `after`; once the reader of the whole
// document knows the document, `placedIn` names the key by its path in it. The holder is only
// compared, never read, so the place may outlive the document.
class JsonPlace {
  public:
    JsonPlace(std::string before, std::string key, std::string after, const Json* holder);

    std::string message() const;

    // This place named by its path from `root` ("controls[3].gps.lat"), with `rootPath` (the
    // path of `root` in a larger document) in front, when the holder lies in `root`; else as it
    // is.
    JsonPlace placedIn(const Json& root, std::string_view rootPath = {}) const;

  private:
    std::string before_;
    std::string key_;
    std::string after_;
    const Json* holder_;
    // Named by a path: it has nothing left to look for.
    bool placed_ = false;
};

// What the strict accessors below throw for a key of the wrong type or a required key that is
// missing: a TypeError whose message names the key ("Expected a number at \"lat\""). It keeps the
// object that held the key, so the reader of a whole document can name the key by its path in it
// instead (`placedIn`): a package's reader then says "Expected a number at \"start.gps.lat\"". A
// value of the wrong type with no key of its own (an element of a list) is named the same way
// ("Expected a JSON object holding \"x\" at \"modes.gpsFact.track.points[1]\"").
class JsonTypeError : public TypeError {
  public:
    // The message is `before`, the key and `after`.
    JsonTypeError(std::string before, std::string key, std::string after, const Json* holder);
    explicit JsonTypeError(JsonPlace place);

    JsonTypeError placedIn(const Json& root, std::string_view rootPath = {}) const;

  private:
    JsonPlace place_;
};

// The same for a value of the right type that does not read ("Invalid ISO-8601 date and time:
// \"yesterday\" at \"rawGpsPoints[1].t\"").
class JsonFormatError : public FormatError {
  public:
    JsonFormatError(std::string before, std::string key, std::string after, const Json* holder);
    explicit JsonFormatError(JsonPlace place);

    JsonFormatError placedIn(const Json& root, std::string_view rootPath = {}) const;

  private:
    JsonPlace place_;
};

// Readers of stored records. "Strict" accessors fail with TypeError when a key holds a value of
// the wrong JSON type or a required key is missing (null counts as missing); "optional" ones give
// none for a missing or null key. "lenient" accessors never fail: a missing or mistyped key gives
// the default.
namespace json {

// The value under `key`, or nullptr when the key is missing or null. TypeError when `object` is
// not an object.
const Json* find(const Json& object, std::string_view key);

// Fails with TypeError unless `value` is an object.
void requireObject(const Json& value, std::string_view what);

const Json& require(const Json& object, std::string_view key);

double requireDouble(const Json& object, std::string_view key);
std::optional<double> optionalDouble(const Json& object, std::string_view key);

std::string requireString(const Json& object, std::string_view key);
std::optional<std::string> optionalString(const Json& object, std::string_view key);

bool requireBool(const Json& object, std::string_view key);
std::optional<bool> optionalBool(const Json& object, std::string_view key);

// An array or object under `key`; nullptr when missing or null; TypeError for another type.
const Json* optionalArray(const Json& object, std::string_view key);
const Json* optionalObject(const Json& object, std::string_view key);

// A list whose every element is text; TypeError for another type or a non-text element.
std::optional<std::vector<std::string>> optionalStringList(const Json& object,
                                                           std::string_view key);
std::vector<std::string> requireStringList(const Json& object, std::string_view key);

// An ISO-8601 instant (zone-less text in `zone`); TypeError when not text, JsonFormatError
// naming the key when unreadable.
Instant requireInstant(const Json& object, std::string_view key, const LocalZone& zone);
std::optional<Instant> optionalInstant(const Json& object, std::string_view key,
                                       const LocalZone& zone);
// The instant of `text`, the value `value` holds (an element of a list, where there is no key);
// JsonFormatError naming that value when unreadable.
Instant instantOf(const Json& value, const std::string& text, const LocalZone& zone);

// A JSON integer (no fraction) that fits T; TypeError otherwise.
template <class T>
std::optional<T> integerValue(const Json& v);
template <class T>
T requireInteger(const Json& object, std::string_view key);
template <class T>
std::optional<T> optionalInteger(const Json& object, std::string_view key);

// Any JSON number truncated toward zero, which must fit T; TypeError otherwise.
template <class T>
std::optional<T> truncatedValue(const Json& v);
template <class T>
T requireTruncated(const Json& object, std::string_view key);
template <class T>
std::optional<T> optionalTruncated(const Json& object, std::string_view key);

// Duration from a number of seconds (rounded to milliseconds); TypeError when not a number or
// out of range.
std::optional<Duration> optionalSeconds(const Json& object, std::string_view key);
Duration requireSeconds(const Json& object, std::string_view key);

// Never fail.
double lenientDouble(const Json& object, std::string_view key, double fallback);
std::optional<double> lenientOptionalDouble(const Json& object, std::string_view key);
std::string lenientString(const Json& object, std::string_view key, std::string_view fallback);
std::optional<std::string> lenientOptionalString(const Json& object, std::string_view key);
bool lenientBool(const Json& object, std::string_view key, bool fallback);
std::int64_t lenientInt(const Json& object, std::string_view key, std::int64_t fallback);
std::optional<std::int64_t> lenientOptionalInt(const Json& object, std::string_view key);
std::vector<std::string> lenientStringList(const Json& object, std::string_view key);

// Throws JsonTypeError "Expected <expected> at \"<key>\"" for the key of `holder`; without one,
// the error names the key alone wherever the document is read.
[[noreturn]] void throwTypeError(const Json& holder, std::string_view key,
                                 std::string_view expected);
[[noreturn]] void throwTypeError(std::string_view key, std::string_view expected);
// The same for element `index` of the list under `key` of `holder`: "Expected a number at
// \"tSec[12]\"", named by its path once the document is known ("metricSeries.tSec[12]").
[[noreturn]] void throwElementTypeError(const Json& holder, std::string_view key, std::size_t index,
                                        std::string_view expected);

// Runs `read` over `part`, a value that stood at `partPath` in a document that is gone: its faults
// (JsonTypeError, JsonFormatError) are named by the path from the document's top.
template <class Read>
decltype(auto) readPart(const Json& part, std::string_view partPath, Read&& read) {
    try {
        return read();
    } catch (const JsonTypeError& e) {
        throw e.placedIn(part, partPath);
    } catch (const JsonFormatError& e) {
        throw e.placedIn(part, partPath);
    }
}

// Runs `read` over `document`; a JsonTypeError or JsonFormatError raised on the way names its
// key by the path from the document's top. Free while nothing fails: the path is looked for only
// then.
template <class Read>
decltype(auto) readDocument(const Json& document, Read&& read) {
    return readPart(document, std::string_view(), std::forward<Read>(read));
}

// ---- templates ----

template <class T>
std::optional<T> integerValue(const Json& v) {
    static_assert(std::is_integral_v<T>);
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
            return std::nullopt;
        }
        return static_cast<T>(u);
    }
    if (v.is_number_integer()) {
        const auto i = v.get<std::int64_t>();
        if constexpr (std::is_signed_v<T>) {
            if (i < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
                i > static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
                return std::nullopt;
            }
        } else {
            if (i < 0 || static_cast<std::uint64_t>(i) >
                             static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
                return std::nullopt;
            }
        }
        return static_cast<T>(i);
    }
    return std::nullopt;
}

template <class T>
std::optional<T> truncatedValue(const Json& v) {
    static_assert(std::is_integral_v<T>);
    if (v.is_number_integer() || v.is_number_unsigned()) {
        return integerValue<T>(v);
    }
    if (!v.is_number_float()) {
        return std::nullopt;
    }
    const double d = std::trunc(v.get<double>());
    // Compare against limits as doubles; the upper bound is exclusive because max() rounds up.
    if (!std::isfinite(d) || d < static_cast<double>(std::numeric_limits<T>::min()) ||
        d >= static_cast<double>(std::numeric_limits<T>::max()) + 1.0) {
        return std::nullopt;
    }
    return static_cast<T>(d);
}

template <class T>
std::optional<T> optionalInteger(const Json& object, std::string_view key) {
    const Json* v = find(object, key);
    if (v == nullptr) {
        return std::nullopt;
    }
    auto out = integerValue<T>(*v);
    if (!out) {
        throwTypeError(object, key, "an integer in range");
    }
    return out;
}

template <class T>
T requireInteger(const Json& object, std::string_view key) {
    auto out = optionalInteger<T>(object, key);
    if (!out) {
        throwTypeError(object, key, "an integer");
    }
    return *out;
}

template <class T>
std::optional<T> optionalTruncated(const Json& object, std::string_view key) {
    const Json* v = find(object, key);
    if (v == nullptr) {
        return std::nullopt;
    }
    auto out = truncatedValue<T>(*v);
    if (!out) {
        throwTypeError(object, key, "a number in range");
    }
    return out;
}

template <class T>
T requireTruncated(const Json& object, std::string_view key) {
    auto out = optionalTruncated<T>(object, key);
    if (!out) {
        throwTypeError(object, key, "a number");
    }
    return *out;
}

}  // namespace json
}  // namespace korvalt
