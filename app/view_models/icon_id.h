#pragma once

#include <array>
#include <string_view>

namespace korvalt {

// The program's icons. They are drawn from paths by the views, so no icon theme or font is
// needed and they scale to any size.
enum class IconId {
    exitDoor,
    arrowBack,
    arrowForward,
    arrowUp,
    arrowDown,
    gear,
    help,
    close,
    check,
    add,
    remove,
    menu,
    play,
    pause,
    share,
    save,
    folderOpen,
    refresh,
    uploadFile,
    // The tool commands of the field screen.
    stopSquare,
    lineChart,
    doneAll,
};

inline constexpr std::array kAllIcons = {
    IconId::exitDoor,   IconId::arrowBack, IconId::arrowForward, IconId::arrowUp,
    IconId::arrowDown,  IconId::gear,      IconId::help,         IconId::close,
    IconId::check,      IconId::add,       IconId::remove,       IconId::menu,
    IconId::play,       IconId::pause,     IconId::share,        IconId::save,
    IconId::folderOpen, IconId::refresh,   IconId::uploadFile,   IconId::stopSquare,
    IconId::lineChart,  IconId::doneAll,
};

// A stable name ("exitDoor"), for object names and logs.
std::string_view iconName(IconId id);

}  // namespace korvalt
