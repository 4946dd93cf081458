#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/seams/asset_source.h"
#include "base/seams/random_generator.h"

namespace korvalt {

// One map symbol of the quiz pack. `code` also names the symbol's picture.
struct IsomQuizSymbol {
    std::string code;
    std::string nameRu;
    std::string nameEn;
    std::string category;

    // Reads one symbol object of the pack file, listed under `category`.
    static IsomQuizSymbol fromJson(const Json& object, std::string category);

    // The name in the language asked for.
    const std::string& name(bool isRussian) const { return isRussian ? nameRu : nameEn; }

    bool operator==(const IsomQuizSymbol&) const = default;
};

// The symbols of the quiz pack in file order: categories in file order, symbols in their order
// inside each category.
struct IsomQuizPack {
    std::vector<IsomQuizSymbol> symbols;

    // Reads the decoded top level of the pack file. The reader is lenient: anything that is not
    // a category object with a "symbols" list, and any symbol that is not an object, is skipped;
    // a top level that is not a list gives an empty pack (the loader refuses it first).
    static IsomQuizPack fromJson(const Json& topLevel);

    // The distinct categories, sorted by text.
    std::vector<std::string> categories() const;

    bool empty() const { return symbols.empty(); }
    std::size_t size() const { return symbols.size(); }
};

// One level's board of the grid games: `count` symbols drawn from the pack and scattered over a
// count x count grid.
struct IsomGridDraw {
    // In the order drawn.
    std::vector<IsomQuizSymbol> symbols;
    // Cell index = row x count + column; the code of the symbol in the cell, or none.
    std::vector<std::optional<std::string>> cells;
};

// Shuffles a copy of the pack, keeps its first `count` symbols, then shuffles the cell indices
// and puts the i-th symbol in the i-th of them. The pack must hold at least `count` symbols.
IsomGridDraw drawIsomGrid(const IsomQuizPack& pack, std::size_t count, RandomGenerator& random);

// The category as a heading in one language. The shipped pack names each category in both,
// "1 Рельеф / Landforms": the Russian half, or the English half after the same number; a
// category without " / " as it stands.
std::string isomCategoryTitle(const std::string& category, bool russian);

inline constexpr std::string_view kIsomQuizPackAsset = "assets/scenarios/cq01_quiz_pack_v1.json";

// Reads the shipped quiz pack. Throws IoError when the asset is missing, FormatError
// "Invalid JSON" when it is not JSON and FormatError "cq01 pack: expected list" when its top
// level is not a list. Nothing is cached: every test start reads the file anew.
IsomQuizPack loadIsomQuizPack(const AssetSource& assets);

}  // namespace korvalt
