/*
 * Turns JSON text into values and back, and reads typed members out of parsed values. Parsing
 * first counts bracket depth on the raw text, and writing first refuses NaN and infinity, so both
 * limits hold before the library does its work. The strict accessors funnel through find and
 * require, and report a fault as an error carrying the address of the value at fault. readPart and
 * readDocument catch that error and call placedIn, which searches the document for that address
 * and rebuilds the message with a full path. The lenient accessors go through lenientFind instead
 * and turn a missing or mistyped member into a default.
 */
#include "base/json.h"

#include "base/iso8601.h"

namespace korvalt {

namespace {

// The common case, every number finite, is answered without building any path text; large
// session files are checked on every save.
bool allFinite(const Json& value) {
    // Only floats can be NaN or infinite, so integers, text, booleans and null all fall to the
    // default and pass.
    switch (value.type()) {
        case Json::value_t::number_float:
            return std::isfinite(value.get_ref<const Json::number_float_t&>());
        case Json::value_t::object:
        case Json::value_t::array:
            for (const Json& child : value) {
                if (!allFinite(child)) {
                    return false;
                }
            }
            return true;
        default:
            return true;
    }
}

// Walks the value again after allFinite has failed, this time tracking where it is. `path` is one
// shared buffer: each step appends its part, recurses, then cuts back to `mark`, so siblings start
// from the same prefix. For {"a":[1,NaN]} it grows to "a", then "a[0]", back to "a", then "a[1]",
// where it throws. After a throw the buffer is left as it was at the fault.
void checkFinite(const Json& value, std::string& path) {
    if (value.is_number_float()) {
        if (!std::isfinite(value.get<double>())) {
            throw JsonValueError("JSON cannot hold a non-finite number at " +
                                 (path.empty() ? std::string("the top level") : path));
        }
        return;
    }
    if (value.is_object()) {
        for (const auto& [key, child] : value.items()) {
            const std::size_t mark = path.size();
            path += path.empty() ? key : "." + key;
            checkFinite(child, path);
            path.resize(mark);
        }
    } else if (value.is_array()) {
        std::size_t i = 0;
        for (const auto& child : value) {
            const std::size_t mark = path.size();
            path += "[" + std::to_string(i++) + "]";
            checkFinite(child, path);
            path.resize(mark);
        }
    }
}

// The path from `node` to `target` appended to `path` ("controls[3].gps"), true when found.
// Follows the steps the scan of a package names its places with. A target that is no object or
// list is found as a child of one; only objects and lists are searched.
bool appendPathTo(const Json& node, const Json* target, std::string& path) {
    // Compares addresses, not contents, so an equal value elsewhere in the document is not
    // mistaken for the target. A copy of the target is not found either.
    if (&node == target) {
        return true;
    }
    // Taken before the dot is added, so cutting back to it after a failed branch removes the dot
    // and the key together.
    const std::size_t mark = path.size();
    if (node.is_object()) {
        for (const auto& [key, child] : node.items()) {
            // Scalars that are not the target are passed over before any path text is built for
            // them.
            if (!child.is_structured() && &child != target) {
                continue;
            }
            if (!path.empty()) {
                path += '.';
            }
            path += key;
            if (appendPathTo(child, target, path)) {
                return true;
            }
            path.resize(mark);
        }
    } else if (node.is_array()) {
        std::size_t i = 0;
        for (const Json& child : node) {
            if (child.is_structured() || &child == target) {
                path += "[" + std::to_string(i) + "]";
                if (appendPathTo(child, target, path)) {
                    return true;
                }
                path.resize(mark);
            }
            // Counts skipped elements too, so the index is the real position in the list: in [1,
            // 2, {...}] the object is "[2]".
            ++i;
        }
    }
    return false;
}

// `rest` (a path from a value) after `front` (the value's path): "a.b" and "c" give "a.b.c",
// "a" and "[2].c" give "a[2].c".
std::string joinPath(std::string_view front, std::string_view rest) {
    std::string out(front);
    if (!out.empty() && !rest.empty() && rest.front() != '[') {
        out += '.';
    }
    out += rest;
    return out;
}

}  // namespace

JsonPlace::JsonPlace(std::string before, std::string key, std::string after, const Json* holder)
    : before_(std::move(before)), key_(std::move(key)), after_(std::move(after)), holder_(holder) {}

std::string JsonPlace::message() const {
    return before_ + key_ + after_;
}

// Returns a copy with its path filled in, or an unchanged copy when it was already placed, has no
// holder, or the holder is not under `root`. With the holder at "start.gps" and key "lat", the key
// becomes "start.gps.lat". If the holder is `root` itself, the search succeeds with an empty path
// and only `rootPath` goes in front.
JsonPlace JsonPlace::placedIn(const Json& root, std::string_view rootPath) const {
    std::string path;
    if (placed_ || holder_ == nullptr || !appendPathTo(root, holder_, path)) {
        return *this;
    }
    path = joinPath(rootPath, path);
    JsonPlace out = *this;
    // Once placed, the address is dropped, so a later call from an outer reader leaves the name as
    // it is.
    out.holder_ = nullptr;
    out.placed_ = true;
    if (!key_.empty()) {
        out.key_ = joinPath(path, key_);
    } else if (!path.empty()) {
        // The value itself is at fault: its path follows what was said of it.
        out.before_ += " at \"" + path + "\"";
    }
    return out;
}

JsonTypeError::JsonTypeError(std::string before, std::string key, std::string after,
                             const Json* holder)
    : JsonTypeError(JsonPlace(std::move(before), std::move(key), std::move(after), holder)) {}

// The base class is initialised before the member, so message() reads `place` before it is moved
// from. Taking the message from `place` after the move would lose its text.
JsonTypeError::JsonTypeError(JsonPlace place)
    : TypeError(place.message()), place_(std::move(place)) {}

// The text was handed to the base class at construction, so a placed error has to be built anew
// rather than changed in place.
JsonTypeError JsonTypeError::placedIn(const Json& root, std::string_view rootPath) const {
    return JsonTypeError(place_.placedIn(root, rootPath));
}

JsonFormatError::JsonFormatError(std::string before, std::string key, std::string after,
                                 const Json* holder)
    : JsonFormatError(JsonPlace(std::move(before), std::move(key), std::move(after), holder)) {}

// Relies on the same order as JsonTypeError: the message is built first, then the place is moved.
JsonFormatError::JsonFormatError(JsonPlace place)
    : FormatError(place.message()), place_(std::move(place)) {}

JsonFormatError JsonFormatError::placedIn(const Json& root, std::string_view rootPath) const {
    return JsonFormatError(place_.placedIn(root, rootPath));
}

void ensureFinite(const Json& value) {
    ensureFinite(value, std::string_view());
}

// Two passes: a quick yes or no, and only on failure the slower walk that names the place. `path`
// seeds that walk, so a fault under "x" in a value standing at "a" is reported at "a.x".
void ensureFinite(const Json& value, std::string_view path) {
    if (allFinite(value)) {
        return;
    }
    std::string at(path);
    checkFinite(value, at);
}

std::string dumpJson(const Json& value, int indent) {
    ensureFinite(value);
    return value.dump(indent, ' ', false, Json::error_handler_t::strict);
}

std::string dumpJsonLine(const Json& value) {
    ensureFinite(value);
    // An indent of -1 gives the compact form. Line breaks inside strings are escaped, so the
    // result holds no raw newline.
    return value.dump(-1, ' ', false, Json::error_handler_t::strict);
}

// A single pass that holds a depth count and two flags, without recursion. Either closing bracket
// lowers the depth, matched or not. With limit 2, "[[" passes and "[[[" returns true at the third
// bracket, without reading further.
bool jsonNestsDeeperThan(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            // The character after a backslash is skipped whatever it is, so an escaped quote does
            // not end the string and brackets after it stay uncounted.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) {
                return true;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            // Reached only with depth above zero, since a stray closing bracket would otherwise
            // wrap the unsigned count round to a huge value.
            --depth;
        }
    }
    return false;
}

