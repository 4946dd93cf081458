#pragma once

#include <cstddef>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

namespace korvalt {

// How much one session may hold. A real course has tens of controls and a day-long activity a
// few hundred thousand fixes; these bounds sit far above both, yet keep a package from the
// outside from making the program build millions of records.
struct KvtSessionLimits {
    // Controls of one course list ("controls", and each side of "course").
    static constexpr std::size_t kMaxControls = 1000;
    // Leg timings of one work mode, and leg comments.
    static constexpr std::size_t kMaxLegs = 1000;
    static constexpr std::size_t kMaxLandmarks = 1000;
    // Anchor keys of the georeference and of each of its change events.
    static constexpr std::size_t kMaxAnchors = 1000;
    // Points of one track: the raw GPS fixes, a work mode's pixel track, the metric series'
    // samples and each channel, the compass deviation log.
    static constexpr std::size_t kMaxTrackPoints = 500'000;
    // Any other list, and the members of any object.
    static constexpr std::size_t kMaxOtherItems = 100'000;
};

// What a scan of a session's JSON text found short of a refusal.
struct KvtSessionScan {
    // The text is no JSON: the count of bytes read when the parser stopped.
    std::optional<std::size_t> syntaxErrorAt;
    // The text nests deeper than kMaxJsonNesting; the scan stopped there.
    bool tooDeep = false;
};

// Reads a session's JSON text as it streams in, before any record is built, and refuses what no
// real session holds: throws FormatError, its message starting with `entryName`, for a list over
// its bound of KvtSessionLimits (naming what the list holds, the bound and where it is) and for a
// "lat" outside ±90 or a "lon" outside ±180 (naming the value and where it is). Stops at the first
// refusal, so a package of millions of records is turned away after reading a few thousand.
// Malformed and too deeply nested text is reported, not refused: the caller words that.
KvtSessionScan scanKvtSessionText(std::istream& text, std::string_view entryName);

// "line L, column C" of the byte at `offset` (counted from 1) in `text`.
std::string textPositionOf(std::string_view text, std::size_t offset);

}  // namespace korvalt
