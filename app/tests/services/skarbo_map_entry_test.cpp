/*
 * Checks the scanner that pulls map entries out of catalog scripts, along with the entry label and
 * the region table. Scripts go in as raw text and the resulting entries are compared whole and in
 * order, so an extra, missing or reordered entry fails a case. The inputs lean on broken and
 * nested braces, because the scanner has to find complete objects inside text that may not be well
 * formed, within a limited number of steps.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/services/map_catalog/skarbo_map_entry.h"

namespace korvalt::testing {
namespace {

struct ParseCase {
    const char* what;
    std::string script;
    std::vector<SkarboMapEntry> expected;
};

// Fills in the region key "parks", which has to match the key the parse test passes to
// parseSkarboJs.
SkarboMapEntry entry(std::string name, std::optional<std::int64_t> year,
                     std::optional<std::string> url, std::optional<std::string> link = {},
                     std::vector<std::string> types = {}) {
    return {"parks", std::move(name), year, std::move(url), std::move(link), std::move(types)};
}

TEST(SkarboParseTest, ReadsTheFieldsOfEachObjectLiteral) {
    // An entry needs a non-empty name and a url; a link alone is not enough. Of ['a.pdf', 'b.JPG']
    // the image is chosen whatever the case of its extension, while a lone pdf is kept. A quoted
    // year is dropped without losing the entry. A brace inside quotes closes nothing, and an outer
    // brace, closed or not, neither hides the object within it nor adds an entry of its own.
    const std::vector<ParseCase> cases = {
        {"all fields",
         R"(var maps = [{name: "Sosnovka", year: 2019, url: '/maps/s.png',
             link: ['a.pdf', 'b.JPG'], type: ['sprint', 'park']}];)",
         {entry("Sosnovka", 2019, "/maps/s.png", "b.JPG", {"sprint", "park"})}},
        {"no url field", R"({name: "A", link: 'a.jpg'})", {}},
        {"url only as part of a word", R"({name: "A", imgurl: 'a.jpg'})", {}},
        {"empty name", R"({name: "", url: 'a.jpg'})", {}},
        {"year 0", R"({name: "Z", year: 0, url: 'z.jpg'})", {entry("Z", 0, "z.jpg")}},
        {"quoted year", R"({name: "Q", year: "2019", url: 'q.jpg'})", {entry("Q", {}, "q.jpg")}},
        {"negative year", R"({name: "N", year : -5, url: 'n.jpg'})", {entry("N", -5, "n.jpg")}},
        {"no raster link",
         R"({name: "P", url: 'p.png', link: ['a.pdf']})",
         {entry("P", {}, "p.png", "a.pdf")}},
        {"single link",
         R"({name: "L", url: 'l.png', link: "x.webp"})",
         {entry("L", {}, "l.png", "x.webp")}},
        {"escaped quote in name",
         R"({name: "Big \"Oak\" park", url: 'o.jpg'})",
         {entry("Big \"Oak\" park", {}, "o.jpg")}},
        {"unclosed quoted url", R"({name: "U", url: 'u.jpg})", {}},
        {"brace inside a string",
         R"({name: "B", url: 'b}.jpg'} {name: "C", url: 'c.jpg'})",
         {entry("B", {}, "b}.jpg"), entry("C", {}, "c.jpg")}},
        {"inside an unclosed brace",
         R"(var x = { {name: "In", url: 'i.jpg'}, )",
         {entry("In", {}, "i.jpg")}},
        {"nested in a closed object",
         R"({items: {name: "Inner", url: 'x.jpg'}})",
         {entry("Inner", {}, "x.jpg")}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseSkarboJs(c.script, "parks"), c.expected) << c.what;
    }
}

TEST(SkarboParseTest, LabelShowsTheYearOnlyAboveOne) {
    EXPECT_EQ(entry("Sosnovka", 2019, "u").label(), "Sosnovka (2019)");
    EXPECT_EQ(entry("Zero", 0, "u").label(), "Zero");
    // Year 1 is the edge: it is still hidden. The parser does keep a year of 0, so hiding it is
    // the label's work alone.
    EXPECT_EQ(entry("One", 1, "u").label(), "One");
    EXPECT_EQ(entry("None", {}, "u").label(), "None");
}

TEST(SkarboParseTest, ManyUnclosedBracesStopAtTheStepCap) {
    // Without the cap this walk would take about 10^14 steps.
    const std::string script(std::size_t{16} << 20, '{');
    EXPECT_TRUE(parseSkarboJs(script, "parks").empty());

    // The cap keeps what was found before it.
    const std::string found =
        R"({name: "A", url: 'a.jpg'})" + std::string(1000, '{') + R"({name: "B", url: 'b.jpg'})";
    // The first object is 25 characters long and fits within 200 steps; the 1000 open braces use
    // up the rest before the second is reached. The default cap leaves room for both.
    EXPECT_EQ(parseSkarboJs(found, "parks", {200}).size(), 1u);
    EXPECT_EQ(parseSkarboJs(found, "parks").size(), 2u);
}

TEST(SkarboParseTest, RegionsAreTheElevenInBrowserOrder) {
    const auto& regions = skarboRegions();
    ASSERT_EQ(regions.size(), 11u);
    EXPECT_EQ(regions.front().key, "parks");
    EXPECT_EQ(regions.front().scriptFile, "maps-parks.js");
    // Positions matter beyond display: the client tests pick their regions by index from this same
    // table.
    EXPECT_EQ(regions[8].labelRu, "Белград");
    EXPECT_EQ(regions[8].labelEn, "Belgrade");
    EXPECT_EQ(regions.back().scriptFile, "maps-other.js");
}

}  // namespace
}  // namespace korvalt::testing
