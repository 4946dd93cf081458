#include "app/services/qt/qt_preferences_store.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <array>
#include <cctype>
#include <charconv>
#include <limits>

namespace korvalt {

namespace {

QString qKey(std::string_view key) {
    return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

QString qText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The text of a scalar value; none for lists and for a key without a value.
std::optional<std::string> scalarText(const QVariant& value) {
    if (!value.isValid() || value.metaType().id() == QMetaType::QStringList) {
        return std::nullopt;
    }
    if (!value.canConvert<QString>()) {
        return std::nullopt;
    }
    return value.toString().toStdString();
}

template <class T>
std::optional<T> parseWhole(const std::string& text) {
    T out{};
    const char* first = text.data();
    const char* last = text.data() + text.size();
    const auto [end, ec] = std::from_chars(first, last, out);
    if (text.empty() || ec != std::errc{} || end != last) {
        return std::nullopt;
    }
    return out;
}

// Case-insensitive check for the texts a double may spell its non-finite values with.
std::optional<double> parseNonFinite(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (text == "inf" || text == "+inf" || text == "infinity") {
        return std::numeric_limits<double>::infinity();
    }
    if (text == "-inf" || text == "-infinity") {
        return -std::numeric_limits<double>::infinity();
    }
    if (text == "nan") {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return std::nullopt;
}

}  // namespace

QtPreferencesStore::QtPreferencesStore() {
    const QSettings settings(QSettings::IniFormat, QSettings::UserScope,
                             QCoreApplication::organizationName(),
                             QCoreApplication::applicationName());
    iniFile_ = settings.fileName();
}

QtPreferencesStore::QtPreferencesStore(QString iniFile) : iniFile_(std::move(iniFile)) {}

QtPreferencesStore::~QtPreferencesStore() = default;

QString QtPreferencesStore::fileName() const {
    return iniFile_;
}

std::unique_ptr<QSettings> QtPreferencesStore::open() const {
    return std::make_unique<QSettings>(iniFile_, QSettings::IniFormat);
}

std::optional<std::string> QtPreferencesStore::getString(std::string_view key) const {
    return scalarText(open()->value(qKey(key)));
}

std::optional<std::int64_t> QtPreferencesStore::getInt(std::string_view key) const {
    const auto text = getString(key);
    return text ? parseWhole<std::int64_t>(*text) : std::nullopt;
}

std::optional<double> QtPreferencesStore::getDouble(std::string_view key) const {
    const auto text = getString(key);
    if (!text) {
        return std::nullopt;
    }
    if (const auto value = parseWhole<double>(*text)) {
        return value;
    }
    return parseNonFinite(*text);
}

std::optional<bool> QtPreferencesStore::getBool(std::string_view key) const {
    const auto text = getString(key);
    if (text == "true") {
        return true;
    }
    if (text == "false") {
        return false;
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> QtPreferencesStore::getStringList(
    std::string_view key) const {
    const auto settings = open();
    const QString k = qKey(key);
    if (!settings->contains(k)) {
        return std::nullopt;
    }
    const QVariant value = settings->value(k);
    std::vector<std::string> out;
    if (!value.isValid()) {
        return out;  // how the INI syntax spells an empty list
    }
    if (value.metaType().id() != QMetaType::QStringList &&
        value.metaType().id() != QMetaType::QString) {
        return std::nullopt;
    }
    // A one-element list is written as a plain value and comes back as text.
    for (const QString& item : value.toStringList()) {
        out.push_back(item.toStdString());
    }
    return out;
}

bool QtPreferencesStore::write(std::string_view key, const QVariant& value) {
    const auto settings = open();
    settings->setValue(qKey(key), value);
    settings->sync();
    // A hand-edited file may hold lines the reader could not parse (FormatError); the write
    // itself went through. Only a file that could not be written fails the save.
    return settings->status() != QSettings::AccessError;
}

bool QtPreferencesStore::setString(std::string_view key, std::string_view value) {
    return write(key, qText(value));
}

bool QtPreferencesStore::setInt(std::string_view key, std::int64_t value) {
    return write(key, QString::number(static_cast<qlonglong>(value)));
}

bool QtPreferencesStore::setDouble(std::string_view key, double value) {
    // The shortest text that reads back as the same double ("0.1", "inf" for infinity).
    std::array<char, 64> buffer{};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    const qsizetype length = ec == std::errc{} ? end - buffer.data() : 0;
    return write(key, QString::fromLatin1(buffer.data(), length));
}

bool QtPreferencesStore::setBool(std::string_view key, bool value) {
    return write(key, value ? QStringLiteral("true") : QStringLiteral("false"));
}

bool QtPreferencesStore::setStringList(std::string_view key,
                                       const std::vector<std::string>& value) {
    QStringList list;
    list.reserve(static_cast<qsizetype>(value.size()));
    for (const std::string& item : value) {
        list.append(qText(item));
    }
    return write(key, list);
}

bool QtPreferencesStore::remove(std::string_view key) {
    const auto settings = open();
    settings->remove(qKey(key));
    settings->sync();
    return settings->status() != QSettings::AccessError;
}

bool QtPreferencesStore::contains(std::string_view key) const {
    return open()->contains(qKey(key));
}

}  // namespace korvalt
