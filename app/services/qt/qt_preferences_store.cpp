#include "app/services/qt/qt_preferences_store.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <future>
#include <limits>
#include <map>
#include <mutex>
#include <system_error>
#include <tuple>
#include <vector>

#include "app/services/qt/ini_text.h"
#include "base/atomic_file_writer.h"
#include "base/errors.h"
#include "base/flush_line.h"

namespace korvalt {

// What the store knows of its file, shared with the flush line.
struct QtPreferencesStore::Pending {
    std::filesystem::path file;
    std::mutex mutex;
    // The file's values as it was last read or written here, and the file they were read from.
    IniValues values;
    std::optional<std::tuple<dev_t, ino_t, off_t, std::int64_t>> seen;
    // Per key, the newest change not yet in the file (none: removed) and its number. A change
    // stays here until a sync has written it: one the disk refused is still the key's value.
    std::map<QString, std::pair<std::optional<IniValue>, std::uint64_t>> changes;
    std::uint64_t lastChange = 0;
    // A sync is waiting on the flush line and will take every change made until it starts.
    bool syncQueued = false;
    // Syncs handed to the flush line and not yet finished.
    int outstanding = 0;
    // The last sync wrote what it took.
    bool lastSyncOk = true;
    // Why the last change refused was refused: at once, or by the sync it waited for.
    std::optional<WriteFailure> lastRefusal;
};

namespace {

using Pending = QtPreferencesStore::Pending;
namespace fs = std::filesystem;

// The file as it lies: which file, how long, when written; none when it is missing.
std::optional<std::tuple<dev_t, ino_t, off_t, std::int64_t>> fileIdentity(const fs::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return std::tuple{info.st_dev, info.st_ino, info.st_size,
                      std::int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec};
}

// The file's values; none in a file that is missing or cannot be read.
IniValues readValues(const fs::path& file) {
    const std::optional<std::string> bytes = readFileBytes(file);
    if (!bytes) {
        return {};
    }
    return parseIniText(QByteArrayView(bytes->data(), static_cast<qsizetype>(bytes->size())));
}

// Reads the file again when it changed since it was last read or written here (another program,
// or another store of the same file, wrote it), and no sync of this store may be running. With
// the store's lock held.
void refreshValues(Pending& p) {
    if (p.outstanding > 0) {
        return;
    }
    auto now = fileIdentity(p.file);
    if (now == p.seen) {
        return;
    }
    p.values = readValues(p.file);
    p.seen = std::move(now);
}

// Why the settings file did not take a change, with the system's error number, so that a screen
// can name the cause in its own language.
WriteFailure settingsFailure(const fs::path& file, int code) {
    return {"Cannot write the settings file " + file.string() + ": " + std::strerror(code), code};
}

WriteFailure settingsFailure(const fs::path& file, const std::exception& error) {
    WriteFailure failure = writeFailureOf(error);
    if (failure.code != 0) {
        return settingsFailure(file, failure.code);
    }
    failure.what = "Cannot write the settings file " + file.string() + ": " + failure.what;
    return failure;
}

// A settings file made read-only keeps what it holds, as QSettings kept it: the system's error
// number when the file lies there and may not be written, else 0. A file that nobody may write
// (its write permissions taken away) counts as read-only for the superuser too, whom the system
// would let write it, and whose sync would put a writable file in its place.
int readOnlyFileError(const fs::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        return 0;
    }
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        return EACCES;
    }
    return ::access(file.c_str(), W_OK) == 0 ? 0 : errno;
}

// How a sync goes about its file.
struct SyncWay {
    // Nobody waits for the answer: the line reports a failure.
    bool tell = true;
    // The file's folder is made when missing; else a sync into a folder that has gone is let go.
    bool makeFolder = true;
};

