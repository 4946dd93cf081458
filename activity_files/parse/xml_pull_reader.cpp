/*
 * Walks one buffer with a single position, pos_, and gives one node per call of next(), which
 * alternates readText() and readMarkup() until one has something to report. Names and unchanged
 * values are views of the caller's buffer; changed ones live in decoded_ or textBuffer_, which
 * later calls overwrite. The stack open_ replaces recursion: start tags push, end tags pop, and
 * tag matching, depth and the white-space rule read it. Markup errors stop the reader in fail(),
 * while faults such as text outside the root wait for finish().
 */
#include "activity_files/parse/xml_pull_reader.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/text.h"

namespace korvalt {

namespace {

// Character classes of XML markup, for bytes of UTF-8 text: every byte of a multi-byte sequence
// may be part of a name.
enum : std::uint8_t {
    kXmlSpace = 1,        // space, tab, line feed, carriage return
    kXmlStartSymbol = 2,  // may begin a name: letters, "_", ":" and bytes from 0x80
    kXmlSymbol = 4,       // may continue a name: those, digits, "-" and "."
    kXmlTextStop = 8,     // ends a run of plain text: "<", "&", carriage return
};

// The classes are bits, so one byte can hold several: "a" gets 2 and 4, a carriage return 1 and 8.
// NUL gets none, and since at() gives NUL past the end, loops that test a class through at() stop
// there without a bounds check of their own.
constexpr std::array<std::uint8_t, 256> makeXmlCharClasses() {
    std::array<std::uint8_t, 256> t{};
    for (int c : {' ', '\t', '\n', '\r'}) {
        t[static_cast<std::size_t>(c)] |= kXmlSpace;
    }
    for (int c = 0; c < 256; ++c) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (letter || c == '_' || c == ':' || c >= 0x80) {
            t[static_cast<std::size_t>(c)] |= kXmlStartSymbol | kXmlSymbol;
        }
        if ((c >= '0' && c <= '9') || c == '-' || c == '.') {
            t[static_cast<std::size_t>(c)] |= kXmlSymbol;
        }
    }
    for (int c : {'<', '&', '\r'}) {
        t[static_cast<std::size_t>(c)] |= kXmlTextStop;
    }
    return t;
}

constexpr std::array<std::uint8_t, 256> kXmlCharClasses = makeXmlCharClasses();

bool isXmlClass(char c, std::uint8_t cls) {
    return (kXmlCharClasses[static_cast<unsigned char>(c)] & cls) != 0;
}

// The bytes the tree parser writes for a character reference: any number, as UTF-8 of up to four
// bytes, a number beyond the Unicode range cut to the bits that fit.
void appendReferencedCharacter(std::string& out, std::uint32_t ch) {
    // For U+20AC the third branch writes E2 82 AC. Number 0 writes a real NUL byte, and readText()
    // and readAttributeValue() cut their result there afterwards.
    if (ch < 0x80) {
        out += static_cast<char>(ch);
    } else if (ch < 0x800) {
        out += static_cast<char>(0xC0 | (ch >> 6));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
        out += static_cast<char>(0xE0 | (ch >> 12));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (ch >> 18));
        out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    }
}

// The tree parser's wording of each error.
const char* describeXmlError(int status) {
    // Indexed by the value of Status, so the texts must stay in the order of that enum: badPi is 1
    // and picks the second, endElementMismatch is 8 and picks the last.
    static constexpr const char* kTexts[] = {
        "Could not determine tag type",
        "Error parsing document declaration/processing instruction",
        "Error parsing comment",
        "Error parsing CDATA section",
        "Error parsing document type declaration",
        "Error parsing start element tag",
        "Error parsing element attribute",
        "Error parsing end element tag",
        "Start-end tags mismatch",
    };
    return kTexts[status];
}

// A string cut at its first NUL, as a C string reads it.
void cutXmlTextAtNul(std::string& s) {
    if (const void* nul = std::memchr(s.data(), 0, s.size())) {
        s.resize(static_cast<std::size_t>(static_cast<const char*>(nul) - s.data()));
    }
}

}  // namespace

