#include "app/services/qt/ini_text.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QPoint>
#include <QRect>
#include <QSettings>
#include <QSize>
#include <QTemporaryDir>
#include <QVariant>

#include <utility>
#include <vector>

// The settings file is written and read by the program's own INI text, in QSettings' format: a
// file it writes reads in QSettings value for value, and a file QSettings wrote (an older run's,
// or with values of other types) reads here value for value and is written back whole.

namespace korvalt {
namespace {

// Texts that the format has to escape, quote or keep apart from its own marks.
const QString kTexts[] = {
    QString(),
    QStringLiteral("plain"),
    QStringLiteral(" leading blank"),
    QStringLiteral("trailing blank "),
    QStringLiteral("\tblanks\t "),
    QStringLiteral("a,b"),
    QStringLiteral("a;b ; comment?"),
    QStringLiteral("k=v"),
    QStringLiteral("\"quoted\""),
    QStringLiteral("back\\slash\\"),
    QStringLiteral("line\nbreak\r\nand\vmore\a\b\f"),
    QStringLiteral("\x01\x1f control"),
    QStringLiteral("nul ") + QChar(0) + QStringLiteral("abc") + QChar(0),
    QStringLiteral("del \x7f"),
    QStringLiteral("Карты \"леса\", 1:10 000"),
    QString::fromUtf8("\xF0\x9F\x8C\xB2 tree"),
    QStringLiteral("@home"),
    QStringLiteral("@@twice"),
    QStringLiteral("@Rect(1 2 3 4)"),
    QStringLiteral("@Invalid()"),
    QStringLiteral("[section]"),
    QStringLiteral("x\\x41 not an escape"),
};

const QString kKeys[] = {
    QStringLiteral("plain_key"), QStringLiteral("group/sub"),    QStringLiteral("group/other"),
    QStringLiteral("General/x"), QStringLiteral("with space"),   QStringLiteral("Ключ"),
    QStringLiteral("a%b"),       QStringLiteral("semi;colon"),   QStringLiteral("eq=ual"),
    QStringLiteral("[bracket"),  QStringLiteral("Upper.Case-1"),
};

const std::vector<QStringList> kLists = {
    {},
    {QStringLiteral("a"), QStringLiteral("b")},
    {QString(), QString()},
    {QStringLiteral("@x"), QStringLiteral("y,z"), QStringLiteral(" s ")},
    {QStringLiteral("Один"), QStringLiteral("два"), QStringLiteral("@@три")},
};

// A fresh path for every QSettings read: QSettings keeps what it read of a file by its name.
class IniTextTest : public ::testing::Test {
  protected:
    QString freshFile(const QByteArray& bytes) {
        const QString path = dir_.filePath(QStringLiteral("f%1.ini").arg(++files_));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    QString freshPath() { return dir_.filePath(QStringLiteral("f%1.ini").arg(++files_)); }

    static QByteArray bytesOf(const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

  private:
    QTemporaryDir dir_;
    int files_ = 0;
};

// What QSettings gives back for a value written as `value`.
QVariant asQSettingsReads(const IniValue& value) {
    if (value.list) {
        return value.items.isEmpty() ? QVariant() : QVariant(value.items);
    }
    return value.items.front();
}

IniValues everyKindOfValue() {
    IniValues values;
    int n = 0;
    for (const QString& text : kTexts) {
        values[QStringLiteral("text_%1").arg(++n)] = IniValue::text(text);
    }
    for (const QStringList& list : kLists) {
        values[QStringLiteral("lists/list_%1").arg(++n)] = IniValue::listOf(list);
    }
    for (const QString& key : kKeys) {
        values[key] = IniValue::text(key);
    }
    return values;
}

TEST_F(IniTextTest, QSettingsReadsWhatIsWrittenValueForValue) {
    const IniValues values = everyKindOfValue();
    const QByteArray text = iniText(values);
    const QSettings settings(freshFile(text), QSettings::IniFormat);
    EXPECT_EQ(settings.status(), QSettings::NoError) << text.toStdString();
    EXPECT_EQ(settings.allKeys().size(), static_cast<qsizetype>(values.size()))
        << settings.allKeys().join(u'|').toStdString();
    for (const auto& [key, value] : values) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_TRUE(settings.contains(key));
        EXPECT_EQ(settings.value(key), asQSettingsReads(value)) << text.toStdString();
    }
    // And read back here, the same.
    EXPECT_TRUE(parseIniText(text) == values) << text.toStdString();
}

TEST_F(IniTextTest, WhatQSettingsWritesReadsValueForValueAndIsWrittenBackWhole) {
    const IniValues values = everyKindOfValue();
    const QDateTime when(QDate(2024, 5, 17), QTime(6, 30, 15, 250), Qt::UTC);
    // Values of other types than text, as another program (or an older run) may have left them.
    const std::vector<std::pair<QString, QVariant>> typed = {
        {QStringLiteral("typed/rect"), QRect(1, 2, 30, 40)},
        {QStringLiteral("typed/size"), QSize(640, 480)},
        {QStringLiteral("typed/point"), QPoint(-3, 7)},
        {QStringLiteral("typed/bytes"), QByteArray("\0\x7f\x80\xff@ab", 8)},
        {QStringLiteral("typed/when"), when},
        {QStringLiteral("typed/mixed"), QVariantList{QStringLiteral("a"), QRect(0, 0, 1, 1)}},
    };
    const QString written = freshPath();
    {
        QSettings settings(written, QSettings::IniFormat);
        for (const auto& [key, value] : values) {
            if (value.list) {
                settings.setValue(key, value.items);
            } else {
                settings.setValue(key, value.items.front());
            }
        }
        for (const auto& [key, value] : typed) {
            settings.setValue(key, value);
        }
        settings.sync();
        ASSERT_EQ(settings.status(), QSettings::NoError);
    }
    const IniValues read = parseIniText(bytesOf(written));
    for (const auto& [key, value] : values) {
        SCOPED_TRACE(key.toStdString());
        const auto found = read.find(key);
        ASSERT_NE(found, read.end());
        EXPECT_TRUE(found->second == value) << found->second.items.join(u'|').toStdString();
    }
    for (const auto& [key, value] : typed) {
        SCOPED_TRACE(key.toStdString());
        const auto found = read.find(key);
        ASSERT_NE(found, read.end());
        EXPECT_TRUE(found->second.typed);
    }
    EXPECT_EQ(read.size(), values.size() + typed.size());

    // Written back from what was read, every value reads in QSettings as it was set.
    const QSettings again(freshFile(iniText(read)), QSettings::IniFormat);
    for (const auto& [key, value] : values) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(again.value(key), asQSettingsReads(value));
    }
    for (const auto& [key, value] : typed) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(again.value(key), value);
    }
}

// What a hand or another program may write: comments, blanks around "=", a quoted value over two
// lines, a line continued by an escape, a section named "General" and lines that do not parse.
TEST_F(IniTextTest, AHandWrittenFileReadsAsQSettingsReadsIt) {
    const QByteArray text =
        "\xef\xbb\xbf; a comment\n"
        "  first = one ; the rest is a comment\n"
        "second=\"two\n lines\"\n"
        "third=con\\\ntinued\n"
        "no equals here\n"
        "list = a , \"b \" ,c\n"
        "[%General]\n"
        "x=in a section named General\n"
        "[General]\n"
        "fourth=back at the top\n"
        "[sec\\sub%20name]\n"
        "k=v\n"
        "first=again\n"
        "[unclosed\n"
        "u=1\n";
    const QSettings settings(freshFile(text), QSettings::IniFormat);
    const IniValues read = parseIniText(text);
    const QStringList keys = settings.allKeys();
    ASSERT_EQ(static_cast<std::size_t>(keys.size()), read.size()) << keys.join(u'|').toStdString();
    for (const QString& key : keys) {
        SCOPED_TRACE(key.toStdString());
        const auto found = read.find(key);
        ASSERT_NE(found, read.end());
        EXPECT_EQ(settings.value(key), asQSettingsReads(found->second));
    }
    EXPECT_EQ(read.at(QStringLiteral("first")).items, QStringList{QStringLiteral("one")});
    EXPECT_EQ(read.at(QStringLiteral("sec/sub name/first")).items,
              QStringList{QStringLiteral("again")});
}

}  // namespace
}  // namespace korvalt
