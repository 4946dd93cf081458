#include "app/services/qt/ini_text.h"

#include <QChar>

#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace korvalt {

namespace {

// ---- characters --------------------------------------------------------------------------------

bool iniSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// What ends or shapes a line: a line break, a quote, a comment, the key's end, an escape.
bool iniSpecial(char c) {
    return c == '\n' || c == '\r' || c == '"' || c == ';' || c == '=' || c == '\\';
}

int hexValue(char16_t c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool octalDigit(char c) {
    return c >= '0' && c <= '7';
}

constexpr std::string_view kHexDigits = "0123456789ABCDEF";

QByteArray lowerHex(unsigned value) {
    return QByteArray::number(value, 16);
}

// The marks of the values QSettings writes with their type; a text that starts with one of them
// and ends with ")" is such a value.
constexpr std::array<std::string_view, 6> kTypeMarks = {
    "@ByteArray(", "@Variant(", "@DateTime(", "@Rect(", "@Size(", "@Point(",
};
// How newer QSettings write a text that holds a NUL character.
constexpr std::string_view kMarkedText = "@String(";
constexpr std::string_view kEmptyList = "@Invalid()";

bool startsWith(const QString& text, std::string_view mark) {
    return text.startsWith(QLatin1StringView(mark.data(), static_cast<qsizetype>(mark.size())));
}

bool typedText(const QString& text) {
    if (!text.endsWith(u')')) {
        return false;
    }
    for (const std::string_view mark : kTypeMarks) {
        if (startsWith(text, mark)) {
            return true;
        }
    }
    return false;
}

// ---- reading -----------------------------------------------------------------------------------

// One logical line from `pos` on: its start and length past leading white space, and where its
// first "=" outside quotes stands (-1: none). A quoted part may run over line breaks, an escaped
// line break continues the line, and a comment (";" where a line starts) is skipped whole; a ";"
// later on ends the line. False when nothing is left.
struct IniLine {
    qsizetype start = 0;
    qsizetype length = 0;
    qsizetype equals = -1;
};

bool nextIniLine(QByteArrayView data, qsizetype& pos, IniLine& line) {
    const qsizetype size = data.size();
    bool inQuotes = false;
    line.equals = -1;
    qsizetype start = pos;
    while (start < size && iniSpace(data[start])) {
        ++start;
    }
    qsizetype i = start;
    while (i < size) {
        const char c = data[i];
        if (!iniSpecial(c)) {
            ++i;
            continue;
        }
        ++i;
        if (c == '=') {
            if (!inQuotes && line.equals == -1) {
                line.equals = i - 1;
            }
        } else if (c == '\n' || c == '\r') {
            if (i == start + 1) {
                ++start;
            } else if (!inQuotes) {
                --i;
                break;
            }
        } else if (c == '\\') {
            if (i < size) {
                const char escaped = data[i++];
                if (i < size) {
                    const char next = data[i];
                    if ((escaped == '\n' && next == '\r') || (escaped == '\r' && next == '\n')) {
                        ++i;
                    }
                }
            }
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else if (i == start + 1) {  // ';' where the line starts: a comment
            while (i < size && data[i] != '\n' && data[i] != '\r') {
                ++i;
            }
            while (i < size && iniSpace(data[i])) {
                ++i;
            }
            start = i;
        } else if (!inQuotes) {  // ';' later on ends the line
            --i;
            break;
        }
    }
    pos = i;
    line.start = start;
    line.length = i - start;
    return line.length > 0;
}

// A key or section name as written: "\" stands for "/", "%XX" and "%UXXXX" for a character by its
// code; anything else is itself.
QString unescapedKey(QByteArrayView text) {
    const QString decoded = QString::fromUtf8(text);
    QString out;
    out.reserve(decoded.size());
    qsizetype i = 0;
    while (i < decoded.size()) {
        const char16_t c = decoded[i].unicode();
        if (c == '\\') {
            out += u'/';
            ++i;
            continue;
        }
        if (c != '%' || i == decoded.size() - 1) {
            out += QChar(c);
            ++i;
            continue;
        }
        qsizetype first = i + 1;
        int digits = 2;
        if (decoded[first] == u'U') {
            ++first;
            digits = 4;
        }
        std::optional<char16_t> code;
        if (first + digits <= decoded.size()) {
            unsigned value = 0;
            code = char16_t{0};
            for (qsizetype d = first; d < first + digits; ++d) {
                const int h = hexValue(decoded[d].unicode());
                if (h < 0) {
                    code.reset();
                    break;
                }
                value = value * 16 + static_cast<unsigned>(h);
            }
            if (code) {
                code = static_cast<char16_t>(value);
            }
        }
        if (!code) {
            out += u'%';
            ++i;
            continue;
        }
        out += QChar(*code);
        i = first + digits;
    }
    return out;
}

void chopTrailingBlanks(QString& text, qsizetype limit) {
    qsizetype n = text.size();
    while (n > limit && (text[n - 1] == u' ' || text[n - 1] == u'\t')) {
        --n;
    }
    text.truncate(n);
}

char16_t namedEscape(char c, bool& found) {
    found = true;
    switch (c) {
        case 'a':
            return '\a';
        case 'b':
            return '\b';
        case 'f':
            return '\f';
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        case 'v':
            return '\v';
        case '"':
        case '?':
        case '\'':
        case '\\':
            return static_cast<char16_t>(c);
        default:
            found = false;
            return 0;
    }
}

// A value's text: its escapes undone, its quotes taken off, blanks around unquoted items dropped,
// split at the commas outside quotes. True when it is a list (it held such a comma); `items` then
// holds its items, else `text` the one text.
bool readValueText(QByteArrayView s, QString& text, QStringList& items) {
    const qsizetype size = s.size();
    qsizetype i = 0;
    bool isList = false;
    bool inQuotes = false;
    bool quoted = false;
    // Blanks before this length were escaped or quoted: they stay.
    qsizetype kept = 0;
    // The value ended within an escape: its trailing blanks stay too.
    bool endedInEscape = false;
    const auto skipBlanks = [&] {
        while (i < size && (s[i] == ' ' || s[i] == '\t')) {
            ++i;
        }
    };
    const auto keepAll = [&] { kept = text.size(); };
    skipBlanks();
    keepAll();
    while (i < size) {
        const char c = s[i];
        if (c == '\\') {
            ++i;
            if (i >= size) {
                endedInEscape = true;
                break;
            }
            const char escaped = s[i++];
            bool named = false;
            if (const char16_t value = namedEscape(escaped, named); named) {
                text += QChar(value);
                keepAll();
                continue;
            }
            if (escaped == 'x' || octalDigit(escaped)) {
                const bool hex = escaped == 'x';
                if (hex && (i >= size || hexValue(static_cast<unsigned char>(s[i])) < 0)) {
                    if (i >= size) {
                        endedInEscape = true;
                        break;
                    }
                    keepAll();  // "\x" without digits: dropped
                    continue;
                }
                char16_t value = hex ? 0 : static_cast<char16_t>(escaped - '0');
                while (i < size) {
                    const int digit = hex ? hexValue(static_cast<unsigned char>(s[i]))
                                          : (octalDigit(s[i]) ? s[i] - '0' : -1);
                    if (digit < 0) {
                        break;
                    }
                    value = static_cast<char16_t>(value * (hex ? 16 : 8) + digit);
                    ++i;
                }
                text += QChar(value);
                if (i >= size) {
                    endedInEscape = true;
                    break;
                }
                keepAll();
                continue;
            }
            if (escaped == '\n' || escaped == '\r') {
                // An escaped line break continues the value on the next line.
                if (i < size && (s[i] == '\n' || s[i] == '\r') && s[i] != escaped) {
                    ++i;
                }
            }
            // Any other escaped character is dropped.
            keepAll();
            continue;
        }
        if (c == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) {
                skipBlanks();
                keepAll();
            }
            continue;
        }
        if (c == ',' && !inQuotes) {
            if (!quoted) {
                chopTrailingBlanks(text, kept);
            }
            if (!isList) {
                isList = true;
                items.clear();
            }
            items.append(text);
            text.clear();
            quoted = false;
            ++i;
            skipBlanks();
            keepAll();
            continue;
        }
        qsizetype end = i + 1;
        while (end < size && s[end] != '\\' && s[end] != '"' && s[end] != ',') {
            ++end;
        }
        text += QString::fromUtf8(s.sliced(i, end - i));
        i = end;
    }
    if (!endedInEscape && !quoted) {
        chopTrailingBlanks(text, kept);
    }
    if (isList) {
        items.append(text);
    }
    return isList;
}

// The value a line's text gives: a text ("@@" read as "@"), a list, an empty list, or a value of
// another type kept as written.
IniValue valueOf(QByteArrayView raw) {
    QString text;
    QStringList items;
    if (!readValueText(raw, text, items)) {
        if (text == QLatin1StringView(kEmptyList.data(), kEmptyList.size())) {
            return {{}, true, false};
        }
        if (startsWith(text, kMarkedText) && text.endsWith(u')')) {
            return IniValue::text(text.sliced(kMarkedText.size()).chopped(1));
        }
        if (typedText(text)) {
            return {{text}, false, true};
        }
        if (text.startsWith(QStringLiteral("@@"))) {
            text.remove(0, 1);
        }
        return IniValue::text(text);
    }
    // One item of another type makes QSettings read every item as its own value: kept whole.
    for (const QString& item : items) {
        if (item.startsWith(u'@') && !item.startsWith(QStringLiteral("@@"))) {
            return {items, true, true};
        }
    }
    for (QString& item : items) {
        if (item.startsWith(u'@')) {
            item.remove(0, 1);
        }
    }
    return {items, true, false};
}

// ---- writing -----------------------------------------------------------------------------------

void appendEscapedKey(const QString& key, QByteArray& out) {
    for (const QChar qc : key) {
        const char16_t c = qc.unicode();
        if (c == '/') {
            out += '\\';
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   c == '_' || c == '-' || c == '.') {
            out += static_cast<char>(c);
        } else if (c <= 0xFF) {
            out += '%';
            out += kHexDigits[c / 16];
            out += kHexDigits[c % 16];
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4) {
                out += kHexDigits[(c >> shift) & 0xF];
            }
        }
    }
}

// A text as a value's item: escaped, and quoted where a comma, semicolon or "=" would split it or
// blanks at its ends would be dropped. A typed value's bytes are written as escapes, the rest as
// UTF-8. After "\0" or a "\x" escape a hexadecimal digit is escaped too, so it is not read as part
// of that escape.
void appendEscapedText(const QString& text, QByteArray& out) {
    const bool utf8 = !(startsWith(text, "@ByteArray(") || startsWith(text, "@Variant(") ||
                        startsWith(text, "@DateTime("));
    const qsizetype from = out.size();
    bool needsQuotes = false;
    bool escapeHexDigit = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == ';' || c == ',' || c == '=') {
            needsQuotes = true;
        }
        if (escapeHexDigit && hexValue(c) >= 0) {
            out += "\\x" + lowerHex(c);
            continue;
        }
        escapeHexDigit = false;
        switch (c) {
            case '\0':
                out += "\\0";
                escapeHexDigit = true;
                break;
            case '\a':
                out += "\\a";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\v':
                out += "\\v";
                break;
            case '"':
            case '\\':
                out += '\\';
                out += static_cast<char>(c);
                break;
            default:
                if (c <= 0x1F || (c >= 0x7F && !utf8)) {
                    out += "\\x" + lowerHex(c);
                    escapeHexDigit = true;
                } else if (c < 0x7F) {
                    out += static_cast<char>(c);
                } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
                           text[i + 1].isLowSurrogate()) {
                    out += QStringView(text).sliced(i, 2).toUtf8();
                    ++i;
                } else {
                    out += QStringView(text).sliced(i, 1).toUtf8();
                }
        }
    }
    if (needsQuotes ||
        (out.size() > from && (out.at(from) == ' ' || out.at(out.size() - 1) == ' '))) {
        out.insert(from, '"');
        out += '"';
    }
}