// Writes the changes made so far to the file in one atomic write, on the flush line: the file as
// it lies (another program's keys kept) with the changes over it. A change made meanwhile stays
// for the next sync. A change the disk refused (its flush, its rename) stays as made: it reads so
// in this process, and the next sync writes it with its own, so what this process reads and what
// the file will hold never part. The answer is whether the file took the changes.
bool syncPending(Pending& p, SyncWay way = {}) {
    std::vector<std::tuple<QString, std::optional<IniValue>, std::uint64_t>> taken;
    IniValues next;
    {
        const std::lock_guard lock(p.mutex);
        p.syncQueued = false;
        for (const auto& [key, change] : p.changes) {
            taken.emplace_back(key, change.first, change.second);
        }
        if (!taken.empty()) {
            if (auto now = fileIdentity(p.file); now != p.seen) {
                p.values = readValues(p.file);
                p.seen = std::move(now);
            }
            next = p.values;
            for (const auto& [key, value, number] : taken) {
                if (value) {
                    next.insert_or_assign(key, *value);
                } else {
                    next.erase(key);
                }
            }
        }
    }
    std::optional<WriteFailure> failure;
    bool skipped = false;
    if (!taken.empty()) {
        try {
            std::error_code ec;
            const fs::path folder = p.file.has_parent_path() ? p.file.parent_path() : fs::path(".");
            if (!way.makeFolder && !fs::is_directory(folder, ec)) {
                skipped = true;
            } else {
                if (const int code = readOnlyFileError(p.file); code != 0) {
                    throw IoError("Cannot write " + p.file.string() + ": " + std::strerror(code),
                                  code);
                }
                const QByteArray text = iniText(next);
                writeFileAtomically(p.file, std::string_view(text.constData(), text.size()));
            }
        } catch (const std::exception& e) {
            failure = settingsFailure(p.file, e);
        }
    }
    bool answer = !failure && !skipped;
    {
        const std::lock_guard lock(p.mutex);
        if (taken.empty()) {
            // An earlier sync took the changes this one was asked for.
            answer = p.lastSyncOk;
        } else if (!skipped) {
            if (!failure) {
                p.values = std::move(next);
                p.seen = fileIdentity(p.file);
                for (const auto& [key, value, number] : taken) {
                    const auto it = p.changes.find(key);
                    if (it != p.changes.end() && it->second.second == number) {
                        p.changes.erase(it);
                    }
                }
            }
            p.lastSyncOk = !failure;
        }
        if (failure && !way.tell) {
            // The change that waits for this sync is refused with its cause.
            p.lastRefusal = failure;
        }
        --p.outstanding;
    }
    if (failure && way.tell) {
        reportFlushLineFailure(*failure);
    }
    return answer;
}

// Whether the file can take a change: it can be opened for writing, or its folder made; else the
// system's error number of the refusal (a read-only file or disk, a folder not writable or not
// creatable). Checked without waiting for the disk, for a change on the window's thread.
int fileRefusesChanges(const fs::path& file) {
    std::error_code ec;
    if (fs::exists(file, ec)) {
        if (const int code = readOnlyFileError(file); code != 0) {
            return code;
        }
        const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) {
            return errno;
        }
        ::close(fd);
        return 0;
    }
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    fs::create_directories(folder, ec);
    if (ec) {
        return ec.value();
    }
    if (!fs::is_directory(folder, ec)) {
        return ENOTDIR;
    }
    return ::access(folder.c_str(), W_OK) == 0 ? 0 : errno;
}

QString qKey(std::string_view key) {
    return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

QString qText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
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
    // Only the file's name is QSettings': the file itself is read and written here.
    const QSettings settings(QSettings::IniFormat, QSettings::UserScope,
                             QCoreApplication::organizationName(),
                             QCoreApplication::applicationName());
    iniFile_ = settings.fileName();
    pending_ = std::make_shared<Pending>();
    pending_->file = iniFile_.toStdString();
    sweepKilledWrites();
}

QtPreferencesStore::QtPreferencesStore(QString iniFile)
    : iniFile_(std::move(iniFile)), pending_(std::make_shared<Pending>()) {
    pending_->file = iniFile_.toStdString();
    sweepKilledWrites();
}

