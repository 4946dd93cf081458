#include "app/services/qt/qt_preferences_store.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <future>
#include <limits>
#include <map>
#include <mutex>
#include <system_error>
#include <tuple>
#include <vector>

#include "base/flush_line.h"

namespace korvalt {

// What the store knows of its file, shared with the flush line. Reads never open a QSettings
// of the file while this store's own sync may run: two QSettings of one file share its lock, and
// a sync holds it while it flushes the file to disk.
struct QtPreferencesStore::Pending {
    QString iniFile;
    std::mutex mutex;
    // The file's values, as QSettings read them back, and the file they were read from.
    std::map<QString, QVariant> values;
    std::optional<std::tuple<dev_t, ino_t, off_t, std::int64_t>> seen;
    // Per key, the newest change not yet in the file (none: removed) and its number.
    std::map<QString, std::pair<std::optional<QVariant>, std::uint64_t>> changes;
    std::uint64_t lastChange = 0;
    // A sync is waiting on the flush line and will take every change made until it starts.
    bool syncQueued = false;
    // Syncs handed to the flush line and not yet finished.
    int outstanding = 0;
    // The last sync wrote what it took.
    bool lastSyncOk = true;
};

namespace {

using Pending = QtPreferencesStore::Pending;

// The file as it lies: which file, how long, when written; none when it is missing.
std::optional<std::tuple<dev_t, ino_t, off_t, std::int64_t>> fileIdentity(const QString& ini) {
    struct stat info {};
    if (::stat(ini.toLocal8Bit().constData(), &info) != 0) {
        return std::nullopt;
    }
    return std::tuple{info.st_dev, info.st_ino, info.st_size,
                      std::int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec};
}

// Every value of `settings` as it reads them back. With the store's lock held.
void takeValues(Pending& p, const QSettings& settings) {
    p.values.clear();
    for (const QString& key : settings.allKeys()) {
        p.values.emplace(key, settings.value(key));
    }
}

// Reads the file again when it changed since it was last read or written here (another program,
// or another store of the same file, wrote it), and no sync of this store may be running. With
// the store's lock held.
void refreshValues(Pending& p) {
    if (p.outstanding > 0) {
        return;
    }
    auto now = fileIdentity(p.iniFile);
    if (now == p.seen) {
        return;
    }
    const QSettings settings(p.iniFile, QSettings::IniFormat);
    takeValues(p, settings);
    p.seen = std::move(now);
}

// Writes the changes made so far to the file in one sync, on the flush line. A change made
// meanwhile stays for the next sync. The changes taken are dropped either way: a change the file
// did not take reads as not made, as when the change itself failed. With `tell`, nobody waits for
// the answer and the line reports a failure.
bool syncPending(Pending& p, bool tell = true) {
    std::vector<std::tuple<QString, std::optional<QVariant>, std::uint64_t>> taken;
    {
        const std::lock_guard lock(p.mutex);
        p.syncQueued = false;
        for (const auto& [key, change] : p.changes) {
            taken.emplace_back(key, change.first, change.second);
        }
    }
    bool ok = true;
    QSettings settings(p.iniFile, QSettings::IniFormat);
    if (!taken.empty()) {
        for (const auto& [key, value, number] : taken) {
            if (value) {
                settings.setValue(key, *value);
            } else {
                settings.remove(key);
            }
        }
        settings.sync();
        // A hand-edited file may hold lines the reader could not parse (FormatError); the write
        // itself went through. Only a file that could not be written fails the save.
        ok = settings.status() != QSettings::AccessError;
    }
    bool answer = ok;
    {
        const std::lock_guard lock(p.mutex);
        for (const auto& [key, value, number] : taken) {
            const auto it = p.changes.find(key);
            if (it != p.changes.end() && it->second.second == number) {
                p.changes.erase(it);
            }
        }
        if (taken.empty()) {
            // An earlier sync took the changes this one was asked for.
            answer = p.lastSyncOk;
        } else {
            if (ok) {
                // The file as the sync left it, other programs' keys merged in.
                takeValues(p, settings);
                p.seen = fileIdentity(p.iniFile);
            }
            p.lastSyncOk = ok;
        }
        --p.outstanding;
    }
    if (!ok && tell) {
        reportFlushLineFailure("Cannot write the settings file " + p.iniFile.toStdString());
    }
    return answer;
}

// Whether the file can take a change: it can be opened for writing, or its folder made. Checked
// without waiting for the disk, for a change on the window's thread.
bool fileCanTakeChanges(const QString& iniFile) {
    namespace fs = std::filesystem;
    const fs::path file(iniFile.toStdString());
    std::error_code ec;
    if (fs::exists(file, ec)) {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        ::close(fd);
        return true;
    }
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    fs::create_directories(folder, ec);
    return fs::is_directory(folder, ec) && ::access(folder.c_str(), W_OK) == 0;
}

// A value as the INI file gives it back: a list of one item reads as that item, an empty list
// as a key without a value.
QVariant asReadBack(const QVariant& value) {
    if (value.metaType().id() == QMetaType::QStringList) {
        const QStringList list = value.toStringList();
        if (list.isEmpty()) {
            return {};
        }
        if (list.size() == 1) {
            return list.front();
        }
    }
    return value;
}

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
    pending_ = std::make_shared<Pending>();
    pending_->iniFile = iniFile_;
}

QtPreferencesStore::QtPreferencesStore(QString iniFile)
    : iniFile_(std::move(iniFile)), pending_(std::make_shared<Pending>()) {
    pending_->iniFile = iniFile_;
}

// Changes still waiting go on to the file: the flush line's steps hold them.
QtPreferencesStore::~QtPreferencesStore() = default;

QString QtPreferencesStore::fileName() const {
    return iniFile_;
}

std::optional<QVariant> QtPreferencesStore::stored(std::string_view key) const {
    const QString k = qKey(key);
    const std::lock_guard lock(pending_->mutex);
    if (const auto it = pending_->changes.find(k); it != pending_->changes.end()) {
        if (!it->second.first) {
            return std::nullopt;
        }
        return asReadBack(*it->second.first);
    }
    refreshValues(*pending_);
    if (const auto it = pending_->values.find(k); it != pending_->values.end()) {
        return it->second;
    }
    return std::nullopt;
}

bool QtPreferencesStore::change(std::string_view key, std::optional<QVariant> value) {
    const bool windowThread = flushesKeptOffThisThread();
    if (windowThread && !fileCanTakeChanges(iniFile_)) {
        return false;
    }
    const std::shared_ptr<Pending> pending = pending_;
    bool queue = false;
    {
        const std::lock_guard lock(pending->mutex);
        pending->changes[qKey(key)] = {std::move(value), ++pending->lastChange};
        queue = !pending->syncQueued || !windowThread;
        if (queue) {
            pending->syncQueued = true;
            ++pending->outstanding;
        }
    }
    if (windowThread) {
        if (queue) {
            postToFlushLine([pending] { syncPending(*pending); });
        }
        return true;
    }
    // Here the answer is the sync's own: this change's, or that of the sync queued before it,
    // which took it.
    if (onFlushLine()) {
        return syncPending(*pending, false);
    }
    auto outcome = std::make_shared<std::promise<bool>>();
    std::future<bool> synced = outcome->get_future();
    postToFlushLine([pending, outcome] { outcome->set_value(syncPending(*pending, false)); });
    return synced.get();
}

void QtPreferencesStore::afterStored(std::function<void(bool stored)> then) {
    const std::shared_ptr<Pending> pending = pending_;
    const auto answer = [pending, then = std::move(then)] {
        bool ok = true;
        {
            const std::lock_guard lock(pending->mutex);
            ok = pending->lastSyncOk;
        }
        then(ok);
    };
    if (flushesKeptOffThisThread()) {
        postToFlushLine(answer);
        return;
    }
    // Elsewhere the changes of this thread are synced already: the answer comes before this
    // returns, once the syncs the window's thread asked for before have run too.
    if (onFlushLine()) {
        answer();
        return;
    }
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> answered = done->get_future();
    postToFlushLine([answer, done] {
        answer();
        done->set_value();
    });
    answered.get();
}

std::optional<std::string> QtPreferencesStore::getString(std::string_view key) const {
    return scalarText(stored(key).value_or(QVariant()));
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
    const std::optional<QVariant> found = stored(key);
    if (!found) {
        return std::nullopt;
    }
    const QVariant& value = *found;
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

bool QtPreferencesStore::setString(std::string_view key, std::string_view value) {
    return change(key, qText(value));
}

bool QtPreferencesStore::setInt(std::string_view key, std::int64_t value) {
    return change(key, QString::number(static_cast<qlonglong>(value)));
}

bool QtPreferencesStore::setDouble(std::string_view key, double value) {
    // The shortest text that reads back as the same double ("0.1", "inf" for infinity).
    std::array<char, 64> buffer{};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    const qsizetype length = ec == std::errc{} ? end - buffer.data() : 0;
    return change(key, QString::fromLatin1(buffer.data(), length));
}

bool QtPreferencesStore::setBool(std::string_view key, bool value) {
    return change(key, value ? QStringLiteral("true") : QStringLiteral("false"));
}

bool QtPreferencesStore::setStringList(std::string_view key,
                                       const std::vector<std::string>& value) {
    QStringList list;
    list.reserve(static_cast<qsizetype>(value.size()));
    for (const std::string& item : value) {
        list.append(qText(item));
    }
    return change(key, list);
}

bool QtPreferencesStore::remove(std::string_view key) {
    return change(key, std::nullopt);
}

bool QtPreferencesStore::contains(std::string_view key) const {
    return stored(key).has_value();
}

}  // namespace korvalt
