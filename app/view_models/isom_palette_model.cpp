#include "app/view_models/isom_palette_model.h"

#include <algorithm>
#include <array>
#include <utility>

namespace korvalt {

namespace {

constexpr std::array<const char*, 4> kTypes = {"P", "L", "A", "T"};

void toggle(std::optional<std::string>& filter, const std::string& value) {
    if (filter == value) {
        filter.reset();
    } else {
        filter = value;
    }
}

}  // namespace

IsomPaletteModel::IsomPaletteModel(std::vector<IsomCategoryInfo> categories,
                                   std::vector<IsomSymbolInfo> symbols,
                                   std::set<std::string> selectedCodes, IsomPaletteFilters filters,
                                   bool isRussian)
    : categories_(std::move(categories)),
      symbols_(std::move(symbols)),
      selectedCodes_(std::move(selectedCodes)),
      filters_(std::move(filters)),
      isRussian_(isRussian) {
    refilter();
}

std::string IsomPaletteModel::title() const {
    return isRussian_ ? "Выберите знак ISOM" : "Pick an ISOM symbol";
}

std::string IsomPaletteModel::emptyText() const {
    return isRussian_ ? "Нет знаков" : "No symbols";
}

std::vector<IsomPaletteChip> IsomPaletteModel::chips() const {
    std::vector<IsomPaletteChip> chips;
    chips.reserve(categories_.size() + kTypes.size() + 1);
    for (const auto& category : categories_) {
        chips.push_back({IsomPaletteChipKind::category, category.key, category.key,
                         filters_.category == category.key});
    }
    for (const char* type : kTypes) {
        chips.push_back({IsomPaletteChipKind::type, type, type, filters_.type == type});
    }
    chips.push_back({IsomPaletteChipKind::selected, "", isRussian_ ? "Выбранные" : "Selected",
                     filters_.selectedOnly});
    return chips;
}

void IsomPaletteModel::tapChip(const IsomPaletteChip& chip) {
    switch (chip.kind) {
        case IsomPaletteChipKind::category:
            toggle(filters_.category, chip.value);
            break;
        case IsomPaletteChipKind::type:
            toggle(filters_.type, chip.value);
            break;
        case IsomPaletteChipKind::selected:
            filters_.selectedOnly = !filters_.selectedOnly;
            break;
    }
    refilter();
}

void IsomPaletteModel::refilter() {
    shown_.clear();
    for (std::size_t i = 0; i < symbols_.size(); ++i) {
        const auto& symbol = symbols_[i];
        if (filters_.category && symbol.categoryKey != *filters_.category) {
            continue;
        }
        if (filters_.type && std::find(symbol.types.begin(), symbol.types.end(), *filters_.type) ==
                                 symbol.types.end()) {
            continue;
        }
        if (filters_.selectedOnly && !selectedCodes_.contains(symbol.code)) {
            continue;
        }
        shown_.push_back(i);
    }
}

IsomPaletteBody IsomPaletteModel::body() const {
    if (shown_.empty()) {
        return IsomPaletteBody::noSymbols;
    }
    return filters_.category ? IsomPaletteBody::nameList : IsomPaletteBody::pictureTable;
}

std::vector<IsomPaletteColumn> IsomPaletteModel::columns() const {
    std::vector<IsomPaletteColumn> columns;
    columns.reserve(categories_.size());
    for (const auto& category : categories_) {
        columns.push_back({category.key, {}});
    }
    for (const std::size_t i : shown_) {
        const std::string& key = symbols_[i].categoryKey;
        auto column = std::find_if(columns.begin(), columns.end(), [&](const IsomPaletteColumn& c) {
            return c.categoryKey == key;
        });
        if (column == columns.end()) {
            columns.push_back({key, {}});
            column = columns.end() - 1;
        }
        column->symbols.push_back(i);
    }
    std::erase_if(columns, [](const IsomPaletteColumn& c) { return c.symbols.empty(); });
    return columns;
}

std::vector<IsomPaletteRow> IsomPaletteModel::nameRows() const {
    std::vector<IsomPaletteRow> rows;
    rows.reserve(shown_.size());
    for (const std::size_t i : shown_) {
        const auto& symbol = symbols_[i];
        rows.push_back(
            {i, symbol.code, symbol.name.empty() ? symbol.code : symbol.name, symbol.hasImage});
    }
    return rows;
}

}  // namespace korvalt
