#include "app/texts/time_texts.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace korvalt {

namespace {

constexpr std::string_view kEmptyMask = "00:00:00";
constexpr std::int64_t kMaskLength = 8;
constexpr std::array<std::int64_t, 6> kDigitPositions{0, 1, 3, 4, 6, 7};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isDigitPosition(std::int64_t position) {
    return std::find(kDigitPositions.begin(), kDigitPositions.end(), position) !=
           kDigitPositions.end();
}

// A whole part read as an integer: an optional sign and at least one digit, nothing else. A
// digit run too long for the type is not an integer either, so a pasted string of digits can
// never wrap around into range.
std::optional<std::int64_t> readInteger(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    if (text.empty() || (text.front() == '-' && text.size() == 1)) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc{} || ptr != end) {
        return std::nullopt;
    }
    return value;
}

std::vector<std::string_view> splitOnColon(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    while (true) {
        const std::size_t colon = text.find(':', from);
        if (colon == std::string_view::npos) {
            parts.push_back(text.substr(from));
            return parts;
        }
        parts.push_back(text.substr(from, colon - from));
        from = colon + 1;
    }
}

std::string twoDigits(std::int64_t hours, std::int64_t minutes, std::int64_t seconds) {
    std::array<char, 32> buffer{};
    const int n = std::snprintf(buffer.data(), buffer.size(), "%02lld:%02lld:%02lld",
                                static_cast<long long>(hours), static_cast<long long>(minutes),
                                static_cast<long long>(seconds));
    return std::string(buffer.data(), static_cast<std::size_t>(n));
}

std::int64_t countDigits(std::string_view text) {
    return std::count_if(text.begin(), text.end(), isDigit);
}

std::int64_t length(const std::string& text) {
    return static_cast<std::int64_t>(text.size());
}

// The digits an edit added: the span just before the new cursor when the text grew, else the
// digits beyond as many as the old text held.
std::string insertedDigits(const TextEditingValue& oldValue, const TextEditingValue& newValue) {
    std::string digits;
    const std::int64_t oldLength = length(oldValue.text);
    const std::int64_t newLength = length(newValue.text);
    if (newLength > oldLength) {
        const std::int64_t end =
            std::clamp<std::int64_t>(newValue.selection.baseOffset, 0, newLength);
        const std::int64_t start = std::clamp<std::int64_t>(end - (newLength - oldLength), 0, end);
        for (std::int64_t i = start; i < end; ++i) {
            if (isDigit(newValue.text[static_cast<std::size_t>(i)])) {
                digits += newValue.text[static_cast<std::size_t>(i)];
            }
        }
        return digits;
    }
    std::int64_t toSkip = countDigits(oldValue.text);
    for (char c : newValue.text) {
        if (!isDigit(c)) {
            continue;
        }
        if (toSkip > 0) {
            --toSkip;
        } else {
            digits += c;
        }
    }
    return digits;
}

// The mask brought back into range: three integer parts, hours within [0, maxHours] and the
// two-digit limit, minutes and seconds within [0, 59]. A part that is not an integer counts 0.
std::string clampMask(const std::string& mask, int maxHours) {
    const std::vector<std::string_view> parts = splitOnColon(mask);
    if (parts.size() != 3) {
        return std::string(kEmptyMask);
    }
    const auto part = [&](std::size_t i, std::int64_t limit) {
        const std::int64_t value = readInteger(parts[i]).value_or(0);
        return std::max<std::int64_t>(0, std::min(value, limit));
    };
    const std::int64_t hourLimit = std::min(maxHours, 99);
    return twoDigits(part(0, hourLimit), part(1, 59), part(2, 59));
}

// Writes `digits` into the mask from `cursor` on, jumping over the colons; typing at the end
// keeps overwriting the last digit. Gives the cursor after the last digit written.
std::int64_t writeDigits(std::string& mask, std::int64_t cursor, std::string_view digits) {
    for (char digit : digits) {
        if (cursor == 2 || cursor == 5) {
            ++cursor;
        } else if (cursor > 7) {
            cursor = 7;
        }
        if (isDigitPosition(cursor)) {
            mask[static_cast<std::size_t>(cursor)] = digit;
        }
        const auto next =
            std::find_if(kDigitPositions.begin(), kDigitPositions.end(),
                         [cursor](std::int64_t position) { return position > cursor; });
        cursor = next == kDigitPositions.end() ? kMaskLength : *next;
    }
    return cursor;
}

