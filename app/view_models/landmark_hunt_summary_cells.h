#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/texts/ui_copy.h"
#include "app/view_models/show_chart_geometry.h"
#include "core/geo/landmark_hunt.h"

namespace korvalt {

// One cell of the hunt summary table; a colour only where the cell has its own.
struct HuntSummaryCell {
    std::string text;
    std::optional<Argb> color;
    bool operator==(const HuntSummaryCell&) const = default;
};

// The table as texts: the column headings and one row of cells per summary row, in the order
// given. No rows: no cells, and the view shows `empty` instead.
struct HuntSummaryCells {
    std::vector<std::string> headings;
    std::vector<std::vector<HuntSummaryCell>> rows;
    std::string empty;
};

inline constexpr Argb kHuntFoundColor = 0xFFEF5350;
inline constexpr Argb kHuntPendingColor = 0xFFFFB300;

// A distance of the hunt in metres: one decimal below 10, none from 10 up; "—" when absent.
std::string huntMetresText(std::optional<double> metres);

HuntSummaryCells landmarkHuntSummaryCells(const std::vector<LandmarkHuntSummaryRow>& rows,
                                          const UiCopy& copy);

}  // namespace korvalt
