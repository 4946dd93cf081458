#include "app/view_models/mode_params_sheet_model.h"

#include <algorithm>

#include "app/services/window_radius_prefs.h"
#include "app/texts/number_text.h"

namespace korvalt {

namespace {

std::string_view pickRuEn(bool russian, std::string_view ru, std::string_view en) {
    return russian ? ru : en;
}

}  // namespace

ModeParamsSheetTexts ModeParamsSheetTexts::of(ModeParamsSheetKind kind, bool russian) {
    ModeParamsSheetTexts t;
    t.cancelLabel = pickRuEn(russian, "Отмена", "Cancel");
    t.lengthLabel = pickRuEn(russian, "Длина дистанции (км)", "Course length (km)");
    switch (kind) {
        case ModeParamsSheetKind::corridor:
            t.title = pickRuEn(russian, "Параметры коридора", "Corridor parameters");
            t.startLabel = pickRuEn(russian, "Показать", "Show");
            t.radiusLabel = pickRuEn(russian, "Радиус коридора (м)", "Corridor radius (m)");
            break;
        case ModeParamsSheetKind::marking:
            t.title = pickRuEn(russian, "Маркировка — параметры", "Marking — params");
            t.startLabel = pickRuEn(russian, "Старт", "Start");
            t.radiusLabel =
                pickRuEn(russian, "Радиус уверенного обзора (м)", "Confident view radius (m)");
            break;
        case ModeParamsSheetKind::homeRun:
            t.title = pickRuEn(russian, "Параметры домашнего бега", "Home-run parameters");
            t.startLabel = pickRuEn(russian, "Старт", "Start");
            t.radiusLabel = pickRuEn(russian, "Радиус обзора (м)", "View radius (m)");
            break;
        case ModeParamsSheetKind::window:
            t.title = pickRuEn(russian, "Параметры окон", "Window-O parameters");
            t.startLabel = pickRuEn(russian, "Показать", "Show");
            t.radiusLabel = pickRuEn(russian, "Радиус окна (м)", "Window radius (m)");
            break;
    }
    return t;
}

DecimalEntry::DecimalEntry(double initial)
    : text_(formatShortestDouble(initial)), value_(initial) {}

void DecimalEntry::setText(std::string text) {
    text_ = std::move(text);
    if (const std::optional<double> read = readDecimalText(text_)) {
        value_ = *read;
    }
}

ModeParamsSheetModel::ModeParamsSheetModel(ModeParamsSheetKind kind, bool russian,
                                           double initialDistanceKm, const PreferencesStore& store)
    : kind_(kind),
      texts_(ModeParamsSheetTexts::of(kind, russian)),
      length_((kind == ModeParamsSheetKind::corridor || kind == ModeParamsSheetKind::window) &&
                      initialDistanceKm > 0
                  ? initialDistanceKm
                  : 5.0),
      radius_(kind == ModeParamsSheetKind::window ? loadWindowRadiusM(store)
                                                  : loadViewRadiusM(store)) {}

std::optional<ModeParamsValues> ModeParamsSheetModel::confirm() const {
    // Each entry keeps its last readable value, so an unreadable text at the button falls back
    // to it; the strict reader never yields NaN or infinity.
    const double distanceKm = length_.value();
    const double radiusM = radius_.value();
    if (!(distanceKm > 0) || !(radiusM > 0)) {
        return std::nullopt;
    }
    // The mode runs with the radius as typed; only the stored setting keeps to its bounds.
    return ModeParamsValues{distanceKm, radiusM};
}

std::optional<ModeParamsValues> ModeParamsSheetModel::finish(PreferencesStore& store) const {
    std::optional<ModeParamsValues> values = confirm();
    if (values) {
        if (kind_ == ModeParamsSheetKind::window) {
            saveWindowRadiusM(store, values->radiusM);
        } else {
            saveViewRadiusM(store, values->radiusM);
        }
    }
    return values;
}

}  // namespace korvalt
