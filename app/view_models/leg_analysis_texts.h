#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/geo/leg_stats.h"

namespace korvalt {

// A leg time as "m:ss": the seconds rounded to a whole number, minutes unpadded ("1:05",
// "60:00"). A negative time or one that is not a number reads "0:00".
std::string formatLegMinSec(double seconds);

// The texts of the leg analysis sheet in Russian or English.
struct LegAnalysisTexts {
    std::string title;       // "Leg 3"
    std::string comparison;  // "Mine: 1:05 · best: 1:00 · +5s (8%)"
    std::string participantsHeading;
    std::string commentLabel;
    std::string save;
    std::string playFromHere;
};

LegAnalysisTexts legAnalysisTexts(const LegStat& leg, bool russian);

// The longest a leg comment may be, in characters.
inline constexpr std::size_t kLegCommentMaxChars = 200;

// The first `maxChars` characters (code points) of UTF-8 text, never cutting one in half.
std::string truncateUtf8Chars(std::string_view text, std::size_t maxChars);

}  // namespace korvalt
