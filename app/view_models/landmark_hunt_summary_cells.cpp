#include "app/view_models/landmark_hunt_summary_cells.h"

#include <cmath>

#include "app/texts/number_text.h"

namespace korvalt {

namespace {

constexpr std::string_view kAbsent = "\u2014";

// Two headings are shortened in the table's Russian; the text table's longer words would
// widen their columns.
std::string heading(const UiCopy& copy, std::string_view fromCopy, std::string_view ru) {
    return std::string(copy.lang() == HelpLang::ru ? ru : fromCopy);
}

std::string oneDecimal(std::optional<double> value) {
    return value && std::isfinite(*value) ? formatFixed(*value, 1) : std::string(kAbsent);
}

}  // namespace

std::string huntMetresText(std::optional<double> metres) {
    if (!metres || !std::isfinite(*metres)) {
        return std::string(kAbsent);
    }
    // The test is on the value itself, so 9.96 m still reads "10.0".
    return formatFixed(*metres, *metres < 10 ? 1 : 0);
}

HuntSummaryCells landmarkHuntSummaryCells(const std::vector<LandmarkHuntSummaryRow>& rows,
                                          const UiCopy& copy) {
    const bool ru = copy.lang() == HelpLang::ru;
    HuntSummaryCells out;
    out.empty = std::string(copy.huntSummaryEmpty());
    out.headings = {std::string(copy.huntSummaryColLm()),
                    std::string(copy.huntSummaryColStatus()),
                    heading(copy, copy.huntSummaryColAttempts(), "Попыт."),
                    heading(copy, copy.huntSummaryColMisses(), "Промах"),
                    std::string(copy.huntSummaryColOrder()),
                    std::string(copy.huntSummaryColFoundAt()),
                    std::string(copy.huntSummaryColHitRes()),
                    std::string(copy.huntSummaryColMissExcess())};
    for (const LandmarkHuntSummaryRow& row : rows) {
        out.rows.push_back({
            {"L" + std::to_string(row.sequence), std::nullopt},
            row.found ? HuntSummaryCell{ru ? "найден" : "found", kHuntFoundColor}
                      : HuntSummaryCell{"pending", kHuntPendingColor},
            {std::to_string(row.attemptCount), std::nullopt},
            {std::to_string(row.missCount), std::nullopt},
            {std::to_string(row.orderViolationCount), std::nullopt},
            {oneDecimal(row.foundAtSec), std::nullopt},
            {huntMetresText(row.hitResidualM), std::nullopt},
            {huntMetresText(row.bestMissExcessM), std::nullopt},
        });
    }
    return out;
}

}  // namespace korvalt
