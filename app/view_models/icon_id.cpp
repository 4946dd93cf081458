#include "app/view_models/icon_id.h"

namespace korvalt {

std::string_view iconName(IconId id) {
    switch (id) {
        case IconId::exitDoor:
            return "exitDoor";
        case IconId::arrowBack:
            return "arrowBack";
        case IconId::arrowForward:
            return "arrowForward";
        case IconId::arrowUp:
            return "arrowUp";
        case IconId::arrowDown:
            return "arrowDown";
        case IconId::gear:
            return "gear";
        case IconId::help:
            return "help";
        case IconId::close:
            return "close";
        case IconId::check:
            return "check";
        case IconId::add:
            return "add";
        case IconId::remove:
            return "remove";
        case IconId::menu:
            return "menu";
        case IconId::play:
            return "play";
        case IconId::pause:
            return "pause";
        case IconId::share:
            return "share";
        case IconId::save:
            return "save";
        case IconId::folderOpen:
            return "folderOpen";
        case IconId::refresh:
            return "refresh";
        case IconId::uploadFile:
            return "uploadFile";
        case IconId::stopSquare:
            return "stopSquare";
        case IconId::lineChart:
            return "lineChart";
        case IconId::doneAll:
            return "doneAll";
    }
    return "unknown";
}

}  // namespace korvalt
