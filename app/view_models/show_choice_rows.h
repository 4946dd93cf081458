#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/texts/ui_copy.h"
#include "core/geo/gps_show_selection.h"
#include "core/import/metric_channel_catalog.h"

namespace korvalt {

// Which fixed rows the Show chooser offers. The fields follow the order in which callers pass
// the flags, not the order of the rows.
struct GpsShowChoiceFlags {
    bool compass = false;
    bool distance = false;
    bool georefKp = false;
    bool georefTransform = false;
    bool landmarkFind = false;
    bool map = false;
};

// The picture beside a row of the chooser.
enum class ShowChoiceIcon { map, distance, compass, anchors, controls, landmark, metric };

// One line of the chooser: a section heading, or a row that closes the sheet with its choice.
struct ShowChoiceRow {
    std::string text;
    // None for a heading.
    std::optional<GpsShowSelection> selection;
    ShowChoiceIcon icon = ShowChoiceIcon::map;

    bool isHeading() const { return !selection.has_value(); }
};

// The chooser's lines below its title: the map, distance and compass rows; under "Map georef"
// the anchors, controls and hunt rows; under "Imported metrics" one row per channel as
// "label (unit)", in the order given.
std::vector<ShowChoiceRow> showChoiceRows(const GpsShowChoiceFlags& flags, const UiCopy& copy,
                                          const std::vector<MetricChannelId>& channels);

}  // namespace korvalt
