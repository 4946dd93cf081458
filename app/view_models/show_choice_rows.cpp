/*
 * Builds the chooser's lines from top to bottom, so the order of the blocks is the order on
 * screen. The flags decide the fixed rows and the channel list decides the metric rows. Two local
 * helpers append to the same list: `row` adds a line with a selection, `heading` one without, and
 * that difference is what isHeading() reads.
 */
#include "app/view_models/show_choice_rows.h"

namespace korvalt {

namespace {

// The Russian texts of the chooser as it shows them; the text table words three of them
// differently, so only its English and its matching Russian texts are taken from it.
std::string text(const UiCopy& copy, std::string_view fromCopy, std::string_view ru) {
    // Any language other than Russian gets the table's text.
    return std::string(copy.lang() == HelpLang::ru ? ru : fromCopy);
}

}  // namespace

std::vector<ShowChoiceRow> showChoiceRows(const GpsShowChoiceFlags& flags, const UiCopy& copy,
                                          const std::vector<MetricChannelId>& channels) {
    std::vector<ShowChoiceRow> rows;
    const auto row = [&](std::string label, GpsShowSelection selection, ShowChoiceIcon icon) {
        rows.push_back({std::move(label), std::move(selection), icon});
    };
    const auto heading = [&](std::string_view label) {
        // The empty selection is what makes this a heading; the icon only fills the field.
        rows.push_back({std::string(label), std::nullopt, ShowChoiceIcon::map});
    };

    if (flags.map) {
        row(std::string(copy.showChoiceMap()), GpsShowMap{}, ShowChoiceIcon::map);
    }
    if (flags.distance) {
        row(text(copy, copy.showChoiceDistance(), "Движение по дистанции"), GpsShowDistance{},
            ShowChoiceIcon::distance);
    }
    if (flags.compass) {
        row(text(copy, copy.showChoiceCompass(), "Отклонения магнитного севера"), GpsShowCompass{},
            ShowChoiceIcon::compass);
    }
    // The heading appears only if at least one row will follow it. A new row in this section needs
    // its flag added to this condition too, or it stays hidden when it is the only one.
    if (flags.georefTransform || flags.georefKp || flags.landmarkFind) {
        heading(copy.showChoiceGeorefSection());
        if (flags.georefTransform) {
            row(std::string(copy.showChoiceGeorefTransform()), GpsShowGeorefTransform{},
                ShowChoiceIcon::anchors);
        }
        if (flags.georefKp) {
            row(text(copy, copy.showChoiceGeorefKp(), "КП / финиш (split times)"),
                GpsShowGeorefKp{}, ShowChoiceIcon::controls);
        }
        if (flags.landmarkFind) {
            row(std::string(copy.showChoiceLandmarkFind()), GpsShowLandmarkFind{},
                ShowChoiceIcon::landmark);
        }
    }
    if (!channels.empty()) {
        heading(copy.showChoiceImportedMetrics());
        // Channels are neither sorted nor checked for repeats: an id listed twice gives two rows.
        // Each selection carries its own id, which tells the metric rows apart once one is chosen.
        for (MetricChannelId id : channels) {
            const MetricChannelDef& def = MetricChannelCatalog::of(id);
            row(std::string(def.label(copy.lang())) + " (" +
                    std::string(def.unitLabel(copy.lang())) + ")",
                GpsShowMetric{id}, ShowChoiceIcon::metric);
        }
    }
    return rows;
}

}  // namespace korvalt
