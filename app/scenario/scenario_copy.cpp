/*
 * Loads the text table of a language and looks up scenario and cube texts in it by key. load
 * parses a table once per language and shares it through the cache; entries_ holds the texts in
 * file order and index_ maps a key to its position there. The lookups go through find and differ
 * in what they return for a missing key: the key itself or an empty string.
 */
#include "app/scenario/scenario_copy.h"

#include "base/json.h"

namespace korvalt {

std::string_view ScenarioCopy::assetName(HelpLang lang) {
    return lang == HelpLang::ru ? "assets/scenarios/strings_ru.json"
                                : "assets/scenarios/strings_en.json";
}

std::shared_ptr<const ScenarioCopy> ScenarioCopy::load(HelpLang lang, const AssetSource& assets,
                                                       ScenarioCopyCache& cache) {
    // Must be a reference, so that the new table lands in the cache. If reading or parsing throws,
    // the slot stays empty and the next call tries again.
    auto& kept = cache.kept_[static_cast<std::size_t>(lang)];
    if (!kept) {
        kept =
            std::make_shared<const ScenarioCopy>(parse(readRequiredAsset(assets, assetName(lang))));
    }
    return kept;
}

ScenarioCopy ScenarioCopy::parse(std::string_view text) {
    const Json root = parseJson(text);
    json::requireObject(root, "a text table");
    std::vector<Entry> entries;
    entries.reserve(root.size());
    for (const auto& [key, value] : root.items()) {
        if (!value.is_string()) {
            json::throwTypeError(key, "text");
        }
        entries.emplace_back(key, value.get<std::string>());
    }
    return ScenarioCopy(std::move(entries));
}

ScenarioCopy::ScenarioCopy(std::vector<Entry> entries) {
    entries_.reserve(entries.size());
    for (Entry& e : entries) {
        // A repeated key keeps its first place and its last text, as a JSON object does.
        const auto it = index_.find(e.first);
        if (it != index_.end()) {
            entries_[it->second].second = std::move(e.second);
            continue;
        }
        // The size before push_back is the new entry's position, and the key must be copied before
        // `e` is moved from. The keys a=1, b=2, a=3 end as a=3, b=2.
        index_.emplace(e.first, entries_.size());
        entries_.push_back(std::move(e));
    }
}

// The pointer leads into entries_, so it must not outlive this object.
const std::string* ScenarioCopy::find(std::string_view key) const {
    const auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
}

std::string ScenarioCopy::operator[](std::string_view key) const {
    const std::string* text = find(key);
    return text ? *text : std::string(key);
}

std::string ScenarioCopy::scenarioTitle(std::string_view baseKey) const {
    const std::string* text = find(std::string(baseKey) + ".title");
    return text ? *text : std::string(baseKey);
}

std::string ScenarioCopy::scenarioSummary(std::string_view baseKey) const {
    const std::string* text = find(std::string(baseKey) + ".summary");
    return text ? *text : std::string();
}

std::string ScenarioCopy::cubeHelp(std::string_view baseKey, std::string_view part) const {
    const std::string* text = find(std::string(baseKey) + ".help." + std::string(part));
    return text ? *text : std::string();
}

std::string ScenarioCopy::cubeHelpOrFallback(std::string_view baseKey,
                                             std::string_view part) const {
    std::string help = cubeHelp(baseKey, part);
    // A text that is present but empty also leads to the fallback.
    if (!help.empty()) {
        return help;
    }
    return format("cube.help.fallback." + std::string(part), {{"step", cubeTitle(baseKey)}});
}

std::string ScenarioCopy::format(std::string_view key, const std::vector<Entry>& values) const {
    std::string out = (*this)[key];
    // Values are put in one after another, so a later one also fills placeholders brought in by an
    // earlier one: "{x}" with x="{y}" and then y="1" gives "1". Placeholders without a value stay
    // as they are.
    for (const auto& [name, value] : values) {
        const std::string placeholder = "{" + name + "}";
        std::size_t at = out.find(placeholder);
        while (at != std::string::npos) {
            out.replace(at, placeholder.size(), value);
            // Go on after the inserted value, so a value holding its own placeholder ends.
            at = out.find(placeholder, at + value.size());
        }
    }
    return out;
}

}  // namespace korvalt