// Exactly kMaxJsonNesting levels pass; one more throws.
void ensureJsonNestingWithinLimit(std::string_view text) {
    if (jsonNestsDeeperThan(text, kMaxJsonNesting)) {
        throw FormatError("JSON nested deeper than " + std::to_string(kMaxJsonNesting) + " levels");
    }
}

// The depth is checked first so that a value too deep to copy or write is never built. With
// exceptions switched off, the parser reports bad text as a discarded value, which becomes none
// here.
std::optional<Json> tryParseJson(std::string_view text) {
    if (jsonNestsDeeperThan(text, kMaxJsonNesting)) {
        return std::nullopt;
    }
    Json out = Json::parse(text.begin(), text.end(), nullptr, false);
    if (out.is_discarded()) {
        return std::nullopt;
    }
    return out;
}

// Text that is both too deep and malformed gets the nesting error, because that check runs first.
Json parseJson(std::string_view text) {
    ensureJsonNestingWithinLimit(text);
    Json out = Json::parse(text.begin(), text.end(), nullptr, false);
    if (!out.is_discarded()) {
        return out;
    }
    throw FormatError("Invalid JSON");
}

namespace json {

// The quotes go into the texts before and after the key, so placedIn can swap the bare key for its
// full path between them. `holder` must be the object inside the document, not a copy, as it is
// later found by address.
void throwTypeError(const Json& holder, std::string_view key, std::string_view expected) {
    throw JsonTypeError("Expected " + std::string(expected) + " at \"", std::string(key), "\"",
                        &holder);
}

// With a null holder, placedIn has nothing to search for and leaves the message as it is.
void throwTypeError(std::string_view key, std::string_view expected) {
    throw JsonTypeError("Expected " + std::string(expected) + " at \"", std::string(key), "\"",
                        nullptr);
}

// The index becomes part of the key and the holder stays the object, not the list, so the path
// joins up as for a plain member.
void throwElementTypeError(const Json& holder, std::string_view key, std::size_t index,
                           std::string_view expected) {
    throwTypeError(holder, std::string(key) + "[" + std::to_string(index) + "]", expected);
}

void requireObject(const Json& value, std::string_view what) {
    if (!value.is_object()) {
        // There is no key here: the value itself is the holder, and placedIn adds its path at the
        // end of the message.
        throw JsonTypeError("Expected a JSON object for " + std::string(what), "", "", &value);
    }
}

// The result points into `object`, so it holds only while that object lives and is not changed.
const Json* find(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        throw JsonTypeError("Expected a JSON object holding \"" + std::string(key) + "\"", "", "",
                            &object);
    }
    const auto it = object.find(key);
    // Treating null as absent here is what makes the strict accessors built on this do the same.
    if (it == object.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

const Json& require(const Json& object, std::string_view key) {
    const Json* v = find(object, key);
    if (v == nullptr) {
        throw JsonTypeError("Missing required key \"", std::string(key), "\"", &object);
    }
    return *v;
}

// Integers count as numbers too, so 5 reads as 5.0. Text such as "5" is refused, not converted.
std::optional<double> optionalDouble(const Json& object, std::string_view key) {
    const Json* v = find(object, key);
    if (v == nullptr) {
        return std::nullopt;
    }
    if (!v->is_number()) {
        throwTypeError(object, key, "a number");
    }
    return v->get<double>();
}

// A missing or null key fails inside require with its own message, so the check below sees only
// values of the wrong type.
double requireDouble(const Json& object, std::string_view key) {
    const Json& v = require(object, key);
    if (!v.is_number()) {
        throwTypeError(object, key, "a number");
    }
    return v.get<double>();
}

std::optional<std::string> optionalString(const Json& object, std::string_view key) {
    const Json* v = find(object, key);
    if (v == nullptr) {
        return std::nullopt;
    }
    if (!v->is_string()) {
        throwTypeError(object, key, "text");
    }
    return v->get<std::string>();
}

std::string requireString(const Json& object, std::string_view key) {
    const Json& v = require(object, key);
    if (!v.is_string()) {
        throwTypeError(object, key, "text");
    }
    return v.get<std::string>();
}

std::optional<bool> optionalBool(const Json& object, std::string_view key) {
    const Json* v = find(object, key);
    if (v == nullptr) {
        return std::nullopt;
    }
    if (!v->is_boolean()) {
        throwTypeError(object, key, "a boolean");
    }
    return v->get<bool>();
}

bool requireBool(const Json& object, std::string_view key) {
    const Json& v = require(object, key);
    if (!v.is_boolean()) {
        throwTypeError(object, key, "a boolean");
    }
    return v.get<bool>();
}

// A null pointer passes through as "absent"; the type is tested only on a value that was found.
const Json* optionalArray(const Json& object, std::string_view key) {
    const Json* v = find(object, key);
    if (v != nullptr && !v->is_array()) {
        throwTypeError(object, key, "a list");
    }
    return v;
}

const Json* optionalObject(const Json& object, std::string_view key) {
    const Json* v = find(object, key);
    if (v != nullptr && !v->is_object()) {
        throwTypeError(object, key, "an object");
    }
    return v;
}

// An empty list gives an empty vector, distinct from the none given for a missing or null key.
std::optional<std::vector<std::string>> optionalStringList(const Json& object,
                                                           std::string_view key) {
    const Json* v = optionalArray(object, key);
    if (v == nullptr) {
        return std::nullopt;
    }
    std::vector<std::string> out;
    out.reserve(v->size());
    for (const Json& item : *v) {
        if (!item.is_string()) {
            // Every earlier element was pushed, so the output size is the index of the one at
            // fault: ["a", "b", 3] reports index 2.
            throwElementTypeError(object, key, out.size(), "text");
        }
        out.push_back(item.get<std::string>());
    }
    return out;
}

std::vector<std::string> requireStringList(const Json& object, std::string_view key) {
    // Called for its throw alone. It rules out a missing or null key, so the optional dereferenced
    // next always holds a value.
    require(object, key);
    return *optionalStringList(object, key);
}

namespace {

// Catches the reader's error, which knows only the text, and raises it again with the key and
// holder so that the place can be named.
Instant instantAt(const Json& holder, std::string_view key, const std::string& text,
                  const LocalZone& zone) {
    try {
        return parseIsoInstant(text, zone);
    } catch (const FormatError& e) {
        throw JsonFormatError(std::string(e.what()) + " at \"", std::string(key), "\"", &holder);
    }
}

}  // namespace

// `value` must be the element inside the document, since its address is what placedIn looks for.
// With no key, the path is added after the reader's own message.
Instant instantOf(const Json& value, const std::string& text, const LocalZone& zone) {
    try {
        return parseIsoInstant(text, zone);
    } catch (const FormatError& e) {
        throw JsonFormatError(e.what(), "", "", &value);
    }
}

// The type is settled first: a number under the key is a type error, while unreadable text is a
// format error.
std::optional<Instant> optionalInstant(const Json& object, std::string_view key,
                                       const LocalZone& zone) {
    const auto text = optionalString(object, key);
    if (!text) {
        return std::nullopt;
    }
    return instantAt(object, key, *text, zone);
}

Instant requireInstant(const Json& object, std::string_view key, const LocalZone& zone) {
    return instantAt(object, key, requireString(object, key), zone);
}

std::optional<Duration> optionalSeconds(const Json& object, std::string_view key) {
    const auto seconds = optionalDouble(object, key);
    if (!seconds) {
        return std::nullopt;
    }
    // An empty result means the number does not fit a Duration; it is reported as a type error on
    // the key.
    auto d = durationFromSeconds(*seconds);
    if (!d) {
        throwTypeError(object, key, "seconds in range");
    }
    return d;
}

// As in requireStringList, require throws first for a missing or null key, which makes the
// dereference valid.
Duration requireSeconds(const Json& object, std::string_view key) {
    require(object, key);
    return *optionalSeconds(object, key);
}

namespace {
// Unlike find, this gives nullptr for a non-object instead of throwing, and returns a null member
// as it is. Callers drop that null through their own type tests.
const Json* lenientFind(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}
}  // namespace

std::optional<double> lenientOptionalDouble(const Json& object, std::string_view key) {
    const Json* v = lenientFind(object, key);
    if (v == nullptr || !v->is_number()) {
        return std::nullopt;
    }
    return v->get<double>();
}

double lenientDouble(const Json& object, std::string_view key, double fallback) {
    return lenientOptionalDouble(object, key).value_or(fallback);
}

std::optional<std::string> lenientOptionalString(const Json& object, std::string_view key) {
    const Json* v = lenientFind(object, key);
    if (v == nullptr || !v->is_string()) {
        return std::nullopt;
    }
    return v->get<std::string>();
}

std::string lenientString(const Json& object, std::string_view key, std::string_view fallback) {
    auto s = lenientOptionalString(object, key);
    return s ? std::move(*s) : std::string(fallback);
}

// Only a real boolean is taken: 1 or "true" gives the fallback.
bool lenientBool(const Json& object, std::string_view key, bool fallback) {
    const Json* v = lenientFind(object, key);
    if (v == nullptr || !v->is_boolean()) {
        return fallback;
    }
    return v->get<bool>();
}

std::optional<std::int64_t> lenientOptionalInt(const Json& object, std::string_view key) {
    const Json* v = lenientFind(object, key);
    if (v == nullptr) {
        return std::nullopt;
    }
    // No type test is needed before this, as truncatedValue gives none for anything but a number.
    // 3.9 gives 3, -3.9 gives -3, and 1e30 gives none because it does not fit.
    return truncatedValue<std::int64_t>(*v);
}

std::int64_t lenientInt(const Json& object, std::string_view key, std::int64_t fallback) {
    return lenientOptionalInt(object, key).value_or(fallback);
}

// Elements that are not text are dropped, so positions can shift: ["a", 1, "b"] gives "a" and "b".
// A missing key, a wrong type and an empty list all give an empty vector.
std::vector<std::string> lenientStringList(const Json& object, std::string_view key) {
    std::vector<std::string> out;
    const Json* v = lenientFind(object, key);
    if (v == nullptr || !v->is_array()) {
        return out;
    }
    for (const Json& item : *v) {
        if (item.is_string()) {
            out.push_back(item.get<std::string>());
        }
    }
    return out;
}

}  // namespace json
}  // namespace korvalt
