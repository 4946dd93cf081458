#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <map>

namespace korvalt {

// The settings file's text in QSettings' INI format, read and written by the program itself, so
// that the file is written as every other file of the program is (base/atomic_file_writer.h) and
// read without QSettings' own cache of files, which trusts a file's size and modification time
// (to the millisecond) and so misses a rewrite of the same length made within the same tick.
// QSettings reads what this writes, and this reads what QSettings writes, value for value.

// One value as the text holds it.
struct IniValue {
    // The text; the items of a list; for a value that QSettings marks with its type ("@Rect(0 0 4
    // 3)", "@ByteArray(...)", "@Variant(...)"), its marked text or texts as they read.
    QStringList items;
    // Written as a list: an empty list ("@Invalid()" in the text, which QSettings also reads as a
    // key without a value) or more than one item. A list of one item reads back as that item.
    bool list = false;
    // A value of a type other than text, kept as it was read and written back so.
    bool typed = false;

    static IniValue text(const QString& text) { return {{text}, false, false}; }
    static IniValue listOf(const QStringList& items) { return {items, items.size() != 1, false}; }

    bool operator==(const IniValue&) const = default;
};

// Every key of the file with its value. A key in a section other than "[General]" is named
// "section/key".
using IniValues = std::map<QString, IniValue>;

// The values of an INI text, as QSettings reads them: comments (";") and lines without "=" are
// skipped, a key given twice keeps its last value, and a text that is not UTF-8 is read as
// QString::fromUtf8 reads it. Never throws.
IniValues parseIniText(QByteArrayView text);

// The text of `values`: "[General]" first, then the other sections, each in the order of its keys.
QByteArray iniText(const IniValues& values);

}  // namespace korvalt
