/*
 * Holds the values of two settings sheets while they are edited, and prepares the exchange folder
 * for display. A record enters through from(), which copies its values and then writes the field
 * texts; editText updates a text and, if it is accepted, the value behind it. The outgoing records
 * are built from the values alone, so a text that was refused never reaches them. The folder view
 * is filled once by loadExchangeFolderView and its methods only read that result.
 */
#include "app/view_models/field_settings_draft.h"

#include <algorithm>
#include <exception>

#include "app/scenario/memory_recall_prefs.h"
#include "app/services/exchange_folder_prefs.h"
#include "app/services/georef_prefs.h"
#include "app/services/local_folders.h"
#include "app/texts/number_text.h"

namespace korvalt {

namespace {

// Used as an index into texts_, so the enumerators must run from 0 without gaps and
// kSettingsTextFieldCount must grow with them.
std::size_t slot(SettingsTextField field) {
    return static_cast<std::size_t>(field);
}

// u8string() gives UTF-8 on any platform, but as char8_t, which does not convert to std::string;
// hence the copy unit by unit.
std::string pathText(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

// The record has no stretch, so stretchLp keeps its default of 20, and its text is filled from
// that.
FieldSettingsDraft FieldSettingsDraft::from(const MapSettingsRecord& values) {
    FieldSettingsDraft d;
    d.baselinePaceMinPerKm = values.baselinePaceMinPerKm;
    d.compassThresholdDeg = values.compassThresholdDeg;
    d.georefMaxOrder = values.georefMaxOrder;
    d.huntOrder = values.huntOrder;
    d.lang = values.lang;
    d.memoryRecallRadiusPx = values.memoryRecallRadiusPx;
    d.trackTailSec = values.trackTailSec;
    d.useRobustGeorefFit = values.useRobustGeorefFit;
    d.useTrueNorth = values.useTrueNorth;
    // Must follow the copies: the texts are made from the values, and an earlier call would show
    // the defaults.
    d.fillTexts();
    return d;
}

// The pace is not part of this record and stays at its default.
FieldSettingsDraft FieldSettingsDraft::from(const HelpAndStretchRecord& values) {
    FieldSettingsDraft d;
    d.compassThresholdDeg = values.compassThresholdDeg;
    d.georefMaxOrder = values.georefMaxOrder;
    d.huntOrder = values.huntOrder;
    d.lang = values.lang;
    d.memoryRecallRadiusPx = values.memoryRecallRadiusPx;
    d.stretchLp = values.stretchLp;
    d.trackTailSec = values.trackTailSec;
    d.useRobustGeorefFit = values.useRobustGeorefFit;
    d.useTrueNorth = values.useTrueNorth;
    d.fillTexts();
    return d;
}

// Formatting affects only the text. A threshold of 2.5 is shown without decimals, yet the draft
// still hands back 2.5 unless the field is edited.
void FieldSettingsDraft::fillTexts() {
    texts_[slot(SettingsTextField::baselinePace)] = formatFixed(baselinePaceMinPerKm, 1);
    texts_[slot(SettingsTextField::stretchLp)] = formatFixed(stretchLp, 0);
    texts_[slot(SettingsTextField::compassThreshold)] = formatFixed(compassThresholdDeg, 0);
    texts_[slot(SettingsTextField::trackTail)] = formatFixed(trackTailSec, 0);
    texts_[slot(SettingsTextField::georefMaxOrder)] = std::to_string(georefMaxOrder);
    texts_[slot(SettingsTextField::memoryRecallRadius)] = formatFixed(memoryRecallRadiusPx, 0);
}

void FieldSettingsDraft::editText(SettingsTextField field, std::string text) {
    // Stored before it is read, so text that is refused stays as typed. The parameter is moved
    // from here, which is why the reading below uses the stored copy.
    texts_[slot(field)] = std::move(text);
    const std::string& typed = texts_[slot(field)];
    if (field == SettingsTextField::georefMaxOrder) {
        if (const auto order = readIntegerText(typed)) {
            // With the range 2 to 5, typing 9 sets the value to 5 while the text stays "9".
            georefMaxOrder = std::clamp(*order, kGeorefMaxOrderMin, kGeorefMaxOrderMax);
        }
        return;
    }
    const auto number = readDecimalText(typed);
    // Text that is not a number leaves the last accepted value in force.
    if (!number) {
        return;
    }
    switch (field) {
        case SettingsTextField::baselinePace:
            // Zero is refused, so while "0.5" is being typed the pace keeps its old value until
            // the text reads above 0.
            if (*number > 0) {
                baselinePaceMinPerKm = *number;
            }
            break;
        case SettingsTextField::stretchLp:
            stretchLp = *number;
            break;
        case SettingsTextField::compassThreshold:
            // Unlike the pace, a threshold of exactly 0 is accepted.
            if (*number >= 0) {
                compassThresholdDeg = *number;
            }
            break;
        case SettingsTextField::trackTail:
            // Taken without a range check, because the sign carries meaning: below 0 shows the
            // whole path and 0 hides it.
            trackTailSec = *number;
            break;
        case SettingsTextField::memoryRecallRadius:
            memoryRecallRadiusPx =
                std::clamp(*number, kMemoryRecallRadiusMinPx, kMemoryRecallRadiusMaxPx);
            break;
        // Handled before the switch; the case is here so that the switch names each enumerator.
        case SettingsTextField::georefMaxOrder:
            break;
    }
}

MapSettingsRecord FieldSettingsDraft::mapSettings() const {
    MapSettingsRecord r;
    // editText cannot store such a pace, but from() copies the record unchecked, so a 0 passed in
    // is caught here.
    r.baselinePaceMinPerKm =
        baselinePaceMinPerKm > 0 ? baselinePaceMinPerKm : kBaselinePaceDefaultMinPerKm;
    r.compassThresholdDeg = compassThresholdDeg;
    r.georefMaxOrder = georefMaxOrder;
    r.huntOrder = huntOrder;
    r.lang = lang;
    r.memoryRecallRadiusPx = memoryRecallRadiusPx;
    r.trackTailSec = trackTailSec;
    r.useRobustGeorefFit = useRobustGeorefFit;
    r.useTrueNorth = useTrueNorth;
    return r;
}

// Leaves the pace out and checks nothing again: a value that was never edited goes back as from()
// received it.
HelpAndStretchRecord FieldSettingsDraft::helpAndStretch() const {
    HelpAndStretchRecord r;
    r.compassThresholdDeg = compassThresholdDeg;
    r.georefMaxOrder = georefMaxOrder;
    r.huntOrder = huntOrder;
    r.lang = lang;
    r.memoryRecallRadiusPx = memoryRecallRadiusPx;
    r.stretchLp = stretchLp;
    r.trackTailSec = trackTailSec;
    r.useRobustGeorefFit = useRobustGeorefFit;
    r.useTrueNorth = useTrueNorth;
    return r;
}

std::string_view baselinePaceLabel(HelpLang lang) {
    return lang == HelpLang::ru ? "Средняя скорость (мин/км)" : "Baseline pace (min/km)";
}

std::string_view baselinePaceHint(HelpLang lang) {
    return lang == HelpLang::ru ? "Равнинная лесная дорожка; для CP* с pace"
                                : "Flat forest path; for pace-enabled CP*";
}

std::string ExchangeFolderView::mainLine(const UiCopy& copy) const {
    if (loading) {
        return "\u2026";
    }
    if (!stored) {
        return std::string(copy.exchangeFolderDefault());
    }
    // The folder's own name; a path that ends in a separator names its last folder all the same.
    std::filesystem::path name = stored->filename();
    // For "/data/maps/" the filename is empty, the parent path is "/data/maps", and its filename
    // gives "maps".
    if (name.empty()) {
        name = stored->parent_path().filename();
    }
    // A bare root such as "/" has no name at either step, so the whole path is shown.
    return pathText(name.empty() ? *stored : name);
}

std::optional<std::string> ExchangeFolderView::detailLine() const {
    if (loading) {
        return std::nullopt;
    }
    const std::optional<std::filesystem::path>& shown = resolved ? resolved : stored;
    if (!shown) {
        return std::nullopt;
    }
    return pathText(*shown);
}

// Only the resolving is guarded; an exception from reading the stored path goes on to the caller.
ExchangeFolderView loadExchangeFolderView(const PreferencesStore& store, const Folders& folders) {
    ExchangeFolderView view;
    view.stored = loadExchangeFolderPath(store);
    try {
        view.resolved = resolveExchangeDirectory(store, folders);
    } catch (const std::exception&) {
        // A folder that cannot be resolved leaves the detail line to the stored one.
        view.resolved = std::nullopt;
    }
    // The view starts as loading, and until this is cleared mainLine gives only the ellipsis and
    // canReset stays false.
    view.loading = false;
    return view;
}

}  // namespace korvalt
