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
    // False once the store has found its backing service missing (no keychain daemon, no
    // credential manager): its calls then fail, and the caller may keep the secret elsewhere.
    virtual bool serviceAvailable() const { return true; }
};

class MemorySecretStore final : public SecretStore {
  public:
    std::optional<std::string> get(std::string_view key) const override {
        if (!available_) {
            return std::nullopt;
        }
        const auto it = values_.find(key);
        return it == values_.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    bool set(std::string_view key, std::string_view value) override {
        if (failWrites_ || !available_) {
            return false;
        }
        values_.insert_or_assign(std::string(key), std::string(value));
        return true;
    }
    bool remove(std::string_view key) override {
        if (failWrites_ || !available_) {
            return false;
        }
        if (const auto it = values_.find(key); it != values_.end()) {
            values_.erase(it);
        }
        return true;
    }
    bool serviceAvailable() const override { return available_; }

    void setFailWrites(bool fail) { failWrites_ = fail; }
    // Acts as a keychain whose service does not answer: reads find nothing, writes fail.
    void setServiceAvailable(bool available) { available_ = available; }
    const std::map<std::string, std::string, std::less<>>& values() const { return values_; }

  private:
    std::map<std::string, std::string, std::less<>> values_;
    bool failWrites_ = false;
    bool available_ = true;
};

}  // namespace korvalt
