#pragma once

#include <array>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/enum_names.h"
#include "base/json.h"
#include "core/geo/gps_point.h"
#include "core/geo/pixel.h"
#include "core/geo/similarity.h"
#include "core/models/gps_trust_level.h"

namespace korvalt {

// How the transform was made: through two anchors, by a weighted fit through three or more, or
// by the robust fit that pushes outliers aside.
enum class GeoreferenceMethod { twoPoint, multiAnchor, robustMultiAnchor };

template <>
struct EnumTraits<GeoreferenceMethod> {
    static constexpr std::string_view typeName = "GeoreferenceMethod";
    static constexpr std::array<std::string_view, 3> names{"twoPoint", "multiAnchor",
                                                           "robustMultiAnchor"};
};

// One anchor offered to planning and fitting: "S" the start, "F" the finish, "L" and the id a
// landmark.
struct GeoreferenceAnchorRef {
    std::string key;
    GpsPoint gps;
    Pixel pixel;
    GpsTrustLevel trust = GpsTrustLevel::ok;
    // Residual in metres under the previous transform, when known.
    std::optional<double> residualM;
    std::optional<double> accuracyM;
};

// Anchors by key; where two anchors share a key the later one holds the entry.
using GeoreferenceAnchorMap = std::map<std::string, GeoreferenceAnchorRef, std::less<>>;
GeoreferenceAnchorMap georeferenceAnchorsByKey(std::span<const GeoreferenceAnchorRef> anchors);

// The anchors chosen for the transform.
struct GeoreferenceActiveSet {
    GeoreferenceMethod method = GeoreferenceMethod::twoPoint;
    // The number of active keys as planned.
    int order = 0;
    std::vector<std::string> activeKeys;

    bool isEmpty() const { return activeKeys.empty(); }
    bool operator==(const GeoreferenceActiveSet&) const = default;

    Json toJson() const;
    // Missing keys read as twoPoint, order 2, no keys; an unknown method name as twoPoint.
    // TypeError for a mistyped value, an "order" outside int or a key that is not text.
    static GeoreferenceActiveSet fromJson(const Json& json);
};

// The outcome of planning.
struct GeoreferencePlan {
    GeoreferenceActiveSet activeSet;
    // The best two anchors of the set; none for fewer than two keys.
    std::optional<std::pair<std::string, std::string>> bestPair;
    // What changed: "shrink:4→3", "upgrade:S→L7", "expand:3→4" or "replace:L2→L7".
    std::optional<std::string> statusHint;
    // An active anchor was swapped for the newly added one.
    bool didUpgrade = false;
    // The newly added anchor joined the set.
    bool didExpand = false;
    // A landmark the fit must pass through exactly.
    std::optional<std::string> newlyAddedKey;
};

// Chooses the anchors of the transform, keeping the previous set while its anchors remain and
// upgrading or growing it when a better anchor has just been added. `maxOrder` is the largest
// set allowed; `newlyAddedKey` the anchor the user has just added or stamped; `previous` the
// set in use.
GeoreferencePlan planGeoreference(std::span<const GeoreferenceAnchorRef> anchors, int maxOrder,
                                  const std::optional<std::string>& newlyAddedKey,
                                  const std::optional<GeoreferenceActiveSet>& previous);

// The outcome of the detailed fit.
struct GeoreferenceFitResult {
    std::optional<SimilarityTransform> transform;
    // The method that produced the transform.
    GeoreferenceMethod method = GeoreferenceMethod::twoPoint;
    // The anchors the transform rests on (the inliers of a robust fit).
    std::vector<std::string> keys;
    // The anchors a robust fit pushed aside.
    std::vector<std::string> outlierKeys;
    // Median residual in metres of `keys` under the transform.
    std::optional<double> medianResidualM;
};

// Fits the transform for a plan: exactly through a pinned landmark, robustly (always from five
// anchors, from three when `useRobust`), by a weighted fit, or through the best pair, falling
// back in that order. The method reported is the one that produced the transform.
GeoreferenceFitResult fitGeoreferenceDetailed(const GeoreferenceAnchorMap& anchorsByKey,
                                              const GeoreferencePlan& plan, bool useRobust);

// The worse of two trust levels.
GpsTrustLevel georeferenceMinTrust(GpsTrustLevel a, GpsTrustLevel b);

}  // namespace korvalt
