#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/texts/ui_copy.h"
#include "core/import/imported_activity.h"

namespace korvalt {

// One channel row: the box with the channel's label and unit, and its description below.
struct MetricImportRow {
    MetricChannelId id = MetricChannelId::time;
    std::string title;
    std::string subtitle;
    // Locked rows show a disabled, checked box.
    bool locked = false;
    bool checked = false;
};

// A heading with its rows.
struct MetricImportGroup {
    MetricImportPolicy policy = MetricImportPolicy::alwaysIfPresent;
    std::string heading;
    std::vector<MetricImportRow> rows;
};

// The metric import sheet without a window: which channels an imported activity offers, grouped
// by import policy, and which the user keeps.
class MetricImportModel {
  public:
    // Every catalogue channel the activity holds starts chosen.
    MetricImportModel(UiCopy copy, const ImportedActivity& activity);

    std::string title() const;
    // "GPX · 30 points. Choose channels to keep."
    std::string summary() const;
    // The groups that have rows, in the order always, optional, file summary.
    std::vector<MetricImportGroup> groups() const;
    // The line shown instead of the groups when the file holds no catalogue channel.
    std::optional<std::string> emptyLine() const;

    // Checks or unchecks an optional channel; locked and absent channels stay as they are.
    void setChecked(MetricChannelId id, bool checked);
    bool isChecked(MetricChannelId id) const { return selected_.contains(id); }

    // The chosen channels, in catalogue order (Apply).
    MetricChannelSet result() const;

    const UiCopy& copy() const { return copy_; }

  private:
    UiCopy copy_;
    ActivityImportFormat format_;
    std::size_t pointCount_;
    MetricChannelSet present_;
    MetricChannelSet selected_;
};

}  // namespace korvalt
