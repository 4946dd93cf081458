#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/view_models/icon_id.h"

namespace korvalt {

// One tool command of the field screen's top bar. The label is also the command's identity:
// the field screen's filters and cube action keys recognise a command by it.
struct FieldAction {
    bool enabled = true;          // the command can be used
    std::optional<IconId> icon;   // the picture of its cell
    std::string label;            // the text of its cell (UTF-8)
    std::function<void()> onTap;  // what a tap runs; none leaves the cell disabled
    bool selected = false;        // the state or mode the command stands for is on
};

}  // namespace korvalt
