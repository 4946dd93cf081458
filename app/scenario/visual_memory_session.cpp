#include "app/scenario/visual_memory_session.h"

#include <algorithm>
#include <cmath>

namespace korvalt {

VisualMemorySession::VisualMemorySession(std::unique_ptr<RandomGenerator> random)
    : random_(random ? std::move(random) : std::make_unique<SeededRandomGenerator>()) {}

int VisualMemorySession::litCap(int n) {
    return std::max(1, static_cast<int>(std::lround(0.45 * n * n)));
}

void VisualMemorySession::startLevel() {
    running_ = true;
    done_ = false;
    showing_ = true;
    const auto cellCount = static_cast<std::size_t>(gridN_ * gridN_);
    pattern_.assign(cellCount, false);
    std::vector<std::size_t> lit;
    for (std::size_t i = 0; i < cellCount; ++i) {
        if (random_->coin()) {
            pattern_[i] = true;
            lit.push_back(i);
        }
    }
    // An empty pattern would leave nothing to remember.
    if (lit.empty()) {
        pattern_[0] = true;
    }
    const auto cap = static_cast<std::size_t>(litCap(gridN_));
    if (lit.size() > cap) {
        random_->shuffle(lit);
        for (std::size_t i = cap; i < lit.size(); ++i) {
            pattern_[lit[i]] = false;
        }
    }
    answer_.assign(cellCount, false);
}

int VisualMemorySession::showDurationMs() const {
    return std::clamp(450 * gridN_ + 1400, 1800, 6000);
}

void VisualMemorySession::beginReproduce() {
    if (!running_ || done_ || !showing_) {
        return;
    }
    showing_ = false;
    answer_.assign(pattern_.size(), false);
}

void VisualMemorySession::tap(int index) {
    if (!running_ || showing_ || done_ || index < 0 ||
        static_cast<std::size_t>(index) >= answer_.size()) {
        return;
    }
    const auto i = static_cast<std::size_t>(index);
    answer_[i] = !answer_[i];
}

bool VisualMemorySession::submit() {
    if (!running_ || showing_ || done_) {
        return false;
    }
    ++checks_;
    if (answer_ != pattern_) {
        startLevel();
        return false;
    }
    ++solved_;
    ++gridN_;
    if (gridN_ > kLastN) {
        done_ = true;
    } else {
        startLevel();
    }
    return true;
}

void VisualMemorySession::stop() {
    if (running_) {
        done_ = true;
    }
}

}  // namespace korvalt
