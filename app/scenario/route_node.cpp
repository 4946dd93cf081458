#include "app/scenario/route_node.h"

#include "core/models/work_mode.h"

namespace korvalt {

namespace {

std::vector<RouteNodePtr> readNodeList(const Json& object, std::string_view key) {
    const Json& list = json::require(object, key);
    if (!list.is_array()) {
        json::throwTypeError(key, "a list of route nodes");
    }
    std::vector<RouteNodePtr> out;
    out.reserve(list.size());
    for (const Json& item : list) {
        out.push_back(RouteNode::fromJson(item));
    }
    return out;
}

std::string typeText(const Json* type) {
    if (type == nullptr) {
        return "null";
    }
    return type->is_string() ? type->get<std::string>() : type->dump();
}

}  // namespace

RouteNodePtr RouteNode::fromJson(const Json& json) {
    json::requireObject(json, "a route node");
    const Json* type = json::find(json, "type");
    const std::string name = type != nullptr && type->is_string() ? type->get<std::string>() : "";
    if (name == "sequence") {
        return std::make_shared<const RouteNode>(
            RouteNode{RouteSequenceNode{readNodeList(json, "steps")}});
    }
    if (name == "cube") {
        RouteCubeNode node;
        node.cube = json::requireString(json, "cube");
        node.mode = WorkModeX::parseStored(json::optionalString(json, "mode"));
        node.required = json::optionalBool(json, "required").value_or(true);
        return std::make_shared<const RouteNode>(RouteNode{std::move(node)});
    }
    if (name == "parallel") {
        RouteParallelNode node;
        node.options = readNodeList(json, "options");
        node.minRequired = json::optionalInteger<int>(json, "minRequired").value_or(1);
        // Compared exactly: "allremaining" is not a fork.
        node.pick = json::optionalString(json, "pick") == "allRemaining"
                        ? RouteParallelPick::allRemaining
                        : RouteParallelPick::one;
        return std::make_shared<const RouteNode>(RouteNode{std::move(node)});
    }
    if (name == "optional") {
        const Json& child = json::require(json, "child");
        return std::make_shared<const RouteNode>(RouteNode{RouteOptionalNode{fromJson(child)}});
    }
    throw FormatError("Unknown route node: " + typeText(type));
}

}  // namespace korvalt
