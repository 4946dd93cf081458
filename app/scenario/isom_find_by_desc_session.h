#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/scenario/isom_quiz_pack.h"
#include "base/seams/random_generator.h"

namespace korvalt {

// Cube CQ10, find by description: N symbols lie in random cells of an N x N grid and the user
// taps the one whose name is given, one name after another; N grows from 3 to 5.
class IsomFindByDescSession {
  public:
    // A grid cell: a symbol code, or none for an empty cell.
    using Cell = std::optional<std::string>;

    static constexpr int kFirstN = 3;
    static constexpr int kLastN = 5;

    // `random` draws the symbols, cells and prompt order; none gives a generator seeded at
    // random.
    explicit IsomFindByDescSession(IsomQuizPack pack,
                                   std::unique_ptr<RandomGenerator> random = nullptr);

    // Deals a level at the current N.
    void startLevel();
    // True when the cell holds the symbol asked. Cell index = row x N + column.
    bool tapCell(int index);
    void stop();

    const IsomQuizPack& pack() const { return pack_; }
    int n() const { return n_; }
    bool running() const { return running_; }
    bool done() const { return done_; }
    int levelsPassed() const { return levelsPassed_; }
    int misses() const { return misses_; }
    const std::vector<Cell>& cells() const { return cells_; }
    const std::vector<IsomQuizSymbol>& prompts() const { return prompts_; }
    const std::optional<IsomQuizSymbol>& current() const { return current_; }
    const std::set<int>& foundCells() const { return foundCells_; }

  private:
    IsomQuizPack pack_;
    std::unique_ptr<RandomGenerator> random_;
    int n_ = kFirstN;
    bool running_ = false;
    bool done_ = false;
    int levelsPassed_ = 0;
    int misses_ = 0;
    std::vector<Cell> cells_;
    std::vector<IsomQuizSymbol> prompts_;
    std::optional<IsomQuizSymbol> current_;
    std::set<int> foundCells_;
};

}  // namespace korvalt
