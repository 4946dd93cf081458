#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/seams/preferences_store.h"

// Shared rules of the setting load and save functions. A stored number that is not finite
// (NaN, infinities from a hand-edited file) reads as the setting's default, and saving one
// stores the default: no clamp can tame NaN, and the keys without bounds would pass it on.
namespace korvalt::preference_values {

// The double under `key`, or `fallback` when absent, of another type or not finite.
double loadDouble(const PreferencesStore& store, std::string_view key, double fallback);

// As loadDouble, then limited to [low, high].
double loadClampedDouble(const PreferencesStore& store, std::string_view key, double fallback,
                         double low, double high);

// Stores `value`, or `fallback` when it is not finite.
bool saveDouble(PreferencesStore& store, std::string_view key, double value, double fallback);

// Stores `value` limited to [low, high], or `fallback` when it is not finite.
bool saveClampedDouble(PreferencesStore& store, std::string_view key, double value, double fallback,
                       double low, double high);

bool loadBool(const PreferencesStore& store, std::string_view key, bool fallback);

// Comma-joined text read as an ordered set: pieces trimmed, empty ones and repeats dropped.
std::vector<std::string> splitCommaSet(std::string_view text);

}  // namespace korvalt::preference_values
