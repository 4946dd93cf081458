#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/keyed_hash.h"
#include "base/seams/asset_source.h"
#include "core/models/help_lang.h"

namespace korvalt {

class ScenarioCopyCache;

// The dotted-key text table of one language ("hub.steps" -> text). A missing key shows the key
// itself, so a missing text is visible rather than blank; texts may hold placeholders, a name
// between braces, that `format` fills in.
class ScenarioCopy {
  public:
    using Entry = std::pair<std::string, std::string>;

    static std::string_view assetName(HelpLang lang);

    // The table of that language kept in `cache`, or, the first time, read from its file. A
    // failed load keeps nothing and throws (IoError for a missing file, FormatError for text
    // that is no JSON, TypeError for a root that is not an object or a value that is not text),
    // so the next call reads again.
    static std::shared_ptr<const ScenarioCopy> load(HelpLang lang, const AssetSource& assets,
                                                    ScenarioCopyCache& cache);

    // The table of one file's text, with the errors of `load`.
    static ScenarioCopy parse(std::string_view text);

    explicit ScenarioCopy(std::vector<Entry> entries = {});

    // The text, or the key itself.
    std::string operator[](std::string_view key) const;

    // The text under the base key + ".title", or the base key itself.
    std::string scenarioTitle(std::string_view baseKey) const;
    std::string cubeTitle(std::string_view baseKey) const { return scenarioTitle(baseKey); }
    // The text under the base key + ".summary", or "".
    std::string scenarioSummary(std::string_view baseKey) const;
    // The text under the base key + ".help." + part ("now" or "next"), or "".
    std::string cubeHelp(std::string_view baseKey, std::string_view part) const;
    // The cube's help, or when it has none the fallback "cube.help.fallback." + part with the
    // placeholder "step" filled with the cube's title.
    std::string cubeHelpOrFallback(std::string_view baseKey, std::string_view part) const;

    // The text of the key (or the key) with, for each value in the given order, every
    // "{name}" replaced. Placeholders without a value stay; a value holding the placeholder of a
    // later entry is filled in turn.
    std::string format(std::string_view key, const std::vector<Entry>& values) const;

    // The pairs in file order.
    const std::vector<Entry>& entries() const { return entries_; }

  private:
    const std::string* find(std::string_view key) const;

    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::size_t, KeyedStringHash, std::equal_to<>> index_;
};

// Keeps each language's table for the rest of the program run once it has loaded. The
// application owns one; tests make their own.
class ScenarioCopyCache {
  public:
    const std::shared_ptr<const ScenarioCopy>& kept(HelpLang lang) const {
        return kept_[static_cast<std::size_t>(lang)];
    }

  private:
    friend class ScenarioCopy;
    std::shared_ptr<const ScenarioCopy> kept_[2];
};

}  // namespace korvalt
