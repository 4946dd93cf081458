#pragma once

#include <QString>

#include <memory>

#include "base/seams/preferences_store.h"

class QSettings;

namespace korvalt {

// Preferences in an INI file through QSettings, on every platform the same format. An INI file
// keeps no types, so every value is written as text and read back by parsing it: a text that
// does not parse as the asked type reads as absent, and loads never write. Lists use QSettings'
// own list syntax. Each change is synced at once and reports whether the file took it.
class QtPreferencesStore final : public PreferencesStore {
  public:
    // The user's settings file of this application (organisation and application name).
    QtPreferencesStore();
    // A given INI file, for tests.
    explicit QtPreferencesStore(QString iniFile);
    ~QtPreferencesStore() override;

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

    QString fileName() const;

  private:
    // A fresh QSettings per operation: its status then speaks of that operation alone.
    std::unique_ptr<QSettings> open() const;
    bool write(std::string_view key, const QVariant& value);

    QString iniFile_;
};

}  // namespace korvalt
