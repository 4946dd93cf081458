#include "app/scenario/fragment_match_lite_session.h"

#include <utility>
#include <vector>

namespace korvalt {

FragmentMatchLiteSession::FragmentMatchLiteSession(std::unique_ptr<RandomGenerator> random)
    : random_(random ? std::move(random) : std::make_unique<SeededRandomGenerator>()) {}

void FragmentMatchLiteSession::startSeries() {
    running_ = true;
    done_ = false;
    awaitingPick_ = true;
    correct_ = 0;
    errors_ = 0;
    // Hues drawn one by one may fall a degree or two apart, and then nobody can tell which of
    // two cells the sample came from: the cells take evenly spaced hues (22 or 23 degrees
    // apart) from a random start, in a random order.
    const int start = static_cast<int>(random_->uniformInt(0, 359));
    std::vector<int> steps(kCellCount);
    for (int i = 0; i < kCellCount; ++i) {
        steps[static_cast<std::size_t>(i)] = i;
    }
    for (int i = kCellCount - 1; i > 0; --i) {
        const auto j = static_cast<std::size_t>(random_->uniformInt(0, i));
        std::swap(steps[static_cast<std::size_t>(i)], steps[j]);
    }
    hues_.assign(kCellCount, 0);
    for (std::size_t i = 0; i < hues_.size(); ++i) {
        hues_[i] = (start + steps[i] * 360 / kCellCount) % 360;
    }
    nextPrompt();
}

void FragmentMatchLiteSession::nextPrompt() {
    // The hues stay for the whole series; only the sample changes.
    answerCell_ = static_cast<int>(random_->uniformInt(0, kCellCount - 1));
    rotationDeg_ = 90 * static_cast<int>(random_->uniformInt(0, 3));
    scale_ = 1.0 + random_->uniformReal();
    awaitingPick_ = true;
}

bool FragmentMatchLiteSession::pick(int cell) {
    if (!running_ || done_ || !awaitingPick_) {
        return false;
    }
    if (cell != answerCell_) {
        ++errors_;
        return false;
    }
    ++correct_;
    if (correct_ >= target_) {
        done_ = true;
        awaitingPick_ = false;
        return true;
    }
    nextPrompt();
    return false;
}

void FragmentMatchLiteSession::stop() {
    if (running_) {
        done_ = true;
    }
}

}  // namespace korvalt
