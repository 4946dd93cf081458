/*
 * Turns a route tree, the recorded progress and the current context into the list of steps open
 * now. A ScheduleBuilder walks the tree with expand, which hands parallel nodes to expandParallel
 * or expandForkJoin and gathers the open steps in items_; build then adds deferred and postponed
 * cubes behind them. A pick goes the other way: applyParallelPick returns progress with the pick
 * stored under the node's path, and the next build looks it up under that same path.
 */
#include "app/scenario/route_schedule.h"

#include <algorithm>
#include <utility>

#include "app/scenario/cube_eligibility.h"

namespace korvalt {

namespace {

bool contains(const std::vector<std::string>& list, std::string_view id) {
    return std::find(list.begin(), list.end(), id) != list.end();
}

// Appends to `out` without clearing it, so expandParallel can gather several options into one
// list. Repeated ids are kept.
void collectIds(const RouteNode* node, std::vector<std::string>& out) {
    if (node == nullptr) {
        return;
    }
    if (const auto* cube = node->as<RouteCubeNode>()) {
        out.push_back(cube->cube);
    } else if (const auto* seq = node->as<RouteSequenceNode>()) {
        for (const RouteNodePtr& step : seq->steps) {
            collectIds(step.get(), out);
        }
    } else if (const auto* par = node->as<RouteParallelNode>()) {
        for (const RouteNodePtr& option : par->options) {
            collectIds(option.get(), out);
        }
    } else if (const auto* opt = node->as<RouteOptionalNode>()) {
        collectIds(opt->child.get(), out);
    }
}

// `underOptional` turns true at an optional node and stays true for everything below it. One match
// is enough, so a cube that stands once inside an optional node and once outside counts as
// optional.
bool optionalInRoute(const RouteNode* node, std::string_view cubeId, bool underOptional) {
    if (node == nullptr) {
        return false;
    }
    if (const auto* cube = node->as<RouteCubeNode>()) {
        return underOptional && cube->cube == cubeId;
    }
    if (const auto* seq = node->as<RouteSequenceNode>()) {
        return std::any_of(seq->steps.begin(), seq->steps.end(), [&](const RouteNodePtr& step) {
            return optionalInRoute(step.get(), cubeId, underOptional);
        });
    }
    if (const auto* par = node->as<RouteParallelNode>()) {
        return std::any_of(par->options.begin(), par->options.end(), [&](const RouteNodePtr& o) {
            return optionalInRoute(o.get(), cubeId, underOptional);
        });
    }
    if (const auto* opt = node->as<RouteOptionalNode>()) {
        return optionalInRoute(opt->child.get(), cubeId, true);
    }
    return false;
}

// Whether the user may leave the whole node out: an optional node, a cube that is not required,
// or a group all of whose parts may be left out (an empty group included).
bool nodeIsOptional(const RouteNode* node) {
    if (node == nullptr) {
        return true;
    }
    if (node->as<RouteOptionalNode>() != nullptr) {
        return true;
    }
    if (const auto* cube = node->as<RouteCubeNode>()) {
        return !cube->required;
    }
    const std::vector<RouteNodePtr>* children = nullptr;
    if (const auto* seq = node->as<RouteSequenceNode>()) {
        children = &seq->steps;
    } else if (const auto* par = node->as<RouteParallelNode>()) {
        children = &par->options;
    }
    return children == nullptr ||
           std::all_of(children->begin(), children->end(),
                       [](const RouteNodePtr& child) { return nodeIsOptional(child.get()); });
}

// The first cube node with that id, depth first.
const RouteCubeNode* findCubeNode(const RouteNode* node, std::string_view cubeId) {
    if (node == nullptr) {
        return nullptr;
    }
    if (const auto* cube = node->as<RouteCubeNode>()) {
        return cube->cube == cubeId ? cube : nullptr;
    }
    const std::vector<RouteNodePtr>* children = nullptr;
    if (const auto* seq = node->as<RouteSequenceNode>()) {
        children = &seq->steps;
    } else if (const auto* par = node->as<RouteParallelNode>()) {
        children = &par->options;
    } else if (const auto* opt = node->as<RouteOptionalNode>()) {
        return findCubeNode(opt->child.get(), cubeId);
    }
    // The cube and optional cases have returned by now, and the two kinds left both set
    // `children`. A new kind in RouteNode::Kind would need its own case above, or this would
    // dereference null.
    for (const RouteNodePtr& child : *children) {
        if (const RouteCubeNode* found = findCubeNode(child.get(), cubeId)) {
            return found;
        }
    }
    return nullptr;
}

// Leaves all but the id at its default: no mode, required, no parallel path. The deferred and
// postponed items of build stay that way.
RouteScheduleItem plainItem(std::string cubeId) {
    RouteScheduleItem item;
    item.cubeId = std::move(cubeId);
    return item;
}

struct BranchHead {
    std::string cubeId;
    std::optional<WorkMode> mode;
};

// One build of the schedule: the inputs it reads and the list it grows.
class ScheduleBuilder {
  public:
    ScheduleBuilder(const ScenarioContext& context, const ScenarioProgress& progress,
                    const ScenarioRegistry& registry)
        : context_(context), progress_(progress), registry_(registry) {}

