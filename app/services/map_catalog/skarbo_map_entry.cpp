/*
 * Pulls map entries out of a JavaScript file without running it. parseSkarboJs matches braces to
 * find object literals and hands the text of each to readEntry, which looks fields up by name with
 * findFieldColon and reads their strings, lists and year. The helpers work on views into the
 * script, while the entries own copies, so the script can be freed afterwards. Objects without a
 * usable name or without a url field are skipped silently, and the only state carried across
 * objects is the step count that bounds the whole scan.
 */
#include "app/services/map_catalog/skarbo_map_entry.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace korvalt {

namespace {

// Limited to ASCII, so the bytes of a Cyrillic letter never count as part of a word, whatever the
// locale.
bool isWordChar(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x80 && (std::isalnum(b) != 0 || c == '_');
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isQuote(char c) {
    return c == '"' || c == '\'';
}

std::size_t skipSpaces(std::string_view text, std::size_t pos) {
    while (pos < text.size() && isSpace(text[pos])) {
        ++pos;
    }
    return pos;
}

// The position just after `word` ":" (optional white space around the colon) at the first
// place where `word` starts at a word boundary and is followed that way; npos when none.
std::size_t findFieldColon(std::string_view text, std::string_view word) {
    // In "imageurl: 1, url: 2" the first "url" follows a letter and is passed over, and the search
    // goes on one character later. The result counts from the start of the text given, which
    // callers passing a substring must allow for.
    for (std::size_t at = text.find(word); at != text.npos; at = text.find(word, at + 1)) {
        if (at > 0 && isWordChar(text[at - 1])) {
            continue;
        }
        // No test for the word's end is needed: in "urls:" the character after the match is "s",
        // not a colon. For the same reason a key in quotes does not match, since its closing quote
        // stands before the colon.
        const std::size_t colon = skipSpaces(text, at + word.size());
        if (colon < text.size() && text[colon] == ':') {
            return colon + 1;
        }
    }
    return text.npos;
}

// A quoted stretch starting at `open`: its text with backslash escapes taken literally, and
// the position after its closing quote; none when it never closes.
std::optional<std::pair<std::string, std::size_t>> readQuoted(std::string_view text,
                                                              std::size_t open) {
    // The caller must have checked that a quote stands at `open`. Only the same kind of quote
    // closes the stretch, so "it's" in double quotes is read whole.
    const char quote = text[open];
    std::string value;
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            // The backslash is dropped and the next character kept, so \" gives a quote and \n
            // gives the letter n. A backslash at the very end of the text leaves the stretch
            // unclosed.
            if (++i < text.size()) {
                value.push_back(text[i]);
            }
        } else if (c == quote) {
            return std::make_pair(std::move(value), i + 1);
        } else {
            value.push_back(c);
        }
    }
    return std::nullopt;
}

// The position of the "]" closing the list opened at `open`, ignoring brackets inside quotes.
std::optional<std::size_t> listEnd(std::string_view text, std::size_t open) {
    // The walk starts on the opening bracket itself, which raises the depth to 1. For [a,[b],c]
    // the depth goes 1, 2, 1, 0, and the last bracket is the one returned.
    int depth = 0;
    char quote = 0;
    for (std::size_t i = open; i < text.size(); ++i) {
        const char c = text[i];
        if (quote != 0) {
            if (c == '\\') {
                // Steps over the escaped character, so \" does not end the quoted stretch.
                ++i;
            } else if (c == quote) {
                quote = 0;
            }
        } else if (isQuote(c)) {
            quote = c;
        } else if (c == '[') {
            ++depth;
        } else if (c == ']' && --depth == 0) {
            return i;
        }
    }
    return std::nullopt;
}