// Nothing is copied here: names, plain values and plain text are later returned as views of this
// text, so its buffer must outlive the reader and those views.
XmlPullReader::XmlPullReader(std::string_view text)
    : data_(text.data()), size_(text.size()), end_(text.size()) {
    // The tree parser reads a NUL-terminated copy: a NUL byte ends the input there.
    if (const void* nul = std::memchr(data_, 0, size_)) {
        end_ = static_cast<std::size_t>(static_cast<const char*>(nul) - data_);
    }
    if (startsWith(0, "\xEF\xBB\xBF")) {
        pos_ = 3;
    }
}

std::optional<std::string_view> XmlPullReader::attribute(std::string_view name) const {
    for (const XmlAttribute& a : attributes_) {
        if (a.name == name) {
            return a.value;
        }
    }
    return std::nullopt;
}

// Records the error and stops the reader for good: with done_ and failed_ set, next() repeats
// Node::error and reads nothing more.
XmlPullReader::Node XmlPullReader::fail(Status status, std::size_t offset) {
    done_ = true;
    failed_ = true;
    // The tree parser reports an error on its terminator one byte back.
    if (offset > 0 && offset == size_) {
        // In a text of 10 bytes an error at 10 is reported at 9. If a NUL ended the input at 6, an
        // error there stays 6, since size_ is still 10.
        --offset;
    }
    outcome_.status = status == Status::endElementMismatch ? XmlLoadStatus::nestingError
                                                           : XmlLoadStatus::syntaxError;
    outcome_.message = std::string(describeXmlError(static_cast<int>(status))) + " at offset " +
                       std::to_string(static_cast<long long>(offset));
    return Node::error;
}

XmlPullReader::Node XmlPullReader::finish() {
    // Elements still open at the end of the input are a nesting error, which takes precedence over
    // a document-level fault noted earlier.
    if (!open_.empty()) {
        return fail(Status::endElementMismatch, end_);
    }
    done_ = true;
    // These faults return Node::end and leave failed_ unset, so a caller has to look at outcome()
    // after end as well.
    if (documentFault_) {
        outcome_.status = XmlLoadStatus::syntaxError;
        outcome_.message = *documentFault_;
    } else if (roots_ != 1) {
        outcome_.status = XmlLoadStatus::syntaxError;
        outcome_.message = roots_ == 0 ? "No root element" : "More than one root element";
    }
    return Node::end;
}

// Blank text, such as an empty CDATA section, is no fault, but it does count as a node, so an XML
// declaration after it is misplaced.
void XmlPullReader::noteDocumentNode(bool blankText) {
    // Checked as the tree parser's result is checked: in document order, the first fault wins.
    if (!documentFault_ && !blankText) {
        documentFault_ = "Text outside the root element";
    }
    documentHasChild_ = true;
}

XmlPullReader::Node XmlPullReader::next() {
    if (done_) {
        return failed_ ? Node::error : Node::end;
    }
    // An empty-element tag gives two nodes. Its element stays on open_ between the two calls, so
    // depth() counts it as it would for a separate start and end tag.
    if (pendingEnd_) {
        pendingEnd_ = false;
        name_ = open_.back().name;
        open_.pop_back();
        return Node::endElement;
    }
    // Comments, instructions, dropped white space and document-level text come back as no node,
    // and the loop moves on; a long run of them costs no stack.
    while (true) {
        if (pos_ >= end_) {
            return finish();
        }
        std::optional<Node> node;
        if (data_[pos_] == '<') {
            ++pos_;
            node = readMarkup();
        } else {
            node = readText();
        }
        if (node) {
            return *node;
        }
    }
}

// The depth counts the element just started, so only its own end brings the stack below it.
// Started at depth 3, a child's end goes from 4 to 3 and is passed over, and the element's own end
// leaves 2.
bool XmlPullReader::skipElement() {
    const std::size_t depth = open_.size();
    while (true) {
        switch (next()) {
            case Node::endElement:
                if (open_.size() < depth) {
                    return true;
                }
                break;
            case Node::end:
            case Node::error:
                return false;
            default:
                break;
        }
    }
}

std::optional<XmlPullReader::Node> XmlPullReader::readMarkup() {
    const char c = at(pos_);
    if (isXmlClass(c, kXmlStartSymbol)) {
        return readStartTag();
    }
    if (c == '/') {
        ++pos_;
        return readEndTag();
    }
    if (c == '?') {
        return readQuestion();
    }
    if (c == '!') {
        return readExclamation();
    }
    return fail(Status::unrecognizedTag, pos_);
}