void QtPreferencesStore::sweepKilledWrites() {
    // The settings folder may hold other files of the program's: only this file's temporaries.
    const fs::path& file = pending_->file;
    if (file.has_parent_path()) {
        removeStaleTemporaryFiles(file.parent_path(), {file.filename().string()});
    }
}

// Changes still waiting go on to the file: the flush line's steps hold them. Changes the disk
// refused and no later sync wrote are tried once more, at the end of the run, into the folder as
// it is then.
QtPreferencesStore::~QtPreferencesStore() {
    const std::shared_ptr<Pending> pending = pending_;
    {
        const std::lock_guard lock(pending->mutex);
        if (pending->changes.empty() || pending->syncQueued) {
            return;
        }
        pending->syncQueued = true;
        ++pending->outstanding;
    }
    postToFlushLine([pending] { syncPending(*pending, {.tell = true, .makeFolder = false}); });
}

QString QtPreferencesStore::fileName() const {
    return iniFile_;
}

std::optional<IniValue> QtPreferencesStore::stored(std::string_view key) const {
    const QString k = qKey(key);
    const std::lock_guard lock(pending_->mutex);
    if (const auto it = pending_->changes.find(k); it != pending_->changes.end()) {
        return it->second.first;
    }
    refreshValues(*pending_);
    if (const auto it = pending_->values.find(k); it != pending_->values.end()) {
        return it->second;
    }
    return std::nullopt;
}

bool QtPreferencesStore::change(std::string_view key, std::optional<IniValue> value) {
    const bool windowThread = flushesKeptOffThisThread();
    if (windowThread) {
        if (const int code = fileRefusesChanges(pending_->file); code != 0) {
            const std::lock_guard lock(pending_->mutex);
            pending_->lastRefusal = settingsFailure(pending_->file, code);
            return false;
        }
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
        return syncPending(*pending, {.tell = false});
    }
    auto outcome = std::make_shared<std::promise<bool>>();
    std::future<bool> synced = outcome->get_future();
    postToFlushLine(
        [pending, outcome] { outcome->set_value(syncPending(*pending, {.tell = false})); });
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
    const std::optional<IniValue> value = stored(key);
    if (!value || value->typed || value->list) {
        return std::nullopt;
    }
    return value->items.front().toStdString();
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
    const std::optional<IniValue> value = stored(key);
    if (!value || value->typed) {
        return std::nullopt;
    }
    // A one-element list is written as a plain value and comes back as text; a key without a
    // value is how the INI syntax spells an empty list.
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(value->items.size()));
    for (const QString& item : value->items) {
        out.push_back(item.toStdString());
    }
    return out;
}

bool QtPreferencesStore::setString(std::string_view key, std::string_view value) {
    return change(key, IniValue::text(qText(value)));
}

bool QtPreferencesStore::setInt(std::string_view key, std::int64_t value) {
    return change(key, IniValue::text(QString::number(static_cast<qlonglong>(value))));
}

bool QtPreferencesStore::setDouble(std::string_view key, double value) {
    // The shortest text that reads back as the same double ("0.1", "inf" for infinity).
    std::array<char, 64> buffer{};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    const qsizetype length = ec == std::errc{} ? end - buffer.data() : 0;
    return change(key, IniValue::text(QString::fromLatin1(buffer.data(), length)));
}

bool QtPreferencesStore::setBool(std::string_view key, bool value) {
    return change(key, IniValue::text(value ? QStringLiteral("true") : QStringLiteral("false")));
}

bool QtPreferencesStore::setStringList(std::string_view key,
                                       const std::vector<std::string>& value) {
    QStringList list;
    list.reserve(static_cast<qsizetype>(value.size()));
    for (const std::string& item : value) {
        list.append(qText(item));
    }
    return change(key, IniValue::listOf(list));
}

bool QtPreferencesStore::remove(std::string_view key) {
    return change(key, std::nullopt);
}

bool QtPreferencesStore::contains(std::string_view key) const {
    return stored(key).has_value();
}

std::optional<WriteFailure> QtPreferencesStore::lastRefusal() const {
    const std::lock_guard lock(pending_->mutex);
    return pending_->lastRefusal;
}

}  // namespace korvalt
