#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "app/services/html_track_export.h"
#include "app/tests/services/png_test_support.h"
#include "base/atomic_file_writer.h"

// Opens the written replay pages in headless Chromium: the script must run without an error,
// reach its final status and draw the course and the track over the map.
namespace korvalt {
namespace {

namespace fs = std::filesystem;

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

struct BrowserRun {
    std::string dom;
    std::string log;
    std::optional<testing::RgbaImage> screenshot;
};

// Software GL gives the headless browser a compositor, without which no animation frame comes.
BrowserRun openInBrowser(const fs::path& chromium, const fs::path& page, const fs::path& work) {
    const fs::path dom = work / (page.stem().string() + ".dom");
    const fs::path log = work / (page.stem().string() + ".log");
    const fs::path shot = work / (page.stem().string() + ".png");
    const std::string command =
        "timeout 120 '" + chromium.string() +
        "' --headless --no-sandbox --use-angle=swiftshader --hide-scrollbars"
        " --user-data-dir='" +
        (work / "profile").string() +
        "' --window-size=400,400 --virtual-time-budget=5000 --enable-logging=stderr --v=0"
        " --screenshot='" +
        shot.string() + "' --dump-dom 'file://" + page.string() + "' >'" + dom.string() + "' 2>'" +
        log.string() + "'";
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << command;
    BrowserRun run;
    run.dom = readFileBytes(dom).value_or("");
    run.log = readFileBytes(log).value_or("");
    if (const auto png = readFileBytes(shot)) {
        run.screenshot = testing::decodePng(*png);
    }
    return run;
}

std::string statusOf(const std::string& dom) {
    const std::string marker = "<span id=\"status\">";
    const auto at = dom.find(marker);
    if (at == std::string::npos) {
        return "<no status>";
    }
    const auto start = at + marker.size();
    return dom.substr(start, dom.find('<', start) - start);
}

// Console lines that report a script error.
std::string scriptErrors(const std::string& log) {
    std::istringstream lines(log);
    std::string line;
    std::string out;
    while (std::getline(lines, line)) {
        if (line.find("CONSOLE") != std::string::npos &&
            (line.find("rror") != std::string::npos ||
             line.find("Uncaught") != std::string::npos)) {
            out += line + "\n";
        }
    }
    return out;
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
        const BrowserRun run = openInBrowser(*chromium, c.page, folders.temporary());
        EXPECT_EQ(statusOf(run.dom), c.status);
        EXPECT_EQ(scriptErrors(run.log), "");
        ASSERT_TRUE(run.screenshot.has_value());
        EXPECT_GT(pixelsNear(*run.screenshot, 128, 128, 128, 2), 10000) << "the grey map";
        EXPECT_GT(pixelsNear(*run.screenshot, 255, 0, 0, 8), 50) << "the red course";
        EXPECT_GT(pixelsNear(*run.screenshot, 0x15, 0x65, 0xC0, 8), 50) << "the blue track";
    }
}

}  // namespace
}  // namespace korvalt
