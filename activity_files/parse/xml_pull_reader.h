#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "activity_files/parse/xml_support.h"

namespace korvalt {

// One attribute of a start tag: its name as written and its value with references replaced and
// each tab, line break and carriage return turned into a space.
struct XmlAttribute {
    std::string_view name;
    std::string_view value;
};

// Reads XML text one node at a time, holding no tree: a long activity file is read in one pass
// over its own buffer, and what the reader keeps is the caller's business.
//
// It reads what loadXmlDocument reads, the same way: the five predefined references and character
// references are replaced and other references kept as written; line ends become "\n"; comments,
// processing instructions and the document type declaration are skipped, and no entity of a DTD
// is ever expanded; text of white space alone is dropped unless it is all an element holds; the
// input ends at its first NUL byte. It refuses what that tree parser refuses, with the same
// split between syntax and nesting errors and the same messages. Elements may nest to any depth:
// nothing here recurses.
//
// The caller asks for nodes with next() until it returns end or error. A document-level fault
// (text outside the root, a misplaced declaration, no root or a second one) is reported only at
// the end, and only when the markup itself is sound, as the tree parser's check after loading.
class XmlPullReader {
  public:
    enum class Node {
        startElement,  // name(), attributes(); an empty-element tag is followed by its endElement
        endElement,    // name()
        text,          // text(): character text, never white space alone unless all there is
        cdata,         // text(): a CDATA section
        end,           // the document is read; outcome() says whether it was sound
        error,         // outcome() holds the error; nothing more is read
    };

    explicit XmlPullReader(std::string_view text);

    Node next();

    // Of the last start or end tag.
    std::string_view name() const { return name_; }
    std::string_view localName() const { return xmlLocalName(name_); }
    // Of the last start tag; valid until the next call of next().
    const std::vector<XmlAttribute>& attributes() const { return attributes_; }
    // The first attribute of that name, as written.
    std::optional<std::string_view> attribute(std::string_view name) const;
    // Of the last text or CDATA node; valid until the next call of next(). Cut at a NUL that a
    // character reference made, as the tree parser's strings are.
    std::string_view text() const { return text_; }
    // Elements open, counting the one just started and not the one just ended.
    std::size_t depth() const { return open_.size(); }

    // After a start tag: reads past the element's end. False when an error came first.
    bool skipElement();

    // Sound after end; the error after error, and for end a document-level fault.
    const XmlLoadOutcome& outcome() const { return outcome_; }

  private:
    struct OpenElement {
        std::string_view name;
        bool hasChild = false;     // a node was kept inside it, for the white-space rule
        bool declaration = false;  // an XML declaration that ">" alone ended
    };
    struct PendingAttribute {
        std::string_view name;
        std::size_t begin = 0;  // of the value: in the input, or in decoded_ when decoded
        std::size_t size = 0;
        bool decoded = false;
    };
    enum class Status : std::uint8_t {
        unrecognizedTag,
        badPi,
        badComment,
        badCdata,
        badDoctype,
        badStartElement,
        badAttribute,
        badEndElement,
        endElementMismatch,
    };

    Node fail(Status status, std::size_t offset);
    Node finish();
    std::optional<Node> readMarkup();
    Node readStartTag();
    Node readEndTag();
    // Attributes up to ">" or "/>". Fills attributes_.
    bool readAttributes(bool& selfClosing, Status& status, std::size_t& offset);
    bool readAttributeValue(char quote, PendingAttribute& out);
    std::optional<Node> readText();
    std::optional<Node> readQuestion();
    std::optional<Node> readExclamation();
    bool skipDoctype();
    void noteDocumentNode(bool blankText);
    void decodeReference(std::size_t& pos, std::string& out);

    char at(std::size_t pos) const {
        return pos < end_ ? (pos == slash_ ? '/' : data_[pos]) : '\0';
    }
    bool startsWith(std::size_t pos, std::string_view s) const {
        return pos <= end_ && end_ - pos >= s.size() &&
               std::string_view(data_ + pos, s.size()) == s;
    }

    const char* data_;
    std::size_t size_;
    std::size_t end_;  // the input ends here: at its first NUL byte, else at its end
    // Where the declaration's "?>" stands, read from then on as "/>".
    std::size_t slash_ = std::string_view::npos;
    std::size_t pos_ = 0;

    std::vector<OpenElement> open_;
    bool pendingEnd_ = false;  // an empty-element tag's end is still to be reported
    std::string_view name_;
    std::vector<XmlAttribute> attributes_;
    std::vector<PendingAttribute> pending_;
    std::string_view text_;
    std::string decoded_;  // attribute values with references
    std::string textBuffer_;

    // Document-level state for the check at the end.
    bool documentHasChild_ = false;
    int roots_ = 0;
    std::optional<std::string> documentFault_;
    bool done_ = false;
    bool failed_ = false;
    XmlLoadOutcome outcome_;
};

}  // namespace korvalt
