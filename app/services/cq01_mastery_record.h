#pragma once

#include <vector>

#include "base/seams/preferences_store.h"

namespace korvalt {

// The symbol quiz counts as mastered after three good runs (90 or more) in a row. The last five
// scores are kept, oldest first, each stored as text with one decimal.
inline constexpr double kCq01MasteryThreshold = 90;
inline constexpr int kCq01MasteryStreak = 3;
inline constexpr int kCq01MasteryHistory = 5;

// The stored scores in stored order; texts that are no finite number are skipped.
std::vector<double> loadCq01MasteryScores(const PreferencesStore& store);

// Appends `score` clamped to [0, 100] and keeps the newest five. Scores are stored with one
// decimal, so 89.95 is kept as "90.0" and counts as good. A NaN score is not recorded.
bool recordCq01MasteryScore(PreferencesStore& store, double score);

bool cq01HasMastery(const std::vector<double>& scores);

// Good runs still needed, 0 to 3: 0 with mastery, else 3 minus the good scores at the end.
int cq01MasteryRemaining(const std::vector<double>& scores);

bool loadCq01MasterySkipped(const PreferencesStore& store);
// The skip is never taken back: this only ever stores true.
bool saveCq01MasterySkipped(PreferencesStore& store);

}  // namespace korvalt
