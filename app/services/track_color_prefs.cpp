/*
 * Loads and saves the two track colours, each looked up on its own, so one may come from its
 * current key while the other falls back. Saving writes just the current keys, which from then on
 * win over the older ones.
 */
#include "app/services/track_color_prefs.h"

#include <limits>
#include <optional>
#include <string_view>

#include "app/services/settings_keys.h"

namespace korvalt {

namespace keys = settings_keys;

namespace {

// Accepts both the unsigned form (0xFFEF6C00) and the signed 32-bit form some platforms store
// (-1086464); anything wider is no colour.
std::optional<std::uint32_t> colorAt(const PreferencesStore& store, std::string_view key) {
    const std::optional<std::int64_t> stored = store.getInt(key);
    if (!stored || *stored < std::numeric_limits<std::int32_t>::min() ||
        *stored > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    // The conversion is modulo 2^32, so the signed form gives the same colour: -1086464 +
    // 4294967296 = 4293880832, which is 0xFFEF6C00.
    return static_cast<std::uint32_t>(*stored);
}

std::uint32_t colorOf(const PreferencesStore& store, std::string_view key,
                      std::string_view legacyKey, std::uint32_t fallback) {
    if (const auto c = colorAt(store, key)) {
        return *c;
    }
    return colorAt(store, legacyKey).value_or(fallback);
}

}  // namespace

ModeTrackColors loadModeTrackColors(const PreferencesStore& store) {
    return ModeTrackColors::fromArgb(
        colorOf(store, keys::kTrackColorMapPlan, keys::kTrackColorOwnLegacy,
                ModeTrackColors::kDefaultMapPlan),
        colorOf(store, keys::kTrackColorGpsFact, keys::kTrackColorGpsLegacy,
                ModeTrackColors::kDefaultGpsFact));
}

bool saveModeTrackColors(PreferencesStore& store, const ModeTrackColors& colors) {
    bool ok = store.setInt(keys::kTrackColorMapPlan, colors.toArgb(WorkMode::mapPlan));
    // The store call stands before "&& ok", so this key is written even when the first was
    // refused.
    ok = store.setInt(keys::kTrackColorGpsFact, colors.toArgb(WorkMode::gpsFact)) && ok;
    return ok;
}

}  // namespace korvalt
