/*
 * Turns the quiz pack's JSON into a flat symbol list and offers the shared operations on it.
 * loadIsomQuizPack reads and checks the asset, then hands the list to the lenient
 * IsomQuizPack::fromJson, which copies the category of each group into its symbols. After that the
 * grouping survives only in that field, which categories collects. drawIsomGrid works on copies,
 * so a pack can be dealt from repeatedly.
 */
#include "app/scenario/isom_quiz_pack.h"

#include <algorithm>
#include <numeric>

#include "base/errors.h"

namespace korvalt {

namespace {

// The text form of a value: a string as it is, null as empty, anything else (a number, a
// flag) as its JSON text, so a category or code written as 7 reads "7".
std::string textForm(const Json& value) {
    if (value.is_null()) {
        return {};
    }
    if (value.is_string()) {
        return value.get<std::string>();
    }
    return value.dump();
}

// A missing key reads as empty text, so a symbol without a code is still loaded, with an empty
// one.
std::string textUnder(const Json& object, std::string_view key) {
    const Json* value = json::find(object, key);
    return value == nullptr ? std::string{} : textForm(*value);
}

// The name under the snake_case key, else under the camelCase one; a null counts as absent.
std::string nameUnder(const Json& object, std::string_view snakeKey, std::string_view camelKey) {
    const Json* snake = json::find(object, snakeKey);
    return snake != nullptr ? textForm(*snake) : textUnder(object, camelKey);
}

}  // namespace

IsomQuizSymbol IsomQuizSymbol::fromJson(const Json& object, std::string category) {
    IsomQuizSymbol symbol;
    // IsomQuizPack::fromJson passes objects only; for any other value the result carries just the
    // category.
    if (!object.is_object()) {
        symbol.category = std::move(category);
        return symbol;
    }
    symbol.code = textUnder(object, "code");
    symbol.nameRu = nameUnder(object, "name_ru", "nameRu");
    symbol.nameEn = nameUnder(object, "name_en", "nameEn");
    symbol.category = std::move(category);
    return symbol;
}

IsomQuizPack IsomQuizPack::fromJson(const Json& topLevel) {
    IsomQuizPack pack;
    if (!topLevel.is_array()) {
        return pack;
    }
    for (const Json& entry : topLevel) {
        if (!entry.is_object()) {
            continue;
        }
        const Json* symbols = json::find(entry, "symbols");
        if (symbols == nullptr || !symbols->is_array()) {
            continue;
        }
        const std::string category = textUnder(entry, "category");
        for (const Json& symbol : *symbols) {
            if (symbol.is_object()) {
                pack.symbols.push_back(IsomQuizSymbol::fromJson(symbol, category));
            }
        }
    }
    return pack;
}

std::vector<std::string> IsomQuizPack::categories() const {
    std::vector<std::string> out;
    out.reserve(symbols.size());
    for (const IsomQuizSymbol& symbol : symbols) {
        out.push_back(symbol.category);
    }
    // std::unique drops only neighbouring equals, so the sort must come first. It compares text,
    // not numbers: "10 B" comes before "2 A".
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::string isomCategoryTitle(const std::string& category, bool russian) {
    const std::size_t split = category.find(" / ");
    if (split == std::string::npos) {
        return category;
    }
    const std::string first = category.substr(0, split);
    if (russian) {
        return first;
    }
    // Skips the three characters of " / ". Only the first separator splits, so a later one stays
    // in this half.
    std::string second = category.substr(split + 3);
    // The number leads the whole text; the English half takes it too.
    std::size_t digits = 0;
    while (digits < first.size() && first[digits] >= '0' && first[digits] <= '9') {
        ++digits;
    }
    const bool numbered = digits > 0 && digits < first.size() && first[digits] == ' ';
    const bool secondNumbered = !second.empty() && second[0] >= '0' && second[0] <= '9';
    // "12 A / B" has two digits and then a space, so "12 " is put before "B". "12 A / 12 B" keeps
    // "12 B" as it is, and in "3D A / B" the digit is not followed by a space, so the result is
    // "B".
    if (numbered && !secondNumbered) {
        second = first.substr(0, digits + 1) + second;
    }
    return second;
}

IsomQuizPack loadIsomQuizPack(const AssetSource& assets) {
    const std::optional<std::string> text = assets.read(kIsomQuizPackAsset);
    if (!text) {
        throw IoError("Missing asset: " + std::string(kIsomQuizPackAsset));
    }
    const Json topLevel = parseJson(*text);
    // Tested here because the lenient reader would turn a wrong top level into an empty pack
    // without an error.
    if (!topLevel.is_array()) {
        throw FormatError("cq01 pack: expected list");
    }
    return IsomQuizPack::fromJson(topLevel);
}

IsomGridDraw drawIsomGrid(const IsomQuizPack& pack, std::size_t count, RandomGenerator& random) {
    IsomGridDraw draw;
    draw.symbols = pack.symbols;
    random.shuffle(draw.symbols);
    // With fewer than `count` symbols this would pad the list with blank ones, hence the
    // precondition.
    draw.symbols.resize(count);

    std::vector<std::size_t> indices(count * count);
    std::iota(indices.begin(), indices.end(), std::size_t{0});
    random.shuffle(indices);
    draw.cells.assign(indices.size(), std::nullopt);
    // The shuffled indices are all different, so no two symbols share a cell. For count 3, indices
    // starting 7, 2, 4 put the first symbol in row 2, column 1, counted from 0.
    for (std::size_t i = 0; i < count; ++i) {
        draw.cells[indices[i]] = draw.symbols[i].code;
    }
    return draw;
}

}  // namespace korvalt
