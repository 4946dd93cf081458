/*
 * Feeds small JSON texts to the readers of stored packages and of the symbol catalogue, and checks
 * the values, the defaults and the kind of exception. Missing optional keys take defaults, while a
 * missing required key or a wrong type raises TypeError. The cases share no state and touch no
 * files or network.
 */
#include <gtest/gtest.h>

#include "app/services/account/isom_catalog_info.h"
#include "app/services/account/lk_kvt_item.h"
#include "base/iso8601.h"

namespace korvalt {
namespace {

// The extra text is pasted in before the closing brace, so it must be empty or begin with a comma.
Json item(const char* extra) {
    return Json::parse(std::string(R"({"id": "p1", "createdAt": "2026-01-02T03:04:05Z")") + extra +
                       "}");
}

TEST(LkKvtItemTest, DisplayTitleTable) {
    struct Case {
        const char* extra;
        const char* shown;
    };
    // The rows follow the order of choice: trimmed title, scenario with system, original name, id.
    // A blank title or an empty scenario is passed over, but an empty osId still adds its
    // separator, giving "S02 · "; only a missing one leaves it out.
    const Case cases[] = {
        {R"(, "title": "  Run  ", "scenarioId": "S02")", "Run"},
        {R"(, "title": " ", "scenarioId": "S02", "osId": "windows")", "S02 · windows"},
        {R"(, "scenarioId": "S02")", "S02"},
        {R"(, "scenarioId": "S02", "osId": "")", "S02 · "},
        {R"(, "scenarioId": "", "originalName": "a.kvt")", "a.kvt"},
        {R"(, "originalName": "")", "p1"},
        {"", "p1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LkKvtItem::fromJson(item(c.extra)).displayTitle(), c.shown) << c.extra;
    }
}

TEST(LkKvtItemTest, ReadsFieldsAndDefaults) {
    const LkKvtItem full = LkKvtItem::fromJson(item(R"(,
        "sizeBytes": 1234, "workMode": "gps", "completedCubes": ["CP01", 7],
        "scenarioCompleted": true, "packageKind": "semi", "layersIncluded": ["map", "gps"],
        "hasGps": true, "hasGeoref": false, "assignmentId": 42, "note": null)"));
    EXPECT_EQ(full.sizeBytes, 1234);
    EXPECT_EQ(full.workMode, "gps");
    // Elements of a list are turned into text, so the number 7 reads as "7", though the list
    // itself must be an array.
    EXPECT_EQ(full.completedCubes, (std::vector<std::string>{"CP01", "7"}));
    EXPECT_TRUE(full.scenarioCompleted);
    EXPECT_EQ(full.packageKind, "semi");
    EXPECT_EQ(full.layersIncluded, (std::vector<std::string>{"map", "gps"}));
    EXPECT_TRUE(full.hasGps);
    EXPECT_EQ(formatIsoUtc(full.createdAt), "2026-01-02T03:04:05.000Z");

    const LkKvtItem bare = LkKvtItem::fromJson(item(""));
    EXPECT_EQ(bare.packageKind, "full_run");
    EXPECT_EQ(bare.sizeBytes, 0);
    EXPECT_TRUE(bare.completedCubes.empty());
    EXPECT_FALSE(bare.hasGps);
}

TEST(LkKvtItemTest, WrongTypesAndMissingRequiredKeysFailTheReading) {
    // The required keys come from item(), so each row can fail only through its one extra field.
    for (const char* bad :
         {R"(, "title": 5)", R"(, "hasGps": "true")", R"(, "osId": [])", R"(, "note": 1)",
          R"(, "completedCubes": "CP01")", R"(, "sizeBytes": "12")"}) {
        EXPECT_THROW(LkKvtItem::fromJson(item(bad)), TypeError) << bad;
    }
    EXPECT_THROW(LkKvtItem::fromJson(Json::parse(R"({"createdAt": "2026-01-01T00:00:00Z"})")),
                 TypeError);
    EXPECT_THROW(LkKvtItem::fromJson(Json::parse(R"({"id": "p"})")), TypeError);
    // A text is the right type here but no date, hence FormatError instead of TypeError.
    EXPECT_THROW(LkKvtItem::fromJson(Json::parse(R"({"id": "p", "createdAt": "soon"})")),
                 FormatError);
}

TEST(IsomCatalogInfoTest, ReadsWithDefaultsAndRefusesWrongTypes) {
    const auto cat =
        IsomCategoryInfo::fromJson(Json::parse(R"({"key": "water", "symbolCount": 3})"));
    EXPECT_EQ(cat.key, "water");
    EXPECT_EQ(cat.title, "");
    const auto sym = IsomSymbolInfo::fromJson(Json::parse(
        R"({"code": "101", "name": "Contour", "categoryKey": "landforms", "types": ["L", 2],
            "hasImage": true, "sortOrder": 1, "strictlyNorth": false})"));
    EXPECT_EQ(sym.code, "101");
    EXPECT_EQ(sym.types, (std::vector<std::string>{"L", "2"}));
    EXPECT_TRUE(sym.hasImage);
    EXPECT_FALSE(IsomSymbolInfo::fromJson(Json::parse(R"({"code": "102"})")).hasImage);

    // In turn: the required key missing, a number where text belongs, and a count that is not
    // whole.
    for (const char* bad :
         {R"({"title": "x"})", R"({"key": 1})", R"({"key": "k", "symbolCount": 1.5})"}) {
        EXPECT_THROW(IsomCategoryInfo::fromJson(Json::parse(bad)), TypeError) << bad;
    }
    for (const char* bad : {R"({"code": 101})", R"({"code": "1", "hasImage": 1})",
                            R"({"code": "1", "sortOrder": "a"})", R"({"name": "n"})"}) {
        EXPECT_THROW(IsomSymbolInfo::fromJson(Json::parse(bad)), TypeError) << bad;
    }
}

}  // namespace
}  // namespace korvalt
