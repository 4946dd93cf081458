#pragma once

#include <utility>

#include "base/work_meter.h"

namespace korvalt {

// `a < b` for the ordered indexes of the insertion-ordered containers and the keyed records,
// transparent so that a text view finds a text key without a copy. Each comparison is a step of
// the work meter: the tests hold a reader's work to the size of its input by it.
struct CountedLess {
    using is_transparent = void;

    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
        work_meter::add();
        return a < b;
    }
};

}  // namespace korvalt