    RouteSchedule build(const ScenarioDef& scenario) {
        if (scenario.route) {
            // Recorded picks are keyed by these path strings, so changing the root name would lose
            // the picks in existing progress.
            expand(*scenario.route, "r");
        }
        // Deferred branches of a pick come after the route, so that the picked branch, which the
        // route lists first, stays the current step; a deferred cube the route still lists is
        // not listed twice.
        for (const std::string& id : progress_.deferredCubes) {
            if (!done(id) && scheduledOnOs(id) && !listed(id)) {
                items_.push_back(plainItem(id));
            }
        }
        // Cubes the user jumped over come back once, at the very end.
        for (const std::string& id : progress_.postponedCubes) {
            if (!done(id) && scheduledOnOs(id) && !listed(id)) {
                items_.push_back(plainItem(id));
            }
        }
        // items_ is a member, so it would be copied without std::move. The move gives the list
        // away, so a builder serves one build only.
        return std::move(items_);
    }

  private:
    // The order matters: a skip counts first, then a reopening, then a recorded completion, and
    // the output last. A cube that requires manual advance therefore stays open with its output
    // present until progress records it as completed or skipped.
    bool done(std::string_view id) const {
        if (progress_.skippedOptional.contains(id)) {
            return true;
        }
        if (progress_.reopenedCubes.contains(id)) {
            // Going back reopened it: only finishing it again closes it, whatever its output.
            return progress_.completedCubes.contains(id);
        }
        if (progress_.completedCubes.contains(id)) {
            return true;
        }
        if (cubeRequiresManualAdvance(id)) {
            return false;
        }
        return outputPresent(id);
    }

    bool outputPresent(std::string_view id) const {
        const CubeDef* cube = registry_.cube(id);
        return cube != nullptr && cube->output && outputSatisfied(*cube->output, context_);
    }

    // An id the registry does not know is treated like a cube unsupported here: it is left out
    // without an error.
    bool scheduledOnOs(std::string_view id) const {
        const CubeDef* cube = registry_.cube(id);
        return cube != nullptr && cube->supportsOs();
    }

    bool open(std::string_view id) const { return !done(id) && scheduledOnOs(id); }

    // Tests completedCubes rather than done(), so expand and branchHead pass over a postponed cube
    // until its completion is recorded. build brings it back only while done() is false.
    bool postponedAndOpen(std::string_view id) const {
        return contains(progress_.postponedCubes, id) && !progress_.completedCubes.contains(id);
    }

    // Compares cubeId only, so the `options` of a pending choice do not count as listed. It sees
    // items as they are added, so an id both deferred and postponed is appended once.
    bool listed(std::string_view id) const {
        return std::any_of(items_.begin(), items_.end(),
                           [&](const RouteScheduleItem& item) { return item.cubeId == id; });
    }

    bool skipOptionalCube(const RouteCubeNode& node) const {
        if (node.required) {
            return false;
        }
        if (progress_.skippedOptional.contains(node.cube)) {
            return true;
        }
        return passedOverByOutput(node.cube);
    }

    // Counts cubes in the subtree, so a sequence holding one cube is treated like the bare cube.
    // With several cubes the answer is false, and expand or branchHead then judges each cube by
    // itself.
    bool skipOptionalNode(const RouteOptionalNode& node) const {
        std::vector<std::string> ids;
        collectIds(node.child.get(), ids);
        // Only an optional node around a single cube can be passed over by itself.
        if (ids.size() != 1) {
            return false;
        }
        const std::string& id = ids.front();
        if (progress_.skippedOptional.contains(id)) {
            return true;
        }
        if (!scheduledOnOs(id)) {
            return true;
        }
        return passedOverByOutput(id);
    }

    // An optional cube whose output is already there is passed over, unless it needs Next to
    // finish or the user went back to it: a reopened cube is offered until it is finished again,
    // or going back to it would show nothing.
    bool passedOverByOutput(std::string_view id) const {
        if (cubeRequiresManualAdvance(id) || progress_.reopenedCubes.contains(id)) {
            return false;
        }
        return outputPresent(id);
    }