XmlPullReader::Node XmlPullReader::readStartTag() {
    const std::size_t begin = pos_;
    while (isXmlClass(at(pos_), kXmlSymbol)) {
        ++pos_;
    }
    const std::string_view name(data_ + begin, pos_ - begin);
    // A start tag with nothing open is a root, only counted here and judged in finish(). Inside an
    // element, the mark on the parent makes readText() drop white space that follows.
    if (open_.empty()) {
        ++roots_;
        documentHasChild_ = true;
    } else {
        open_.back().hasChild = true;
    }
    attributes_.clear();
    const char ch = at(pos_);
    bool selfClosing = false;
    if (ch == '>') {
        ++pos_;
    } else if (isXmlClass(ch, kXmlSpace)) {
        ++pos_;
        Status status{};
        std::size_t offset = 0;
        if (!readAttributes(selfClosing, status, offset)) {
            return fail(status, offset);
        }
    } else if (ch == '/') {
        ++pos_;
        if (at(pos_) != '>') {
            return fail(Status::badStartElement, pos_);
        }
        ++pos_;
        selfClosing = true;
    } else if (pos_ >= end_) {
        return fail(Status::badStartElement, pos_);
    } else {
        return fail(Status::badStartElement, pos_ + 1);
    }
    open_.push_back(OpenElement{name, false});
    name_ = name;
    pendingEnd_ = selfClosing;
    return Node::startElement;
}

// Notes the values as offsets in pending_ first and turns them into views at the end. It appends
// to attributes_, so callers clear that beforehand; on failure nothing is appended, and status and
// offset go back for the caller to pass to fail().
bool XmlPullReader::readAttributes(bool& selfClosing, Status& status, std::size_t& offset) {
    const auto skipSpaces = [&] {
        while (isXmlClass(at(pos_), kXmlSpace)) {
            ++pos_;
        }
    };
    const auto failWith = [&](Status s, std::size_t at) {
        status = s;
        offset = at;
        return false;
    };
    pending_.clear();
    decoded_.clear();
    while (true) {
        skipSpaces();
        const char c = at(pos_);
        if (isXmlClass(c, kXmlStartSymbol)) {
            const std::size_t nameBegin = pos_;
            while (isXmlClass(at(pos_), kXmlSymbol)) {
                ++pos_;
            }
            PendingAttribute attribute;
            attribute.name = std::string_view(data_ + nameBegin, pos_ - nameBegin);
            char ch = at(pos_);
            ++pos_;
            if (isXmlClass(ch, kXmlSpace)) {
                skipSpaces();
                ch = at(pos_);
                ++pos_;
            }
            if (ch != '=') {
                return failWith(Status::badAttribute, pos_);
            }
            skipSpaces();
            const char quote = at(pos_);
            if (quote != '"' && quote != '\'') {
                return failWith(Status::badAttribute, pos_);
            }
            ++pos_;
            const std::size_t valueBegin = pos_;
            if (!readAttributeValue(quote, attribute)) {
                return failWith(Status::badAttribute, valueBegin);
            }
            pending_.push_back(attribute);
            // Two attributes need white space between them: a name that starts right after the
            // closing quote is refused.
            if (isXmlClass(at(pos_), kXmlStartSymbol)) {
                return failWith(Status::badAttribute, pos_);
            }
        } else if (c == '/') {
            ++pos_;
            if (at(pos_) != '>') {
                return failWith(Status::badStartElement, pos_);
            }
            ++pos_;
            selfClosing = true;
            break;
        } else if (c == '>') {
            ++pos_;
            break;
        } else {
            return failWith(Status::badStartElement, pos_);
        }
    }
    // Views into decoded_ only now that it has stopped growing.
    for (const PendingAttribute& p : pending_) {
        // With x="1" and y="a&amp;b", x is a range of the input, while y has begin 0 and size 3 in
        // decoded_, which holds a&b.
        const char* base = p.decoded ? decoded_.data() : data_;
        attributes_.push_back(XmlAttribute{p.name, std::string_view(base + p.begin, p.size)});
    }
    return true;
}

