#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/services/account/api_client.h"
#include "app/services/account/lk_kvt_item.h"
#include "app/texts/ui_copy.h"
#include "base/seams/preferences_store.h"
#include "base/seams/secret_store.h"

namespace korvalt {

// One package row of the server sheet.
struct ServerPackageRow {
    std::string title;
    std::string subtitle;  // "workMode · 2 KB"
};

// The server sheet's state: the base address, the login by e-mail code and the account's
// packages, over the field screen's client. Every call answers later; `changed` runs after each
// change of state and `note` gets the short confirmations the message bar shows. A failure shows
// its text, an answer over its size bound in the language of `ui`. Answers that arrive after the
// model is gone are dropped.
class ServerSheetModel {
  public:
    static constexpr std::string_view kUrlRefused =
        "API URL not saved: use http:// or https:// with a host";

    ServerSheetModel(ApiClient& client, PreferencesStore& prefs, SecretStore& secrets, UiCopy ui,
                     std::function<void()> changed, std::function<void(std::string)> note);
    ~ServerSheetModel();
    ServerSheetModel(const ServerSheetModel&) = delete;
    ServerSheetModel& operator=(const ServerSheetModel&) = delete;

    // Reads the stored login and address; puts the address into its field, clears the message.
    void reload();

    bool signedIn() const;
    bool busy() const { return busy_; }
    const std::optional<std::string>& message() const { return message_; }
    const std::optional<std::string>& accountId() const { return accountId_; }
    std::string currentLine() const { return "Current: " + baseUrl_; }
    std::string signedInLine() const { return "Signed in as " + accountId_.value_or(""); }
    static std::string_view defaultBaseUrl();

    // The three text fields; the widget writes what the user types.
    std::string emailField;
    std::string codeField;
    std::string addressField;

    // Stores the address field when it is blank (the default again) or an http/https address
    // with a host; anything else is refused with kUrlRefused as the message, nothing stored.
    void saveBaseUrl();
    void requestCode();
    void logIn();
    void listPackages();
    // Forgets the login everywhere (secret store included) and the loaded packages.
    void logOut();
    // Downloads package `index`; `done` gets its bytes, only on success and while the model
    // lives.
    void downloadPackage(std::size_t index, std::function<void(std::string)> done);

    // None until a list was loaded.
    const std::optional<std::vector<LkKvtItem>>& packages() const { return packages_; }
    std::vector<ServerPackageRow> packageRows() const;

    // "2 KB": whole kilobytes, rounded to nearest.
    static std::string sizeText(std::int64_t bytes);
    // An address the sheet may store: blank, or http/https with a host.
    static bool acceptableBaseUrl(std::string_view text);

  private:
    void start();
    void finish(std::optional<std::string> failure);
    void emitChanged();

    ApiClient& client_;
    PreferencesStore& prefs_;
    SecretStore& secrets_;
    UiCopy ui_;
    std::function<void()> changed_;
    std::function<void(std::string)> note_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    std::optional<std::string> accountId_;
    std::optional<std::string> token_;
    std::string baseUrl_;
    bool busy_ = false;
    std::optional<std::string> message_;
    std::optional<std::vector<LkKvtItem>> packages_;
};

}  // namespace korvalt