    // Returns nothing: a caller learns whether the node had open work by whether items_ grew.
    void expand(const RouteNode& node, const std::string& path) {
        if (const auto* cube = node.as<RouteCubeNode>()) {
            // A postponed cube adds nothing, so an enclosing sequence moves on. In a sequence A,
            // B, C with A done and B postponed, C is offered and build appends B after it.
            if (postponedAndOpen(cube->cube)) {
                return;
            }
            if (scheduledOnOs(cube->cube) && !skipOptionalCube(*cube) && !done(cube->cube)) {
                RouteScheduleItem item = plainItem(cube->cube);
                item.mode = cube->mode;
                item.required = cube->required;
                items_.push_back(std::move(item));
            }
        } else if (const auto* seq = node.as<RouteSequenceNode>()) {
            // A sequence offers only its first step that still has open work.
            for (std::size_t i = 0; i < seq->steps.size(); ++i) {
                const std::size_t before = items_.size();
                if (seq->steps[i]) {
                    // The index counts finished and null steps too. With steps 0 and 1 done, step
                    // 2 of a root sequence is still "r/2", so a pick recorded there is still
                    // found.
                    expand(*seq->steps[i], path + "/" + std::to_string(i));
                }
                if (items_.size() > before) {
                    break;
                }
            }
        } else if (const auto* par = node.as<RouteParallelNode>()) {
            if (par->pick == RouteParallelPick::allRemaining) {
                expandForkJoin(*par, path);
            } else {
                expandParallel(*par, path);
            }
        } else if (const auto* opt = node.as<RouteOptionalNode>()) {
            if (opt->child && !skipOptionalNode(*opt)) {
                expand(*opt->child, path + "/o");
            }
        }
    }

    // Works on single cubes, not on branches: an option that is a sequence of A and B beside a
    // cube C gives the candidates A, B and C. With two or more open and no pick recorded, it
    // appends one choice item; otherwise it appends an item for each open cube.
    void expandParallel(const RouteParallelNode& node, const std::string& path) {
        std::vector<std::string> ids;
        for (const RouteNodePtr& option : node.options) {
            collectIds(option.get(), ids);
        }
        std::vector<std::string> openIds;
        for (const std::string& id : ids) {
            if (open(id)) {
                openIds.push_back(id);
            }
        }
        if (openIds.empty()) {
            return;
        }
        const std::string* pick = progress_.parallelPicks.find(path);
        if (pick == nullptr && openIds.size() >= 2) {
            RouteScheduleItem item = plainItem(openIds.front());
            item.parallelPath = path;
            item.choice = true;
            item.options = std::move(openIds);
            items_.push_back(std::move(item));
            return;
        }
        // With A, B, C open and B picked, the order is B, A, C. Once B is done the pick is no
        // longer among the open cubes, so A, C follow in tree order, and no new choice is offered
        // because a pick is on record.
        std::vector<std::string> ordered;
        if (pick != nullptr && contains(openIds, *pick)) {
            ordered.push_back(*pick);
            for (const std::string& id : openIds) {
                if (id != *pick) {
                    ordered.push_back(id);
                }
            }
        } else {
            ordered = openIds;
        }
        const bool allOptional =
            std::all_of(node.options.begin(), node.options.end(),
                        [](const RouteNodePtr& option) { return nodeIsOptional(option.get()); });
        // The condition is the whole `&&` expression. minRequired counts only when two or more
        // cubes are open and every option may be left out, and then only as above zero or not;
        // otherwise, as with one cube left, the items are required.
        const bool required = openIds.size() >= 2 && allOptional ? node.minRequired > 0 : true;
        for (const std::string& id : ordered) {
            RouteScheduleItem item = plainItem(id);
            // The flat id list has lost the nodes, so the mode is looked up again; for a cube in
            // several options the first one decides.
            for (const RouteNodePtr& option : node.options) {
                if (const RouteCubeNode* found = findCubeNode(option.get(), id)) {
                    item.mode = found->mode;
                    break;
                }
            }
            item.required = required;
            item.parallelPath = path;
            items_.push_back(std::move(item));
        }
    }

