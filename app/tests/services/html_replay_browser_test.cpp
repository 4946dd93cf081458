#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/services/html_track_export.h"
#include "app/tests/services/png_test_support.h"
#include "base/atomic_file_writer.h"
#include "base/json.h"

// Opens the written replay pages in headless Chromium: the script must run without an error,
// reach its final status and draw the course and the track over the map. The browser is driven
// over its DevTools pipe and the test waits for the page's own status, never for a time: a
// loaded machine only makes the page slower, not the check different.
namespace korvalt {
namespace {

namespace fs = std::filesystem;
using BrowserClock = std::chrono::steady_clock;

// How long the browser may take to answer at most: a bound for a browser that hangs, far above
// what a page needs on a loaded machine.
constexpr std::chrono::seconds kBrowserHangs{120};

std::optional<fs::path> findChromium() {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "/usr/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        for (const char* name : {"chromium", "chromium-browser"}) {
            const fs::path candidate = fs::path(dir) / name;
            std::error_code ec;
            if (fs::is_regular_file(candidate, ec)) {
                return candidate;
            }
        }
    }
    return std::nullopt;
}

// CI services set CI (mostly to "true"); any non-empty value counts.
bool runningUnderCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && *ci != '\0';
}

std::optional<std::string> decodeBase64(std::string_view text) {
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        int v = -1;
        if (c >= 'A' && c <= 'Z') {
            v = c - 'A';
        } else if (c >= 'a' && c <= 'z') {
            v = c - 'a' + 26;
        } else if (c >= '0' && c <= '9') {
            v = c - '0' + 52;
        } else if (c == '+') {
            v = 62;
        } else if (c == '/') {
            v = 63;
        } else if (c == '=') {
            break;
        } else {
            return std::nullopt;
        }
        bits = (bits << 6) | static_cast<std::uint32_t>(v);
        if (++count == 4) {
            out += static_cast<char>(bits >> 16);
            out += static_cast<char>(bits >> 8);
            out += static_cast<char>(bits);
            bits = 0;
            count = 0;
        }
    }
    if (count == 2) {
        out += static_cast<char>(bits >> 4);
    } else if (count == 3) {
        out += static_cast<char>(bits >> 10);
        out += static_cast<char>(bits >> 2);
    }
    return out;
}

