#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/flush_line.h"

namespace korvalt {

// The key-value preferences store. A getter gives none when the key is missing or holds a value
// of another type. Setters and remove report whether the store accepted the change; a change
// refused is not made, and lastRefusal says why.
class PreferencesStore {
  public:
    virtual ~PreferencesStore() = default;

    virtual std::optional<std::string> getString(std::string_view key) const = 0;
    virtual std::optional<std::int64_t> getInt(std::string_view key) const = 0;
    virtual std::optional<double> getDouble(std::string_view key) const = 0;
    virtual std::optional<bool> getBool(std::string_view key) const = 0;
    virtual std::optional<std::vector<std::string>> getStringList(std::string_view key) const = 0;

    virtual bool setString(std::string_view key, std::string_view value) = 0;
    virtual bool setInt(std::string_view key, std::int64_t value) = 0;
    virtual bool setDouble(std::string_view key, double value) = 0;
    virtual bool setBool(std::string_view key, bool value) = 0;
    virtual bool setStringList(std::string_view key, const std::vector<std::string>& value) = 0;

    virtual bool remove(std::string_view key) = 0;
    virtual bool contains(std::string_view key) const = 0;

    // Calls `then` once every change made so far has reached the store's file, or failed to:
    // true when all did. A store that writes each change as it is made (and says so in its
    // answer) calls it here and now; one that writes on the flush line calls it there, in turn
    // with the writes handed over before (base/flush_line.h).
    virtual void afterStored(std::function<void(bool stored)> then) { then(true); }

    // Why the last change this store refused was refused: the system's error number (0 when
    // there was none) and the error as logs keep it, so that a screen can name the cause in its
    // own language. None while no change was refused, or when the store cannot say.
    virtual std::optional<WriteFailure> lastRefusal() const { return std::nullopt; }
};

// In-memory store for tests and for running without a settings file.
class MemoryPreferencesStore final : public PreferencesStore {
  public:
    using Value = std::variant<std::string, std::int64_t, double, bool, std::vector<std::string>>;

    std::optional<std::string> getString(std::string_view key) const override;
    std::optional<std::int64_t> getInt(std::string_view key) const override;
    std::optional<double> getDouble(std::string_view key) const override;
    std::optional<bool> getBool(std::string_view key) const override;
    std::optional<std::vector<std::string>> getStringList(std::string_view key) const override;

    bool setString(std::string_view key, std::string_view value) override;
    bool setInt(std::string_view key, std::int64_t value) override;
    bool setDouble(std::string_view key, double value) override;
    bool setBool(std::string_view key, bool value) override;
    bool setStringList(std::string_view key, const std::vector<std::string>& value) override;

    bool remove(std::string_view key) override;
    bool contains(std::string_view key) const override;

    // Every later write and remove fails while set (a full disk, a locked registry), without a
    // cause the store could name.
    void setFailWrites(bool fail) {
        failWrites_ = fail;
        failCode_ = 0;
    }
    // Every later write and remove fails as the settings file refuses it with the system's error
    // `code` (EACCES, EROFS, ENOSPC); 0 takes writes again.
    void refuseWritesWith(int code) {
        failWrites_ = code != 0;
        failCode_ = code;
    }
    // Fails writes of this one key only.
    void failWritesOf(std::string key) { failingKeys_.push_back(std::move(key)); }
    std::optional<WriteFailure> lastRefusal() const override { return lastRefusal_; }
    const std::map<std::string, Value, std::less<>>& values() const { return values_; }

  private:
    template <class T>
    std::optional<T> get(std::string_view key) const;
    bool put(std::string_view key, Value value);
    // Notes why a change is refused; false, for the change's answer.
    bool refuse();

    std::map<std::string, Value, std::less<>> values_;
    std::vector<std::string> failingKeys_;
    bool failWrites_ = false;
    int failCode_ = 0;
    std::optional<WriteFailure> lastRefusal_;
};

}  // namespace korvalt
