#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/scenario/isom_quiz_pack.h"
#include "base/seams/random_generator.h"

namespace korvalt {

// Cube CQ08, find on the legend: a symbol's name is given and the user taps that symbol in a
// legend of the whole pack, for at most 12 prompts per run.
class IsomLegendFindSession {
  public:
    static constexpr std::size_t kMaxPrompts = 12;

    // `random` shuffles the prompts; none gives a generator seeded at random.
    explicit IsomLegendFindSession(IsomQuizPack pack,
                                   std::unique_ptr<RandomGenerator> random = nullptr);

    void start();
    // True when `code` is the symbol asked.
    bool tapCode(std::string_view code);
    // Ends a running session (the Stop command).
    void stop();

    // The pack's symbols per category, in pack order; categories in order of first appearance.
    std::vector<std::pair<std::string, std::vector<IsomQuizSymbol>>> legendByCategory() const;
    std::vector<std::string> legendCategories() const { return pack_.categories(); }

    const IsomQuizPack& pack() const { return pack_; }
    bool running() const { return running_; }
    bool done() const { return done_; }
    int hits() const { return hits_; }
    int misses() const { return misses_; }
    const std::vector<IsomQuizSymbol>& prompts() const { return prompts_; }
    const std::optional<IsomQuizSymbol>& current() const { return current_; }

  private:
    IsomQuizPack pack_;
    std::unique_ptr<RandomGenerator> random_;
    bool running_ = false;
    bool done_ = false;
    int hits_ = 0;
    int misses_ = 0;
    std::vector<IsomQuizSymbol> prompts_;
    std::optional<IsomQuizSymbol> current_;
};

}  // namespace korvalt
