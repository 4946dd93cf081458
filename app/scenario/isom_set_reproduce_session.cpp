#include "app/scenario/isom_set_reproduce_session.h"

#include <algorithm>

namespace korvalt {

IsomSetReproduceSession::IsomSetReproduceSession(IsomQuizPack pack,
                                                 std::unique_ptr<RandomGenerator> random)
    : pack_(std::move(pack)),
      random_(random ? std::move(random) : std::make_unique<SeededRandomGenerator>()) {}

void IsomSetReproduceSession::startLevel() {
    const auto count = static_cast<std::size_t>(n_);
    if (pack_.size() < count) {
        running_ = true;
        done_ = true;
        return;
    }
    running_ = true;
    showing_ = true;
    done_ = false;
    selectedTrayCode_.reset();

    IsomGridDraw draw = drawIsomGrid(pack_, count, *random_);
    target_ = std::move(draw.cells);
    tray_.clear();
    for (const IsomQuizSymbol& symbol : draw.symbols) {
        tray_.push_back(symbol.code);
    }
    placed_.assign(target_.size(), std::nullopt);
    random_->shuffle(tray_);
}

int IsomSetReproduceSession::showDurationMs() const {
    return std::clamp(1600 + 500 * n_, 2000, 7000);
}

void IsomSetReproduceSession::beginReproduce() {
    if (!running_ || done_ || !showing_) {
        return;
    }
    showing_ = false;
    placed_.assign(target_.size(), std::nullopt);
    selectedTrayCode_.reset();
    tray_.clear();
    for (const Cell& cell : target_) {
        if (cell) {
            tray_.push_back(*cell);
        }
    }
    random_->shuffle(tray_);
}

void IsomSetReproduceSession::selectTray(std::string_view code) {
    if (!reproducing()) {
        return;
    }
    if (std::find(tray_.begin(), tray_.end(), code) != tray_.end()) {
        selectedTrayCode_ = std::string(code);
    }
}

void IsomSetReproduceSession::tapCell(int index) {
    if (!reproducing() || index < 0 || static_cast<std::size_t>(index) >= placed_.size()) {
        return;
    }
    Cell& cell = placed_[static_cast<std::size_t>(index)];
    // A filled cell gives its symbol back first, so a tap with a selection swaps the two.
    if (cell) {
        tray_.push_back(std::move(*cell));
        cell.reset();
    }
    if (selectedTrayCode_) {
        const auto it = std::find(tray_.begin(), tray_.end(), *selectedTrayCode_);
        if (it != tray_.end()) {
            tray_.erase(it);
            cell = std::move(*selectedTrayCode_);
        }
        selectedTrayCode_.reset();
    }
}

bool IsomSetReproduceSession::submit() {
    if (!reproducing()) {
        return false;
    }
    if (placed_ != target_) {
        startLevel();
        return false;
    }
    ++levelsPassed_;
    ++n_;
    if (n_ > kLastN) {
        done_ = true;
    } else {
        startLevel();
    }
    return true;
}

void IsomSetReproduceSession::stop() {
    if (running_) {
        done_ = true;
    }
}

}  // namespace korvalt
