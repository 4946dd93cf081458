#include "core/kvt/kvt_session_measure.h"

#include "base/json_lazy_lists.h"
#include "base/json_text_count.h"
#include "core/kvt/kvt_session_limits.h"

namespace korvalt {

KvtSessionMeasure measureKvtSessionText(const KvtSnapshot& snapshot) {
    // The shell the writer writes, with its long lists counted element by element as it would
    // write them: their numbers' printed lengths are summed, and neither a JSON value nor the
    // text of an element is made.
    JsonLazyLists lazy;
    const Json shell = snapshot.toJson(&lazy);
    const JsonTextCount count = lazy.count(shell);
    return KvtSessionMeasure{count.bytes, static_cast<std::size_t>(count.values)};
}

std::optional<KvtSessionBound> kvtSessionBoundPassed(const KvtSessionMeasure& measure) {
    if (measure.bytes > KvtSessionLimits::kMaxSessionBytes) {
        return KvtSessionBound::bytes;
    }
    if (measure.values > KvtSessionLimits::kMaxValues) {
        return KvtSessionBound::values;
    }
    return std::nullopt;
}

}  // namespace korvalt
