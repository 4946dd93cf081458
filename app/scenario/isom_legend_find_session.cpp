/*
 * Asks for symbols by name and counts right and wrong taps. start shuffles a copy of the pack and
 * cuts it to the prompt limit; the first prompt is mirrored in `current_`. tapCode removes that
 * prompt on a hit and moves it back on a miss, so a miss never shortens the run. The run ends when
 * the prompts run out, at stop, or at once for an empty pack.
 */
#include "app/scenario/isom_legend_find_session.h"

#include <algorithm>

namespace korvalt {

IsomLegendFindSession::IsomLegendFindSession(IsomQuizPack pack,
                                             std::unique_ptr<RandomGenerator> random)
    : pack_(std::move(pack)),
      random_(random ? std::move(random) : std::make_unique<SeededRandomGenerator>()) {}

void IsomLegendFindSession::start() {
    running_ = true;
    if (pack_.empty()) {
        done_ = true;
        return;
    }
    done_ = false;
    hits_ = 0;
    misses_ = 0;
    prompts_ = pack_.symbols;
    random_->shuffle(prompts_);
    // A pack of 30 gives 12 prompts, a pack of 5 gives 5. The empty pack has already returned, so
    // front() below has an element.
    prompts_.resize(std::min(kMaxPrompts, prompts_.size()));
    current_ = prompts_.front();
}

bool IsomLegendFindSession::tapCode(std::string_view code) {
    if (!running_ || done_ || !current_) {
        return false;
    }
    if (code == current_->code) {
        ++hits_;
        prompts_.erase(prompts_.begin());
        if (prompts_.empty()) {
            current_.reset();
            done_ = true;
        } else {
            current_ = prompts_.front();
        }
        return true;
    }
    ++misses_;
    // The last remaining prompt has nowhere to move and is asked again until it is hit.
    if (prompts_.size() >= 2) {
        IsomQuizSymbol first = std::move(prompts_.front());
        prompts_.erase(prompts_.begin());
        // Never first again, so a missed symbol is not asked twice in a row.
        const std::size_t at = random_->uniformIndex(1, prompts_.size());
        prompts_.insert(prompts_.begin() + static_cast<std::ptrdiff_t>(at), std::move(first));
        current_ = prompts_.front();
    }
    return false;
}

void IsomLegendFindSession::stop() {
    if (running_) {
        done_ = true;
    }
}

std::vector<std::pair<std::string, std::vector<IsomQuizSymbol>>>
IsomLegendFindSession::legendByCategory() const {
    std::vector<std::pair<std::string, std::vector<IsomQuizSymbol>>> out;
    for (const IsomQuizSymbol& symbol : pack_.symbols) {
        auto it = std::find_if(out.begin(), out.end(),
                               [&](const auto& entry) { return entry.first == symbol.category; });
        if (it == out.end()) {
            out.emplace_back(symbol.category, std::vector<IsomQuizSymbol>{});
            // emplace_back may reallocate `out` and invalidate `it`, so the iterator is taken
            // again from the new end.
            it = std::prev(out.end());
        }
        it->second.push_back(symbol);
    }
    return out;
}

}  // namespace korvalt
