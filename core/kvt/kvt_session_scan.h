#pragma once

#include <cstddef>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "core/kvt/kvt_session_limits.h"

namespace korvalt {

// What a scan of a session's JSON text found short of a refusal.
struct KvtSessionScan {
    // The text is no JSON: the count of bytes read when the parser stopped.
    std::optional<std::size_t> syntaxErrorAt;
    // The text nests deeper than kMaxJsonNesting; the scan stopped there.
    bool tooDeep = false;
};

// Reads a session's JSON text as it streams in, before any record is built, and refuses what no
// real session holds: throws FormatError, its message starting with `entryName`, for a list over
// its bound of KvtSessionLimits (naming what the list holds, the bound and where it is), for more
// values in all than kMaxValues and for a text (a string or a member's name) longer than
// kMaxTextBytes (each naming the bound and where it was passed), and for a "lat" outside ±90 or
// a "lon" outside ±180 (naming the value and where it is). Stops at the first refusal, so a
// package of millions of records is turned away after reading a few thousand. Malformed and too
// deeply nested text is reported, not refused: the caller words that. The text's own length is
// the caller's to bound (kMaxSessionBytes), as it may stop inflating an entry past it.
KvtSessionScan scanKvtSessionText(std::istream& text, std::string_view entryName);

// "line L, column C" of the byte at `offset` (counted from 1) in `text`.
std::string textPositionOf(std::string_view text, std::size_t offset);

}  // namespace korvalt
