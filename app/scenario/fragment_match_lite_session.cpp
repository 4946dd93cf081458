#include "app/scenario/fragment_match_lite_session.h"

namespace korvalt {

FragmentMatchLiteSession::FragmentMatchLiteSession(std::unique_ptr<RandomGenerator> random)
    : random_(random ? std::move(random) : std::make_unique<SeededRandomGenerator>()) {}

void FragmentMatchLiteSession::startSeries() {
    running_ = true;
    done_ = false;
    awaitingPick_ = true;
    correct_ = 0;
    errors_ = 0;
    hues_.assign(kCellCount, 0);
    for (int& hue : hues_) {
        hue = static_cast<int>(random_->uniformInt(0, 359));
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