    // Takes at most one head from each branch. With the branches A then B, and C alone, and A
    // done, the heads are B and C; both carry this path and the options B, C.
    void expandForkJoin(const RouteParallelNode& node, const std::string& path) {
        RouteSchedule heads;
        for (const RouteNodePtr& option : node.options) {
            if (auto head = branchHead(option.get())) {
                RouteScheduleItem item = plainItem(std::move(head->cubeId));
                item.mode = head->mode;
                // Judged by the whole branch, not by the head's own flag: in a sequence of
                // optional A and required B, the head A is marked required because the branch
                // cannot be left out.
                item.required = !nodeIsOptional(option.get());
                item.parallelPath = path;
                item.forkJoin = true;
                heads.push_back(std::move(item));
            }
        }
        // The join needs no state of its own: while a branch has an open head the node lists
        // it, so an enclosing sequence waits here.
        std::vector<std::string> headIds;
        // Each head carries the ids of all heads, known only after the loop above, hence the
        // second pass.
        headIds.reserve(heads.size());
        for (const RouteScheduleItem& head : heads) {
            headIds.push_back(head.cubeId);
        }
        for (RouteScheduleItem& head : heads) {
            head.options = headIds;
            items_.push_back(std::move(head));
        }
    }

    // Applies the same cube tests as expand but returns the first open cube instead of appending
    // it. An empty result drops the branch from the fork; when every branch is empty, an enclosing
    // sequence goes on to its next step.
    std::optional<BranchHead> branchHead(const RouteNode* node) const {
        if (node == nullptr) {
            return std::nullopt;
        }
        if (const auto* cube = node->as<RouteCubeNode>()) {
            if (postponedAndOpen(cube->cube)) {
                return std::nullopt;
            }
            if (scheduledOnOs(cube->cube) && !skipOptionalCube(*cube) && !done(cube->cube)) {
                return BranchHead{cube->cube, cube->mode};
            }
            return std::nullopt;
        }
        if (const auto* opt = node->as<RouteOptionalNode>()) {
            return skipOptionalNode(*opt) ? std::nullopt : branchHead(opt->child.get());
        }
        const std::vector<RouteNodePtr>* children = nullptr;
        if (const auto* seq = node->as<RouteSequenceNode>()) {
            children = &seq->steps;
        } else if (const auto* par = node->as<RouteParallelNode>()) {
            // A parallel node inside a branch is not forked again: its first open option leads.
            children = &par->options;
        }
        for (const RouteNodePtr& child : *children) {
            if (auto head = branchHead(child.get())) {
                return head;
            }
        }
        return std::nullopt;
    }

    const ScenarioContext& context_;
    const ScenarioProgress& progress_;
    const ScenarioRegistry& registry_;
    RouteSchedule items_;
};

}  // namespace

RouteSchedule buildRouteSchedule(const ScenarioContext& context, const ScenarioProgress& progress,
                                 const ScenarioRegistry& registry, const ScenarioDef& scenario) {
    return ScheduleBuilder(context, progress, registry).build(scenario);
}

RouteSchedule forkJoinOpenHeads(const RouteSchedule& schedule,
                                const std::optional<std::string>& parallelPath) {
    std::optional<std::string> path = parallelPath;
    if (!path) {
        const auto first =
            std::find_if(schedule.begin(), schedule.end(),
                         [](const RouteScheduleItem& item) { return item.forkJoin; });
        if (first == schedule.end()) {
            return {};
        }
        path = first->parallelPath;
    }
    RouteSchedule out;
    for (const RouteScheduleItem& item : schedule) {
        // Items of a pick-one node have a parallelPath as well, so the path alone would not tell
        // fork heads apart.
        if (item.forkJoin && item.parallelPath == path) {
            out.push_back(item);
        }
    }
    return out;
}

// Changes a copy and leaves `progress` as it was. `path` must be the parallelPath of the choice
// item, or expandParallel will not find the pick. Picking A from A, B, C with C completed defers B
// only; the next build lists A, then B through the parallel node, and listed() keeps the deferral
// from adding B twice.
ScenarioProgress applyParallelPick(const ScenarioProgress& progress, std::string_view pickedId,
                                   std::string_view path,
                                   const std::vector<std::string>& optionIds) {
    ScenarioProgress out = progress;
    for (const std::string& id : optionIds) {
        // Checks the list being grown, so an id repeated in `optionIds` or deferred by an earlier
        // pick is added once.
        if (id != pickedId && !contains(out.deferredCubes, id) &&
            !progress.completedCubes.contains(id) && !progress.skippedOptional.contains(id)) {
            out.deferredCubes.push_back(id);
        }
    }
    out.parallelPicks.set(std::string(path), std::string(pickedId));
    return out;
}

std::vector<std::string> collectRouteCubeIds(const RouteNode& node) {
    std::vector<std::string> out;
    collectIds(&node, out);
    return out;
}

bool cubeIsOptionalInRoute(const RouteNode& route, std::string_view cubeId) {
    return optionalInRoute(&route, cubeId, false);
}

}  // namespace korvalt
