/*
 * Pins down which filter chips, symbols and layout the palette model gives for a catalogue, a
 * symbol list, a set of selected codes and the filters. The fixture builds a fresh model from the
 * same four symbols on each call, so a test varies just the filters and the selected codes.
 * Tapping a chip changes the model's filters, and the shown symbols and the layout are then read
 * back from that same model. Shown symbols are indices into symbols(), so they are turned into
 * codes before they are compared.
 */
#include "app/view_models/isom_palette_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvalt {
namespace {

// Two catalogue categories and a symbol of a category the catalogue lacks ("special").
class IsomPaletteModelTest : public ::testing::Test {
  protected:
    static std::vector<IsomCategoryInfo> categories() {
        return {{"landforms", "Landforms"}, {"water", "Water and marsh"}};
    }
    // 540 covers several cases at once: an empty name, a category outside the catalogue, and a
    // place between two landforms symbols, so catalogue order can be told from list order.
    static std::vector<IsomSymbolInfo> symbols() {
        return {
            {"101", "Contour", "landforms", {"L"}, true},
            {"540", "", "special", {"P"}, false},
            {"109", "Small knoll", "landforms", {"P"}, false},
            {"301", "Uncrossable body of water", "water", {"A", "L"}, false},
        };
    }
    static IsomPaletteModel model(IsomPaletteFilters filters = {},
                                  std::set<std::string> selected = {}) {
        return IsomPaletteModel(categories(), symbols(), std::move(selected), std::move(filters),
                                false);
    }

    static std::vector<std::string> codes(const IsomPaletteModel& m) {
        std::vector<std::string> out;
        for (const auto i : m.shown()) {
            out.push_back(m.symbols()[i].code);
        }
        return out;
    }

    // The result refers into the vector passed in, so with an inline chips() call it must be used
    // within the same expression. A missing label records a failure and falls back to the first
    // chip, which needs a non-empty vector.
    static const IsomPaletteChip& chip(const std::vector<IsomPaletteChip>& chips,
                                       const std::string& label) {
        for (const auto& c : chips) {
            if (c.label == label) {
                return c;
            }
        }
        ADD_FAILURE() << "no chip " << label;
        return chips.front();
    }
};

TEST_F(IsomPaletteModelTest, ChipsFollowTheCatalogueThenTypesThenSelected) {
    std::vector<std::string> labels;
    for (const auto& c : model().chips()) {
        labels.push_back(c.label);
        EXPECT_FALSE(c.selected) << c.label;
    }
    EXPECT_EQ(labels,
              (std::vector<std::string>{"landforms", "water", "P", "L", "A", "T", "Selected"}));

    // Without a catalogue or symbols the four type chips and the selected chip remain. The last
    // argument switches the texts to Russian.
    const IsomPaletteModel empty({}, {}, {}, {}, true);
    labels.clear();
    for (const auto& c : empty.chips()) {
        labels.push_back(c.label);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"P", "L", "A", "T", "Выбранные"}));
    EXPECT_EQ(empty.body(), IsomPaletteBody::noSymbols);
    EXPECT_EQ(empty.emptyText(), "Нет знаков");
}

TEST_F(IsomPaletteModelTest, TableColumnsPutUnknownCategoriesLast) {
    const auto m = model();
    EXPECT_EQ(m.body(), IsomPaletteBody::pictureTable);
    const auto columns = m.columns();
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(columns[0].categoryKey, "landforms");
    EXPECT_EQ(columns[1].categoryKey, "water");
    EXPECT_EQ(columns[2].categoryKey, "special");
    ASSERT_EQ(columns[0].symbols.size(), 2u);
    // Columns hold indices into symbols(): landforms has 0 and 2, stepping over 540 at index 1.
    EXPECT_EQ(m.symbols()[columns[0].symbols[0]].code, "101");
    EXPECT_EQ(m.symbols()[columns[0].symbols[1]].code, "109");

    // A catalogue category with nothing shown gets no column.
    auto typed = model({.type = "A"});
    ASSERT_EQ(typed.columns().size(), 1u);
    EXPECT_EQ(typed.columns()[0].categoryKey, "water");
}

TEST_F(IsomPaletteModelTest, CategoryChipSwitchesBetweenNameListAndTable) {
    auto m = model();
    m.tapChip(chip(m.chips(), "water"));
    EXPECT_EQ(m.filters().category, "water");
    EXPECT_TRUE(chip(m.chips(), "water").selected);
    EXPECT_EQ(codes(m), (std::vector<std::string>{"301"}));
    // One symbol passing still gives the name list.
    EXPECT_EQ(m.body(), IsomPaletteBody::nameList);

    // A second tap on the active chip clears the category, so all four symbols return.
    m.tapChip(chip(m.chips(), "water"));
    EXPECT_EQ(m.filters().category, std::nullopt);
    EXPECT_EQ(m.body(), IsomPaletteBody::pictureTable);
    EXPECT_EQ(codes(m).size(), 4u);
}

TEST_F(IsomPaletteModelTest, FiltersCombine) {
    const struct {
        IsomPaletteFilters filters;
        std::vector<std::string> shown;
    } cases[] = {
        {{.type = "L"}, {"101", "301"}},          {{.type = "P"}, {"540", "109"}},
        {{.selectedOnly = true}, {"101"}},        {{.category = "landforms", .type = "P"}, {"109"}},
        {{.category = "water", .type = "T"}, {}}, {{.category = "nowhere"}, {}},
    };
    // Each filter that is set narrows the list further. Landforms alone would leave 101 and 109;
    // adding type P leaves 109, because 101 has just L.
    for (const auto& c : cases) {
        const auto m = model(c.filters, {"101"});
        EXPECT_EQ(codes(m), c.shown);
        if (c.shown.empty()) {
            EXPECT_EQ(m.body(), IsomPaletteBody::noSymbols);
            EXPECT_EQ(m.emptyText(), "No symbols");
        }
    }

    auto m = model({}, {"101"});
    m.tapChip(chip(m.chips(), "Selected"));
    EXPECT_EQ(codes(m), (std::vector<std::string>{"101"}));
    // One type replaces another while the selected filter stays on: A takes the place of L, and
    // 101 has no A, so nothing is left.
    m.tapChip(chip(m.chips(), "L"));
    m.tapChip(chip(m.chips(), "A"));
    EXPECT_EQ(m.filters().type, "A");
    EXPECT_EQ(m.body(), IsomPaletteBody::noSymbols);
}

TEST_F(IsomPaletteModelTest, NameRowWithoutNameShowsTheCode) {
    const auto m = model({.category = "special"});
    const auto rows = m.nameRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].code, "540");
    EXPECT_EQ(rows[0].label, "540");
    EXPECT_FALSE(rows[0].hasImage);
}

}  // namespace
}  // namespace korvalt
