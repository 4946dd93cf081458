#pragma once

// What the kill tests of the saved set share: the set as it lies on disk, the files a killed
// writer may leave beside it, preferences kept in a file as the program keeps its own, and a
// writer run in a child process that kills itself (kill -9) at a chosen step of its atomic
// writes. Toolkit-free; the tests of the hub's restore and of the field screen's writes and the
// saved_set_kills benchmark use it.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/atomic_file_writer.h"
#include "base/json.h"
#include "base/seams/folders.h"
#include "base/seams/preferences_store.h"

namespace korvalt::saved_set_kills {

// The files of the saved set: the map image, the session, the current track.
inline std::vector<std::filesystem::path> setFiles(const Folders& folders) {
    const std::filesystem::path map = folders.documents() / "korvalt" / "local_map";
    return {map / "map_image.jpg", map / "session.json", *folders.downloads() / "current.jsonl"};
}

// Each file's bytes; none for a missing one.
using SavedFiles = std::map<std::filesystem::path, std::optional<std::string>>;

inline SavedFiles savedFiles(const Folders& folders) {
    SavedFiles out;
    for (const std::filesystem::path& f : setFiles(folders)) {
        out[f] = readFileBytes(f);
    }
    return out;
}

// Writes the set back as it was (a missing file removed); a file that is so already is left.
inline void putBack(const SavedFiles& files) {
    for (const auto& [file, bytes] : files) {
        if (readFileBytes(file) == bytes) {
            continue;
        }
        if (bytes) {
            writeFileAtomically(file, *bytes);
        } else {
            std::filesystem::remove(file);
        }
    }
}

// Preferences in a JSON file that every change rewrites whole and atomically, as the program's
// store syncs each change to its file: what a killed child stored there is what the next start
// reads, and nothing else.
class FilePreferencesStore final : public PreferencesStore {
  public:
    explicit FilePreferencesStore(std::filesystem::path file) : file_(std::move(file)) {}

    std::optional<std::string> getString(std::string_view key) const override {
        return get<std::string>(key, &Json::is_string);
    }
    std::optional<std::int64_t> getInt(std::string_view key) const override {
        return get<std::int64_t>(key, &Json::is_number_integer);
    }
    std::optional<double> getDouble(std::string_view key) const override {
        return get<double>(key, &Json::is_number);
    }
    std::optional<bool> getBool(std::string_view key) const override {
        return get<bool>(key, &Json::is_boolean);
    }
    std::optional<std::vector<std::string>> getStringList(std::string_view key) const override {
        const std::optional<Json> v = value(key);
        if (!v || !v->is_array()) {
            return std::nullopt;
        }
        std::vector<std::string> out;
        for (const Json& item : *v) {
            if (!item.is_string()) {
                return std::nullopt;
            }
            out.push_back(item.get<std::string>());
        }
        return out;
    }

    bool setString(std::string_view key, std::string_view v) override {
        return put(key, std::string(v));
    }
    bool setInt(std::string_view key, std::int64_t v) override { return put(key, v); }
    bool setDouble(std::string_view key, double v) override { return put(key, v); }
    bool setBool(std::string_view key, bool v) override { return put(key, v); }
    bool setStringList(std::string_view key, const std::vector<std::string>& v) override {
        return put(key, v);
    }
    bool remove(std::string_view key) override {
        Json all = load();
        all.erase(std::string(key));
        return store(all);
    }
    bool contains(std::string_view key) const override { return value(key).has_value(); }

  private:
    Json load() const {
        const std::optional<Json> all = tryParseJson(readFileBytes(file_).value_or("{}"));
        return all && all->is_object() ? *all : Json::object();
    }
    std::optional<Json> value(std::string_view key) const {
        const Json all = load();
        const auto it = all.find(std::string(key));
        return it != all.end() ? std::optional<Json>(*it) : std::nullopt;
    }
    template <class T>
    std::optional<T> get(std::string_view key, bool (Json::*is)() const noexcept) const {
        const std::optional<Json> v = value(key);
        return v && ((*v).*is)() ? std::optional<T>(v->get<T>()) : std::nullopt;
    }
    bool put(std::string_view key, Json v) {
        Json all = load();
        all[std::string(key)] = std::move(v);
        return store(all);
    }
    bool store(const Json& all) {
        try {
            writeFileAtomically(file_, dumpJsonLine(all));
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

    std::filesystem::path file_;
};

// Every file in the set's two folders that is not one of the set's.
inline std::vector<std::string> leftovers(const Folders& folders) {
    std::vector<std::string> out;
    for (const std::filesystem::path& folder :
         {folders.documents() / "korvalt" / "local_map", *folders.downloads()}) {
        std::error_code ec;
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
             it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name != "map_image.jpg" && name != "session.json" && name != "current.jsonl") {
                out.push_back(name);
            }
        }
    }
    return out;
}

// The steps the writers of this (child) process have reached, and the one it dies at. Its
// writers' steps may come from more than one thread (the window's, the flush line's, the work
// aside).
inline std::atomic<int> stepsSeen{0};
inline int killAtStep = 0;

inline void killAtChosenStep(AtomicWriteStep, const std::filesystem::path&) {
    if (++stepsSeen == killAtStep) {
        ::raise(SIGKILL);
    }
}

// How a child that was to be killed ended.
enum class ChildEnd { killed, finished, failed };

// Runs `write` in a child that kills itself at its `killAt`th write step; `write` answers
// whether it did what it should (the child's exit status).
inline ChildEnd runKilledAt(int killAt, const std::function<bool()>& write) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        return ChildEnd::failed;
    }
    if (child == 0) {
        killAtStep = killAt;
        stepsSeen = 0;
        setAtomicWriteStepHook(&killAtChosenStep);
        bool ok = false;
        try {
            ok = write();
        } catch (...) {
            ok = false;
        }
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) {
        return ChildEnd::failed;
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
        return ChildEnd::killed;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ChildEnd::finished : ChildEnd::failed;
}

}  // namespace korvalt::saved_set_kills
