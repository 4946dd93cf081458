/*
 * Plays the grid game level by level. startLevel deals cells and a shuffled prompt list, whose
 * first entry is `current_`. tapCell checks each tap against that entry and deals the next level
 * itself once the list is empty, so a caller starts only the first one.
 */
#include "app/scenario/isom_find_by_desc_session.h"

namespace korvalt {

IsomFindByDescSession::IsomFindByDescSession(IsomQuizPack pack,
                                             std::unique_ptr<RandomGenerator> random)
    : pack_(std::move(pack)),
      random_(random ? std::move(random) : std::make_unique<SeededRandomGenerator>()) {}

void IsomFindByDescSession::startLevel() {
    const auto count = static_cast<std::size_t>(n_);
    // drawIsomGrid needs `count` symbols, so a smaller pack ends the run: with four, levels 3 and
    // 4 play and level 5 does not.
    if (pack_.size() < count) {
        running_ = true;
        done_ = true;
        return;
    }
    running_ = true;
    done_ = false;
    foundCells_.clear();

    IsomGridDraw draw = drawIsomGrid(pack_, count, *random_);
    cells_ = std::move(draw.cells);
    prompts_ = std::move(draw.symbols);
    random_->shuffle(prompts_);
    current_ = prompts_.front();
}

bool IsomFindByDescSession::tapCell(int index) {
    if (!running_ || done_ || !current_ || index < 0 ||
        static_cast<std::size_t>(index) >= cells_.size()) {
        return false;
    }
    const Cell& cell = cells_[static_cast<std::size_t>(index)];
    // Unlike a tap outside the grid, a tap on an empty or already found cell counts as a miss.
    if (foundCells_.contains(index) || !cell || *cell != current_->code) {
        ++misses_;
        return false;
    }
    foundCells_.insert(index);
    prompts_.erase(prompts_.begin());
    if (!prompts_.empty()) {
        current_ = prompts_.front();
        return true;
    }
    ++levelsPassed_;
    // Cleared before startLevel, whose early return leaves `current_` untouched.
    current_.reset();
    ++n_;
    if (n_ > kLastN) {
        done_ = true;
    } else {
        startLevel();
    }
    return true;
}

void IsomFindByDescSession::stop() {
    if (running_) {
        done_ = true;
    }
}

}  // namespace korvalt
