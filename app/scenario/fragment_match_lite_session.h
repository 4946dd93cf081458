#pragma once

#include <memory>
#include <vector>

#include "base/seams/random_generator.h"

namespace korvalt {

// Cube CQ06, fragment match: 16 cells of random hues, each far enough from the others to be told
// apart; a sample of one of them is shown turned
// and enlarged and the user taps its source cell. Six right picks finish the series.
class FragmentMatchLiteSession {
  public:
    static constexpr int kGridN = 4;
    static constexpr int kCellCount = kGridN * kGridN;

    // `random` draws the hues and samples; none gives a generator seeded at random.
    explicit FragmentMatchLiteSession(std::unique_ptr<RandomGenerator> random = nullptr);

    // New hues and the first sample.
    void startSeries();
    // True only for the pick that finishes the series. A caller tells a right pick that does
    // not finish it from a wrong one by comparing `correct` before and after.
    bool pick(int cell);
    void stop();

    int gridN() const { return kGridN; }
    int target() const { return target_; }
    // Hue of each cell in degrees, 0 to 359; any two at least 22 degrees apart.
    const std::vector<int>& hues() const { return hues_; }
    int answerCell() const { return answerCell_; }
    // 0, 90, 180 or 270.
    int rotationDeg() const { return rotationDeg_; }
    // 1.0 <= scale < 2.0.
    double scale() const { return scale_; }
    int correct() const { return correct_; }
    int errors() const { return errors_; }
    bool running() const { return running_; }
    bool done() const { return done_; }
    bool awaitingPick() const { return awaitingPick_; }

  private:
    void nextPrompt();

    std::unique_ptr<RandomGenerator> random_;
    int target_ = 6;
    std::vector<int> hues_;
    int answerCell_ = 0;
    int rotationDeg_ = 0;
    double scale_ = 1.0;
    int correct_ = 0;
    int errors_ = 0;
    bool running_ = false;
    bool done_ = false;
    bool awaitingPick_ = false;
};

}  // namespace korvalt
