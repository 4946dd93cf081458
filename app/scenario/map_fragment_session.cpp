#include "app/scenario/map_fragment_session.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace korvalt {

namespace {

// Deals that come out solved are dealt again; a generator that keeps dealing solved layouts
// (only a scripted one does) is not allowed to hang the level.
constexpr int kMaxDeals = 64;

}  // namespace

MapFragmentSession::MapFragmentSession(std::unique_ptr<RandomGenerator> random)
    : random_(random ? std::move(random) : std::make_unique<SeededRandomGenerator>()) {}

int MapFragmentSession::gridN() const {
    return level_ < 1 ? 2 : std::clamp(level_ + 1, 2, 6);
}

bool MapFragmentSession::isSolved() const {
    for (std::size_t i = 0; i < order_.size(); ++i) {
        if (order_[i] != static_cast<int>(i) || rotations_[i] % 360 != 0) {
            return false;
        }
    }
    return true;
}

void MapFragmentSession::startLevel() {
    running_ = true;
    done_ = false;
    selected_ = -1;
    const auto count = static_cast<std::size_t>(pieceCount());
    solution_.resize(count);
    std::iota(solution_.begin(), solution_.end(), 0);
    rotations_.assign(count, 0);
    for (int deal = 0; deal < kMaxDeals; ++deal) {
        order_ = solution_;
        random_->shuffle(order_);
        for (int& turn : rotations_) {
            turn = random_->coin() ? 180 : 0;
        }
        if (!isSolved()) {
            return;
        }
    }
    rotations_[0] = 180;
}

void MapFragmentSession::tapCell(int index) {
    if (!running_ || done_ || index < 0 || index >= pieceCount()) {
        return;
    }
    if (selected_ < 0) {
        selected_ = index;
        return;
    }
    if (index != selected_) {
        ++moves_;
        const auto a = static_cast<std::size_t>(selected_);
        const auto b = static_cast<std::size_t>(index);
        std::swap(order_[a], order_[b]);
        std::swap(rotations_[a], rotations_[b]);
    }
    selected_ = -1;
}

void MapFragmentSession::rotateSelected() {
    if (!running_ || done_ || selected_ < 0) {
        return;
    }
    ++moves_;
    int& turn = rotations_[static_cast<std::size_t>(selected_)];
    turn = (turn + 90) % 360;
}

bool MapFragmentSession::checkNext() {
    if (!running_ || done_) {
        return false;
    }
    ++checks_;
    if (!isSolved()) {
        return false;
    }
    ++level_;
    if (level_ > kLastLevel) {
        done_ = true;
    } else {
        startLevel();
    }
    return true;
}

void MapFragmentSession::stop() {
    if (running_) {
        done_ = true;
    }
}

}  // namespace korvalt
