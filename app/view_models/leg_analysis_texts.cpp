#include "app/view_models/leg_analysis_texts.h"

#include <algorithm>
#include <cmath>

#include "app/texts/number_text.h"

namespace korvalt {

namespace {

// Far beyond any leg, and safe to round to an integer.
constexpr double kLongestLegSec = 1e9;

double finiteOrZero(double value) {
    return std::isfinite(value) ? value : 0.0;
}

}  // namespace

std::string formatLegMinSec(double seconds) {
    const double clamped = std::clamp(finiteOrZero(seconds), 0.0, kLongestLegSec);
    const long long n = std::llround(clamped);
    const long long secs = n % 60;
    return std::to_string(n / 60) + (secs < 10 ? ":0" : ":") + std::to_string(secs);
}

LegAnalysisTexts legAnalysisTexts(const LegStat& leg, bool russian) {
    const double mine = finiteOrZero(leg.mineSec);
    const double best = finiteOrZero(leg.bestSec);
    const double loss = std::max(0.0, mine - best);
    const double percent = mine > 1e-9 ? std::max(0.0, (1.0 - best / mine) * 100.0) : 0.0;
    const std::string tail = " · +" + formatFixed(loss, 0) + "s (" + formatFixed(percent, 0) + "%)";

    LegAnalysisTexts texts;
    texts.title =
        (russian ? "Перегон " : "Leg ") + std::to_string(static_cast<long long>(leg.index) + 1);
    texts.comparison = (russian ? "Моё: " : "Mine: ") + formatLegMinSec(mine) +
                       (russian ? " · лучший: " : " · best: ") + formatLegMinSec(best) + tail;
    texts.participantsHeading = russian ? "Участники" : "Participants";
    texts.commentLabel = russian ? "Комментарий" : "Comment";
    texts.save = russian ? "Сохранить" : "Save";
    texts.playFromHere = russian ? "Play с этого КП" : "Play from this KP";
    return texts;
}

std::string truncateUtf8Chars(std::string_view text, std::size_t maxChars) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A lead byte (anything but 10xxxxxx) starts the next character.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (count == maxChars) {
                return std::string(text.substr(0, i));
            }
            ++count;
        }
    }
    return std::string(text);
}

}  // namespace korvalt
