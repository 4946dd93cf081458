/*
 * Runs the symbol quiz in either mode over one shuffled queue, from which a symbol leaves only
 * when it is answered right. In multiple choice the queue's front is the question, and a miss
 * moves it further back. In matching, a batch is copied from the front, the user pairs codes with
 * names, and submitMatch keeps the wrong symbols for another try or deals the next batch. Both
 * modes share the error count and the set of known codes, from which the scores are computed. The
 * run is done when the queue is empty or stop is called.
 */
#include "app/scenario/isom_quiz_session.h"

#include <algorithm>

namespace korvalt {

namespace {

// Names in first-seen order, each once.
void appendDistinct(std::vector<std::string>& names, const std::string& name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) {
        names.push_back(name);
    }
}

}  // namespace

IsomQuizSession::IsomQuizSession(IsomQuizMode mode, IsomQuizPack pack,
                                 std::unique_ptr<RandomGenerator> random)
    : pack_(std::move(pack)),
      mode_(mode),
      random_(random ? std::move(random) : std::make_unique<SeededRandomGenerator>()) {}

void IsomQuizSession::start() {
    if (pack_.empty()) {
        running_ = true;
        done_ = true;
        return;
    }
    running_ = true;
    done_ = false;
    knownCodes_.clear();
    errors_ = 0;
    clearChoiceCache();
    clearMatchState();
    queue_ = pack_.symbols;
    random_->shuffle(queue_);
    // Matching starts with a batch but no names, because the language is not known here;
    // refreshMatchNames must be called to fill them.
    if (mode_ == IsomQuizMode::matching) {
        dealBatch();
    } else {
        current_ = queue_.front();
    }
}

void IsomQuizSession::stop() {
    if (running_ && !done_) {
        done_ = true;
    }
}

double IsomQuizSession::errorPct() const {
    if (pack_.empty()) {
        return 0.0;
    }
    // The divisor is at least 1, so a run without answers gives 0 instead of dividing by zero.
    // With 3 errors and 9 known symbols the result is 300 / 12 = 25.
    const int divisor = std::max(1, errors_ + filled());
    return errors_ * 100.0 / divisor;
}

double IsomQuizSession::accuracyScore() const {
    const int total = errors_ + filled();
    // Known symbols as a share of known symbols plus errors: 9 known and 3 errors give 75. Before
    // the first answer the score is 0, not 100.
    return total > 0 ? filled() * 100.0 / total : 0.0;
}

std::vector<std::string> IsomQuizSession::shuffledChoicesForCurrent(bool isRussian) {
    if (!current_) {
        return {};
    }
    // The cache is keyed by code and language. Without it, each call for the same question would
    // draw other names in another order.
    if (cachedChoices_ && cachedChoicesCode_ == current_->code &&
        cachedChoicesRussian_ == isRussian) {
        return *cachedChoices_;
    }
    const std::string& right = current_->name(isRussian);
    std::vector<std::string> sameCategory;
    std::vector<std::string> otherCategories;
    for (const IsomQuizSymbol& symbol : pack_.symbols) {
        if (symbol.category == current_->category) {
            if (symbol.code != current_->code) {
                appendDistinct(sameCategory, symbol.name(isRussian));
            }
        } else {
            appendDistinct(otherCategories, symbol.name(isRussian));
        }
    }
    random_->shuffle(sameCategory);
    random_->shuffle(otherCategories);

    std::vector<std::string> choices{right};
    // Names from the symbol's own category are used first and the rest only fill the gaps: two
    // such names leave one place for another category. A small pack may yield fewer than four
    // choices.
    for (const auto* candidates : {&sameCategory, &otherCategories}) {
        for (const std::string& name : *candidates) {
            if (choices.size() >= kChoiceCount) {
                break;
            }
            // The two lists are free of duplicates only within themselves. A name may stand in
            // both or equal the right answer, so it is checked against the choices too.
            if (std::find(choices.begin(), choices.end(), name) == choices.end()) {
                choices.push_back(name);
            }
        }
    }
    random_->shuffle(choices);
    cachedChoices_ = choices;
    cachedChoicesCode_ = current_->code;
    cachedChoicesRussian_ = isRussian;
    return choices;
}

