/*
 * Stores secrets as one flat JSON object of texts. Nothing is cached: a read parses the whole
 * file, and a change reads it, alters the map and writes everything back, so the other secrets
 * survive.
 */
#include "app/services/file_secret_store.h"

#include <sys/stat.h>

#include <exception>
#include <map>
#include <system_error>
#include <utility>

#include "base/atomic_file_writer.h"
#include "base/json.h"

namespace korvalt {

namespace fs = std::filesystem;

namespace {

using Secrets = std::map<std::string, std::string, std::less<>>;

// A missing file, broken JSON and a top level that is no object all give an empty map, so callers
// cannot tell them from a store without secrets.
Secrets readSecrets(const fs::path& file) {
    Secrets out;
    const std::optional<std::string> bytes = readFileBytes(file);
    if (!bytes) {
        return out;
    }
    const std::optional<Json> json = tryParseJson(*bytes);
    if (!json || !json->is_object()) {
        return out;
    }
    for (const auto& [key, value] : json->items()) {
        // Entries that are not texts are skipped, and so are gone after the next write.
        if (value.is_string()) {
            out.emplace(key, value.get<std::string>());
        }
    }
    return out;
}

bool writeSecrets(const fs::path& file, const Secrets& secrets) {
    Json json = Json::object();
    for (const auto& [key, value] : secrets) {
        json[key] = value;
    }
    std::error_code ec;
    const fs::path folder = file.parent_path();
    // Only a folder created here gets mode 0700; one that already exists keeps its own. Errors of
    // these steps are not checked, since a folder that cannot be used makes the write below fail.
    if (!folder.empty() && !fs::exists(folder, ec)) {
        // The folder holds nothing but this program's data; keep others out of it too.
        fs::create_directories(folder, ec);
        ::chmod(folder.c_str(), 0700);
    }
    try {
        writeFileAtomically(file, dumpJson(json), FileAccess::ownerOnly);
        return true;
    } catch (const std::exception&) {
        // An unwritable folder, or a value that is no valid UTF-8 and so cannot be JSON.
        return false;
    }
}

}  // namespace

FileSecretStore::FileSecretStore(fs::path file) : file_(std::move(file)) {
    // A bare file name has no parent path; its folder is the current one.
    const fs::path folder = file_.has_parent_path() ? file_.parent_path() : fs::path(".");
    removeStaleTemporaryFiles(folder, {file_.filename().string()});
}

std::optional<std::string> FileSecretStore::get(std::string_view key) const {
    const Secrets secrets = readSecrets(file_);
    const auto it = secrets.find(key);
    return it == secrets.end() ? std::nullopt : std::optional<std::string>(it->second);
}

bool FileSecretStore::set(std::string_view key, std::string_view value) {
    Secrets secrets = readSecrets(file_);
    secrets.insert_or_assign(std::string(key), std::string(value));
    return writeSecrets(file_, secrets);
}

// Removing an absent key succeeds without a write, so it neither creates the file nor fails on a
// read-only folder.
bool FileSecretStore::remove(std::string_view key) {
    Secrets secrets = readSecrets(file_);
    const auto it = secrets.find(key);
    if (it == secrets.end()) {
        return true;
    }
    secrets.erase(it);
    return writeSecrets(file_, secrets);
}

}  // namespace korvalt
