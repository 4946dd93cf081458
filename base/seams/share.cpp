/*
 * Records the file and text, then runs `done` before returning, with the preset outcome.
 */
#include "base/seams/share.h"

namespace korvalt {

void FakeShare::shareFile(std::filesystem::path file, std::string text,
                          std::function<void(ShareOutcome)> done) {
    shares_.push_back({std::move(file), std::move(text)});
    done(outcome_);
}

}  // namespace korvalt