// One headless Chromium in a process group of its own, spoken to over its DevTools pipe (it
// reads commands from its descriptor 3 and writes answers and events to 4, each a JSON text
// ended by a NUL byte). Both descriptors are one end of a socket pair here, so a browser that
// died makes a send fail instead of raising SIGPIPE.
class DevToolsBrowser {
  public:
    DevToolsBrowser(const fs::path& chromium, const fs::path& work) {
        const std::vector<std::string> args = {
            chromium.string(), "--headless", "--no-sandbox",
            // Software GL gives the headless browser a compositor, without which no animation
            // frame comes.
            "--use-angle=swiftshader", "--hide-scrollbars",
            "--user-data-dir=" + (work / "profile").string(), "--window-size=400,400",
            "--enable-logging=stderr", "--v=0", "--remote-debugging-pipe", "about:blank"};
        std::vector<char*> argv;
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        const fs::path log = work / "chromium.log";
        logFile_ = log;
        const int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        int pair[2];
        if (logFd < 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
            ADD_FAILURE() << "cannot make the browser's log or pipe";
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setpgid(0, 0);
            // Above 4 first, so that no descriptor is overwritten before it is moved.
            const int lowLog = ::fcntl(logFd, F_DUPFD, 10);
            const int lowPipe = ::fcntl(pair[1], F_DUPFD, 10);
            if (lowLog < 0 || lowPipe < 0 || ::dup2(lowLog, 1) < 0 || ::dup2(lowLog, 2) < 0 ||
                ::dup2(lowPipe, 3) < 0 || ::dup2(lowPipe, 4) < 0) {
                ::_exit(127);
            }
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(logFd);
        ::close(pair[1]);
        socket_ = pair[0];
        if (pid_ < 0) {
            ADD_FAILURE() << "fork failed";
            return;
        }
        ::setpgid(pid_, pid_);
    }

    ~DevToolsBrowser() {
        if (pid_ > 0) {
            call("Browser.close", Json::object(), "", std::chrono::seconds(10));
            int status = 0;
            const auto until = BrowserClock::now() + std::chrono::seconds(20);
            while (::waitpid(pid_, &status, WNOHANG) == 0 && BrowserClock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            // Whatever of the browser's own processes is left.
            ::kill(-pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
        if (socket_ >= 0) {
            ::close(socket_);
        }
    }

    DevToolsBrowser(const DevToolsBrowser&) = delete;
    DevToolsBrowser& operator=(const DevToolsBrowser&) = delete;

    // Sends a command (to `session`, or to the browser) and gives its result, none when it
    // failed or no answer came; events that come meanwhile are kept.
    std::optional<Json> call(const std::string& method, Json params,
                             const std::string& session = "",
                             std::chrono::seconds wait = kBrowserHangs) {
        if (socket_ < 0) {
            return std::nullopt;
        }
        const int id = nextId_++;
        Json message = {{"id", id}, {"method", method}, {"params", std::move(params)}};
        if (!session.empty()) {
            message["sessionId"] = session;
        }
        std::string text = message.dump();
        text += '\0';
        for (std::size_t sent = 0; sent < text.size();) {
            const ssize_t n = ::send(socket_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return std::nullopt;
            }
            sent += static_cast<std::size_t>(n);
        }
        const auto until = BrowserClock::now() + wait;
        while (const auto answer = next(until)) {
            if (answer->contains("id") && (*answer)["id"] == id) {
                if (answer->contains("error")) {
                    lastError_ = (*answer)["error"].dump();
                    return std::nullopt;
                }
                return answer->value("result", Json::object());
            }
        }
        lastError_ = "no answer to " + method;
        return std::nullopt;
    }

    // Waits for an event named `method` (one that came already counts).
    bool waitForEvent(const std::string& method, std::chrono::seconds wait = kBrowserHangs) {
        const auto seen = [&] {
            for (const Json& e : events_) {
                if (e.value("method", "") == method) {
                    return true;
                }
            }
            return false;
        };
        const auto until = BrowserClock::now() + wait;
        while (!seen()) {
            if (!next(until)) {
                return false;
            }
        }
        return true;
    }

    const std::vector<Json>& events() const { return events_; }
    const std::string& lastError() const { return lastError_; }
    std::string log() const { return readFileBytes(logFile_).value_or(""); }

  private:
    // The next message, events kept on the way.
    std::optional<Json> next(BrowserClock::time_point until) {
        for (;;) {
            const auto end = buffer_.find('\0');
            if (end != std::string::npos) {
                Json message = Json::parse(buffer_.substr(0, end), nullptr, false);
                buffer_.erase(0, end + 1);
                if (message.is_object() && !message.contains("id")) {
                    events_.push_back(message);
                }
                return message;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - BrowserClock::now());
            if (left.count() <= 0) {
                return std::nullopt;
            }
            pollfd p{socket_, POLLIN, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            if (ready <= 0) {
                return std::nullopt;
            }
            char chunk[65536];
            const ssize_t n = ::read(socket_, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return std::nullopt;  // the browser has gone
            }
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    pid_t pid_ = -1;
    int socket_ = -1;
    int nextId_ = 1;
    std::string buffer_;
    std::vector<Json> events_;
    std::string lastError_;
    fs::path logFile_;
};

struct BrowserRun {
    std::string status;
    std::string errors;
    std::optional<testing::RgbaImage> screenshot;
};

// Opens `page` in a fresh browser and waits until its status reads `finalStatus` (or the map
// could not be shown), then takes the screenshot.
BrowserRun openInBrowser(const fs::path& chromium, const fs::path& page, const fs::path& work,
                         const std::string& finalStatus) {
    BrowserRun run;
    DevToolsBrowser browser(chromium, work);
    // The tab the browser opened on about:blank; it may take a moment to be listed.
    std::string target;
    const auto until = BrowserClock::now() + kBrowserHangs;
    while (target.empty() && BrowserClock::now() < until) {
        const auto targets = browser.call("Target.getTargets", Json::object());
        if (!targets) {
            break;
        }
        for (const Json& t : targets->value("targetInfos", Json::array())) {
            if (t.value("type", "") == "page") {
                target = t.value("targetId", "");
            }
        }
        if (target.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    EXPECT_FALSE(target.empty()) << "no page in the browser: " << browser.lastError();
    const auto attached =
        browser.call("Target.attachToTarget", Json{{"targetId", target}, {"flatten", true}});
    if (!attached) {
        ADD_FAILURE() << "cannot attach to the page: " << browser.lastError();
        return run;
    }
    const std::string session = attached->value("sessionId", "");
    EXPECT_TRUE(browser.call("Runtime.enable", Json::object(), session).has_value());
    EXPECT_TRUE(browser.call("Page.enable", Json::object(), session).has_value());
    EXPECT_TRUE(browser.call("Page.navigate", Json{{"url", "file://" + page.string()}}, session));
    EXPECT_TRUE(browser.waitForEvent("Page.loadEventFired")) << "the page did not load";
    // Resolves once the status shows the final text or the map's error; until then the page
    // works at whatever pace the machine allows.
    const std::string wait =
        "new Promise(function (done) {"
        "  var s = document.getElementById('status');"
        "  var want = " +
        Json(finalStatus).dump() +
        ";"
        "  var failed = 'The map image could not be shown';"
        "  function check() {"
        "    if (s.textContent === want || s.textContent === failed) { done(s.textContent); }"
        "  }"
        "  new MutationObserver(check).observe(s, {childList: true, characterData: true, "
        "subtree: true});"
        "  check();"
        "})";
    const auto reached = browser.call(
        "Runtime.evaluate",
        Json{{"expression", wait}, {"awaitPromise", true}, {"returnByValue", true}}, session);
    if (reached) {
        run.status = (*reached)["result"].value("value", "<no status>");
    } else {
        const auto now =
            browser.call("Runtime.evaluate",
                         Json{{"expression", "document.getElementById('status').textContent"},
                              {"returnByValue", true}},
                         session, std::chrono::seconds(10));
        run.status = "<still " + (now ? (*now)["result"].value("value", "?") : "?") + ">";
    }
    if (const auto shot =
            browser.call("Page.captureScreenshot", Json{{"format", "png"}}, session)) {
        if (const auto png = decodeBase64(shot->value("data", ""))) {
            run.screenshot = testing::decodePng(*png);
        }
    }
    // What the script reported as wrong: uncaught exceptions and console errors.
    for (const Json& e : browser.events()) {
        const std::string method = e.value("method", "");
        const Json params = e.value("params", Json::object());
        if (method == "Runtime.exceptionThrown" ||
            (method == "Runtime.consoleAPICalled" && params.value("type", "") == "error")) {
            run.errors += params.dump() + "\n";
        }
    }
    return run;
}

int pixelsNear(const testing::RgbaImage& img, int r, int g, int b, int tolerance) {
    int count = 0;
    for (std::size_t i = 0; i + 3 < img.rgba.size(); i += 4) {
        if (std::abs(img.rgba[i] - r) <= tolerance && std::abs(img.rgba[i + 1] - g) <= tolerance &&
            std::abs(img.rgba[i + 2] - b) <= tolerance) {
            ++count;
        }
    }
    return count;
}

TEST(HtmlReplayBrowserTest, ShowAndPlayPagesRunAndDrawInChromium) {
    const auto chromium = findChromium();
    if (!chromium) {
        // A CI run must not pass with the pages unchecked: there Chromium is a required package.
        if (runningUnderCi()) {
            FAIL() << "chromium is not installed and CI is set: scripts/setup-deps installs it, "
                      "and the replay pages must be checked in a browser";
        }
        GTEST_SKIP() << "chromium is not installed (scripts/setup-deps installs it): the replay "
                        "pages were NOT checked in a browser";
    }
    TempFolders folders;
    const fs::path map = folders.root() / "map_image.png";
    writeFileAtomically(map, testing::greyPng(400, 300, 128));

    ModeTrackBag tracks;
    tracks[WorkMode::gpsFact] =
        PixelTrack{PixelTrackSource::gps,
                   {{50, 250, 0}, {120, 150, 10}, {150, 100, 20}, {300, 80, 40}, {350, 250, 60}}};
    HtmlCourse course;
    course.start = Pixel{50, 250};
    course.controls = {{{150, 100}, false, "1"}, {{300, 80}, false, "2"}, {{350, 250}, true, "F"}};
    const HtmlTrackExportInput input{.mapImageFile = map,
                                     .course = course,
                                     .tracks = tracks,
                                     .colors = ModeTrackColors::fromArgb(0xFFEF6C00, 0xFF1565C0)};
    const HtmlTrackExport exporter(folders);
    const fs::path show = exporter.saveShowHtml(input);
    const fs::path play = exporter.savePlayHtml(input, 60, 0.5);

    struct Case {
        fs::path page;
        const char* status;
    };
    for (const Case& c :
         {Case{show, "Show \xE2\x80\x94 static tracks"}, Case{play, "Play finished"}}) {
        SCOPED_TRACE(c.page.filename().string());
        const fs::path work = folders.temporary() / c.page.stem();
        fs::create_directories(work);
        const BrowserRun run = openInBrowser(*chromium, c.page, work, c.status);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.errors, "");
        ASSERT_TRUE(run.screenshot.has_value());
        EXPECT_GT(pixelsNear(*run.screenshot, 128, 128, 128, 2), 10000) << "the grey map";
        EXPECT_GT(pixelsNear(*run.screenshot, 255, 0, 0, 8), 50) << "the red course";
        EXPECT_GT(pixelsNear(*run.screenshot, 0x15, 0x65, 0xC0, 8), 50) << "the blue track";
    }
}

}  // namespace
}  // namespace korvalt
