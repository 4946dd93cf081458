#include "base/seams/preferences_store.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace korvalt {

template <class T>
std::optional<T> MemoryPreferencesStore::get(std::string_view key) const {
    const auto it = values_.find(key);
    if (it == values_.end()) {
        return std::nullopt;
    }
    if (const T* v = std::get_if<T>(&it->second)) {
        return *v;
    }
    return std::nullopt;
}

bool MemoryPreferencesStore::refuse() {
    lastRefusal_.reset();
    if (failCode_ != 0) {
        lastRefusal_ = WriteFailure{
            "Cannot write the settings: " + std::string(std::strerror(failCode_)), failCode_};
    }
    return false;
}

bool MemoryPreferencesStore::put(std::string_view key, Value value) {
    if (failWrites_ ||
        std::find(failingKeys_.begin(), failingKeys_.end(), key) != failingKeys_.end()) {
        return refuse();
    }
    values_.insert_or_assign(std::string(key), std::move(value));
    return true;
}

std::optional<std::string> MemoryPreferencesStore::getString(std::string_view key) const {
    return get<std::string>(key);
}
std::optional<std::int64_t> MemoryPreferencesStore::getInt(std::string_view key) const {
    return get<std::int64_t>(key);
}
std::optional<double> MemoryPreferencesStore::getDouble(std::string_view key) const {
    return get<double>(key);
}
std::optional<bool> MemoryPreferencesStore::getBool(std::string_view key) const {
    return get<bool>(key);
}
std::optional<std::vector<std::string>> MemoryPreferencesStore::getStringList(
    std::string_view key) const {
    return get<std::vector<std::string>>(key);
}

bool MemoryPreferencesStore::setString(std::string_view key, std::string_view value) {
    return put(key, std::string(value));
}
bool MemoryPreferencesStore::setInt(std::string_view key, std::int64_t value) {
    return put(key, value);
}
bool MemoryPreferencesStore::setDouble(std::string_view key, double value) {
    return put(key, value);
}
bool MemoryPreferencesStore::setBool(std::string_view key, bool value) {
    return put(key, value);
}
bool MemoryPreferencesStore::setStringList(std::string_view key,
                                           const std::vector<std::string>& value) {
    return put(key, value);
}

bool MemoryPreferencesStore::remove(std::string_view key) {
    if (failWrites_) {
        return refuse();
    }
    const auto it = values_.find(key);
    if (it != values_.end()) {
        values_.erase(it);
    }
    return true;
}

bool MemoryPreferencesStore::contains(std::string_view key) const {
    return values_.find(key) != values_.end();
}

}  // namespace korvalt
