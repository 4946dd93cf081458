// The end of a run by a signal (a logout, a shutdown, `kill`, Ctrl+C), on the built korvalt as a
// process of its own over a temporary home: it keeps what the window's close keeps. The window is
// driven by the preloaded korvalt_process_driver, which also holds the process's flushes to disk
// at a gate, so that the test knows what the disk holds when the signal comes: nothing of the
// change yet. What the next start would find is read from the files the run left.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QColor>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Bounds a failing run only: every wait ends as soon as what it waits for holds.
constexpr auto kWait = 60s;

std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool waitUntil(const std::function<bool()>& done) {
    const Clock::time_point deadline = Clock::now() + kWait;
    while (!done()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// A folder of its own under the temporary folder, removed with everything in it.
class TempRoot {
  public:
    TempRoot() {
        std::string pattern = (fs::temp_directory_path() / "korvalt-process.XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~TempRoot() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// The built korvalt over a home below `root`, with the driver preloaded.
class KorvaltProcess {
  public:
    struct Options {
        // The driver's steps (process_driver.cpp).
        std::string steps;
        // Every flush waits while the gate file exists: from the start, or from the driver's
        // step closeGate.
        bool gateClosedAtStart = true;
        bool gateOpensAtEnd = false;
    };

    KorvaltProcess(const fs::path& root, const Options& options) : root_(root) {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry(*e);
            const std::string name = entry.substr(0, entry.find('='));
            if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "LD_PRELOAD" &&
                name.rfind("QT_", 0) != 0 && name.rfind("XDG_", 0) != 0 &&
                name.rfind("KORVALT_", 0) != 0 && name != "HOME" && name != "LANG" &&
                name.rfind("LC_", 0) != 0) {
                env.push_back(entry);
            }
        }
        const auto at = [&](const char* name, const fs::path& path) {
            env.push_back(std::string(name) + "=" + path.string());
        };
        at("HOME", root / "home");
        at("XDG_CONFIG_HOME", root / "config");
        at("XDG_DATA_HOME", root / "data");
        at("XDG_CACHE_HOME", root / "cache");
        at("XDG_RUNTIME_DIR", root / "runtime");
        at("KORVALT_DRIVE_MARKS", root / "marks");
        at("KORVALT_DRIVE_GATE", gate());
        at("KORVALT_DRIVE_SHOTS", KORVALT_SCREENSHOT_DIR);
        env.push_back("LANG=C.UTF-8");
        env.push_back("QT_QPA_PLATFORM=offscreen");
        env.push_back("LD_PRELOAD=" KORVALT_PROCESS_DRIVER);
        env.push_back("KORVALT_DRIVE=" + options.steps);
        if (options.gateOpensAtEnd) {
            env.push_back("KORVALT_DRIVE_GATE_OPENS_AT_END=1");
        }
        for (const char* folder : {"home", "config", "data", "cache", "runtime", "marks"}) {
            fs::create_directories(root / folder);
        }
        fs::permissions(root / "runtime", fs::perms::owner_all);
        if (options.gateClosedAtStart) {
            // What the run writes stays off the disk until the gate opens.
            std::ofstream{gate()};
        }

        std::vector<char*> envp;
        for (std::string& e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        std::string program = KORVALT_EXECUTABLE;
        char* argv[] = {program.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, (root / "stdout.txt").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, (root / "stderr.txt").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }

    ~KorvaltProcess() {
        if (running()) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    KorvaltProcess(const KorvaltProcess&) = delete;
    KorvaltProcess& operator=(const KorvaltProcess&) = delete;

    bool started() const { return pid_ > 0; }
    bool running() const { return pid_ > 0 && !status_; }

    fs::path gate() const { return root_ / "gate"; }
    void openGate() const { fs::remove(gate()); }
    bool marked(const char* name) const { return fs::exists(root_ / "marks" / name); }
    // Waits for the driver's mark; false when the process ended first or the wait ran out.
    bool waitForMark(const char* name) {
        return waitUntil([&] { return marked(name) || ended(); }) && marked(name);
    }

    void signal(int number) {
        signalled_ = Clock::now();
        ::kill(pid_, number);
    }

    // The process has ended (it is reaped then); its wait status in status().
    bool ended() {
        if (pid_ <= 0 || status_) {
            return true;
        }
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = status;
            endedAt_ = Clock::now();
        }
        return status_.has_value();
    }
    bool waitForEnd() {
        return waitUntil([&] { return ended(); });
    }
    int status() const { return status_.value_or(-1); }
    // From the last signal to the end, as seen here (reaped within the wait's 5 ms steps).
    double msFromSignalToEnd() const {
        return std::chrono::duration<double, std::milli>(endedAt_ - signalled_).count();
    }

    std::string stepReached() const { return readText(root_ / "marks" / "step"); }
    std::string stderrText() const { return readText(root_ / "stderr.txt"); }

  private:
    fs::path root_;
    pid_t pid_ = -1;
    std::optional<int> status_;
    Clock::time_point signalled_;
    Clock::time_point endedAt_;
};

std::string describeStatus(int status) {
    if (WIFEXITED(status)) {
        return "exited with " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return std::string("killed by ") + ::strsignal(WTERMSIG(status));
    }
    return "status " + std::to_string(status);
}

struct EndSignal {
    const char* name;
    int number;
};

void PrintTo(const EndSignal& signal, std::ostream* out) {
    *out << signal.name;
}

const EndSignal kEndSignals[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGINT", SIGINT}};

std::string signalName(const ::testing::TestParamInfo<EndSignal>& info) {
    return info.param.name;
}

class ProcessTest : public ::testing::Test {
  protected:
    fs::path root() const { return root_.path(); }
    fs::path settingsFile() const { return root() / "config" / "Korvalt" / "Korvalt.ini"; }
    fs::path sessionFile() const {
        return root() / "home" / "Documents" / "korvalt" / "local_map" / "session.json";
    }

    // The hub's language in the settings file on disk; empty when none is written.
    std::string languageOnDisk() const {
        std::istringstream lines(readText(settingsFile()));
        const std::string key = "scenario_help_lang=";
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind(key, 0) == 0) {
                return line.substr(key.size());
            }
        }
        return {};
    }

    // The saved session a run would Continue: the stored full session over a plain map.
    void putSavedSession() const {
        const fs::path folder = sessionFile().parent_path();
        fs::create_directories(folder);
        fs::copy_file(fs::path(KORVALT_TESTDATA_DIR) / "kvt" / "session_snapshot_full.json",
                      sessionFile());
        {
            const nlohmann::json session = nlohmann::json::parse(readText(sessionFile()));
            std::ofstream(folder / "set_progress.json") << session["scenario"]["progress"].dump();
        }
        QImage map(1024, 768, QImage::Format_RGB32);
        map.fill(QColor(0xFA, 0xF3, 0xDC));
        QPainter p(&map);
        p.setPen(QPen(QColor(0x9C, 0x5A, 0x28), 3));
        for (int i = 0; i < 9; ++i) {
            p.drawEllipse(QPointF(512, 384), 40.0 + 30 * i, 26.0 + 20 * i);
        }
        p.end();
        ASSERT_TRUE(map.save(QString::fromStdString((folder / "map_image.jpg").string()), "JPEG"));
    }

    // The controls of the course in the saved session on disk.
    size_t controlsOnDisk() const {
        const nlohmann::json session =
            nlohmann::json::parse(readText(sessionFile()), nullptr, false);
        return session.is_object() && session.contains("controls") ? session["controls"].size() : 0;
    }

    // The process ended of itself after the signal, as at the window's close: status 0, and with
    // nothing still waiting to be flushed when it went.
    static void expectCleanEnd(KorvaltProcess& korvalt, const EndSignal& signal) {
        ASSERT_TRUE(korvalt.waitForEnd()) << "korvalt still runs after " << signal.name;
        EXPECT_TRUE(WIFEXITED(korvalt.status()) && WEXITSTATUS(korvalt.status()) == 0)
            << "after " << signal.name << " korvalt " << describeStatus(korvalt.status())
            << "; its stderr:\n"
            << korvalt.stderrText();
        EXPECT_FALSE(korvalt.marked("ended_held"))
            << "the run ended with a write still waiting on the flush line";
        std::cout << signal.name << ": korvalt ended " << korvalt.msFromSignalToEnd()
                  << " ms after the signal\n";
    }

  private:
    TempRoot root_;
};

class EndSignalTest : public ProcessTest, public ::testing::WithParamInterface<EndSignal> {};

// The language changed in the hub's settings sheet, which stays open: the settings file's sync is
// on the flush line, held at the gate, when the signal comes. The gate opens only when the run's
// end waits for the flush line, so a run that ends without waiting leaves a flush held.
TEST_P(EndSignalTest, AHubSettingChangedJustBeforeIsOnDiskAfterTheSignal) {
    KorvaltProcess korvalt(root(), {.steps = "click:hubSettingsButton;click:langRu;enabled:langEn;"
                                             "shot:process_hub_before_signal",
                                    .gateOpensAtEnd = true});
    ASSERT_TRUE(korvalt.started());
    ASSERT_TRUE(korvalt.waitForMark("ready"))
        << "stopped at step " << korvalt.stepReached() << "; " << describeStatus(korvalt.status());
    ASSERT_TRUE(korvalt.waitForMark("held")) << "the settings were not synced";
    ASSERT_EQ(languageOnDisk(), "");

    korvalt.signal(GetParam().number);
    ASSERT_NO_FATAL_FAILURE(expectCleanEnd(korvalt, GetParam()));
    EXPECT_EQ(languageOnDisk(), "ru");
}

// A field session opened with Continue and a control added to its course, which is written by
// the next save: the periodic one, Exit's or the close's. The disk holds the session as it was
// when the signal comes.
TEST_P(EndSignalTest, AFieldSessionsChangeIsSavedAsAtExit) {
    ASSERT_NO_FATAL_FAILURE(putSavedSession());
    ASSERT_EQ(controlsOnDisk(), 2u);
    KorvaltProcess korvalt(root(),
                           {.steps = "click:continueCard;wait:mapStage;press:mapStage:0.3,0.75;"
                                     "closeGate;click:@Control;shot:process_field_before_signal",
                            .gateClosedAtStart = false});
    ASSERT_TRUE(korvalt.started());
    ASSERT_TRUE(korvalt.waitForMark("ready"))
        << "stopped at step " << korvalt.stepReached() << "; " << describeStatus(korvalt.status());
    ASSERT_EQ(controlsOnDisk(), 2u);

    korvalt.signal(GetParam().number);
    korvalt.openGate();
    ASSERT_NO_FATAL_FAILURE(expectCleanEnd(korvalt, GetParam()));
    EXPECT_EQ(controlsOnDisk(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndSignalTest, ::testing::ValuesIn(kEndSignals), signalName);

struct SecondSignal {
    const char* name;
    EndSignal first;
    EndSignal second;
};

void PrintTo(const SecondSignal& signals, std::ostream* out) {
    *out << signals.name;
}

class SecondSignalTest : public ProcessTest, public ::testing::WithParamInterface<SecondSignal> {};

// The run's end waits for a flush that never comes (the gate stays closed): a second signal ends
// the process at once, by that signal, whichever of the three each is.
TEST_P(SecondSignalTest, EndsTheProcessAtOnceWhileTheFirstWaitsForTheDisk) {
    const SecondSignal& c = GetParam();
    KorvaltProcess korvalt(root(),
                           {.steps = "click:hubSettingsButton;click:langRu;enabled:langEn"});
    ASSERT_TRUE(korvalt.started());
    ASSERT_TRUE(korvalt.waitForMark("ready")) << "stopped at step " << korvalt.stepReached();
    ASSERT_TRUE(korvalt.waitForMark("held"));

    korvalt.signal(c.first.number);
    ASSERT_TRUE(korvalt.waitForMark("quitting"))
        << "the first " << c.first.name << " did not close the window: korvalt "
        << describeStatus(korvalt.status());
    ASSERT_FALSE(korvalt.ended()) << describeStatus(korvalt.status());

    korvalt.signal(c.second.number);
    ASSERT_TRUE(korvalt.waitForEnd()) << "korvalt still runs after a second signal";
    EXPECT_TRUE(WIFSIGNALED(korvalt.status()) && WTERMSIG(korvalt.status()) == c.second.number)
        << "korvalt " << describeStatus(korvalt.status());
    std::cout << c.first.name << " then " << c.second.name << ": korvalt ended "
              << korvalt.msFromSignalToEnd() << " ms after the second\n";
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SecondSignalTest,
    ::testing::Values(SecondSignal{"TermThenTerm", kEndSignals[0], kEndSignals[0]},
                      SecondSignal{"HupThenInt", kEndSignals[1], kEndSignals[2]}),
    [](const ::testing::TestParamInfo<SecondSignal>& info) { return info.param.name; });

}  // namespace
