#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/services/account/isom_catalog_info.h"

namespace korvalt {

// The palette's three filters. The palette works on its own copy; the caller's stay as they were.
struct IsomPaletteFilters {
    std::optional<std::string> category = std::nullopt;
    std::optional<std::string> type = std::nullopt;  // "P", "L", "A" or "T"
    bool selectedOnly = false;

    bool operator==(const IsomPaletteFilters&) const = default;
};

enum class IsomPaletteChipKind { category, type, selected };

struct IsomPaletteChip {
    IsomPaletteChipKind kind = IsomPaletteChipKind::category;
    // The category key or the type letter; empty for the Selected chip.
    std::string value;
    std::string label;
    bool selected = false;

    bool operator==(const IsomPaletteChip&) const = default;
};

enum class IsomPaletteBody { noSymbols, pictureTable, nameList };

// One column of the picture table: a category and its shown symbols (indices into `symbols()`).
struct IsomPaletteColumn {
    std::string categoryKey;
    std::vector<std::size_t> symbols;
};

// One row of the name list.
struct IsomPaletteRow {
    std::size_t symbol = 0;  // index into `symbols()`
    std::string code;
    // The name, or the code when the name is empty.
    std::string label;
    bool hasImage = false;
};

// The state of the ISOM symbol palette: the catalogue, the filters, and what passes them.
class IsomPaletteModel {
  public:
    static constexpr double kSheetShare = 0.55;
    static constexpr std::uint32_t kBackgroundColor = 0xFF1E1E1E;
    static constexpr int kTableCell = 52;
    static constexpr int kTablePicture = 46;
    static constexpr int kRowPicture = 44;
    static constexpr int kNameLines = 2;

    IsomPaletteModel(std::vector<IsomCategoryInfo> categories, std::vector<IsomSymbolInfo> symbols,
                     std::set<std::string> selectedCodes, IsomPaletteFilters filters,
                     bool isRussian);

    const std::vector<IsomSymbolInfo>& symbols() const { return symbols_; }
    const IsomPaletteFilters& filters() const { return filters_; }

    std::string title() const;
    std::string emptyText() const;

    // The categories' chips in catalogue order, then "P", "L", "A", "T", then Selected.
    std::vector<IsomPaletteChip> chips() const;
    // A category or type chip sets its filter, or clears it when it already is the filter; the
    // Selected chip switches the selected-only filter.
    void tapChip(const IsomPaletteChip& chip);

    // Indices into `symbols()` of the symbols that pass the filters, in catalogue order.
    const std::vector<std::size_t>& shown() const { return shown_; }
    IsomPaletteBody body() const;
    // The picture table: the catalogue's categories in its order, then the shown symbols'
    // categories the catalogue lacks, in order of first appearance; no empty columns.
    std::vector<IsomPaletteColumn> columns() const;
    std::vector<IsomPaletteRow> nameRows() const;

  private:
    void refilter();

    std::vector<IsomCategoryInfo> categories_;
    std::vector<IsomSymbolInfo> symbols_;
    std::set<std::string> selectedCodes_;
    IsomPaletteFilters filters_;
    bool isRussian_;
    std::vector<std::size_t> shown_;
};

}  // namespace korvalt
