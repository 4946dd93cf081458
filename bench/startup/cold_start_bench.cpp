// The cold start of the built korvalt, timed as a whole process: from spawning it (over an
// empty temporary home, with the shipped catalogue beside it) to the line it writes at the hub's
// first paint with its catalogue. The line also carries the in-process split, reported as
// counters: window built, catalogue and texts loaded, first paint (ms since main). The process is
// ended as soon as the line is read.
//
// Each repetition is one fresh start; the summary gives the median and spread over them. The
// libraries and data files sit in the page cache after the first start, so this is a warm-cache
// cold start: what a user sees on the second launch of a day, not the first after boot.
//
// The line is written in the program, as the hub's first frame goes out. The pixels case checks it
// from outside: it watches the screen of the Xvfb itself until the hub's selected intent shows
// there, so it counts the paint, the hand-over to the X server and the server's drawing too.
//
// KORVALT_BENCH_PIN_CPUS=0,1 pins the started programs (korvalt and the Xvfb) to those cores
// while the benchmark itself, and its screen watcher, stay where the system puts them.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kLineMark = "first hub paint:";
constexpr auto kLineTimeout = std::chrono::seconds(20);

std::optional<std::string> findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        const fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
        if (!candidate.parent_path().empty() && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
        start = end + 1;
    }
    return std::nullopt;
}

// The parent's environment with `overrides` ("NAME=value") in place of the same names and
// `removed` names left out.
std::vector<std::string> environmentWith(const std::vector<std::string>& overrides,
                                         const std::vector<std::string>& removed) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        const auto sameName = [&](const std::string& o) { return o.rfind(name + "=", 0) == 0; };
        if (std::any_of(overrides.begin(), overrides.end(), sameName) ||
            std::find(removed.begin(), removed.end(), name) != removed.end()) {
            continue;
        }
        env.push_back(entry);
    }
    env.insert(env.end(), overrides.begin(), overrides.end());
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) {
        out.push_back(s.data());
    }
    out.push_back(nullptr);
    return out;
}

// A child process whose stderr (or a chosen descriptor) the parent reads through a pipe.
struct Child {
    pid_t pid = -1;
    int readFd = -1;
};

// The cores named by KORVALT_BENCH_PIN_CPUS ("0,1" or "0-1"), when it is set.
std::optional<cpu_set_t> pinnedCpus() {
    const char* spec = std::getenv("KORVALT_BENCH_PIN_CPUS");
    if (spec == nullptr || *spec == '\0') {
        return std::nullopt;
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    const std::string text(spec);
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = std::min(text.find(',', start), text.size());
        const std::string item = text.substr(start, end - start);
        const size_t dash = item.find('-');
        const int first = std::atoi(item.c_str());
        const int last = dash == std::string::npos ? first : std::atoi(item.c_str() + dash + 1);
        for (int cpu = first; cpu <= last; ++cpu) {
            CPU_SET(cpu, &set);
        }
        start = end + 1;
    }
    return set;
}

// Spawns `argv` with `env`; the child's descriptor `childFd` is the write end of a pipe, stdout
// and stdin go to /dev/null. The child starts on the pinned cores, if any: it inherits the mask
// this thread holds while spawning it.
std::optional<Child> spawnReading(std::vector<std::string> argv, std::vector<std::string> env,
                                  int childFd) {
    static const std::optional<cpu_set_t> pinned = pinnedCpus();
    cpu_set_t own;
    const bool pin = pinned && ::sched_getaffinity(0, sizeof own, &own) == 0 &&
                     ::sched_setaffinity(0, sizeof *pinned, &*pinned) == 0;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (childFd != 2) {
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    // dup2 clears close-on-exec on the copy, so only `childFd` reaches the child.
    posix_spawn_file_actions_adddup2(&actions, fds[1], childFd);
    std::vector<char*> args = pointers(argv);
    std::vector<char*> envp = pointers(env);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    if (pin) {
        ::sched_setaffinity(0, sizeof own, &own);
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return std::nullopt;
    }
    return Child{pid, fds[0]};
}

void endChild(Child& child, int signal) {
    if (child.pid > 0) {
        ::kill(child.pid, signal);
        int status = 0;
        while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
        }
        child.pid = -1;
    }
    if (child.readFd >= 0) {
        ::close(child.readFd);
        child.readFd = -1;
    }
}

