#pragma once

#include <functional>
#include <optional>

#include "app/services/map_catalog/skarbo_client.h"
#include "app/views/screen.h"
#include "base/seams/url_launcher.h"

namespace korvalt {

// The map-catalogue browser: regions, search and the download of one map. A bottom sheet of
// 92 % of the window; `done` gets the download, or nothing when the user closed it. Nothing
// opens when the screen is not shown.
void showSkarboBrowserSheet(SkarboClient& client, Screen& screen, bool russian,
                            UrlLauncher& browser,
                            std::function<void(std::optional<SkarboDownload>)> done);

}  // namespace korvalt
