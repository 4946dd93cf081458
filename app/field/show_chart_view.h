#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/view_models/show_step_chart_layout.h"
#include "app/view_models/show_time_chart_layout.h"
#include "core/geo/landmark_hunt.h"

namespace korvalt {

// What the play stage shows in place of the map while a Show chart is on: either a centred
// message, or a column of charts sharing the height equally, with the hunt summary table
// (fixed height) under them. Plain values, so the widgets only lay them out.
struct ShowChartView {
    // The hunt summary table is this many logical pixels high.
    static constexpr double kHuntTableHeight = 140;

    using Chart = std::variant<ShowTimeChartInput, ShowStepChartInput>;

    // Shown centred instead of any chart.
    std::optional<std::string> message;
    std::vector<Chart> charts;
    // Title over the hunt summary table; none without one.
    std::optional<std::string> huntTitle;
    std::vector<LandmarkHuntSummaryRow> huntRows;

    static ShowChartView centred(std::string text) {
        ShowChartView view;
        view.message = std::move(text);
        return view;
    }
};

}  // namespace korvalt