bool IsomQuizSession::answerKnow(std::string_view name, bool isRussian) {
    if (!accepts(IsomQuizMode::mcq) || !current_) {
        return false;
    }
    if (name != current_->name(isRussian)) {
        ++errors_;
        moveCurrentLater();
        return false;
    }
    const std::string code = current_->code;
    knownCodes_.insert(code);
    // Erases every entry with this code, so a code listed twice in the pack is not asked again.
    std::erase_if(queue_, [&](const IsomQuizSymbol& s) { return s.code == code; });
    clearChoiceCache();
    if (queue_.empty()) {
        current_.reset();
        done_ = true;
    } else {
        current_ = queue_.front();
    }
    return true;
}

void IsomQuizSession::answerDontKnow() {
    if (!accepts(IsomQuizMode::mcq) || !current_) {
        return;
    }
    // Costs the same as a wrong name, and the symbol comes back later.
    ++errors_;
    moveCurrentLater();
}

void IsomQuizSession::moveCurrentLater() {
    // Cleared even if the symbol stays in place, so a repeated question gets a fresh draw of
    // names.
    clearChoiceCache();
    if (queue_.size() <= 1) {
        return;
    }
    // Puts the front symbol back further on and keeps `current_` equal to the queue's front. From
    // A B C, index 1 gives B A C; an index equal to the shortened queue's size appends.
    IsomQuizSymbol first = std::move(queue_.front());
    queue_.erase(queue_.begin());
    // Index 1 at the earliest, so the same symbol is never asked twice in a row.
    const std::size_t at = random_->uniformIndex(1, queue_.size());
    queue_.insert(queue_.begin() + static_cast<std::ptrdiff_t>(at), std::move(first));
    current_ = queue_.front();
}

void IsomQuizSession::clearChoiceCache() {
    cachedChoices_.reset();
    cachedChoicesCode_.reset();
    cachedChoicesRussian_.reset();
}

void IsomQuizSession::clearMatchState() {
    matchBatch_.clear();
    matchNames_.clear();
    matchPairs_.clear();
    selectedMatchCode_.reset();
}

void IsomQuizSession::dealBatch() {
    clearMatchState();
    if (queue_.empty()) {
        current_.reset();
        done_ = true;
        return;
    }
    // The batch is a copy; its symbols stay in the queue until answered right. Ten symbols make
    // batches of 4, 4 and 2.
    const std::size_t count = std::min(kBatchSize, queue_.size());
    matchBatch_.assign(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(count));
    current_ = matchBatch_.front();
}

void IsomQuizSession::refreshMatchNames(bool isRussian) {
    if (matchBatch_.empty()) {
        return;
    }
    matchNames_.clear();
    for (const IsomQuizSymbol& symbol : matchBatch_) {
        matchNames_.push_back(symbol.name(isRussian));
    }
    random_->shuffle(matchNames_);
    // After a language change, pairs made with names no longer offered are dropped, while a name
    // spelt alike in both languages keeps its pair.
    std::erase_if(matchPairs_, [&](const IsomMatchPair& pair) {
        return std::find(matchNames_.begin(), matchNames_.end(), pair.name) == matchNames_.end();
    });
}

void IsomQuizSession::selectMatchSymbol(std::string_view code) {
    if (!accepts(IsomQuizMode::matching)) {
        return;
    }
    const auto it = std::find_if(matchBatch_.begin(), matchBatch_.end(),
                                 [&](const IsomQuizSymbol& s) { return s.code == code; });
    // A code outside the batch leaves the earlier selection as it was.
    if (it != matchBatch_.end()) {
        selectedMatchCode_ = it->code;
    }
}

std::optional<std::string> IsomQuizSession::pairedName(std::string_view code) const {
    for (const IsomMatchPair& pair : matchPairs_) {
        if (pair.code == code) {
            return pair.name;
        }
    }
    return std::nullopt;
}

