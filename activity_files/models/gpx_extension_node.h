#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvalt {

// Name/value texts in the order they were met (element attributes, descriptive child elements).
using TextAttributes = std::vector<std::pair<std::string, std::string>>;

// Sets `key` to `value`: a later value replaces an earlier one in its place.
void setTextAttribute(TextAttributes& attributes, std::string key, std::string value);

// The value under `key`, or null.
const std::string* findTextAttribute(const TextAttributes& attributes, const std::string& key);

// One XML element kept from an extension block of a GPX or TCX file, with its subtree.
struct GpxExtensionNode {
    std::string name{};  // local name
    std::optional<std::string> prefix{};
    TextAttributes attributes{};        // keyed by the name as written, prefix included
    std::optional<std::string> text{};  // own trimmed text children joined; none when none
    std::vector<GpxExtensionNode> children{};

    friend bool operator==(const GpxExtensionNode&, const GpxExtensionNode&) = default;
};

}  // namespace korvalt
