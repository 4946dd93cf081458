/*
 * Decides which anchors carry the map's georeference and fits the transform between pixels and GPS
 * to them. Planning takes the current anchors, the previous active set and perhaps a newly added
 * key, and gives a plan with the keys to use, a fallback pair and a status hint. Fitting then
 * works through that plan from the most specific method to the simplest: pinned, robust, weighted,
 * two-point. Anchors are referred to by key throughout, so a plan must be fitted against a map
 * that still holds those keys. The active set can be stored as JSON and handed back as the
 * previous set.
 */
#include "core/geo/georeference_active_set.h"

#include <algorithm>

#include "core/geo/haversine.h"

namespace korvalt {

namespace {

constexpr const char* kArrow = "\xE2\x86\x92";  // U+2192, the arrow of the status hints

using KeyPair = std::pair<std::string, std::string>;
using Keys = std::vector<std::string>;

bool contains(const Keys& keys, const std::string& key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Joins the parts into one text, for example "expand:3→4".
std::string hint(std::string_view kind, const std::string& from, const std::string& to) {
    return std::string(kind) + ":" + from + kArrow + to;
}

// Holds the selection rules for one planning call. It keeps a view of the caller's anchors plus a
// keyed copy, and the pointers it hands out lead into one or the other, so neither the planner nor
// the caller's anchors may go away while they are in use. The selection methods need at least two
// anchors.
class Planner {
  public:
    Planner(std::span<const GeoreferenceAnchorRef> anchors, int maxOrder)
        : anchors_(anchors), byKey_(georeferenceAnchorsByKey(anchors)), maxOrder_(maxOrder) {}

    const GeoreferenceAnchorRef* find(const std::string& key) const {
        const auto it = byKey_.find(key);
        return it == byKey_.end() ? nullptr : &it->second;
    }
    bool present(const std::string& key) const { return find(key) != nullptr; }

    // Best pair by trust first (the lower worse trust of the two), then by distance, then by
    // list order. Needs at least two anchors.
    static KeyPair bestPairLex(const std::vector<const GeoreferenceAnchorRef*>& list) {
        std::size_t bestI = 0;
        std::size_t bestJ = 1;
        GpsTrustLevel bestTrust{};
        double bestDistance = 0.0;
        bool found = false;
        for (std::size_t i = 0; i < list.size(); ++i) {
            for (std::size_t j = i + 1; j < list.size(); ++j) {
                const GpsTrustLevel trust = georeferenceMinTrust(list[i]->trust, list[j]->trust);
                const double distance = haversineM(list[i]->gps, list[j]->gps);
                // A lower trust value ranks better, so a pair is judged by the higher value of its
                // two. Distance counts only between pairs of equal rank, and strict comparisons
                // keep the earlier pair on a full tie. The found flag lets the first pair in,
                // since the initial trust value is only a placeholder.
                if (!found || trust < bestTrust ||
                    (trust == bestTrust && distance > bestDistance)) {
                    bestI = i;
                    bestJ = j;
                    bestTrust = trust;
                    bestDistance = distance;
                    found = true;
                }
            }
        }
        return {list[bestI]->key, list[bestJ]->key};
    }

    KeyPair bestPairOfAll() const { return bestPairLex(allAnchors()); }

    std::vector<const GeoreferenceAnchorRef*> allAnchors() const {
        std::vector<const GeoreferenceAnchorRef*> out;
        for (const auto& a : anchors_) {
            out.push_back(&a);
        }
        return out;
    }

    // The present keys, each once, in the given order. A key given twice would fit the same
    // anchor twice and spoil the two-point transform, so only its first place counts.
    GeoreferencePlan planFromKeys(const Keys& keys, bool didExpand = false, bool didUpgrade = false,
                                  std::optional<std::string> statusHint = std::nullopt) const {
        Keys kept;
        for (const auto& key : keys) {
            if (present(key) && !contains(kept, key)) {
                kept.push_back(key);
            }
        }
        GeoreferencePlan plan;
        const int count = static_cast<int>(kept.size());
        // Method and order follow from the keys that survived, not from those asked for. Three
        // requested keys with one missing give a two-point set of order 2.
        plan.activeSet.method =
            count >= 3 ? GeoreferenceMethod::multiAnchor : GeoreferenceMethod::twoPoint;
        plan.activeSet.order = count;
        if (count >= 2) {
            std::vector<const GeoreferenceAnchorRef*> list;
            for (const auto& key : kept) {
                list.push_back(find(key));
            }
            // The pair is worked out for larger sets too, because fitting falls back to it when
            // the fits over all anchors fail.
            plan.bestPair = bestPairLex(list);
        }
        plan.activeSet.activeKeys = std::move(kept);
        plan.statusHint = std::move(statusHint);
        plan.didUpgrade = didUpgrade;
        plan.didExpand = didExpand;
        return plan;
    }

    // Among the active keys whose anchor has exactly `trust`, the one with the largest
    // residual (none counts as 0); the first on ties.
    std::string weakestKeyToReplace(const Keys& active, GpsTrustLevel trust) const {
        std::optional<std::string> best;
        double bestResidual = 0.0;
        for (const auto& key : active) {
            const auto* a = find(key);
            if (a == nullptr || a->trust != trust) {
                continue;
            }
            const double residual = a->residualM.value_or(0.0);
            // The test for an empty best lets in a first anchor whose residual is 0; after that
            // only a strictly larger residual takes over.
            if (!best || residual > bestResidual) {
                best = key;
                bestResidual = residual;
            }
        }
        // If no active anchor has the wanted trust, the first key is given up; an empty set yields
        // an empty key.
        return best.value_or(active.empty() ? std::string() : active.front());
    }

    // Grows the best pair by the anchor farthest from those already chosen, the distance
    // scaled by the anchor's trust weight, up to maxOrder anchors.
    Keys selectSpreadKeys() const {
        // The cast would turn a negative maxOrder into a huge number; planMultiOrder calls this
        // only when maxOrder is at least 3.
        const std::size_t k = std::min(anchors_.size(), static_cast<std::size_t>(maxOrder_));
        const KeyPair pair = bestPairOfAll();
        Keys selected{pair.first, pair.second};
        if (k <= 2) {
            return selected;
        }
        const auto firstWithKey = [&](const std::string& key) -> const GeoreferenceAnchorRef* {
            for (const auto& a : anchors_) {
                if (a.key == key) {
                    return &a;
                }
            }
            // Not reached for selected keys, as they all come from this same list; the caller can
            // therefore use the result without a null check.
            return nullptr;
        };
        while (selected.size() < k) {
            const GeoreferenceAnchorRef* best = nullptr;
            // Starting below zero lets an anchor with a score of 0 be chosen, such as one at the
            // same place as a selected anchor.
            double bestScore = -1.0;
            for (const auto& a : anchors_) {
                if (contains(selected, a.key)) {
                    continue;
                }
                double nearest = 0.0;
                bool any = false;
                for (const auto& key : selected) {
                    const double d = haversineM(a.gps, firstWithKey(key)->gps);
                    if (!any || d < nearest) {
                        nearest = d;
                        any = true;
                    }
                }
                // Scoring by the nearest chosen anchor favours spread over clusters. If an anchor
                // 300 m away has weight 0.5, it scores 150 and loses to one 200 m away with weight
                // 1.
                const double score = nearest * georeferenceWeight(a.trust);
                if (score > bestScore) {
                    best = &a;
                    bestScore = score;
                }
            }
            // Happens when the anchors left over only repeat selected keys. Without this exit the
            // loop would never reach k.
            if (best == nullptr) {
                break;
            }
            selected.push_back(best->key);
        }
        return selected;
    }

    // Plans for a limit of two anchors. An intact pair stays unless a new anchor arrives; a new
    // one that beats the worse member takes its place. In the remaining cases the best pair is
    // picked afresh from all anchors, so a newcomer of no better trust can still get in by
    // distance, but then without an upgrade hint.
    GeoreferencePlan planTwoPoint(const std::optional<std::string>& added,
                                  const Keys& previous) const {
        const bool bothPresent =
            previous.size() == 2 && present(previous[0]) && present(previous[1]);
        // Keep. An anchor of the set that was bound again is not an upgrade of the set: the
        // set stays as it is (and never holds the same key twice).
        if (bothPresent && (!added || contains(previous, *added))) {
            return planFromKeys(previous);
        }
        if (added && present(*added) && previous.size() == 2 && !contains(previous, *added) &&
            bothPresent) {
            const GpsTrustLevel first = find(previous[0])->trust;
            const GpsTrustLevel second = find(previous[1])->trust;
            const GpsTrustLevel worse = second > first ? second : first;
            // The newcomer must be strictly better than the worse member. With levels 0 and 2 in
            // the pair, a newcomer at 1 replaces the anchor at 2; at level 2 it goes on to the
            // fresh choice below.
            if (find(*added)->trust < worse) {
                const std::string replaced = weakestKeyToReplace(previous, worse);
                const std::string other = previous[0] != replaced ? previous[0] : previous[1];
                return planFromKeys({other, *added}, false, true,
                                    hint("upgrade", replaced, *added));
            }
        }
        const KeyPair pair = bestPairOfAll();
        return planFromKeys({pair.first, pair.second});
    }

    // Plans for three or more anchors. A new anchor is tried as an upgrade, then as an expansion,
    // then as a replacement. Without a usable newcomer an intact set is kept, and otherwise a new
    // one is built from the anchors at hand.
    GeoreferencePlan planMultiOrder(const std::optional<std::string>& added,
                                    const Keys& previous) const {
        if (added && present(*added)) {
            if (!previous.empty()) {
                std::vector<const GeoreferenceAnchorRef*> active;
                for (const auto& key : previous) {
                    if (const auto* a = find(key)) {
                        active.push_back(a);
                    }
                }
                // An anchor already in the set that was bound again leaves the set as it is.
                if (!active.empty() && !contains(previous, *added)) {
                    // Finds the least trusted level in the set. That level sets the bar for an
                    // upgrade and also limits which anchors may be given up.
                    GpsTrustLevel worst = active.front()->trust;
                    for (const auto* a : active) {
                        worst = georeferenceMinTrust(worst, a->trust);
                    }
                    // This comes before the size check, so a better anchor pushes out a weak one
                    // even while there is room to grow.
                    if (find(*added)->trust < worst) {
                        const std::string replaced = weakestKeyToReplace(previous, worst);
                        return planFromKeys(without(previous, replaced, *added), false, true,
                                            hint("upgrade", replaced, *added));
                    }
                    if (previous.size() < static_cast<std::size_t>(maxOrder_)) {
                        Keys grown = previous;
                        grown.push_back(*added);
                        return planFromKeys(grown, true, false,
                                            hint("expand", std::to_string(previous.size()),
                                                 std::to_string(grown.size())));
                    }
                    // The set is full and the newcomer is no better than its worst level, yet it
                    // still goes in. With a limit of 3, equal trust, and L1, L2 and L3 at
                    // residuals of 4, 9 and 2 m, adding L4 gives L1, L3, L4 and the hint
                    // "replace:L2→L4".
                    const std::string replaced = weakestKeyToReplace(previous, worst);
                    return planFromKeys(without(previous, replaced, *added), false, true,
                                        hint("replace", replaced, *added));
                }
            } else if (anchors_.size() >= 2) {
                // With no earlier set, a newly added anchor starts from just the best pair, and
                // later additions expand it.
                const KeyPair pair = bestPairOfAll();
                return planFromKeys({pair.first, pair.second});
            }
        }
        // A single missing key is enough to abandon the old set here and choose again.
        if (previous.size() >= 2 &&
            std::all_of(previous.begin(), previous.end(),
                        [&](const std::string& key) { return present(key); })) {
            return planFromKeys(previous);
        }
        if (anchors_.size() >= 3 && maxOrder_ >= 3) {
            const Keys keys = selectSpreadKeys();
            // Repeated keys among the anchors can leave fewer than three distinct ones; the best
            // pair is used then.
            if (keys.size() >= 3) {
                return planFromKeys(keys);
            }
        }
        const KeyPair pair = bestPairOfAll();
        return planFromKeys({pair.first, pair.second});
    }

  private:
    static Keys without(const Keys& keys, const std::string& removed, const std::string& added) {
        Keys out;
        for (const auto& key : keys) {
            if (key != removed) {
                out.push_back(key);
            }
        }
        // The newcomer goes last, and the remaining keys keep their order.
        out.push_back(added);
        return out;
    }

    std::span<const GeoreferenceAnchorRef> anchors_;
    GeoreferenceAnchorMap byKey_;
    int maxOrder_;
};

// A landmark that has just been added and made it into a set of two or more is pinned: the
// fit passes exactly through it. The start and the finish are never pinned.
GeoreferencePlan withPinnedLandmark(GeoreferencePlan plan,
                                    const std::optional<std::string>& added) {
    const auto& keys = plan.activeSet.activeKeys;
    // Setting newlyAddedKey is what makes fitGeoreferenceDetailed try the pinned fit first. Two
    // keys are the minimum, because the pin needs at least one other anchor to settle scale and
    // rotation.
    if (added && added->starts_with("L") && keys.size() >= 2 && contains(keys, *added)) {
        plan.newlyAddedKey = *added;
    }
    return plan;
}

}  // namespace

GeoreferenceAnchorMap georeferenceAnchorsByKey(std::span<const GeoreferenceAnchorRef> anchors) {
    GeoreferenceAnchorMap out;
    // If a key occurs twice, the later anchor replaces the earlier one. The map holds copies, so
    // it does not depend on the span after this call.
    for (const auto& a : anchors) {
        out.insert_or_assign(a.key, a);
    }
    return out;
}

// Returns the higher of two levels, which is the less trusted one: levels 0 and 2 give 2.
GpsTrustLevel georeferenceMinTrust(GpsTrustLevel a, GpsTrustLevel b) {
    return b > a ? b : a;
}

Json GeoreferenceActiveSet::toJson() const {
    Json j = Json::object();
    // The method is stored by name, which is what fromJson looks up again.
    j["method"] = enumStoredName(method);
    j["order"] = order;
    j["activeKeys"] = activeKeys;
    return j;
}

GeoreferenceActiveSet GeoreferenceActiveSet::fromJson(const Json& json) {
    json::requireObject(json, "a georeference active set");
    GeoreferenceActiveSet set;
    if (const auto method = json::optionalString(json, "method")) {
        // An unknown method name is read as two-point instead of failing the load, just as a
        // missing order is read as 2.
        set.method =
            enumFromStoredName<GeoreferenceMethod>(*method).value_or(GeoreferenceMethod::twoPoint);
    }
    set.order = json::optionalTruncated<int>(json, "order").value_or(2);
    if (const Json* keys = json::optionalArray(json, "activeKeys")) {
        for (const Json& key : *keys) {
            if (!key.is_string()) {
                // The number of keys read so far is also the index of the bad element, so the
                // error points at the right place.
                json::throwElementTypeError(json, "activeKeys", set.activeKeys.size(), "text");
            }
            set.activeKeys.push_back(key.get<std::string>());
        }
    }
    return set;
}

GeoreferencePlan planGeoreference(std::span<const GeoreferenceAnchorRef> anchors, int maxOrder,
                                  const std::optional<std::string>& newlyAddedKey,
                                  const std::optional<GeoreferenceActiveSet>& previous) {
    if (anchors.empty()) {
        return {};
    }
    if (anchors.size() == 1) {
        GeoreferencePlan plan;
        // One anchor cannot settle scale and rotation. The plan records it with order 1 and no
        // pair, and fitting such a plan gives no transform.
        plan.activeSet = {GeoreferenceMethod::twoPoint, 1, {anchors.front().key}};
        return plan;
    }
    const Planner planner(anchors, maxOrder);
    Keys previousKeys = previous ? previous->activeKeys : Keys{};
    // Handles removed anchors, and only when nothing was added. If L2 disappears from L1, L2 and
    // L3, the other two stay and the hint is "shrink:3→2"; replanning from scratch would move the
    // map more than needed.
    if (previous && !newlyAddedKey && !previousKeys.empty()) {
        Keys kept;
        for (const auto& key : previousKeys) {
            if (planner.present(key)) {
                kept.push_back(key);
            }
        }
        if (kept.size() < previousKeys.size()) {
            if (kept.size() >= 2) {
                return planner.planFromKeys(kept, false, false,
                                            hint("shrink", std::to_string(previousKeys.size()),
                                                 std::to_string(kept.size())));
            }
            // Fewer than two old anchors are left, so the old set is forgotten and the planner
            // chooses freely from all current anchors.
            previousKeys.clear();
        }
    }
    GeoreferencePlan plan = maxOrder < 3 ? planner.planTwoPoint(newlyAddedKey, previousKeys)
                                         : planner.planMultiOrder(newlyAddedKey, previousKeys);
    return withPinnedLandmark(std::move(plan), newlyAddedKey);
}

namespace {

// Takes its values by copy because it sorts them. An even count averages the middle two: 2, 4, 7
// and 9 give 5.5.
std::optional<double> median(std::vector<double> values) {
    if (values.empty()) {
        return std::nullopt;
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// Distance in metres between where an anchor was measured and where the transform puts its pixel.
double residualUnder(const SimilarityTransform& t, const GeoreferenceAnchorRef& a) {
    return haversineM(a.gps, t.pixelToGps(a.pixel));
}

const GeoreferenceAnchorRef* lookup(const GeoreferenceAnchorMap& map, const std::string& key) {
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

// Fits the remaining anchors by weight while holding the pinned one in place. An empty result is
// not an error: it sends the caller on to the other methods.
std::optional<GeoreferenceFitResult> fitPinnedGeoreference(const GeoreferenceAnchorMap& byKey,
                                                           const std::vector<std::string>& keys,
                                                           const GeoreferencePlan& plan) {
    const auto& pinKey = plan.newlyAddedKey;
    if (!pinKey || !contains(keys, *pinKey)) {
        return std::nullopt;
    }
    const GeoreferenceAnchorRef* pin = lookup(byKey, *pinKey);
    if (pin == nullptr) {
        return std::nullopt;
    }
    std::vector<WeightedAnchor> others;
    std::vector<const GeoreferenceAnchorRef*> otherRefs;
    for (const auto& key : keys) {
        // The pin is passed separately as a fixed point, so it must not also pull on the fit as a
        // weighted anchor.
        if (key == *pinKey) {
            continue;
        }
        if (const auto* a = lookup(byKey, key)) {
            others.push_back({a->gps, a->pixel, georeferenceWeight(a->trust)});
            otherRefs.push_back(a);
        }
    }
    if (others.empty()) {
        return std::nullopt;
    }
    auto t = SimilarityTransform::tryCreatePinned(others, pin->gps, pin->pixel);
    if (!t) {
        return std::nullopt;
    }
    GeoreferenceFitResult r;
    r.method = keys.size() < 3 ? GeoreferenceMethod::twoPoint : GeoreferenceMethod::multiAnchor;
    r.keys.push_back(*pinKey);
    // The pin's own residual is part of the median: residuals of 0, 4 and 10 m give 4.
    std::vector<double> residuals{t->gpsPixelResidualM(pin->gps, pin->pixel)};
    for (const auto* a : otherRefs) {
        r.keys.push_back(a->key);
        residuals.push_back(t->gpsPixelResidualM(a->gps, a->pixel));
    }
    r.medianResidualM = median(std::move(residuals));
    // The transform is moved out only now, because the residuals above still needed it.
    r.transform = std::move(t);
    return r;
}

}  // namespace

GeoreferenceFitResult fitGeoreferenceDetailed(const GeoreferenceAnchorMap& anchorsByKey,
                                              const GeoreferencePlan& plan, bool useRobust) {
    const GeoreferenceActiveSet& set = plan.activeSet;
    const std::vector<std::string>& keys = set.activeKeys;
    // The result for failure: it has a method but no transform or keys.
    GeoreferenceFitResult none;
    none.method = set.method;
    if (keys.size() < 2) {
        return none;
    }
    // Tried before the other methods, so a newly added landmark is met exactly even in a set large
    // enough for a robust fit.
    if (auto pinned = fitPinnedGeoreference(anchorsByKey, keys, plan)) {
        return std::move(*pinned);
    }
    // Five anchors are enough for a robust fit to pay off even when the user has not asked for
    // one; with three or four it is the user's choice.
    const bool robustAllowed = set.order >= 5 || (set.order >= 3 && useRobust);
    if (set.order >= 3 && (set.method == GeoreferenceMethod::multiAnchor ||
                           set.method == GeoreferenceMethod::robustMultiAnchor)) {
        std::vector<KeyedWeightedAnchor> list;
        for (const auto& key : keys) {
            if (const auto* a = lookup(anchorsByKey, key)) {
                list.push_back({a->gps, a->key, a->pixel, georeferenceWeight(a->trust)});
            }
        }
        // Keys without an anchor in the map were skipped, so the list can be shorter than the
        // set's order and has to be counted again.
        if (robustAllowed && list.size() >= 3) {
            if (auto robust =
                    SimilarityTransform::tryCreateRobustWeighted(list, list.size() >= 5)) {
                std::vector<double> residuals;
                // Only inliers enter the median, so it describes the anchors the transform rests
                // on; the rejected ones are reported separately in outlierKeys.
                for (const auto& key : robust->inlierKeys) {
                    if (const auto* a = lookup(anchorsByKey, key)) {
                        residuals.push_back(residualUnder(robust->transform, *a));
                    }
                }
                GeoreferenceFitResult r;
                r.method = GeoreferenceMethod::robustMultiAnchor;
                r.keys = robust->inlierKeys;
                r.outlierKeys = robust->outlierKeys;
                r.medianResidualM = median(std::move(residuals));
                r.transform = robust->transform;
                return r;
            }
        }
        // Reached when a robust fit is not allowed or did not succeed. Here each listed anchor
        // takes part, with its trust weight, and none is set aside as an outlier.
        std::vector<WeightedAnchor> plain;
        for (const auto& a : list) {
            plain.push_back({a.gps, a.pixel, a.weight});
        }
        if (auto t = SimilarityTransform::tryCreateWeighted(plain)) {
            GeoreferenceFitResult r;
            r.method = GeoreferenceMethod::multiAnchor;
            std::vector<double> residuals;
            for (const auto& a : list) {
                r.keys.push_back(a.key);
                // The lookup cannot be null, since the list holds only keys already found in this
                // same map.
                residuals.push_back(residualUnder(*t, *lookup(anchorsByKey, a.key)));
            }
            r.medianResidualM = median(std::move(residuals));
            r.transform = std::move(t);
            return r;
        }
    }
    // The last resort, used for two-anchor sets and for larger ones whose fits failed. It uses
    // just the pair chosen during planning, so the result may name fewer keys than the active set.
    if (plan.bestPair) {
        // Set before the checks, so a failure from here on is reported as two-point and not as the
        // method that was planned.
        none.method = GeoreferenceMethod::twoPoint;
        const auto* a = lookup(anchorsByKey, plan.bestPair->first);
        const auto* b = lookup(anchorsByKey, plan.bestPair->second);
        if (a == nullptr || b == nullptr) {
            return none;
        }
        auto t = SimilarityTransform::tryCreate(a->gps, a->pixel, b->gps, b->pixel);
        if (!t) {
            return none;
        }
        GeoreferenceFitResult r;
        r.method = GeoreferenceMethod::twoPoint;
        r.keys = {a->key, b->key};
        // Two points are just enough to determine a similarity, so no spare anchor is left to test
        // it, and a small median here says little about accuracy.
        r.medianResidualM = median(
            {t->gpsPixelResidualM(a->gps, a->pixel), t->gpsPixelResidualM(b->gps, b->pixel)});
        r.transform = std::move(t);
        return r;
    }
    return none;
}

}  // namespace korvalt
