#pragma once

#include <memory>
#include <vector>

#include "base/seams/random_generator.h"

namespace korvalt {

// Cube CQ02, visual memory: an N x N grid lights a random pattern for a few seconds; the user
// marks it from memory and checks. Every right answer grows the grid by one, from 2 to 8.
class VisualMemorySession {
  public:
    static constexpr int kFirstN = 2;
    static constexpr int kLastN = 8;

    // `random` draws the patterns; none gives a generator seeded at random.
    explicit VisualMemorySession(std::unique_ptr<RandomGenerator> random = nullptr);

    // Lights a new pattern at the current N and shows it.
    void startLevel();
    // How long the pattern is shown, in milliseconds.
    int showDurationMs() const;
    // Ends the memorise phase with an empty answer.
    void beginReproduce();
    // Toggles an answer cell.
    void tap(int index);
    // True when the answer equals the pattern.
    bool submit();
    void stop();

    // Most lit cells at side n: round(0.45 x n x n), at least 1.
    static int litCap(int n);

    // 2 to 8 while running; 9 once the test is complete.
    int gridN() const { return gridN_; }
    // Row by row, N x N.
    const std::vector<bool>& pattern() const { return pattern_; }
    const std::vector<bool>& answer() const { return answer_; }
    int checks() const { return checks_; }
    int solved() const { return solved_; }
    bool running() const { return running_; }
    bool showing() const { return showing_; }
    bool done() const { return done_; }

  private:
    std::unique_ptr<RandomGenerator> random_;
    int gridN_ = kFirstN;
    std::vector<bool> pattern_;
    std::vector<bool> answer_;
    int checks_ = 0;
    int solved_ = 0;
    bool running_ = false;
    bool showing_ = false;
    bool done_ = false;
};

}  // namespace korvalt
