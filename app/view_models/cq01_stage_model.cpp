#include "app/view_models/cq01_stage_model.h"

#include <algorithm>

#include "app/scenario/isom_quiz_pack.h"
#include "app/texts/number_text.h"

namespace korvalt {

Cq01McqLayout cq01McqLayout(double availableWidth, double availableHeight) {
    if (availableWidth >= kCq01SideBySideWidth) {
        return {Cq01McqArrangement::sideBySide, std::clamp(0.55 * availableHeight, 120.0, 220.0)};
    }
    return {Cq01McqArrangement::stacked, std::clamp(0.42 * availableWidth, 100.0, 180.0)};
}

int cq01BatchColumns(std::size_t batchSize) {
    if (batchSize >= 4) {
        return 2;
    }
    return std::max(1, static_cast<int>(batchSize));
}

Cq01StageModel::Cq01StageModel(const IsomQuizSession* session, IsomQuizMode preferredMode,
                               bool isRussian)
    : session_(session), preferredMode_(preferredMode), isRussian_(isRussian) {
    if (session_ == nullptr || !session_->running()) {
        body_ = Cq01Body::chooser;
    } else if (session_->done()) {
        body_ = Cq01Body::done;
    } else if (session_->mode() == IsomQuizMode::matching) {
        body_ = Cq01Body::matching;
    } else {
        body_ = session_->current() ? Cq01Body::mcq : Cq01Body::empty;
    }
}

std::string Cq01StageModel::title() const {
    return isRussian_ ? "Тест знаков ISOM" : "ISOM symbols quiz";
}

std::string Cq01StageModel::chooserLine() const {
    return isRussian_ ? "Выберите режим, затем Start на панели"
                      : "Pick a mode, then Start on the toolbar";
}

std::vector<Cq01ModeChip> Cq01StageModel::chips() const {
    return {{IsomQuizMode::mcq, "MCQ", preferredMode_ == IsomQuizMode::mcq},
            {IsomQuizMode::matching, "Matching", preferredMode_ == IsomQuizMode::matching}};
}

std::string Cq01StageModel::chooserHint() const {
    return isRussian_ ? "MCQ — картинка и 4 названия · Matching — сопоставить набор"
                      : "MCQ — picture + 4 names · Matching — pair a batch";
}

std::optional<std::string> Cq01StageModel::statusLine() const {
    if (body_ == Cq01Body::chooser) {
        return std::nullopt;
    }
    const std::string mode = session_->mode() == IsomQuizMode::mcq ? "MCQ" : "Matching";
    const std::string filled = std::to_string(session_->filled());
    const std::string total = std::to_string(session_->pack().size());
    const std::string errors = std::to_string(session_->errors());
    if (isRussian_) {
        return mode + " · Заполнено " + filled + " из " + total + " · Ошибки: " + errors;
    }
    return mode + " · Filled " + filled + " of " + total + " · Wrong: " + errors;
}

std::string Cq01StageModel::doneText() const {
    const std::string pct = formatFixed(session_ != nullptr ? session_->errorPct() : 0.0, 1);
    return isRussian_ ? "Готово · ошибки " + pct + "%\nNext — дальше"
                      : "Done · error " + pct + "%\nPress Next";
}

std::string Cq01StageModel::choicesHeading() const {
    return isRussian_ ? "Выберите название:" : "Pick the name:";
}

std::string Cq01StageModel::dontKnowLabel() const {
    return isRussian_ ? "Я не знаю" : "I don't know";
}

std::string Cq01StageModel::currentCategory() const {
    return session_ != nullptr && session_->current()
               ? isomCategoryTitle(session_->current()->category, isRussian_)
               : "";
}

std::string Cq01StageModel::currentCode() const {
    return session_ != nullptr && session_->current() ? session_->current()->code : "";
}

std::string Cq01StageModel::matchingHint() const {
    return isRussian_ ? "Сначала знак, затем название" : "Tap a symbol, then its name";
}

std::vector<Cq01MatchTile> Cq01StageModel::tiles() const {
    std::vector<Cq01MatchTile> tiles;
    if (session_ == nullptr) {
        return tiles;
    }
    for (const auto& symbol : session_->matchBatch()) {
        Cq01MatchTile tile;
        tile.code = symbol.code;
        const auto name = session_->pairedName(symbol.code);
        tile.paired = name.has_value();
        tile.name = name.value_or("—");
        tile.selected = session_->selectedMatchCode() == symbol.code;
        tile.color =
            tile.selected ? kCq01TileSelected : (tile.paired ? kCq01TilePaired : kCq01TileUnpaired);
        tiles.push_back(std::move(tile));
    }
    return tiles;
}

bool Cq01StageModel::nameRowsEnabled() const {
    return body_ == Cq01Body::matching && session_->selectedMatchCode().has_value();
}

bool Cq01StageModel::checkEnabled() const {
    if (body_ != Cq01Body::matching || session_->matchBatch().empty()) {
        return false;
    }
    const auto& batch = session_->matchBatch();
    return std::all_of(batch.begin(), batch.end(), [this](const IsomQuizSymbol& symbol) {
        return session_->pairedName(symbol.code).has_value();
    });
}

std::string Cq01StageModel::checkLabel() const {
    return isRussian_ ? "Проверить" : "Check";
}

}  // namespace korvalt
