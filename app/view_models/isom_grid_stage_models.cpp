#include "app/view_models/isom_grid_stage_models.h"

#include <algorithm>

#include "app/scenario/isom_quiz_pack.h"
#include "app/texts/language_pick.h"
#include "app/texts/number_text.h"

namespace korvalt {

namespace {}  // namespace

// CQ08 ------------------------------------------------------------------------------------

Cq08StageModel::Cq08StageModel(const IsomLegendFindSession* session, bool isRussian)
    : session_(session), isRussian_(isRussian) {
    if (session_ == nullptr || !session_->running()) {
        body_ = session_ != nullptr && session_->done() ? IsomGridBody::done : IsomGridBody::hint;
    } else {
        body_ = session_->done() ? IsomGridBody::done : IsomGridBody::play;
    }
}

std::string Cq08StageModel::title() const {
    return pickLanguage(isRussian_, "Find symbol on legend", "Найди знак на легенде");
}

std::optional<std::string> Cq08StageModel::promptLine() const {
    if (session_ == nullptr || !session_->running() || session_->done()) {
        return std::nullopt;
    }
    const auto& current = session_->current();
    const std::string name = current ? current->name(isRussian_) : std::string("—");
    return std::string(pickLanguage(isRussian_, "Find: ", "Найди: ")) + name + " · ✓" +
           std::to_string(session_->hits()) + " ✗" + std::to_string(session_->misses());
}

std::string Cq08StageModel::bodyText() const {
    if (body_ == IsomGridBody::done) {
        const int hits = session_->hits();
        const int total = hits + session_->misses();
        const double accuracy = total == 0 ? 0.0 : hits * 100.0 / total;
        return std::string(pickLanguage(isRussian_, "Done · accuracy ", "Готово · точность ")) +
               formatFixed(accuracy, 0) + "%";
    }
    return pickLanguage(isRussian_, "Start — ISOM / Screen legend",
                        "Start — легенда ISOM / Screen");
}

std::vector<IsomLegendColumn> Cq08StageModel::legendColumns() const {
    std::vector<IsomLegendColumn> columns;
    if (session_ == nullptr) {
        return columns;
    }
    const auto byCategory = session_->legendByCategory();
    std::size_t rows = 0;
    for (const auto& category : session_->legendCategories()) {
        IsomLegendColumn column{isomCategoryTitle(category, isRussian_), {}};
        const auto it = std::find_if(byCategory.begin(), byCategory.end(),
                                     [&](const auto& entry) { return entry.first == category; });
        if (it != byCategory.end()) {
            for (const auto& symbol : it->second) {
                column.codes.emplace_back(symbol.code);
            }
        }
        rows = std::max(rows, column.codes.size());
        columns.push_back(std::move(column));
    }
    for (auto& column : columns) {
        column.codes.resize(rows);
    }
    return columns;
}

// CQ09 ------------------------------------------------------------------------------------

Cq09StageModel::Cq09StageModel(const IsomSetReproduceSession* session, bool isRussian,
                               int remainingMs)
    : session_(session), isRussian_(isRussian), remainingMs_(std::max(0, remainingMs)) {
    if (session_ != nullptr && session_->done()) {
        body_ = IsomGridBody::done;
    } else if (session_ != nullptr && session_->running()) {
        body_ = IsomGridBody::play;
    }
}

bool Cq09StageModel::memorising(const IsomSetReproduceSession* session) {
    return session != nullptr && session->running() && session->showing() && !session->done();
}

std::string Cq09StageModel::title() const {
    return pickLanguage(isRussian_, "ISOM set match", "Подбор набора (ISOM)");
}

std::optional<std::string> Cq09StageModel::statusLine() const {
    if (body_ != IsomGridBody::play) {
        return std::nullopt;
    }
    if (session_->showing()) {
        // Tenths of a second, whole tenths only: the countdown moves in 100 ms steps.
        const int tenths = remainingMs_ / 100;
        return std::string(pickLanguage(isRussian_, "Memorize · N=", "Запомните · N=")) +
               std::to_string(session_->n()) + " · " + std::to_string(tenths / 10) + "." +
               std::to_string(tenths % 10) + "s";
    }
    return pickLanguage(isRussian_, "Reproduce · tray → cell", "Воспроизведите · лоток → ячейка");
}

std::string Cq09StageModel::bodyText() const {
    if (body_ == IsomGridBody::done) {
        // A completed run ends on its largest set, not the size past it the session counts on to.
        const int n = session_->levelsPassed() > 0
                          ? std::min(session_->n(), IsomSetReproduceSession::kLastN)
                          : IsomSetReproduceSession::kFirstN;
        return std::string(pickLanguage(isRussian_, "Done · N=", "Готово · N=")) +
               std::to_string(n);
    }
    return pickLanguage(isRussian_, "Press Start", "Нажмите Start");
}

int Cq09StageModel::n() const {
    return session_ == nullptr ? IsomSetReproduceSession::kFirstN : session_->n();
}

bool Cq09StageModel::reproducing() const {
    return body_ == IsomGridBody::play && !session_->showing();
}

std::vector<IsomGridCell> Cq09StageModel::cells() const {
    std::vector<IsomGridCell> out;
    if (body_ != IsomGridBody::play) {
        return out;
    }
    const bool tappable = reproducing();
    for (const auto& code : tappable ? session_->placed() : session_->target()) {
        out.push_back({code, kIsomGridCellPlain, tappable});
    }
    return out;
}

std::vector<IsomTrayTile> Cq09StageModel::tray() const {
    std::vector<IsomTrayTile> out;
    if (!reproducing()) {
        return out;
    }
    const auto& selected = session_->selectedTrayCode();
    for (const auto& code : session_->tray()) {
        const bool isSelected = selected && *selected == code;
        out.push_back({code, isSelected, isSelected ? kIsomTraySelected : kIsomTrayPlain});
    }
    return out;
}

std::string Cq09StageModel::checkLabel() const {
    return pickLanguage(isRussian_, "Check", "Проверить");
}

// CQ10 ------------------------------------------------------------------------------------

Cq10StageModel::Cq10StageModel(const IsomFindByDescSession* session, bool isRussian)
    : session_(session), isRussian_(isRussian) {
    if (session_ != nullptr && session_->done()) {
        body_ = IsomGridBody::done;
    } else if (session_ != nullptr && session_->running()) {
        body_ = IsomGridBody::play;
    }
}

std::string Cq10StageModel::title() const {
    return pickLanguage(isRussian_, "Find symbol by description", "Подбор символа по описанию");
}

std::optional<std::string> Cq10StageModel::promptLine() const {
    if (body_ != IsomGridBody::play || !session_->current()) {
        return std::nullopt;
    }
    const std::string& name = session_->current()->name(isRussian_);
    return isRussian_ ? "Найди «" + name + "» в таблице" : "Find “" + name + "” in the grid";
}

std::optional<std::string> Cq10StageModel::statusLine() const {
    if (body_ != IsomGridBody::play) {
        return std::nullopt;
    }
    return "N=" + std::to_string(session_->n()) + " · ✓" +
           std::to_string(session_->levelsPassed()) + " · ✗" + std::to_string(session_->misses());
}

std::string Cq10StageModel::bodyText() const {
    if (body_ == IsomGridBody::done) {
        return pickLanguage(isRussian_, "Done", "Готово");
    }
    return pickLanguage(isRussian_, "Press Start", "Нажмите Start");
}

int Cq10StageModel::n() const {
    return session_ == nullptr ? IsomFindByDescSession::kFirstN : session_->n();
}

std::vector<IsomGridCell> Cq10StageModel::cells() const {
    std::vector<IsomGridCell> out;
    if (body_ != IsomGridBody::play) {
        return out;
    }
    const auto& found = session_->foundCells();
    const auto& cells = session_->cells();
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const bool hit = found.count(static_cast<int>(i)) > 0;
        out.push_back({cells[i], hit ? kIsomGridCellHighlighted : kIsomGridCellPlain, true});
    }
    return out;
}

}  // namespace korvalt
