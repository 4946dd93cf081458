#include "activity_files/parse/xml_support.h"

#include "base/text.h"

namespace korvalt {

namespace {

bool isText(const pugi::xml_node& n) {
    return n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata;
}

void fillExtensionNode(const pugi::xml_node& element, GpxExtensionNode& out, int depth) {
    const std::string_view qualified = element.name();
    out.name = std::string(xmlLocalName(qualified));
    if (const auto prefix = xmlPrefix(qualified)) {
        out.prefix = std::string(*prefix);
    }
    for (const auto& attribute : element.attributes()) {
        out.attributes.emplace_back(attribute.name(), attribute.value());
    }
    std::optional<std::string> text;
    for (const auto& child : element.children()) {
        if (child.type() == pugi::node_pcdata) {
            const std::string_view piece = trimBlanks(child.value());
            if (!piece.empty()) {
                if (!text) {
                    text.emplace();
                }
                text->append(piece);
            }
        } else if (child.type() == pugi::node_element && depth < kMaxXmlDepth) {
            fillExtensionNode(child, out.children.emplace_back(), depth + 1);
        }
    }
    out.text = std::move(text);
}

// The default flags neither read the DTD nor expand entities other than the five built-in ones
// and character references. A white-space-only text is kept when it is an element's only child,
// so <name> </name> reads as an empty text and not as no text. Text and declarations outside
// the root are kept only to be refused by checkedOutcome.
constexpr unsigned kParseFlags = pugi::parse_default | pugi::parse_ws_pcdata_single |
                                 pugi::parse_fragment | pugi::parse_declaration;

XmlLoadOutcome checkedOutcome(const pugi::xml_document& document,
                              const pugi::xml_parse_result& result) {
    XmlLoadOutcome outcome;
    if (!result) {
        outcome.message = std::string(result.description()) + " at offset " +
                          std::to_string(static_cast<long long>(result.offset));
        outcome.status = result.status == pugi::status_end_element_mismatch
                             ? XmlLoadStatus::nestingError
                             : XmlLoadStatus::syntaxError;
        return outcome;
    }
    int roots = 0;
    for (const auto& child : document.children()) {
        if (child.type() == pugi::node_element) {
            ++roots;
        } else if (isText(child) && !trimBlanks(child.value()).empty()) {
            outcome.status = XmlLoadStatus::syntaxError;
            outcome.message = "Text outside the root element";
            return outcome;
        } else if (child.type() == pugi::node_declaration && child != document.first_child()) {
            outcome.status = XmlLoadStatus::syntaxError;
            outcome.message = "Misplaced XML declaration";
            return outcome;
        }
    }
    if (roots != 1) {
        outcome.status = XmlLoadStatus::syntaxError;
        outcome.message = roots == 0 ? "No root element" : "More than one root element";
    }
    return outcome;
}

}  // namespace

XmlLoadOutcome loadXmlDocument(pugi::xml_document& document, std::string_view text) {
    return checkedOutcome(
        document, document.load_buffer(text.data(), text.size(), kParseFlags, pugi::encoding_utf8));
}

XmlLoadOutcome loadXmlDocumentInPlace(pugi::xml_document& document, std::span<char> text) {
    return checkedOutcome(document, document.load_buffer_inplace(text.data(), text.size(),
                                                                 kParseFlags, pugi::encoding_utf8));
}

std::string_view xmlLocalName(std::string_view qualifiedName) {
    const std::size_t colon = qualifiedName.find(':');
    if (colon == std::string_view::npos || colon == 0) {
        return qualifiedName;
    }
    return qualifiedName.substr(colon + 1);
}

std::optional<std::string_view> xmlPrefix(std::string_view qualifiedName) {
    const std::size_t colon = qualifiedName.find(':');
    if (colon == std::string_view::npos || colon == 0) {
        return std::nullopt;
    }
    return qualifiedName.substr(0, colon);
}

std::string_view xmlTextBelow(const pugi::xml_node& element, std::string& scratch) {
    const pugi::xml_node first = element.first_child();
    if (!first) {
        return {};
    }
    if (isText(first) && !first.next_sibling()) {
        return trimBlanks(first.value());
    }
    // Walks the subtree without recursion, going no deeper than kMaxXmlDepth levels.
    scratch.clear();
    pugi::xml_node node = first;
    int depth = 1;
    while (node && depth > 0) {
        if (isText(node)) {
            scratch.append(node.value());
        }
        if (node.type() == pugi::node_element && node.first_child() && depth < kMaxXmlDepth) {
            node = node.first_child();
            ++depth;
            continue;
        }
        while (depth > 0 && !node.next_sibling()) {
            node = node.parent();
            --depth;
        }
        if (depth > 0) {
            node = node.next_sibling();
        }
    }
    return trimBlanks(scratch);
}

GpxExtensionNode extensionNodeFromXml(const pugi::xml_node& element) {
    GpxExtensionNode node;
    fillExtensionNode(element, node, 1);
    return node;
}

}  // namespace korvalt
