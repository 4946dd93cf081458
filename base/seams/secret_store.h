#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace korvalt {

// Where login tokens live: the system keychain, never the preferences file.
class SecretStore {
  public:
    virtual ~SecretStore() = default;
    virtual std::optional<std::string> get(std::string_view key) const = 0;
    virtual bool set(std::string_view key, std::string_view value) = 0;
    virtual bool remove(std::string_view key) = 0;
};

class MemorySecretStore final : public SecretStore {
  public:
    std::optional<std::string> get(std::string_view key) const override {
        const auto it = values_.find(key);
        return it == values_.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    bool set(std::string_view key, std::string_view value) override {
        if (failWrites_) {
            return false;
        }
        values_.insert_or_assign(std::string(key), std::string(value));
        return true;
    }
    bool remove(std::string_view key) override {
        if (failWrites_) {
            return false;
        }
        if (const auto it = values_.find(key); it != values_.end()) {
            values_.erase(it);
        }
        return true;
    }
    void setFailWrites(bool fail) { failWrites_ = fail; }
    const std::map<std::string, std::string, std::less<>>& values() const { return values_; }

  private:
    std::map<std::string, std::string, std::less<>> values_;
    bool failWrites_ = false;
};

}  // namespace korvalt
