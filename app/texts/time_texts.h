#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/time.h"

namespace korvalt {

// Durations shown and typed as "HH:MM:SS": hours, minutes and seconds of two digits each, at
// most 99 hours.

// The duration as "HH:MM:SS"; nothing is a zero duration. Whole seconds, truncated toward zero;
// hours are clamped to 0..99 (so a negative duration shows 00 hours) while the minutes and
// seconds are shown by their size and stay as they are.
std::string formatHms(std::optional<Duration> duration);

// A typed time: one part is minutes, two are minutes and seconds, three or more are hours,
// minutes and seconds (parts after the third are ignored). Blanks around the text are
// ignored. Nothing when a part is not an integer or a value is out of range (hours beyond
// [0, maxHours], minutes or seconds beyond [0, 59]).
std::optional<Duration> parseHms(std::string_view text, int maxHours = 99);

// A selection in a text field as offsets into its text; base == extent is a cursor.
struct TextSelection {
    int baseOffset = 0;
    int extentOffset = 0;

    static TextSelection collapsed(int offset) { return {offset, offset}; }

    bool operator==(const TextSelection&) const = default;
};

// What a text field holds: its text and its selection.
struct TextEditingValue {
    std::string text;
    TextSelection selection;

    bool operator==(const TextEditingValue&) const = default;
};

// Keeps a text field in the "HH:MM:SS" mask while the user types, editing it as a text field
// would without ever shifting the fields: typed or pasted digits overwrite the mask from the
// start of the edit on (a replaced selection first becomes zeros), jumping over the colons;
// Backspace zeroes the digit before the cursor (right after a colon it changes nothing) and
// Delete the one after it, stepping over a colon; deleting a selection zeroes its digits. The edit
// is read from the old text and selection and the new text and cursor; when they fit no single edit
// of a field, typed digits overwrite from the old cursor, a deletion zeroes the digit before it,
// and an edit that adds or removes no digit is dropped. The result always has 8 characters, hours
// within [0, maxHours] (and never above 99, the mask has two hour digits), minutes and seconds
// within [0, 59], and a collapsed selection in [0, 8].
//
// Offsets are positions in `text`; the field passes only the characters 0-9 and ":", so a
// position is a character and a byte at once. Other characters and offsets out of range are
// tolerated and never break the mask.
struct HhMmSsFormatter {
    int maxHours = 99;

    TextEditingValue formatEditUpdate(const TextEditingValue& oldValue,
                                      const TextEditingValue& newValue) const;
};

}  // namespace korvalt