// One edit of a text field: `removed` characters of the old text from `start` replaced by
// `inserted`; `backward` for a Backspace, which removes the character before the cursor.
struct LocatedEdit {
    std::int64_t start = 0;
    std::int64_t removed = 0;
    std::string inserted;
    bool backward = false;
};

// What the field did, read from the old value (its text a whole mask, its selection) and the new
// one (its text and cursor): a selection replaced or deleted, text typed or pasted at the cursor,
// one character removed before (Backspace) or after (Delete) the cursor. None when the two
// values do not fit one such edit.
std::optional<LocatedEdit> locateEdit(const TextEditingValue& oldValue,
                                      const TextEditingValue& newValue) {
    const std::string& before = oldValue.text;
    const std::string& after = newValue.text;
    const std::int64_t oldLength = length(before);
    const std::int64_t newLength = length(after);
    const std::int64_t cursor = newValue.selection.baseOffset;
    const std::int64_t from =
        std::min(oldValue.selection.baseOffset, oldValue.selection.extentOffset);
    const std::int64_t to =
        std::max(oldValue.selection.baseOffset, oldValue.selection.extentOffset);
    if (oldLength != kMaskLength || cursor < 0 || cursor > newLength || from < 0 ||
        to > oldLength) {
        return std::nullopt;
    }
    LocatedEdit edit;
    if (from < to) {
        edit.start = from;
        edit.removed = to - from;
    } else if (newLength > oldLength) {
        edit.start = from;
    } else if (newLength < oldLength && cursor == from - (oldLength - newLength)) {
        edit.start = cursor;
        edit.removed = oldLength - newLength;
        edit.backward = true;
    } else if (newLength < oldLength && cursor == from) {
        edit.start = from;
        edit.removed = oldLength - newLength;
    } else {
        return std::nullopt;
    }
    const std::int64_t insertedLength = newLength - (oldLength - edit.removed);
    if (insertedLength < 0 || edit.start + insertedLength != cursor) {
        return std::nullopt;
    }
    const auto at = [](std::int64_t i) { return static_cast<std::size_t>(i); };
    edit.inserted = after.substr(at(edit.start), at(insertedLength));
    if (after.compare(0, at(edit.start), before, 0, at(edit.start)) != 0 ||
        after.compare(at(cursor), std::string::npos, before, at(edit.start + edit.removed)) != 0) {
        return std::nullopt;
    }
    return edit;
}

// The edit applied to the mask as a text field would apply it, the fields never shifting: the
// removed digits become zeros, the inserted digits overwrite the mask from the edit's start. A
// Backspace that removed only a colon changes nothing; a Delete that removed only a colon clears
// the digit after it instead, so the key keeps clearing the field forward. Gives the cursor.
std::int64_t applyEdit(std::string& mask, const LocatedEdit& edit) {
    bool removedDigit = false;
    for (std::int64_t i = edit.start; i < edit.start + edit.removed; ++i) {
        if (isDigitPosition(i)) {
            mask[static_cast<std::size_t>(i)] = '0';
            removedDigit = true;
        }
    }
    std::string digits;
    for (const char c : edit.inserted) {
        if (isDigit(c)) {
            digits += c;
        }
    }
    if (!digits.empty()) {
        return writeDigits(mask, edit.start, digits);
    }
    if (edit.removed == 0 || !edit.inserted.empty()) {
        return edit.start;
    }
    const bool oneKey = edit.removed == 1;
    if (edit.backward) {
        if (removedDigit || !oneKey) {
            return edit.start;
        }
        // Backspace right after a colon removed only the colon: the mask and the caret stay
        // as they were, so a stray key never clears a digit of the field before it.
        return edit.start + 1;
    }
    if (!oneKey) {
        return edit.start;
    }
    // Delete: on to the next digit, so the key clears the field from the cursor forward; over a
    // colon, the digit after it is the one cleared.
    std::int64_t cleared = edit.start;
    if (!removedDigit) {
        const auto next =
            std::find_if(kDigitPositions.begin(), kDigitPositions.end(),
                         [&](std::int64_t position) { return position > edit.start; });
        if (next == kDigitPositions.end()) {
            return edit.start;
        }
        cleared = *next;
        mask[static_cast<std::size_t>(cleared)] = '0';
    }
    const auto next = std::find_if(kDigitPositions.begin(), kDigitPositions.end(),
                                   [&](std::int64_t position) { return position > cleared; });
    return next == kDigitPositions.end() ? kMaskLength : *next;
}

}  // namespace