// A text item as QSettings writes it: one that starts with "@" takes another, so that it is not
// read as a mark of a type.
QString itemText(const QString& text) {
    return text.startsWith(u'@') ? u'@' + text : text;
}

void appendValue(const IniValue& value, QByteArray& out) {
    if (value.list && value.items.isEmpty()) {
        out += QByteArrayView(kEmptyList.data(), static_cast<qsizetype>(kEmptyList.size()));
        return;
    }
    for (qsizetype i = 0; i < value.items.size(); ++i) {
        if (i != 0) {
            out += ", ";
        }
        appendEscapedText(value.typed ? value.items[i] : itemText(value.items[i]), out);
    }
}

}  // namespace

IniValues parseIniText(QByteArrayView data) {
    if (data.startsWith("\xef\xbb\xbf")) {
        data = data.sliced(3);
    }
    IniValues out;
    QString section;
    qsizetype pos = 0;
    IniLine line;
    while (nextIniLine(data, pos, line)) {
        const QByteArrayView text = data.sliced(line.start, line.length);
        if (text.startsWith('[')) {
            qsizetype close = text.indexOf(']');
            if (close < 0) {
                close = text.size();
            }
            const QByteArrayView name = text.first(close).sliced(1).trimmed();
            if (name.compare("general", Qt::CaseInsensitive) == 0) {
                section.clear();
            } else if (name.compare("%general", Qt::CaseInsensitive) == 0) {
                section = QString::fromLatin1(name.sliced(1)) + u'/';
            } else {
                section = unescapedKey(name) + u'/';
            }
            continue;
        }
        if (line.equals < 0) {
            continue;
        }
        const qsizetype equals = line.equals - line.start;
        const QString key = section + unescapedKey(text.first(equals).trimmed());
        out.insert_or_assign(key, valueOf(text.sliced(equals + 1)));
    }
    return out;
}

QByteArray iniText(const IniValues& values) {
    // Sections by name, the keys without one ("[General]") first; keys in their order within.
    std::map<QString, std::vector<std::pair<QString, const IniValue*>>> sections;
    for (const auto& [key, value] : values) {
        const qsizetype slash = key.indexOf(u'/');
        const QString section = slash < 0 ? QString() : key.first(slash);
        sections[section].emplace_back(slash < 0 ? key : key.sliced(slash + 1), &value);
    }
    QByteArray out;
    bool first = true;
    for (const auto& [section, entries] : sections) {
        if (!first) {
            out += '\n';
        }
        first = false;
        QByteArray name;
        appendEscapedKey(section, name);
        if (name.isEmpty()) {
            out += "[General]\n";
        } else if (name.compare("general", Qt::CaseInsensitive) == 0) {
            out += "[%" + name + "]\n";
        } else {
            out += '[' + name + "]\n";
        }
        for (const auto& [key, value] : entries) {
            appendEscapedKey(key, out);
            out += '=';
            appendValue(*value, out);
            out += '\n';
        }
    }
    return out;
}

}  // namespace korvalt
