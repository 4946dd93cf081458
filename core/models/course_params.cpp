/*
 * Keeps the per-control timing slots of both work modes in step with the course. Changes to the
 * control count or the stretch go to both states, while copying and clearing make new state
 * objects.
 */
#include "core/models/course_params.h"

#include <algorithm>

namespace korvalt {

void CourseParamsState::syncControlCount(int n, double stretchLp) {
    // Clamped before the cast, since -1 as an unsigned size would ask for a huge list.
    const auto count = static_cast<std::size_t>(std::max(n, 0));
    if (slots.size() > count) {
        slots.resize(count);
    }
    while (slots.size() < count) {
        KpParamSlot slot;
        slot.number = static_cast<int>(slots.size()) + 1;
        slot.lpPercent = stretchLp;
        slots.push_back(slot);
    }
}

ModeParamsBag::ModeParamsBag() {
    clearAll();
}

ModeParamsBag::ModeParamsBag(const ModeParamsBag& other) {
    for (std::size_t i = 0; i < states_.size(); ++i) {
        states_[i] = std::make_shared<CourseParamsState>(*other.states_[i]);
    }
}

ModeParamsBag& ModeParamsBag::operator=(const ModeParamsBag& other) {
    if (this != &other) {
        // The copy is finished before the old states are let go, so a failed allocation leaves
        // this bag as it was.
        ModeParamsBag copy(other);
        states_ = std::move(copy.states_);
    }
    return *this;
}

void ModeParamsBag::clearAll() {
    for (auto& state : states_) {
        state = std::make_shared<CourseParamsState>();
    }
}

void ModeParamsBag::syncControlCount(int n, double stretchLp) {
    for (auto& state : states_) {
        state->syncControlCount(n, stretchLp);
    }
}

void ModeParamsBag::applyStretchLp(double value) {
    for (auto& state : states_) {
        state->finishLp = value;
        for (auto& slot : state->slots) {
            slot.lpPercent = value;
        }
    }
}

}  // namespace korvalt
