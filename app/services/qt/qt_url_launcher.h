#pragma once

#include "base/seams/url_launcher.h"

namespace korvalt {

// Opens http and https addresses through QDesktopServices (the system browser).
class QtUrlLauncher final : public UrlLauncher {
  public:
    bool open(std::string_view url) override;
};

}  // namespace korvalt