// Every run of characters other than quotes that stands between two quote characters.
std::vector<std::string> quotedRuns(std::string_view inner) {
    std::vector<std::string> values;
    std::size_t pos = 0;
    while (true) {
        const std::size_t open = inner.find_first_of("\"'", pos);
        if (open == inner.npos) {
            break;
        }
        const std::size_t close = inner.find_first_of("\"'", open + 1);
        // A last quote without a partner ends the search, and the runs found before it are kept.
        if (close == inner.npos) {
            break;
        }
        if (close == open + 1) {
            pos = close;  // an empty stretch: the second quote may open the next value
            continue;
        }
        values.emplace_back(inner.substr(open + 1, close - open - 1));
        pos = close + 1;
    }
    return values;
}

std::vector<std::string> fieldValues(std::string_view object, std::string_view field) {
    // Only the first match of the field counts. A string gives one value and a list gives its
    // quoted runs, while a number, null or an unclosed value gives none.
    const std::size_t after = findFieldColon(object, field);
    if (after == object.npos) {
        return {};
    }
    const std::size_t start = skipSpaces(object, after);
    if (start >= object.size()) {
        return {};
    }
    if (isQuote(object[start])) {
        // An empty string still counts as one value, so url: "" yields an entry whose url is
        // present but empty.
        if (auto quoted = readQuoted(object, start)) {
            return {std::move(quoted->first)};
        }
        return {};
    }
    if (object[start] == '[') {
        if (const auto end = listEnd(object, start)) {
            return quotedRuns(object.substr(start + 1, *end - start - 1));
        }
    }
    return {};
}

std::optional<std::string> firstValue(std::string_view object, std::string_view field) {
    auto values = fieldValues(object, field);
    if (values.empty()) {
        return std::nullopt;
    }
    return std::move(values.front());
}

// The first "year" followed by a colon and a bare (optionally negative) integer.
std::optional<std::int64_t> readYear(std::string_view object) {
    std::size_t from = 0;
    while (from < object.size()) {
        // The search is in a substring, so its result is shifted by `from` below. Cutting there
        // does not upset the word-boundary test, because `from` is either 0 or just after a colon.
        const std::size_t after = findFieldColon(object.substr(from), "year");
        if (after == object.npos) {
            return std::nullopt;
        }
        const std::size_t colonEnd = from + after;
        std::size_t pos = skipSpaces(object, colonEnd);
        const std::size_t numberStart = pos;
        if (pos < object.size() && object[pos] == '-') {
            ++pos;
        }
        const std::size_t digitsStart = pos;
        while (pos < object.size() && std::isdigit(static_cast<unsigned char>(object[pos])) != 0) {
            ++pos;
        }
        // Without a digit, as in year: "2019" with its quotes or a lone "-", the loop goes on to
        // the next "year".
        if (pos > digitsStart) {
            std::int64_t year = 0;
            const auto [end, error] =
                std::from_chars(object.data() + numberStart, object.data() + pos, year);
            // A number too large for 64 bits ends the search with no year instead of trying a
            // later field.
            if (error != std::errc() || end != object.data() + pos) {
                return std::nullopt;
            }
            return year;
        }
        from = colonEnd;  // this "year" holds something else: look further on
    }
    return std::nullopt;
}

// Compares the end of the whole link without regard to case: "MAP.JPG" passes, "map.jpg?v=2" does
// not.
bool looksLikeRasterImage(std::string_view link) {
    std::string lower(link);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (std::string_view ext : {".jpg", ".jpeg", ".png", ".webp", ".gif"}) {
        if (lower.ends_with(ext)) {
            return true;
        }
    }
    return false;
}