std::string formatHms(std::optional<Duration> duration) {
    // Whole seconds first: a microsecond count divided by a million always fits once negated,
    // even for the most negative duration. Every division truncates toward zero, so a negative
    // duration has negative hours, which show as 00, while its minutes and seconds keep their
    // size: -3,725 s reads "00:02:05", never "01:02:05".
    const std::int64_t total =
        std::chrono::duration_cast<std::chrono::seconds>(duration.value_or(Duration::zero()))
            .count();
    const std::int64_t minutes = total / 60 % 60;
    const std::int64_t seconds = total % 60;
    return twoDigits(std::clamp<std::int64_t>(total / 3600, 0, 99),
                     minutes < 0 ? -minutes : minutes, seconds < 0 ? -seconds : seconds);
}

std::optional<Duration> parseHms(std::string_view text, int maxHours) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    const std::vector<std::string_view> parts = splitOnColon(text);
    std::array<std::optional<std::int64_t>, 3> hms{0, 0, 0};  // hours, minutes, seconds
    if (parts.size() == 1) {
        hms[1] = readInteger(parts[0]);
    } else if (parts.size() == 2) {
        hms[1] = readInteger(parts[0]);
        hms[2] = readInteger(parts[1]);
    } else {
        for (std::size_t i = 0; i < 3; ++i) {
            hms[i] = readInteger(parts[i]);
        }
    }
    if (!hms[0] || !hms[1] || !hms[2]) {
        return std::nullopt;
    }
    const std::int64_t hours = *hms[0];
    const std::int64_t minutes = *hms[1];
    const std::int64_t seconds = *hms[2];
    if (hours < 0 || hours > maxHours || minutes < 0 || minutes > 59 || seconds < 0 ||
        seconds > 59) {
        return std::nullopt;
    }
    return std::chrono::duration_cast<Duration>(
        std::chrono::seconds{hours * 3600 + minutes * 60 + seconds});
}

TextEditingValue HhMmSsFormatter::formatEditUpdate(const TextEditingValue& oldValue,
                                                   const TextEditingValue& newValue) const {
    std::string mask =
        length(oldValue.text) == kMaskLength ? oldValue.text : std::string(kEmptyMask);
    std::int64_t cursor = std::clamp<std::int64_t>(oldValue.selection.baseOffset, 0, kMaskLength);
    const std::int64_t oldDigits = countDigits(oldValue.text);
    const std::int64_t newDigits = countDigits(newValue.text);

    if (const std::optional<LocatedEdit> edit = locateEdit(oldValue, newValue)) {
        cursor = applyEdit(mask, *edit);
    } else if (newDigits > oldDigits) {
        cursor = writeDigits(mask, cursor, insertedDigits(oldValue, newValue));
    } else if (newDigits < oldDigits) {
        // One digit is zeroed per edit, however many were removed, so the fields never shift.
        std::int64_t previous = 0;
        for (std::int64_t position : kDigitPositions) {
            if (position < cursor) {
                previous = position;
            }
        }
        cursor = previous;
        mask[static_cast<std::size_t>(cursor)] = '0';
    }
    // The same number of digits: only a colon was touched, or a selection was replaced by as
    // many characters; the edit is dropped.

    return TextEditingValue{clampMask(mask, maxHours),
                            TextSelection::collapsed(static_cast<int>(
                                std::clamp<std::int64_t>(cursor, 0, kMaskLength)))};
}

}  // namespace korvalt
