#include "app/scenario/odd_zoom_lite_session.h"

#include <numeric>

namespace korvalt {

OddZoomLiteSession::OddZoomLiteSession(std::unique_ptr<RandomGenerator> random)
    : random_(random ? std::move(random) : std::make_unique<SeededRandomGenerator>()) {}

void OddZoomLiteSession::startRound() {
    running_ = true;
    done_ = false;
    const auto extra = static_cast<std::size_t>(random_->uniformInt(0, 3));
    std::vector<std::size_t> cells(kCellCount);
    std::iota(cells.begin(), cells.end(), std::size_t{0});
    random_->shuffle(cells);
    odd_.assign(kCellCount, false);
    for (std::size_t i = 0; i <= extra; ++i) {
        odd_[cells[i]] = true;
    }
    marked_.assign(kCellCount, false);
}

void OddZoomLiteSession::tap(int cell) {
    if (!running_ || done_ || cell < 0 || cell >= kCellCount) {
        return;
    }
    const auto i = static_cast<std::size_t>(cell);
    marked_[i] = !marked_[i];
}

bool OddZoomLiteSession::submit() {
    if (!running_ || done_) {
        return false;
    }
    if (marked_ != odd_) {
        ++errors_;
        startRound();
        return false;
    }
    ++roundsOk_;
    if (roundsOk_ < kRoundsToFinish) {
        startRound();
    } else {
        done_ = true;
    }
    return true;
}

void OddZoomLiteSession::stop() {
    if (running_) {
        done_ = true;
    }
}

}  // namespace korvalt
