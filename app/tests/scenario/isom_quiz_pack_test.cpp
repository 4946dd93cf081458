/*
 * Feeds small JSON texts through an in-memory asset source into loadIsomQuizPack and compares the
 * symbols or the error that comes out. The loader is strict about the outermost value, which must
 * be a list, and lenient about what lies inside it. Symbols come out as one flat list, each
 * carrying the category it was found under. The last tests cover the title shown for a category
 * and the sorted category list.
 */
#include "app/scenario/isom_quiz_pack.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/errors.h"

namespace korvalt {
namespace {

// Each call has its own asset source, so no case sees the text of another.
IsomQuizPack loadText(const std::string& text) {
    MemoryAssetSource assets;
    assets.put(std::string(kIsomQuizPackAsset), text);
    return loadIsomQuizPack(assets);
}

struct PackCase {
    const char* what;
    std::string text;
    // Fields are in the order code, Russian name, English name, category.
    std::vector<IsomQuizSymbol> expected;
};

TEST(IsomQuizPackTest, ReadsLenientlyAndSkipsWhatIsNotACategoryOrSymbol) {
    // Elements of the wrong kind are skipped and their neighbours are still read. Numbers become
    // text, so code 101 gives "101", and a missing or null field gives an empty string. The
    // snake_case name wins over the camelCase one unless it is null or absent: name_en "Cliff"
    // beats nameEn, while a null name_ru lets nameRu through.
    const std::vector<PackCase> cases = {
        {"element not an object",
         R"([1, "x", null, {"category": "A", "symbols": [{"code": "1", "name_ru": "р", "name_en": "e"}]}])",
         {{"1", "р", "e", "A"}}},
        {"category without symbols", R"([{"category": "A"}])", {}},
        {"symbols not a list", R"([{"category": "A", "symbols": 3}])", {}},
        {"symbol not an object",
         R"([{"category": "A", "symbols": [5, "s", {"code": "2"}]}])",
         {{"2", "", "", "A"}}},
        {"numeric category",
         R"([{"category": 7, "symbols": [{"code": "1"}]}])",
         {{"1", "", "", "7"}}},
        {"missing and null category",
         R"([{"symbols": [{"code": "1"}]}, {"category": null, "symbols": [{"code": "2"}]}])",
         {{"1", "", "", ""}, {"2", "", "", ""}}},
        {"numeric code",
         R"([{"category": "A", "symbols": [{"code": 101}]}])",
         {{"101", "", "", "A"}}},
        {"null snake_case name falls back to camelCase",
         R"([{"category": "A", "symbols": [{"code": "1", "name_ru": null, "nameRu": "Обрыв",
             "name_en": "Cliff", "nameEn": "ignored"}]}])",
         {{"1", "Обрыв", "Cliff", "A"}}},
        {"camelCase only",
         R"([{"category": "A", "symbols": [{"code": "1", "nameEn": "Pit"}]}])",
         {{"1", "", "Pit", "A"}}},
        {"file order kept",
         R"([{"category": "B", "symbols": [{"code": "3"}, {"code": "1"}]},
             {"category": "A", "symbols": [{"code": "2"}]}])",
         {{"3", "", "", "B"}, {"1", "", "", "B"}, {"2", "", "", "A"}}},
    };
    for (const PackCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(loadText(c.text).symbols, c.expected);
    }
}

TEST(IsomQuizPackTest, LoaderRefusesWhatIsNotAListWithTheReadersError) {
    struct ErrorCase {
        const char* what;
        std::optional<std::string> text;  // none: the asset is missing
        // The test catches std::exception to cover both error types, so each row brings its own
        // check of the type actually thrown.
        std::function<bool(const std::exception&)> isExpectedType;
        std::string message;
    };
    auto isFormat = [](const std::exception& e) {
        return dynamic_cast<const FormatError*>(&e) != nullptr;
    };
    // An object and a bare number are valid JSON, yet they give the same error type as broken
    // JSON; the message tells the two apart.
    const std::vector<ErrorCase> cases = {
        {"object", R"({"category": "A", "symbols": []})", isFormat, "cq01 pack: expected list"},
        {"number", "3", isFormat, "cq01 pack: expected list"},
        {"bad JSON", "[{", isFormat, "Invalid JSON"},
        {"missing asset", std::nullopt,
         [](const std::exception& e) { return dynamic_cast<const IoError*>(&e) != nullptr; },
         "Missing asset: assets/scenarios/cq01_quiz_pack_v1.json"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryAssetSource assets;
        // Without a text nothing is stored, which is how the missing asset case comes about.
        if (c.text) {
            assets.put(std::string(kIsomQuizPackAsset), *c.text);
        }
        try {
            loadIsomQuizPack(assets);
            // Reached only if the loader returned; without it a load that wrongly succeeds would
            // pass unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            EXPECT_TRUE(c.isExpectedType(e));
            // The whole message is compared, so rewording it in the loader breaks these rows.
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

// A heading shows the half of the bilingual category in the language shown, with its number.
TEST(IsomQuizPackTest, CategoryTitleTakesTheLanguagesHalf) {
    struct Case {
        const char* category;
        bool russian;
        const char* title;
    };
    // The number stands before the Russian half, so the English title has to carry it over: "1
    // Рельеф / Landforms" gives "1 Landforms". A category without a slash is returned whole in
    // either language, and an empty one stays empty.
    for (const Case& c : {
             Case{"1 Рельеф / Landforms", false, "1 Landforms"},
             Case{"1 Рельеф / Landforms", true, "1 Рельеф"},
             Case{"7 Знаки дистанции / Course planning symbols", false,
                  "7 Course planning symbols"},
             Case{"Скалы / Rock", false, "Rock"},
             Case{"Relief", false, "Relief"},
             Case{"", true, ""},
         }) {
        EXPECT_EQ(isomCategoryTitle(c.category, c.russian), c.title) << c.category;
    }
}

TEST(IsomQuizPackTest, CategoriesAreDistinctAndSorted) {
    const IsomQuizPack pack = loadText(R"([
        {"category": "Water", "symbols": [{"code": "1"}, {"code": "2"}]},
        {"category": "Rock", "symbols": [{"code": "3"}]},
        {"category": "Water", "symbols": [{"code": "4"}]},
        {"symbols": [{"code": "5"}]}])");
    // The symbol without a category adds an empty name, which sorts first. Water is listed once
    // although it appears in two blocks.
    EXPECT_EQ(pack.categories(), (std::vector<std::string>{"", "Rock", "Water"}));
    // The size counts symbols, not categories: 2 + 1 + 1 + 1.
    EXPECT_EQ(pack.size(), 5u);
}

}  // namespace
}  // namespace korvalt
