#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/kvt/kvt_snapshot.h"

namespace korvalt {

// The size of a session's text as this program writes it on one line (the saved session, and a
// package whose indented text would be too long), counted as the text is made and never held:
// its bytes, and its values as the package reader counts them (each number, text, true, false,
// null, list and object; not the names of members).
struct KvtSessionMeasure {
    std::uint64_t bytes = 0;
    std::size_t values = 0;
};

// Throws what KvtSnapshot::writeJson throws (JsonValueError for a number JSON cannot carry).
KvtSessionMeasure measureKvtSessionText(const KvtSnapshot& snapshot);

// The bound of the whole session's text (KvtSessionLimits) that a measure passes, if any: the
// bytes are told before the values.
enum class KvtSessionBound { bytes, values };
std::optional<KvtSessionBound> kvtSessionBoundPassed(const KvtSessionMeasure& measure);

}  // namespace korvalt
