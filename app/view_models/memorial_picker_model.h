#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/models/memorial_place.h"

namespace korvalt {

// One place in the list: its name, and its position below ("59.50000, 30.25000 · photo").
struct MemorialPickerRow {
    std::size_t index = 0;  // into places()
    std::string name;
    std::string detail;
};

// The memorial picker without a window: a list of places filtered by a name search.
class MemorialPickerModel {
  public:
    MemorialPickerModel(std::vector<MemorialPlace> places, bool russian, std::string title = {});

    // The given title; "Memorials" / "Памятные места" when it is empty.
    std::string title() const;
    std::string searchHint() const;
    std::string emptyText() const;

    const std::string& query() const { return query_; }
    void setQuery(std::string query);

    // The places matching the query, in their given order.
    const std::vector<MemorialPickerRow>& rows() const { return rows_; }
    const MemorialPlace& place(const MemorialPickerRow& row) const { return places_[row.index]; }
    const std::vector<MemorialPlace>& places() const { return places_; }

    // The line under a place's name.
    static std::string detailOf(const MemorialPlace& place, bool russian);

  private:
    std::vector<MemorialPlace> places_;
    bool russian_;
    std::string title_;
    std::string query_;
    std::vector<MemorialPickerRow> rows_;
};

}  // namespace korvalt
