#pragma once

#include <array>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/scenario/isom_quiz_pack.h"
#include "base/enum_names.h"
#include "base/seams/random_generator.h"

namespace korvalt {

enum class IsomQuizMode { mcq, matching };

template <>
struct EnumTraits<IsomQuizMode> {
    static constexpr std::string_view typeName = "IsomQuizMode";
    static constexpr std::array<std::string_view, 2> names{"mcq", "matching"};
};

// One pair made in matching: a batch symbol's code and the name the user gave it.
struct IsomMatchPair {
    std::string code;
    std::string name;

    bool operator==(const IsomMatchPair&) const = default;
};

// The symbol quiz of cube CQ01: multiple choice (a picture and four names) or matching (pair
// the pictures of a batch of four with their names). Holds no screen state; the stage draws it
// and the field screen calls the operations below.
class IsomQuizSession {
  public:
    static constexpr std::size_t kChoiceCount = 4;
    static constexpr std::size_t kBatchSize = 4;

    // `random` drives every shuffle and pick; none gives a generator seeded at random.
    IsomQuizSession(IsomQuizMode mode, IsomQuizPack pack,
                    std::unique_ptr<RandomGenerator> random = nullptr);

    void start();
    // Ends a running run early (the Stop command).
    void stop();

    // Multiple choice. The names offered for the current symbol: the right one and at most
    // three wrong ones, shuffled, the same list again until the question or language changes.
    std::vector<std::string> shuffledChoicesForCurrent(bool isRussian);
    // True when `name` is the current symbol's name in that language.
    bool answerKnow(std::string_view name, bool isRussian);
    void answerDontKnow();

    // Matching.
    void selectMatchSymbol(std::string_view code);
    void pairMatch(std::string_view code, std::string_view name);
    // True when every pair of the batch was right and the next batch is dealt.
    bool submitMatch(bool isRussian);
    void refreshMatchNames(bool isRussian);

    int filled() const { return static_cast<int>(knownCodes_.size()); }
    double errorPct() const;
    double accuracyScore() const;

    const IsomQuizPack& pack() const { return pack_; }
    IsomQuizMode mode() const { return mode_; }
    const std::set<std::string>& knownCodes() const { return knownCodes_; }
    const std::vector<IsomQuizSymbol>& queue() const { return queue_; }
    const std::optional<IsomQuizSymbol>& current() const { return current_; }
    int errors() const { return errors_; }
    bool running() const { return running_; }
    bool done() const { return done_; }
    const std::vector<IsomQuizSymbol>& matchBatch() const { return matchBatch_; }
    const std::vector<std::string>& matchNames() const { return matchNames_; }
    // Oldest pair first.
    const std::vector<IsomMatchPair>& matchPairs() const { return matchPairs_; }
    std::optional<std::string> pairedName(std::string_view code) const;
    const std::optional<std::string>& selectedMatchCode() const { return selectedMatchCode_; }

  private:
    bool accepts(IsomQuizMode mode) const { return mode_ == mode && running_ && !done_; }
    void clearChoiceCache();
    void clearMatchState();
    void moveCurrentLater();
    void dealBatch();
    void dropPairOf(std::string_view code);

    IsomQuizPack pack_;
    IsomQuizMode mode_;
    std::unique_ptr<RandomGenerator> random_;
    std::set<std::string> knownCodes_;
    std::vector<IsomQuizSymbol> queue_;
    std::optional<IsomQuizSymbol> current_;
    int errors_ = 0;
    bool running_ = false;
    bool done_ = false;
    std::optional<std::vector<std::string>> cachedChoices_;
    std::optional<std::string> cachedChoicesCode_;
    std::optional<bool> cachedChoicesRussian_;
    std::vector<IsomQuizSymbol> matchBatch_;
    std::vector<std::string> matchNames_;
    std::vector<IsomMatchPair> matchPairs_;
    std::optional<std::string> selectedMatchCode_;
};

}  // namespace korvalt
