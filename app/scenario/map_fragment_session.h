#pragma once

#include <memory>
#include <vector>

#include "base/seams/random_generator.h"

namespace korvalt {

// Cube CQ03, map fragment assembly: a grid of numbered pieces is shuffled and some are turned
// upside down; the user swaps and turns them until they read in order, each upright. Five
// levels with grids from 2 x 2 to 6 x 6.
class MapFragmentSession {
  public:
    static constexpr int kLastLevel = 5;

    // `random` shuffles the layouts; none gives a generator seeded at random.
    explicit MapFragmentSession(std::unique_ptr<RandomGenerator> random = nullptr);

    // Lays out a new, unsolved level at the current size.
    void startLevel();
    // Selects a cell, or swaps the selected cell's piece and turn with this one's.
    void tapCell(int index);
    // Turns the selected piece by 90 degrees.
    void rotateSelected();
    // True when the layout is solved; the next level is then laid out (or the test is done).
    bool checkNext();
    void stop();

    // Every cell holds its own piece, upright.
    bool isSolved() const;

    // 1 to 5; 6 once complete.
    int level() const { return level_; }
    int gridN() const;
    int pieceCount() const { return gridN() * gridN(); }
    const std::vector<int>& solution() const { return solution_; }
    // Row by row: the piece shown in each cell and its turn in degrees (0, 90, 180, 270).
    const std::vector<int>& order() const { return order_; }
    const std::vector<int>& rotations() const { return rotations_; }
    // -1 for none.
    int selected() const { return selected_; }
    int moves() const { return moves_; }
    int checks() const { return checks_; }
    bool running() const { return running_; }
    bool done() const { return done_; }

  private:
    std::unique_ptr<RandomGenerator> random_;
    int level_ = 1;
    std::vector<int> solution_;
    std::vector<int> order_;
    std::vector<int> rotations_;
    int selected_ = -1;
    int moves_ = 0;
    int checks_ = 0;
    bool running_ = false;
    bool done_ = false;
};

}  // namespace korvalt
