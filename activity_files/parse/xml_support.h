#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "activity_files/models/gpx_extension_node.h"

namespace korvalt {

// Elements below this depth are dropped when a subtree is copied or its text gathered, so a
// hostile file cannot exhaust the stack or the memory.
inline constexpr int kMaxXmlDepth = 256;

// How reading a text into an XML tree went.
enum class XmlLoadStatus {
    ok,
    syntaxError,   // malformed markup, no root element or a second one
    nestingError,  // an end tag that does not match its start tag, an element left open
};

struct XmlLoadOutcome {
    XmlLoadStatus status = XmlLoadStatus::ok;
    std::string message;  // the parser's message, for the two errors
};

// Reads UTF-8 text into `document`. External entities are never resolved and DTD entities never
// expanded; the document type declaration is skipped.
XmlLoadOutcome loadXmlDocument(pugi::xml_document& document, std::string_view text);
// The same, parsing inside `text`, which the parser overwrites and which must outlive the
// document; the outcome is the same as for a copy of the text.
XmlLoadOutcome loadXmlDocumentInPlace(pugi::xml_document& document, std::span<char> text);

// The part of a qualified name after the first ":", unless the ":" is the first character.
std::string_view xmlLocalName(std::string_view qualifiedName);
std::optional<std::string_view> xmlPrefix(std::string_view qualifiedName);

inline std::string_view localNameOf(const pugi::xml_node& node) {
    return xmlLocalName(node.name());
}

// All text below the element (text and character data of every descendant, in document order),
// trimmed. Returns a view into the tree when one text node holds it all, else into `scratch`.
std::string_view xmlTextBelow(const pugi::xml_node& element, std::string& scratch);

// The element with its attributes, own trimmed text and child elements, as an extension node.
GpxExtensionNode extensionNodeFromXml(const pugi::xml_node& element);

}  // namespace korvalt