std::optional<SkarboMapEntry> readEntry(std::string_view object, std::string_view regionKey) {
    // Cheap tests that discard most unrelated objects before any value is read. The url only has
    // to be there as a field: url: null passes and leaves the entry without a url.
    if (object.find("name") == object.npos || findFieldColon(object, "url") == object.npos) {
        return std::nullopt;
    }
    auto name = firstValue(object, "name");
    // Keeps the rule that an entry's name is never empty, which label relies on.
    if (!name || name->empty()) {
        return std::nullopt;
    }
    SkarboMapEntry entry;
    entry.regionKey = std::string(regionKey);
    entry.name = std::move(*name);
    entry.year = readYear(object);
    entry.url = firstValue(object, "url");
    const auto links = fieldValues(object, "link");
    // From ["a.pdf", "b.PNG"] this picks "b.PNG"; from ["a.pdf", "b.doc"] it falls back to the
    // first, "a.pdf".
    const auto image = std::find_if(links.begin(), links.end(),
                                    [](const std::string& l) { return looksLikeRasterImage(l); });
    if (image != links.end()) {
        entry.link = *image;
    } else if (!links.empty()) {
        entry.link = links.front();
    }
    entry.types = fieldValues(object, "type");
    return entry;
}

}  // namespace

const std::vector<SkarboRegion>& skarboRegions() {
    // Built once, on the first call, so the returned reference stays valid for callers to keep.
    // The scriptFile becomes part of the catalogue address, and SkarboClient::probeAccess also
    // spells out "maps-parks.js", so a change to that name is needed in both places.
    static const std::vector<SkarboRegion> regions{
        {"parks", "Парки СПб", "SPb parks", "maps-parks.js"},
        {"city", "Город СПб", "SPb city", "maps-city.js"},
        {"forest", "Лес СПб", "SPb forest", "maps-forest.js"},
        {"moscow", "Москва", "Moscow", "maps-moscow.js"},
        {"bash", "Башкортостан", "Bashkortostan", "maps-bash.js"},
        {"pskov", "Псков", "Pskov", "maps-pskov.js"},
        {"ryazan", "Рязань", "Ryazan", "maps-ryazan.js"},
        {"samara", "Самара", "Samara", "maps-samara.js"},
        {"serbia", "Белград", "Belgrade", "maps-serbia.js"},
        {"rogaine", "Рогейн", "Rogaine", "maps-rogaine.js"},
        {"other", "Другое", "Other", "maps-other.js"},
    };
    return regions;
}

std::string SkarboMapEntry::label() const {
    // Years of 1 or less, such as 0 used as a filler, are stored in the entry but not shown.
    if (year && *year > 1) {
        return name + " (" + std::to_string(*year) + ")";
    }
    return name;
}

std::vector<SkarboMapEntry> parseSkarboJs(std::string_view script, std::string_view regionKey,
                                          SkarboScanLimits limits) {
    std::vector<SkarboMapEntry> entries;
    // Counted over the whole script and not per object, since it is the repeated walks from
    // unclosed braces that add up.
    std::uint64_t steps = 0;
    std::size_t pos = 0;
    while ((pos = script.find('{', pos)) != script.npos) {
        const std::size_t start = pos;
        int depth = 0;
        char quote = 0;
        std::optional<std::size_t> end;
        // Starts on the brace itself, so the depth is 1 after the first step.
        for (std::size_t i = start; i < script.size(); ++i) {
            // Reaching the limit is not reported: the caller gets the entries found so far as an
            // ordinary result.
            if (++steps > limits.maxSteps) {
                return entries;
            }
            const char c = script[i];
            // Braces inside quotes are ignored, so {name: "a}b"} ends at its last brace.
            if (quote != 0) {
                if (c == '\\') {
                    ++i;
                } else if (c == quote) {
                    quote = 0;
                }
            } else if (isQuote(c)) {
                quote = c;
            } else if (c == '{') {
                ++depth;
            } else if (c == '}' && --depth == 0) {
                end = i;
                break;
            }
        }
        if (!end) {
            pos = start + 1;  // unclosed: objects nested inside it may still close
            continue;
        }
        // `end` is the closing brace's own position, hence the + 1 to include it.
        if (auto entry = readEntry(script.substr(start, *end - start + 1), regionKey)) {
            entries.push_back(std::move(*entry));
        }
        // Goes on after the whole object, so objects nested in a closed one give no entries of
        // their own; their text was already searched as part of the outer one.
        pos = *end + 1;
    }
    return entries;
}

}  // namespace korvalt
