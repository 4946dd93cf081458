#pragma once

#include <memory>
#include <vector>

#include "base/seams/random_generator.h"

namespace korvalt {

// Cube CQ04, corridor memory: a path of 5 cells on a 4 x 4 grid is shown with its order; the
// user taps the cells in the same order and checks. Three right legs finish the test.
class CorridorMemoryLiteSession {
  public:
    static constexpr int kGridN = 4;
    static constexpr int kCellCount = kGridN * kGridN;
    static constexpr std::size_t kPathLength = 5;
    static constexpr int kLegsToFinish = 3;

    // `random` draws the paths; none gives a generator seeded at random.
    explicit CorridorMemoryLiteSession(std::unique_ptr<RandomGenerator> random = nullptr);

    // Shows a new random path.
    void startLeg();
    void beginReproduce();
    // Records a cell once, in tap order.
    void tap(int cell);
    // True when the taps equal the path; a new leg follows either way until the test is done.
    bool submit();
    void stop();

    int gridN() const { return kGridN; }
    // Cells in order; cell = row x 4 + column.
    const std::vector<int>& path() const { return path_; }
    const std::vector<int>& taps() const { return taps_; }
    bool showing() const { return showing_; }
    bool running() const { return running_; }
    bool done() const { return done_; }
    int legsOk() const { return legsOk_; }
    int errors() const { return errors_; }

  private:
    std::vector<int> randomPath();
    std::vector<int> walkFrom(int first);

    std::unique_ptr<RandomGenerator> random_;
    std::vector<int> path_;
    std::vector<int> taps_;
    bool showing_ = false;
    bool running_ = false;
    bool done_ = false;
    int legsOk_ = 0;
    int errors_ = 0;
};

}  // namespace korvalt
