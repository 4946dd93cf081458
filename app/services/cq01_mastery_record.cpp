#include "app/services/cq01_mastery_record.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>

#include "app/services/preference_values.h"
#include "app/services/settings_keys.h"
#include "app/texts/number_text.h"
#include "base/text.h"

namespace korvalt {

namespace {

std::optional<double> parseScore(std::string_view text) {
    text = trimBlanks(text);
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

int goodRunsAtEnd(const std::vector<double>& scores) {
    int count = 0;
    for (auto it = scores.rbegin(); it != scores.rend() && *it >= kCq01MasteryThreshold; ++it) {
        ++count;
    }
    return count;
}

}  // namespace

std::vector<double> loadCq01MasteryScores(const PreferencesStore& store) {
    std::vector<double> scores;
    for (const std::string& text : store.getStringList(settings_keys::kCq01MasteryScores)
                                       .value_or(std::vector<std::string>{})) {
        if (const auto score = parseScore(text)) {
            scores.push_back(*score);
        }
    }
    return scores;
}

bool recordCq01MasteryScore(PreferencesStore& store, double score) {
    if (std::isnan(score)) {
        return true;
    }
    std::vector<double> scores = loadCq01MasteryScores(store);
    scores.push_back(std::clamp(score, 0.0, 100.0));
    if (scores.size() > static_cast<std::size_t>(kCq01MasteryHistory)) {
        scores.erase(scores.begin(), scores.end() - kCq01MasteryHistory);
    }
    std::vector<std::string> texts;
    texts.reserve(scores.size());
    for (const double s : scores) {
        texts.push_back(formatFixed(s, 1));
    }
    return store.setStringList(settings_keys::kCq01MasteryScores, texts);
}

bool cq01HasMastery(const std::vector<double>& scores) {
    return goodRunsAtEnd(scores) >= kCq01MasteryStreak;
}

int cq01MasteryRemaining(const std::vector<double>& scores) {
    return std::max(0, kCq01MasteryStreak - goodRunsAtEnd(scores));
}

bool loadCq01MasterySkipped(const PreferencesStore& store) {
    return store.getBool(settings_keys::kCq01MasterySkipped).value_or(false);
}

bool saveCq01MasterySkipped(PreferencesStore& store) {
    return store.setBool(settings_keys::kCq01MasterySkipped, true);
}

}  // namespace korvalt
