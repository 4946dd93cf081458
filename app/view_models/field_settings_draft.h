#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/services/baseline_pace_prefs.h"
#include "app/texts/ui_copy.h"
#include "base/seams/folders.h"
#include "base/seams/preferences_store.h"
#include "core/models/help_lang.h"
#include "core/models/landmark_hunt_order.h"

namespace korvalt {

// What the map settings sheet hands back.
struct MapSettingsRecord {
    double baselinePaceMinPerKm = kBaselinePaceDefaultMinPerKm;  // above 0
    double compassThresholdDeg = 3;                              // at least 0
    int georefMaxOrder = 5;                                      // 2 to 5
    LandmarkHuntOrder huntOrder = LandmarkHuntOrder::sequential;
    HelpLang lang = HelpLang::en;
    double memoryRecallRadiusPx = 2;  // 1 to 50
    double trackTailSec = -1;         // below 0 whole path, 0 hidden, above 0 the last N s
    bool useRobustGeorefFit = true;
    bool useTrueNorth = false;

    bool operator==(const MapSettingsRecord&) const = default;
};

// What the help-and-stretch sheet hands back: the same without the pace, with the stretch.
struct HelpAndStretchRecord {
    double compassThresholdDeg = 3;
    int georefMaxOrder = 5;
    LandmarkHuntOrder huntOrder = LandmarkHuntOrder::sequential;
    HelpLang lang = HelpLang::en;
    double memoryRecallRadiusPx = 2;
    double stretchLp = 20;  // route-stretch percent of every leg, any value
    double trackTailSec = -1;
    bool useRobustGeorefFit = true;
    bool useTrueNorth = false;

    bool operator==(const HelpAndStretchRecord&) const = default;
};

// The typed fields of the two sheets.
enum class SettingsTextField {
    baselinePace,
    stretchLp,
    compassThreshold,
    trackTail,
    georefMaxOrder,
    memoryRecallRadius,
};
inline constexpr std::size_t kSettingsTextFieldCount = 6;

// The values a settings sheet edits while it is open, with the text of each typed field. A
// field's text is what the user typed and stays so; its value changes only when the text reads
// as a number the field accepts (the anchor count and the radius are clamped instead). Both
// sheets share it: the map settings sheet ignores the stretch, the other the pace.
struct FieldSettingsDraft {
    double baselinePaceMinPerKm = kBaselinePaceDefaultMinPerKm;
    double stretchLp = 20;
    double compassThresholdDeg = 3;
    double trackTailSec = -1;
    int georefMaxOrder = 5;
    double memoryRecallRadiusPx = 2;
    LandmarkHuntOrder huntOrder = LandmarkHuntOrder::sequential;
    HelpLang lang = HelpLang::en;
    bool useRobustGeorefFit = true;
    bool useTrueNorth = false;

    static FieldSettingsDraft from(const MapSettingsRecord& values);
    static FieldSettingsDraft from(const HelpAndStretchRecord& values);

    const std::string& text(SettingsTextField field) const {
        return texts_[static_cast<std::size_t>(field)];
    }
    // The user typed: keeps `text` as the field's text and takes its value when accepted.
    void editText(SettingsTextField field, std::string text);

    // OK of the map settings sheet. A pace that is not above 0 (only a passed one can be)
    // becomes the default pace.
    MapSettingsRecord mapSettings() const;
    HelpAndStretchRecord helpAndStretch() const;

  private:
    // The texts the fields start with, from the values.
    void fillTexts();
    std::array<std::string, kSettingsTextFieldCount> texts_;
};

// The pace field's two texts follow the language chosen in the sheet, not the text table's.
std::string_view baselinePaceLabel(HelpLang lang);
std::string_view baselinePaceHint(HelpLang lang);

// The exchange folder as the settings sheets show it.
struct ExchangeFolderView {
    bool loading = true;
    std::optional<std::filesystem::path> stored;    // the folder the user chose
    std::optional<std::filesystem::path> resolved;  // where exports go now

    // "…" while loading, else the stored folder's name, else the default's text.
    std::string mainLine(const UiCopy& copy) const;
    // The full path of the folder in use (the stored one when none was resolved); none while
    // loading.
    std::optional<std::string> detailLine() const;
    // Reset is offered only while a folder is stored.
    bool canReset() const { return !loading && stored.has_value(); }
    // Where the folder chooser starts: the resolved folder once known.
    std::optional<std::filesystem::path> chooserStart() const { return resolved; }
};

// Reads the stored and the resolved exchange folder now (the reads are synchronous).
ExchangeFolderView loadExchangeFolderView(const PreferencesStore& store, const Folders& folders);

}  // namespace korvalt