// Starts just after the opening quote and leaves pos_ just after the closing one. At the first
// character that needs a change, the part already passed is copied and the second loop goes on
// from there. False means the input ended before the quote.
bool XmlPullReader::readAttributeValue(char quote, PendingAttribute& out) {
    const std::size_t begin = pos_;
    // Plain values, by far the most common, are read where they lie.
    while (pos_ < end_) {
        const char c = at(pos_);
        if (c == quote) {
            out.begin = begin;
            out.size = pos_ - begin;
            ++pos_;
            return pos_ - 1 != slash_;  // the declaration's stand-in "/" is never a quote
        }
        // A view of the input would show "?" where the declaration reads "/", so a value that
        // spans slash_ is copied as well.
        if (c == '&' || c == '\t' || c == '\n' || c == '\r' || pos_ == slash_) {
            break;
        }
        ++pos_;
    }
    if (pos_ >= end_) {
        return false;
    }
    const std::size_t first = decoded_.size();
    decoded_.append(data_ + begin, pos_ - begin);
    bool referenced = false;
    while (pos_ < end_) {
        const char c = at(pos_);
        if (c == quote) {
            if (referenced) {
                // The cut works on a whole string, while decoded_ also holds the tag's earlier
                // values, so this value is taken out, cut and put back. A value written a&#0;b
                // ends as a.
                std::string tail = decoded_.substr(first);
                cutXmlTextAtNul(tail);
                decoded_.resize(first);
                decoded_ += tail;
            }
            out.begin = first;
            out.size = decoded_.size() - first;
            out.decoded = true;
            ++pos_;
            return true;
        }
        if (c == '\r') {
            decoded_ += ' ';
            ++pos_;
            if (at(pos_) == '\n') {
                ++pos_;
            }
        } else if (c == '\t' || c == '\n') {
            decoded_ += ' ';
            ++pos_;
        } else if (c == '&') {
            // The referenced character is appended as it is, so &#10; stays a line feed although a
            // written one becomes a space.
            decodeReference(pos_, decoded_);
            referenced = true;
        } else {
            decoded_ += c;
            ++pos_;
        }
    }
    return false;
}

std::optional<XmlPullReader::Node> XmlPullReader::readText() {
    const std::size_t mark = pos_;
    std::size_t s = pos_;
    while (s < end_ && isXmlClass(data_[s], kXmlSpace)) {
        ++s;
    }
    // Comments and instructions do not set hasChild, so white space between a comment and the end
    // tag can still be the element's whole content.
    const bool parentHasChild = open_.empty() ? documentHasChild_ : open_.back().hasChild;
    if (s >= end_ || data_[s] == '<') {
        // White space alone is kept only as the whole content of an element.
        const bool keep = s < end_ && at(s + 1) == '/' && !parentHasChild;
        // Two spaces between a start tag and its end tag are kept as text; the same spaces before
        // or after a child element are dropped.
        if (!keep) {
            pos_ = s;
            return std::nullopt;
        }
    }
    // Runs of plain text are read where they lie; a reference or a carriage return makes a copy.
    std::size_t p = mark;
    // The scan begins again at mark, not at s, so white space before the first other character
    // stays part of the text.
    while (p < end_ && !isXmlClass(data_[p], kXmlTextStop)) {
        ++p;
    }
    if (p >= end_ || data_[p] == '<') {
        text_ = std::string_view(data_ + mark, p - mark);
    } else {
        textBuffer_.assign(data_ + mark, p - mark);
        bool referenced = false;
        while (p < end_ && data_[p] != '<') {
            const char c = data_[p];
            if (c == '\r') {
                textBuffer_ += '\n';
                ++p;
                if (at(p) == '\n') {
                    ++p;
                }
            } else if (c == '&') {
                decodeReference(p, textBuffer_);
                referenced = true;
            } else {
                const std::size_t run = p;
                while (p < end_ && !isXmlClass(data_[p], kXmlTextStop)) {
                    ++p;
                }
                textBuffer_.append(data_ + run, p - run);
            }
        }
        // The input holds no NUL before end_, so only a reference can have made one.
        if (referenced) {
            cutXmlTextAtNul(textBuffer_);
        }
        text_ = textBuffer_;
    }
    // Text followed by a "<" that ends the input ends the reading there, as in the tree parser.
    pos_ = p + 1 == end_ ? end_ : p;
    if (open_.empty()) {
        noteDocumentNode(trimBlanks(text_).empty());
        return std::nullopt;
    }
    open_.back().hasChild = true;
    return Node::text;
}