// Reads `fd` until a whole line holding `mark` arrives; the line, or nothing at end of input or
// after `timeout`. `seen` collects everything read, for the error message.
std::optional<std::string> readLineWith(int fd, const std::string& mark, Clock::duration timeout,
                                        std::string& seen) {
    const Clock::time_point deadline = Clock::now() + timeout;
    char buffer[4096];
    for (;;) {
        size_t lineStart = 0;
        for (size_t nl = seen.find('\n'); nl != std::string::npos;
             nl = seen.find('\n', lineStart)) {
            const std::string line = seen.substr(lineStart, nl - lineStart);
            if (line.find(mark) != std::string::npos) {
                return line;
            }
            lineStart = nl + 1;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return std::nullopt;
        }
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return std::nullopt;
        }
        seen.append(buffer, static_cast<size_t>(n));
    }
}

double valueAfter(const std::string& line, const std::string& key) {
    const size_t at = line.find(key + "=");
    return at == std::string::npos ? -1.0 : std::atof(line.c_str() + at + key.size() + 1);
}

// One Xvfb for the whole benchmark run, on a display number it picks itself.
class VirtualDisplay {
  public:
    static VirtualDisplay* get() {
        static std::unique_ptr<VirtualDisplay> display = start();
        return display.get();
    }
    ~VirtualDisplay() { endChild(server_, SIGTERM); }
    const std::string& name() const { return name_; }

  private:
    static std::unique_ptr<VirtualDisplay> start() {
        const std::optional<std::string> xvfb = findProgram("Xvfb");
        if (!xvfb) {
            return nullptr;
        }
        auto display = std::unique_ptr<VirtualDisplay>(new VirtualDisplay);
        std::optional<Child> server = spawnReading(
            {*xvfb, "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp"},
            environmentWith({}, {}), 3);
        if (!server) {
            return nullptr;
        }
        display->server_ = *server;
        std::string seen;
        if (!readLineWith(display->server_.readFd, "", std::chrono::seconds(10), seen)) {
            return nullptr;
        }
        display->name_ = ":" + seen.substr(0, seen.find('\n'));
        return display;
    }

    Child server_;
    std::string name_;
};

// A temporary home and its XDG folders, removed when it goes.
class TempRoot {
  public:
    TempRoot() {
        std::string pattern = (fs::temp_directory_path() / "korvalt-cold-start.XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
            ::chmod(path_.c_str(), 0700);
        }
    }
    ~TempRoot() {
        std::error_code ec;
        if (!path_.empty()) {
            fs::remove_all(path_, ec);
        }
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// Watches the Xvfb's screen from this process: a Qt client of the same display that reads back the
// pixels where the hub's first intent button sits (the window opens at the top left; no window
// manager moves it).
class ScreenWatcher {
  public:
    static ScreenWatcher* on(const std::string& display) {
        static std::unique_ptr<ScreenWatcher> watcher = [&] {
            auto w = std::unique_ptr<ScreenWatcher>(new ScreenWatcher(display));
            return w->app_->primaryScreen() != nullptr ? std::move(w) : nullptr;
        }();
        return watcher.get();
    }

    // Pixels of the selected intent's blue in the button's place: the loaded hub fills most of
    // its 300 x 36; the waiting and failed pages have none.
    bool hubShown() const {
        const QImage image = app_->primaryScreen()
                                 ->grabWindow(0, 28, 72, 300, 36)
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                count += (row[x] & 0xFFFFFFu) == kAccent ? 1 : 0;
            }
        }
        return count >= 1000;
    }

  private:
    static constexpr QRgb kAccent = 0x1565C0;

    explicit ScreenWatcher(const std::string& display) : display_(display) {
        args_ = {"cold_start_bench", "-platform", "xcb", "-display", display_};
        for (std::string& a : args_) {
            argv_.push_back(a.data());
        }
        argv_.push_back(nullptr);
        argc_ = static_cast<int>(args_.size());
        app_ = std::make_unique<QGuiApplication>(argc_, argv_.data());
    }

    std::string display_;
    std::vector<std::string> args_;
    std::vector<char*> argv_;
    int argc_ = 0;
    std::unique_ptr<QGuiApplication> app_;
};

enum class Until { Line, Pixels };

