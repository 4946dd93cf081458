#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/scenario/isom_quiz_pack.h"
#include "base/seams/random_generator.h"

namespace korvalt {

// Cube CQ09, set reproduce: N symbols lie in random cells of an N x N grid for a few seconds,
// then the user puts them back from a tray; N grows from 2 to 5.
class IsomSetReproduceSession {
  public:
    // A grid cell: a symbol code, or none for an empty cell.
    using Cell = std::optional<std::string>;

    static constexpr int kFirstN = 2;
    static constexpr int kLastN = 5;

    // `random` draws the sets, cells and tray order; none gives a generator seeded at random.
    explicit IsomSetReproduceSession(IsomQuizPack pack,
                                     std::unique_ptr<RandomGenerator> random = nullptr);

    // Deals a level at the current N and shows it.
    void startLevel();
    // How long the set stays on show, in milliseconds.
    int showDurationMs() const;
    // Hides the set and fills the tray.
    void beginReproduce();
    void selectTray(std::string_view code);
    void tapCell(int index);
    // True when every cell matches; the next level is then dealt (or the session is done).
    bool submit();
    void stop();

    const IsomQuizPack& pack() const { return pack_; }
    int n() const { return n_; }
    bool running() const { return running_; }
    bool showing() const { return showing_; }
    bool done() const { return done_; }
    int levelsPassed() const { return levelsPassed_; }
    // Row by row, N x N cells.
    const std::vector<Cell>& target() const { return target_; }
    const std::vector<Cell>& placed() const { return placed_; }
    const std::vector<std::string>& tray() const { return tray_; }
    const std::optional<std::string>& selectedTrayCode() const { return selectedTrayCode_; }

  private:
    bool reproducing() const { return running_ && !showing_ && !done_; }

    IsomQuizPack pack_;
    std::unique_ptr<RandomGenerator> random_;
    int n_ = kFirstN;
    bool running_ = false;
    bool showing_ = false;
    bool done_ = false;
    int levelsPassed_ = 0;
    std::vector<Cell> target_;
    std::vector<Cell> placed_;
    std::vector<std::string> tray_;
    std::optional<std::string> selectedTrayCode_;
};

}  // namespace korvalt
