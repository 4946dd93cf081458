#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/kvt/kvt_snapshot.h"

namespace korvalt {

// The size of a session's text as this program writes it on one line (the saved session, and a
// package whose indented text would be too long), counted without writing it: its bytes, and its
// values as the package reader counts them (each number, text, true, false, null, list and
// object; not the names of members).
struct KvtSessionMeasure {
    std::uint64_t bytes = 0;
    std::size_t values = 0;
};

// Exactly what KvtSnapshot::writeJson(-1, ...) writes, at a fraction of its cost; it takes time
// in proportion to the session all the same, so a long session is measured away from the
// window's thread. Throws what writeJson throws (JsonValueError for a number JSON cannot carry).
KvtSessionMeasure measureKvtSessionText(const KvtSnapshot& snapshot);

// The bound of the whole session's text (KvtSessionLimits) that a measure passes, if any: the
// bytes are told before the values.
enum class KvtSessionBound { bytes, values };
std::optional<KvtSessionBound> kvtSessionBoundPassed(const KvtSessionMeasure& measure);

}  // namespace korvalt