void coldStart(benchmark::State& state, const std::string& platform, Until until = Until::Line) {
    std::vector<std::string> platformEnv = {"QT_QPA_PLATFORM=" + platform};
    ScreenWatcher* watcher = nullptr;
    if (platform == "xcb") {
        VirtualDisplay* display = VirtualDisplay::get();
        if (display == nullptr) {
            state.SkipWithError("Xvfb is not installed or did not start");
            return;
        }
        platformEnv.push_back("DISPLAY=" + display->name());
        if (until == Until::Pixels) {
            watcher = ScreenWatcher::on(display->name());
            if (watcher == nullptr) {
                state.SkipWithError("cannot watch the Xvfb's screen");
                return;
            }
        }
    }
    double windowMs = 0;
    double catalogueMs = 0;
    double paintMs = 0;
    double preMainMs = 0;
    for (auto _ : state) {
        const TempRoot root;
        if (root.path().empty()) {
            state.SkipWithError("cannot make a temporary home");
            return;
        }
        const std::string home = root.path().string();
        std::vector<std::string> overrides = {
            "HOME=" + home,
            "XDG_CONFIG_HOME=" + home + "/config",
            "XDG_DATA_HOME=" + home + "/data",
            "XDG_CACHE_HOME=" + home + "/cache",
            "XDG_RUNTIME_DIR=" + home,
            "QT_LOGGING_RULES=korvalt.startup.info=true",
        };
        overrides.insert(overrides.end(), platformEnv.begin(), platformEnv.end());
        std::vector<std::string> env = environmentWith(overrides, {"WAYLAND_DISPLAY"});

        const Clock::time_point spawned = Clock::now();
        std::optional<Child> child = spawnReading({KORVALT_EXECUTABLE}, std::move(env), 2);
        if (!child) {
            state.SkipWithError("cannot start " KORVALT_EXECUTABLE);
            return;
        }
        std::optional<Clock::time_point> shown;
        if (watcher != nullptr) {
            const Clock::time_point deadline = spawned + kLineTimeout;
            while (Clock::now() < deadline) {
                if (watcher->hubShown()) {
                    shown = Clock::now();
                    break;
                }
                ::usleep(500);
            }
        }
        std::string seen;
        const std::optional<std::string> line =
            readLineWith(child->readFd, kLineMark, kLineTimeout, seen);
        const Clock::time_point read = shown.value_or(Clock::now());
        endChild(*child, SIGTERM);
        if (watcher != nullptr && !shown) {
            state.SkipWithError("the hub never showed on the Xvfb's screen");
            return;
        }
        if (!line) {
            const std::string message = "no start-up line; korvalt wrote: " + seen;
            state.SkipWithError(message.c_str());
            return;
        }
        const double totalMs = std::chrono::duration<double, std::milli>(read - spawned).count();
        state.SetIterationTime(totalMs / 1000.0);
        windowMs += valueAfter(*line, "window_ms");
        catalogueMs += valueAfter(*line, "catalogue_ms");
        paintMs += valueAfter(*line, "paint_ms");
        preMainMs += totalMs - valueAfter(*line, "paint_ms");
    }
    const auto average = [](double total) {
        return benchmark::Counter(total, benchmark::Counter::kAvgIterations);
    };
    state.counters["window_ms"] = average(windowMs);
    state.counters["catalogue_ms"] = average(catalogueMs);
    state.counters["paint_ms"] = average(paintMs);
    // Spawn to main and the pipe back: loading the libraries and the static initialisers.
    state.counters["outside_main_ms"] = average(preMainMs);
}

double minOf(const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}
double maxOf(const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
}

// One start per repetition, so the median is the median of single starts.
void configure(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(15)
        ->ComputeStatistics("min", minOf)
        ->ComputeStatistics("max", maxOf)
        ->DisplayAggregatesOnly(true);
}

void BM_ColdStartToHubOffscreen(benchmark::State& state) {
    coldStart(state, "offscreen");
}
BENCHMARK(BM_ColdStartToHubOffscreen)->Apply(configure);

void BM_ColdStartToHubXvfb(benchmark::State& state) {
    coldStart(state, "xcb");
}
BENCHMARK(BM_ColdStartToHubXvfb)->Apply(configure);

// To the hub's pixels on the Xvfb's screen, seen from outside; outside_main_ms is then the time
// the line's paint mark is ahead of them, plus the start before main.
void BM_ColdStartToHubPixelsXvfb(benchmark::State& state) {
    coldStart(state, "xcb", Until::Pixels);
}
BENCHMARK(BM_ColdStartToHubPixelsXvfb)->Apply(configure);

}  // namespace
