#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvalt {

// The address as the system browser gets it: trimmed, and only when it is an http or https
// address with a host. Anything else (other schemes, relative or empty text) gives none, so a
// text from the server can never start a local program or open a local file.
std::optional<std::string> launchableUrl(std::string_view text);

// Opens web addresses in the system browser.
class UrlLauncher {
  public:
    virtual ~UrlLauncher() = default;
    // True when the browser was asked to open the address; false for an address that
    // launchableUrl refuses or that the platform could not open.
    virtual bool open(std::string_view url) = 0;
};

// Records what would be opened; refuses what launchableUrl refuses, and everything while
// `setFailing(true)`.
class FakeUrlLauncher final : public UrlLauncher {
  public:
    bool open(std::string_view url) override;
    void setFailing(bool failing) { failing_ = failing; }
    const std::vector<std::string>& opened() const { return opened_; }

  private:
    bool failing_ = false;
    std::vector<std::string> opened_;
};

}  // namespace korvalt
