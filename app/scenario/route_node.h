#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/enum_names.h"
#include "base/json.h"
#include "core/models/work_mode.h"

namespace korvalt {

struct RouteNode;
// Route trees are immutable once read, so subtrees are shared rather than copied.
using RouteNodePtr = std::shared_ptr<const RouteNode>;

// Steps done in order.
struct RouteSequenceNode {
    std::vector<RouteNodePtr> steps;
};

// One cube. A node with `required` false is an optional cube.
struct RouteCubeNode {
    std::string cube;
    std::optional<WorkMode> mode;
    bool required = true;
};

// one: the user picks the next branch among the open ones; allRemaining: every open branch head
// is offered at once (fork and join).
enum class RouteParallelPick { one, allRemaining };

template <>
struct EnumTraits<RouteParallelPick> {
    static constexpr std::string_view typeName = "RouteParallelPick";
    static constexpr std::array<std::string_view, 2> names{"one", "allRemaining"};
};

// Branches of which some or all are done, in an order the user chooses.
struct RouteParallelNode {
    std::vector<RouteNodePtr> options;
    int minRequired = 1;
    RouteParallelPick pick = RouteParallelPick::one;
};

// A subtree that may be skipped as a whole.
struct RouteOptionalNode {
    RouteNodePtr child;
};

// A node of a scenario's route. It has no behaviour of its own: every walk of a route decides by
// the node's kind (std::visit or `as`).
struct RouteNode {
    using Kind =
        std::variant<RouteSequenceNode, RouteCubeNode, RouteParallelNode, RouteOptionalNode>;

    Kind kind;

    template <class T>
    const T* as() const {
        return std::get_if<T>(&kind);
    }

    // Reads one node and its subtree. FormatError "Unknown route node: <type>" ("null" when the
    // key is missing) for an unknown "type"; TypeError for a missing or mistyped key.
    static RouteNodePtr fromJson(const Json& json);
};

}  // namespace korvalt
