#pragma once

#include <QString>

#include <memory>
#include <optional>

#include "app/services/qt/ini_text.h"
#include "base/seams/preferences_store.h"

namespace korvalt {

// Preferences in an INI file in QSettings' format (app/services/qt/ini_text.h), on every platform
// the same. An INI file keeps no types, so every value is written as text and read back by
// parsing it: a text that does not parse as the asked type reads as absent, and loads never
// write. Lists use QSettings' own list syntax.
//
// Changes reach the file through the flush line (base/flush_line.h), one sync at a time in the
// order they were made: each writes the whole file atomically (base/atomic_file_writer.h), its
// flush and rename made there, and counts as stored only once both went through. Until then this
// store reads the changes as made. On the window's thread a change returns at once, and reports
// whether the file can take it (its folder can be made, the file opened; a file that nobody may
// write is read-only whoever runs the program): a change it cannot take is not made, and
// lastRefusal names why. Whether the sync took a change is told by afterStored, and a sync the
// disk refused is reported by the line once, with the system's error number
// (reportFlushLineFailure), so that the screen names the cause in its language. A change refused
// there stays the key's value in this process and is written by the next sync, whatever key that
// one changes, or at the end of the run (when this store goes) once the disk takes writes again:
// what this process reads is what the file will hold. On any other thread a change waits for its
// sync and reports its outcome (a refusal's cause in lastRefusal), and afterStored answers before
// it returns.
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

    void afterStored(std::function<void(bool stored)> then) override;
    std::optional<WriteFailure> lastRefusal() const override;

    QString fileName() const;

    // The changes made but not yet synced to the file, shared with the flush line.
    struct Pending;

  private:
    // Removes the temporary files of this file's writes that a killed run left beside it.
    void sweepKilledWrites();
    // A change (none: the key removed).
    bool change(std::string_view key, std::optional<IniValue> value);
    // The key's value as the file will read back once the changes made are synced; none when
    // it is absent.
    std::optional<IniValue> stored(std::string_view key) const;

    QString iniFile_;
    std::shared_ptr<Pending> pending_;
};

}  // namespace korvalt
