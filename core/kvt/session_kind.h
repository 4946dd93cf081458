#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "base/enum_names.h"

namespace korvalt {

// What a saved session was for.
enum class SessionKind { solo, coachTask, raceReview, trainingReview };

template <>
struct EnumTraits<SessionKind> {
    static constexpr std::string_view typeName = "SessionKind";
    static constexpr std::array<std::string_view, 4> names{"solo", "coachTask", "raceReview",
                                                           "trainingReview"};
    static constexpr std::array<std::string_view, 4> storedNames{"solo", "coach_task",
                                                                 "race_review", "training_review"};
};

struct SessionKindX {
    // The kind whose stored name or own name is the text ("coach_task" and "coachTask" both give
    // coachTask); none for none, the empty text and anything else.
    static std::optional<SessionKind> tryParse(std::optional<std::string_view> text);
};

}  // namespace korvalt
