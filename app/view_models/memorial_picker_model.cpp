#include "app/view_models/memorial_picker_model.h"

#include "app/texts/number_text.h"

namespace korvalt {

MemorialPickerModel::MemorialPickerModel(std::vector<MemorialPlace> places, bool russian,
                                         std::string title)
    : places_(std::move(places)), russian_(russian), title_(std::move(title)) {
    setQuery({});
}

std::string MemorialPickerModel::title() const {
    if (!title_.empty()) {
        return title_;
    }
    return russian_ ? "Памятные места" : "Memorials";
}

std::string MemorialPickerModel::searchHint() const {
    return russian_ ? "Поиск по имени" : "Search by name";
}

std::string MemorialPickerModel::emptyText() const {
    return russian_ ? "Пусто" : "Empty";
}

void MemorialPickerModel::setQuery(std::string query) {
    query_ = std::move(query);
    // The filter returns copies; matching them back by position keeps equal names apart.
    const std::vector<MemorialPlace> matches = filterMemorialsByNameQuery(places_, query_);
    rows_.clear();
    std::size_t next = 0;
    for (const MemorialPlace& match : matches) {
        while (next < places_.size() &&
               (places_[next].id != match.id || places_[next].name != match.name)) {
            ++next;
        }
        if (next == places_.size()) {
            break;
        }
        rows_.push_back({next, places_[next].name, detailOf(places_[next], russian_)});
        ++next;
    }
}

std::string MemorialPickerModel::detailOf(const MemorialPlace& place, bool russian) {
    std::string out =
        formatFixed(place.position.lat, 5) + ", " + formatFixed(place.position.lon, 5);
    if (place.hasPhoto) {
        out += russian ? " · фото" : " · photo";
    }
    return out;
}

}  // namespace korvalt