void IsomQuizSession::dropPairOf(std::string_view code) {
    std::erase_if(matchPairs_, [&](const IsomMatchPair& pair) { return pair.code == code; });
}

void IsomQuizSession::pairMatch(std::string_view code, std::string_view name) {
    if (!accepts(IsomQuizMode::matching)) {
        return;
    }
    const bool inBatch = std::any_of(matchBatch_.begin(), matchBatch_.end(),
                                     [&](const IsomQuizSymbol& s) { return s.code == code; });
    if (!inBatch) {
        return;
    }
    // Dropped before counting, so the symbol's own earlier pair does not use up the name. The new
    // pair goes to the end, which makes it the newest.
    dropPairOf(code);
    // Equal names are interchangeable: a name may be given as often as the batch offers it, so
    // two symbols that share a name (or both lack a translation) can both be paired. Past that,
    // the oldest pair that uses the name gives it up.
    const auto offered = std::count(matchNames_.begin(), matchNames_.end(), name);
    // At least 1 even for a name not offered. With 0 the loop below would go on after the last use
    // was gone and erase the end iterator.
    const auto allowed = std::max<std::ptrdiff_t>(1, offered);
    auto uses = [&] {
        return std::count_if(matchPairs_.begin(), matchPairs_.end(),
                             [&](const IsomMatchPair& pair) { return pair.name == name; });
    };
    // If the batch offers a name twice and two other symbols hold it, the older pair is erased,
    // leaving one use, and the new pair makes it two again.
    while (uses() >= allowed) {
        const auto oldest =
            std::find_if(matchPairs_.begin(), matchPairs_.end(),
                         [&](const IsomMatchPair& pair) { return pair.name == name; });
        matchPairs_.erase(oldest);
    }
    matchPairs_.push_back({std::string(code), std::string(name)});
    // Cleared last, since `code` may be a view of the selected code itself and must be copied into
    // the pair first.
    selectedMatchCode_.reset();
}

bool IsomQuizSession::submitMatch(bool isRussian) {
    if (!accepts(IsomQuizMode::matching) || matchBatch_.empty()) {
        return false;
    }
    // An incomplete batch is turned down before anything is scored, so no error is counted. It
    // also guarantees that the dereference of pairedName below has a value.
    for (const IsomQuizSymbol& symbol : matchBatch_) {
        if (!pairedName(symbol.code)) {
            return false;
        }
    }
    std::vector<IsomQuizSymbol> wrong;
    for (const IsomQuizSymbol& symbol : matchBatch_) {
        // Names are compared, not symbols: either of two symbols that share a name accepts it.
        if (*pairedName(symbol.code) == symbol.name(isRussian)) {
            knownCodes_.insert(symbol.code);
            std::erase_if(queue_, [&](const IsomQuizSymbol& s) { return s.code == symbol.code; });
        } else {
            ++errors_;
            wrong.push_back(symbol);
        }
    }
    if (wrong.empty()) {
        // Every symbol of this batch has left the queue by now, so its front holds the next ones.
        // Names are refreshed after the deal, because dealing clears them; after the last batch
        // there is nothing to name.
        dealBatch();
        if (!done_) {
            refreshMatchNames(isRussian);
        }
        return true;
    }
    // Pairs of the solved symbols go; the wrong pairs stay in place for the user to change.
    std::erase_if(matchPairs_, [&](const IsomMatchPair& pair) {
        return std::none_of(wrong.begin(), wrong.end(),
                            [&](const IsomQuizSymbol& s) { return s.code == pair.code; });
    });
    // The batch shrinks to the wrong symbols and takes in no new ones until these are solved. The
    // names offered are rebuilt from the same symbols, so both sides stay equal in number.
    matchBatch_ = std::move(wrong);
    current_ = matchBatch_.front();
    matchNames_.clear();
    for (const IsomQuizSymbol& symbol : matchBatch_) {
        matchNames_.push_back(symbol.name(isRussian));
    }
    random_->shuffle(matchNames_);
    selectedMatchCode_.reset();
    return false;
}

}  // namespace korvalt