// On entry pos is at the "&"; on return it is past what was consumed, at least that one character,
// so the callers' loops always move forward.
void XmlPullReader::decodeReference(std::size_t& pos, std::string& out) {
    // The tree parser's reading, to the byte: a reference it does not know, or one cut short,
    // stays as written up to the first character that does not fit, and reading goes on there.
    const std::size_t amp = pos;
    std::size_t s = amp + 1;
    const auto keepAsWritten = [&] {
        // For &amx; the match stops at x: &am is appended and pos is left at x, which the caller
        // then reads as plain text.
        out.append(data_ + amp, s - amp);
        pos = s;
    };
    const auto replaceBy = [&](char c) {
        // Here s is at the ";". The new character is not read again, so &amp;lt; becomes the text
        // &lt; and not "<".
        out += c;
        pos = s + 1;
    };
    switch (at(s)) {
        case '#': {
            std::uint32_t code = 0;
            char ch = 0;
            // Only a small x marks a hexadecimal number; with a capital one the decimal branch
            // finds no digit and keeps the reference as written.
            if (at(s + 1) == 'x') {
                s += 2;
                ch = at(s);
                if (ch == ';') {
                    return keepAsWritten();
                }
                for (;;) {
                    if (static_cast<unsigned>(ch - '0') <= 9) {
                        code = 16 * code + static_cast<std::uint32_t>(ch - '0');
                    } else if (static_cast<unsigned>((ch | ' ') - 'a') <= 5) {
                        // Setting the 0x20 bit folds capitals onto small letters, so C and c both
                        // give 12.
                        code = 16 * code + static_cast<std::uint32_t>((ch | ' ') - 'a' + 10);
                    } else if (ch == ';') {
                        break;
                    } else {
                        return keepAsWritten();
                    }
                    ch = at(++s);
                }
            } else {
                ch = at(++s);
                if (ch == ';') {
                    return keepAsWritten();
                }
                for (;;) {
                    if (static_cast<unsigned>(ch - '0') <= 9) {
                        // For &#65; the code goes 6, then 65. Long numbers wrap at 32 bits instead
                        // of failing: 4294967361 also ends as 65.
                        code = 10 * code + static_cast<std::uint32_t>(ch - '0');
                    } else if (ch == ';') {
                        break;
                    } else {
                        return keepAsWritten();
                    }
                    ch = at(++s);
                }
            }
            appendReferencedCharacter(out, code);
            pos = s + 1;
            return;
        }
        case 'a':
            ++s;
            if (at(s) == 'm') {
                // The && chain stops with s on the first character that does not match, and
                // keepAsWritten() relies on that position.
                if (at(++s) == 'p' && at(++s) == ';') {
                    return replaceBy('&');
                }
            } else if (at(s) == 'p') {
                if (at(++s) == 'o' && at(++s) == 's' && at(++s) == ';') {
                    return replaceBy('\'');
                }
            }
            return keepAsWritten();
        case 'g':
            if (at(++s) == 't' && at(++s) == ';') {
                return replaceBy('>');
            }
            return keepAsWritten();
        case 'l':
            if (at(++s) == 't' && at(++s) == ';') {
                return replaceBy('<');
            }
            return keepAsWritten();
        case 'q':
            if (at(++s) == 'u' && at(++s) == 'o' && at(++s) == 't' && at(++s) == ';') {
                return replaceBy('"');
            }
            return keepAsWritten();
        default:
            return keepAsWritten();
    }
}

XmlPullReader::Node XmlPullReader::readEndTag() {
    const std::size_t mark = pos_;
    if (open_.empty()) {
        return fail(Status::endElementMismatch, mark);
    }
    const std::string_view name = open_.back().name;
    std::size_t i = 0;
    while (isXmlClass(at(pos_), kXmlSymbol)) {
        // Names are compared byte by byte, case included. A longer end name fails here, a shorter
        // one at the check after the loop, and both are reported where the name begins.
        if (i >= name.size() || at(pos_) != name[i]) {
            return fail(Status::endElementMismatch, mark);
        }
        ++pos_;
        ++i;
    }
    if (i < name.size()) {
        return fail(Status::endElementMismatch, mark);
    }
    // White space may follow the name but not precede it: a space after "</" matches no name
    // character and is a mismatch.
    while (isXmlClass(at(pos_), kXmlSpace)) {
        ++pos_;
    }
    if (at(pos_) != '>') {
        return fail(Status::badEndElement, pos_);
    }
    ++pos_;
    name_ = name;
    open_.pop_back();
    return Node::endElement;
}

