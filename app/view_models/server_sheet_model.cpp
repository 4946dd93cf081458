/*
 * Runs the server calls behind the sheet one at a time and turns their answers into state the view
 * reads back. A call made while busy_ is set returns without effect; otherwise start() sets the
 * flag and clears the old message, and the answer ends in finish(), which clears the flag and
 * notifies the view. The login and address shown are copies of what the stores hold, refreshed by
 * reload() after a login or a saved address. Everything typed as an address passes
 * acceptableBaseUrl before it is stored.
 */
#include "app/view_models/server_sheet_model.h"

#include <algorithm>

#include "app/services/account/api_config.h"
#include "app/services/account/auth_session_store.h"
#include "app/services/failure_text.h"
#include "base/text.h"

namespace korvalt {

namespace {

// Empty text counts as all digits, so an address ending in a bare colon, such as "host:", passes
// the port checks below.
bool allDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

ServerSheetModel::ServerSheetModel(ApiClient& client, PreferencesStore& prefs, SecretStore& secrets,
                                   UiCopy ui, std::function<void()> changed,
                                   std::function<void(std::string)> note)
    : client_(client),
      prefs_(prefs),
      secrets_(secrets),
      ui_(ui),
      changed_(std::move(changed)),
      note_(std::move(note)) {}

ServerSheetModel::~ServerSheetModel() {
    *alive_ = false;
}

std::string_view ServerSheetModel::defaultBaseUrl() {
    return ApiConfig::kDefaultBaseUrl;
}

void ServerSheetModel::emitChanged() {
    if (changed_) {
        changed_();
    }
}

void ServerSheetModel::reload() {
    const AuthSession session = AuthSessionStore(prefs_, secrets_).load();
    accountId_ = session.email;
    token_ = session.token;
    baseUrl_ = ApiConfig::loadBaseUrl(prefs_);
    // Overwrites whatever is typed in the field, so an address not yet saved is lost on a reload.
    addressField = baseUrl_;
    message_.reset();
    emitChanged();
}

bool ServerSheetModel::signedIn() const {
    // Both halves must be present and non-empty; a token without an e-mail, or the reverse, counts
    // as signed out.
    return token_ && !token_->empty() && accountId_ && !accountId_->empty();
}

bool ServerSheetModel::acceptableBaseUrl(std::string_view text) {
    const std::string url = ApiConfig::normalize(text);
    if (url.empty()) {
        return true;
    }
    const std::string lower = toLowerAscii(url);
    std::size_t schemeEnd = 0;
    if (lower.rfind("http://", 0) == 0) {
        schemeEnd = 7;
    } else if (lower.rfind("https://", 0) == 0) {
        schemeEnd = 8;
    } else {
        return false;
    }
    const std::string_view rest = std::string_view(url).substr(schemeEnd);
    // The authority ends at the first slash, question mark or hash: "host:8443/api" gives
    // "host:8443". With none of them, find_first_of returns npos and substr takes the whole rest.
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // Credentials in the address would be stored in the plain settings and sent with every call.
    if (authority.find('@') != authority.npos) {
        return false;
    }
    // Refuses spaces and control characters. The cast to unsigned char matters: where char is
    // signed, the bytes of a non-ASCII host name would be negative and be refused as well.
    if (std::any_of(authority.begin(), authority.end(),
                    [](char c) { return static_cast<unsigned char>(c) <= ' '; })) {
        return false;
    }
    std::string_view host = authority;
    // A bracketed IPv6 host has colons of its own, so it must be handled before the search for a
    // port colon. "[::1]:8080" gives the host "::1" and the remainder ":8080"; only nothing or a
    // colon with digits may follow the bracket.
    if (!host.empty() && host.front() == '[') {
        const std::size_t close = host.find(']');
        if (close == host.npos) {
            return false;
        }
        const std::string_view after = host.substr(close + 1);
        if (!after.empty() && (after.front() != ':' || !allDigits(after.substr(1)))) {
            return false;
        }
        host = host.substr(1, close - 1);
    } else if (const std::size_t colon = host.rfind(':'); colon != host.npos) {
        if (!allDigits(host.substr(colon + 1))) {
            return false;
        }
        host = host.substr(0, colon);
    }
    return !host.empty();
}

void ServerSheetModel::saveBaseUrl() {
    if (!acceptableBaseUrl(addressField)) {
        message_ = std::string(kUrlRefused);
        emitChanged();
        return;
    }
    if (!ApiConfig::saveBaseUrl(prefs_, addressField)) {
        message_ = "API URL not saved: the settings could not be written";
        emitChanged();
        return;
    }
    // reload() reads the address back from the settings, so the field and the current line show
    // what the store returns. It also clears a refusal left by an earlier attempt.
    reload();
    if (note_) {
        note_("API URL saved");
    }
}

void ServerSheetModel::start() {
    busy_ = true;
    message_.reset();
    emitChanged();
}

void ServerSheetModel::finish(std::optional<std::string> failure) {
    busy_ = false;
    // Without a failure the message is left alone; start() has already cleared it.
    if (failure) {
        message_ = std::move(failure);
    }
    emitChanged();
}

void ServerSheetModel::requestCode() {
    if (busy_) {
        return;
    }
    start();
    // The callback holds only a weak pointer. alive_ is the one shared owner, so the pointer
    // expires with the model, and the check must come before any use of `this`.
    std::weak_ptr<bool> alive = alive_;
    client_.requestEmailCode(emailField, [this, alive](Result<std::optional<std::string>> sent) {
        if (alive.expired()) {
            return;
        }
        if (!sent.ok()) {
            finish(failureText(sent, ui_, UiCopy::SizeRefusedStep::receiveAnswer));
            return;
        }
        const std::optional<std::string>& devCode = sent.value();
        // The code goes into the field before finish() notifies, so the view redraws with it
        // already there.
        if (devCode) {
            codeField = *devCode;
        }
        finish(std::nullopt);
        if (note_) {
            note_(devCode ? "Dev code filled (no SMTP)" : "Code sent — check email / server log");
        }
    });
}

void ServerSheetModel::logIn() {
    if (busy_) {
        return;
    }
    start();
    std::weak_ptr<bool> alive = alive_;
    client_.confirmEmail(emailField, codeField, [this, alive](Result<LoginResult> confirmed) {
        if (alive.expired()) {
            return;
        }
        if (!confirmed.ok()) {
            finish(failureText(confirmed, ui_, UiCopy::SizeRefusedStep::receiveAnswer));
            return;
        }
        // The login comes from the store, not from the confirmed result. reload() clears the
        // message and notifies while busy_ is still set; finish() then releases the flag and
        // notifies again.
        reload();
        finish(std::nullopt);
    });
}

void ServerSheetModel::listPackages() {
    if (busy_) {
        return;
    }
    start();
    std::weak_ptr<bool> alive = alive_;
    client_.listKvt([this, alive](Result<std::vector<LkKvtItem>> listed) {
        if (alive.expired()) {
            return;
        }
        if (!listed.ok()) {
            finish(failureText(listed, ui_, UiCopy::SizeRefusedStep::receiveAnswer));
            return;
        }
        packages_ = std::move(listed).value();
        finish(std::nullopt);
    });
}

void ServerSheetModel::downloadPackage(std::size_t index, std::function<void(std::string)> done) {
    // `done` is not called for a refused request: one made while busy, before a list was loaded,
    // or with an index past its end.
    if (busy_ || !packages_ || index >= packages_->size()) {
        return;
    }
    start();
    std::weak_ptr<bool> alive = alive_;
    client_.downloadKvt((*packages_)[index].id, [this, alive, done = std::move(done)](
                                                    Result<std::string> downloaded) {
        if (alive.expired()) {
            return;
        }
        if (!downloaded.ok()) {
            finish(failureText(downloaded, ui_, UiCopy::SizeRefusedStep::downloadPackage));
            return;
        }
        // busy_ is cleared before `done` runs, so `done` may start the next call on this model.
        finish(std::nullopt);
        if (done) {
            done(std::move(downloaded).value());
        }
    });
}

void ServerSheetModel::logOut() {
    if (busy_) {
        return;
    }
    // When clearing the store fails, the login and packages in memory are still dropped; the
    // message tells the user that something stayed behind.
    if (!AuthSessionStore(prefs_, secrets_).clear()) {
        message_ = "Log out incomplete: the stored login could not be removed";
    }
    packages_.reset();
    accountId_.reset();
    token_.reset();
    emitChanged();
}

std::string ServerSheetModel::sizeText(std::int64_t bytes) {
    // Adding half a kilobyte before the division rounds to nearest: 1536 bytes give 2048 / 1024 =
    // 2, while 511 give 0. Zero and negative sizes read as 0 KB.
    const std::int64_t kb = bytes <= 0 ? 0 : (bytes + 512) / 1024;
    return std::to_string(kb) + " KB";
}

std::vector<ServerPackageRow> ServerSheetModel::packageRows() const {
    std::vector<ServerPackageRow> rows;
    // No list loaded and an empty list both give no rows; packages() tells the two apart.
    if (!packages_) {
        return rows;
    }
    for (const LkKvtItem& item : *packages_) {
        rows.push_back(
            {item.displayTitle(), item.workMode.value_or("—") + " · " + sizeText(item.sizeBytes)});
    }
    return rows;
}

}  // namespace korvalt
