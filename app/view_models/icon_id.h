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
    // The stage rows' commands, named by what they show.
    gpsFixed,
    rotateLeft,
    ruler,
    screenRotation,
    picture,
    globeSearch,
    cloud,
    flask,
    eye,
    eyeOff,
    mapSheet,
    runner,
    navigation,
    skipNext,
    category,
    letters,
    funnel,
    flag,
    chequeredFlag,
    filledRing,
    tableRows,
    squareOutline,
    school,
    sliders,
    addLocation,
    placePin,
    cloudUpload,
    route,
    chainLink,
    camera,
    bookmarkAdd,
    radar,
    grainDots,
    pointingHand,
    timeline,
    undo,
    syncArrows,
    group,
    freeHand,
    filledCircle,
};

inline constexpr std::array kAllIcons = {
    IconId::exitDoor,    IconId::arrowBack,      IconId::arrowForward,
    IconId::arrowUp,     IconId::arrowDown,      IconId::gear,
    IconId::help,        IconId::close,          IconId::check,
    IconId::add,         IconId::remove,         IconId::menu,
    IconId::play,        IconId::pause,          IconId::share,
    IconId::save,        IconId::folderOpen,     IconId::refresh,
    IconId::uploadFile,  IconId::stopSquare,     IconId::lineChart,
    IconId::doneAll,     IconId::gpsFixed,       IconId::rotateLeft,
    IconId::ruler,       IconId::screenRotation, IconId::picture,
    IconId::globeSearch, IconId::cloud,          IconId::flask,
    IconId::eye,         IconId::eyeOff,         IconId::mapSheet,
    IconId::runner,      IconId::navigation,     IconId::skipNext,
    IconId::category,    IconId::letters,        IconId::funnel,
    IconId::flag,        IconId::chequeredFlag,  IconId::filledRing,
    IconId::tableRows,   IconId::squareOutline,  IconId::school,
    IconId::sliders,     IconId::addLocation,    IconId::placePin,
    IconId::cloudUpload, IconId::route,          IconId::chainLink,
    IconId::camera,      IconId::bookmarkAdd,    IconId::radar,
    IconId::grainDots,   IconId::pointingHand,   IconId::timeline,
    IconId::undo,        IconId::syncArrows,     IconId::group,
    IconId::freeHand,    IconId::filledCircle,
};

// A stable name ("exitDoor"), for object names and logs.
std::string_view iconName(IconId id);

}  // namespace korvalt
