#pragma once

#include <memory>
#include <vector>

#include "base/seams/random_generator.h"

namespace korvalt {

// Cube CQ05, odd zoom: 1 to 4 of the 16 cells of a 4 x 4 grid are drawn enlarged; the user
// marks exactly those and checks. Three right rounds finish the test.
class OddZoomLiteSession {
  public:
    static constexpr int kGridN = 4;
    static constexpr int kCellCount = kGridN * kGridN;
    static constexpr int kRoundsToFinish = 3;

    // `random` draws the rounds; none gives a generator seeded at random.
    explicit OddZoomLiteSession(std::unique_ptr<RandomGenerator> random = nullptr);

    void startRound();
    // Toggles the mark of a cell.
    void tap(int cell);
    // True when the marks equal the enlarged cells.
    bool submit();
    void stop();

    int gridN() const { return kGridN; }
    const std::vector<bool>& odd() const { return odd_; }
    const std::vector<bool>& marked() const { return marked_; }
    bool running() const { return running_; }
    bool done() const { return done_; }
    int roundsOk() const { return roundsOk_; }
    int errors() const { return errors_; }

  private:
    std::unique_ptr<RandomGenerator> random_;
    std::vector<bool> odd_;
    std::vector<bool> marked_;
    bool running_ = false;
    bool done_ = false;
    int roundsOk_ = 0;
    int errors_ = 0;
};

}  // namespace korvalt