std::optional<XmlPullReader::Node> XmlPullReader::readQuestion() {
    ++pos_;  // the "?"
    const std::size_t target = pos_;
    if (!isXmlClass(at(pos_), kXmlStartSymbol)) {
        return fail(Status::badPi, pos_);
    }
    while (isXmlClass(at(pos_), kXmlSymbol)) {
        ++pos_;
    }
    if (pos_ >= end_) {
        return fail(Status::badPi, pos_);
    }
    // The name must be exactly three bytes, in capitals or small letters; xml-stylesheet is read
    // as one longer name, so it is an ordinary instruction.
    const bool declaration = pos_ - target == 3 && (data_[target] | ' ') == 'x' &&
                             (data_[target + 1] | ' ') == 'm' && (data_[target + 2] | ' ') == 'l';
    // The end of the instruction: the first "?>".
    const auto findEnd = [&](std::size_t from) {
        for (std::size_t s = from; s < end_; ++s) {
            if (at(s) == '?' && at(s + 1) == '>') {
                return s;
            }
        }
        return std::string_view::npos;
    };
    if (!declaration) {
        const std::size_t close = findEnd(pos_);
        if (close == std::string_view::npos) {
            return fail(Status::badPi, end_);
        }
        pos_ = close + 2;
        // Inside a declaration left open the tree parser goes on reading its attributes.
        if (!open_.empty() && open_.back().declaration) {
            bool selfClosing = false;
            Status status{};
            std::size_t offset = 0;
            attributes_.clear();
            if (!readAttributes(selfClosing, status, offset)) {
                return fail(status, offset);
            }
            if (selfClosing) {
                open_.pop_back();
            }
        }
        return std::nullopt;
    }
    // With an element open, a declaration stops the reading at once; at document level a late one
    // is only noted for finish().
    if (!open_.empty()) {
        return fail(Status::badPi, pos_);
    }
    // The declaration must be the document's first node.
    if (!documentFault_ && documentHasChild_) {
        documentFault_ = "Misplaced XML declaration";
    }
    // This makes a second declaration misplaced. Comments, other instructions and the document
    // type do not set it, so one of those before the declaration leaves no fault.
    documentHasChild_ = true;
    const char ch = at(pos_);
    ++pos_;
    if (ch == '?') {
        if (at(pos_) != '>') {
            return fail(Status::badPi, pos_);
        }
        ++pos_;
        return std::nullopt;
    }
    if (!isXmlClass(ch, kXmlSpace)) {
        return fail(Status::badPi, pos_);
    }
    while (isXmlClass(at(pos_), kXmlSpace)) {
        ++pos_;
    }
    const std::size_t close = findEnd(pos_);
    if (close == std::string_view::npos) {
        return fail(Status::badPi, end_);
    }
    // The tree parser writes "/" over the "?" of "?>" and reads the declaration's attributes as a
    // start tag's, to that "/>" or wherever they end.
    slash_ = close;
    bool selfClosing = false;
    Status status{};
    std::size_t offset = 0;
    attributes_.clear();
    // For a declaration that ends in version="1.0"?> the loop meets the "?" as "/" and then ">",
    // sets selfClosing, and the declaration is over with no node reported.
    if (!readAttributes(selfClosing, status, offset)) {
        return fail(status, offset);
    }
    // Left open, it makes later elements nested rather than roots, and if it is still open at the
    // end of the input, finish() reports a nesting error.
    if (!selfClosing) {
        // Ended by ">" alone, the declaration stays open, as an element would.
        open_.push_back(OpenElement{std::string_view(data_ + target, 3), false, true});
    }
    return std::nullopt;
}

