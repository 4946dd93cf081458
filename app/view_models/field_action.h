#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/view_models/icon_id.h"

namespace korvalt {

// One tool command of the field screen's top bar. Filters and the cube action keys recognise a
// command by its label, so the label is its identity as well as its text.
struct FieldAction {
    bool enabled = true;
    std::optional<IconId> icon;
    std::string label;
    // None: the cell shows but does nothing.
    std::function<void()> onTap;
    bool selected = false;

    // The cell reacts to a tap.
    bool tappable() const { return enabled && static_cast<bool>(onTap); }
};

}  // namespace korvalt
