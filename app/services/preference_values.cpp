/*
 * Loads and saves single settings, putting the caller's default in place of non-finite numbers,
 * and splits comma-joined lists. The clamped load builds on the plain one, so both share its
 * finite check.
 */
#include "app/services/preference_values.h"
#include "base/counted_less.h"
#include "base/text.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string_view>

namespace korvalt::preference_values {

double loadDouble(const PreferencesStore& store, std::string_view key, double fallback) {
    const std::optional<double> stored = store.getDouble(key);
    return stored && std::isfinite(*stored) ? *stored : fallback;
}

double loadClampedDouble(const PreferencesStore& store, std::string_view key, double fallback,
                         double low, double high) {
    // The fallback is clamped too; low must not exceed high, or std::clamp is undefined.
    return std::clamp(loadDouble(store, key, fallback), low, high);
}

bool saveDouble(PreferencesStore& store, std::string_view key, double value, double fallback) {
    return store.setDouble(key, std::isfinite(value) ? value : fallback);
}

bool saveClampedDouble(PreferencesStore& store, std::string_view key, double value, double fallback,
                       double low, double high) {
    // Finiteness is tested first because std::clamp lets NaN through; the fallback is stored
    // unclamped.
    return store.setDouble(key, std::isfinite(value) ? std::clamp(value, low, high) : fallback);
}

bool loadBool(const PreferencesStore& store, std::string_view key, bool fallback) {
    return store.getBool(key).value_or(fallback);
}

std::vector<std::string> splitCommaSet(std::string_view text) {
    std::vector<std::string> out;
    // The pieces already taken, views into `text`: a stored list may be long.
    std::set<std::string_view, CountedLess> seen;
    while (true) {
        const std::size_t comma = text.find(',');
        // With no comma left, npos makes substr take the whole rest: " a,,b,a" yields a, empty, b,
        // a and keeps a, b.
        const std::string_view piece = trimBlanks(text.substr(0, comma));
        if (!piece.empty() && seen.insert(piece).second) {
            out.emplace_back(piece);
        }
        if (comma == std::string_view::npos) {
            break;
        }
        // Only the view moves, not the characters, so the pieces in `seen` stay valid.
        text.remove_prefix(comma + 1);
    }
    return out;
}

}  // namespace korvalt::preference_values