std::optional<XmlPullReader::Node> XmlPullReader::readExclamation() {
    ++pos_;  // the "!"
    if (at(pos_) == '-') {
        ++pos_;
        if (at(pos_) != '-') {
            return fail(Status::badComment, pos_);
        }
        ++pos_;
        for (std::size_t s = pos_; s < end_; ++s) {
            if (data_[s] == '-' && at(s + 1) == '-' && at(s + 2) == '>') {
                pos_ = s + 3;
                return std::nullopt;
            }
        }
        return fail(Status::badComment, end_);
    }
    if (at(pos_) == '[') {
        for (const char c : std::string_view("CDATA[")) {
            if (at(++pos_) != c) {
                return fail(Status::badCdata, pos_);
            }
        }
        ++pos_;
        const std::size_t begin = pos_;
        std::size_t close = std::string_view::npos;
        bool carriageReturn = false;
        for (std::size_t s = begin; s < end_; ++s) {
            if (data_[s] == ']' && at(s + 1) == ']' && at(s + 2) == '>') {
                close = s;
                break;
            }
            carriageReturn = carriageReturn || data_[s] == '\r';
        }
        if (close == std::string_view::npos) {
            return fail(Status::badCdata, begin);
        }
        if (carriageReturn) {
            textBuffer_.clear();
            // Only line ends change in a CDATA section; an "&" stays as it is, and no reference is
            // decoded.
            for (std::size_t s = begin; s < close; ++s) {
                if (data_[s] == '\r') {
                    textBuffer_ += '\n';
                    if (s + 1 < close && data_[s + 1] == '\n') {
                        ++s;
                    }
                } else {
                    textBuffer_ += data_[s];
                }
            }
            text_ = textBuffer_;
        } else {
            text_ = std::string_view(data_ + begin, close - begin);
        }
        pos_ = close + 3;
        if (open_.empty()) {
            noteDocumentNode(trimBlanks(text_).empty());
            return std::nullopt;
        }
        // Unlike plain text, a section is reported even when it is empty or blank.
        open_.back().hasChild = true;
        return Node::cdata;
    }
    if (startsWith(pos_, "DOCTYPE")) {
        if (!open_.empty()) {
            return fail(Status::badDoctype, pos_ - 2);
        }
        if (!skipDoctype()) {
            return Node::error;
        }
        return std::nullopt;
    }
    return fail(Status::unrecognizedTag, pos_);
}

bool XmlPullReader::skipDoctype() {
    // From "<!DOCTYPE" to its ">", over nested declarations, quoted texts, comments, processing
    // instructions and ignored sections; nothing inside is read.
    std::size_t s = pos_ + 7;
    // Counts declarations open inside the document type. An element declaration raises it to 1 and
    // its ">" brings it back to 0; a ">" met at 0 ends the whole. Square brackets around the
    // internal subset pass as ordinary characters.
    std::size_t depth = 0;
    while (s < end_) {
        const char c = data_[s];
        if (c == '<' && at(s + 1) == '!' && at(s + 2) != '-') {
            if (at(s + 2) == '[') {
                // Sections open with "<![" and close with "]]>"; this counts the inner ones, so
                // only the close that matches the first opening ends the skipping.
                std::size_t nested = 0;
                s += 3;
                bool closed = false;
                while (s < end_) {
                    if (data_[s] == '<' && at(s + 1) == '!' && at(s + 2) == '[') {
                        s += 3;
                        ++nested;
                    } else if (data_[s] == ']' && at(s + 1) == ']' && at(s + 2) == '>') {
                        s += 3;
                        if (nested == 0) {
                            closed = true;
                            break;
                        }
                        --nested;
                    } else {
                        ++s;
                    }
                }
                if (!closed) {
                    fail(Status::badDoctype, std::min(s, end_));
                    return false;
                }
            } else {
                s += 2;
                ++depth;
            }
        } else if (c == '"' || c == '\'') {
            // A ">" or "<" in a quoted text must not count, so the scan jumps to the matching
            // quote; the other kind of quote may appear inside.
            const std::size_t close = s + 1 < end_ ? std::string_view(data_, end_).find(c, s + 1)
                                                   : std::string_view::npos;
            if (close == std::string_view::npos) {
                fail(Status::badDoctype, end_);
                return false;
            }
            s = close + 1;
        } else if (c == '<') {
            std::string_view terminator;
            if (at(s + 1) == '?') {
                s += 2;
                terminator = "?>";
            } else if (at(s + 1) == '!' && at(s + 2) == '-' && at(s + 3) == '-') {
                s += 4;
                terminator = "-->";
            } else {
                // Inside the document type "<" is accepted only with "?" or "!" after it; a "<!-"
                // without its second dash ends here too.
                fail(Status::badDoctype, s);
                return false;
            }
            const std::size_t close = std::string_view(data_, end_).find(terminator, s);
            if (close == std::string_view::npos) {
                fail(Status::badDoctype, end_);
                return false;
            }
            s = close + terminator.size();
        } else if (c == '>') {
            if (depth == 0) {
                pos_ = s + 1;
                return true;
            }
            --depth;
            ++s;
        } else {
            ++s;
        }
    }
    fail(Status::badDoctype, s);
    return false;
}

}  // namespace korvalt
