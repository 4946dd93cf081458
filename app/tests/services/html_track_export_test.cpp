/*
 * Writes the Show and Play replay pages into a temporary folder and reads them back as text,
 * without running their script. The fixture supplies a map image, a course and a GPS track; a test
 * alters that input, saves a page, then compares the script's constants as raw text or parsed
 * JSON, or searches the HTML for table rows. The refusals must come before a page is written, and
 * the last test sets file times by hand to see which file is offered for sharing.
 */
#include "app/services/html_track_export.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "base/atomic_file_writer.h"
#include "base/base64.h"
#include "base/errors.h"
#include "base/iso8601.h"

namespace korvalt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const FixedOffsetZone kUtc(0s);

// The JSON text of one constant of the page's script.
std::string constantOf(const std::string& page, const std::string& name) {
    // Takes the text after the marker up to the first semicolon that ends a line, so T_FINISH
    // gives 95.5. JSON escapes line breaks inside strings, so a label cannot end the value early.
    // A constant that is not there gives an empty string.
    const std::string marker = "const " + name + " = ";
    const auto from = page.find(marker);
    if (from == std::string::npos) {
        return {};
    }
    const auto start = from + marker.size();
    return page.substr(start, page.find(";\n", start) - start);
}

// Gives the message of the StateError, or a text no expectation uses when nothing was thrown.
// Other exceptions pass through and fail the test.
std::string stateErrorOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const StateError& e) {
        return e.what();
    }
    return "<no StateError>";
}

struct PageFixture : ::testing::Test {
    TempFolders folders;
    // Built from folders, so it must be declared after it.
    HtmlTrackExport exporter{folders};
    ModeTrackBag tracks;
    fs::path image;

    void SetUp() override {
        image = folders.root() / "map_image.jpg";
        // The bytes start with the PNG signature although the name says .jpg, so a type taken from
        // the content would be noticed.
        writeFileAtomically(image, "\x89PNG\r\n\x1a\nfake");
        tracks[WorkMode::gpsFact] =
            PixelTrack{PixelTrackSource::gps, {{10, 20, 0}, {30.5, 40.25, 1.5}, {50, 60, 3}}};
    }

    // The input refers to the fixture's tracks and does not copy them:
    // CourseAndTracksReadBackAsGiven changes the bag after this call and expects the page to show
    // it. The bag must therefore outlive the input. The course is a local here, so the input holds
    // its own.
    HtmlTrackExportInput input() const {
        HtmlCourse course;
        course.start = Pixel{5, 6};
        course.controls = {{{100, 110}, false, "1"}, {{120, 130}, true, "F"}};
        return {.mapImageFile = image,
                .course = course,
                .tracks = tracks,
                .colors = ModeTrackColors::fromArgb(0xFFEF6C00, 0xFF1B6B4A)};
    }

    std::string showPage(const HtmlTrackExportInput& in) const {
        return *readFileBytes(exporter.saveShowHtml(in));
    }
};

TEST_F(PageFixture, EmbedsTheImageTypedByItsFileName) {
    std::string page = showPage(input());
    EXPECT_EQ(constantOf(page, "MAP"),
              "\"data:image/jpeg;base64," + encodeBase64("\x89PNG\r\n\x1a\nfake") + "\"");
    EXPECT_NE(page.find("<title>Korvalt Show</title>"), std::string::npos);
    EXPECT_EQ(constantOf(page, "ANIMATE"), "false");
    EXPECT_EQ(constantOf(page, "T_FINISH"), "0");

    // The extension counts in upper case too: MAP.PNG gives image/png.
    HtmlTrackExportInput in = input();
    in.mapImageFile = folders.root() / "MAP.PNG";
    writeFileAtomically(*in.mapImageFile, "PNGBYTES");
    page = showPage(in);
    EXPECT_EQ(constantOf(page, "MAP"),
              "\"data:image/png;base64," + encodeBase64("PNGBYTES") + "\"");
}

TEST_F(PageFixture, CourseAndTracksReadBackAsGiven) {
    HtmlTrackExportInput in = input();
    in.course.start.reset();
    // Written raw, this label would end the page's script element, and the U+2028 in the next one
    // is a line terminator that older JavaScript refuses inside a string. Neither may appear as it
    // is in the page, yet both must parse back unchanged.
    in.course.controls[0].label = "</script><b>";
    in.course.controls[1].label = "F\xE2\x80\xA8";
    tracks[WorkMode::mapPlan] = PixelTrack{PixelTrackSource::manualB, {{1, 2, 0.1}, {3, 4, 0.2}}};
    // Points JSON cannot carry are dropped, not written as NaN.
    tracks[WorkMode::gpsFact]->points.push_back({std::nan(""), 1, 4});
    tracks[WorkMode::gpsFact]->points.push_back({1, 1, INFINITY});
    const std::string page = showPage(in);

    EXPECT_EQ(page.find("</script><b>"), std::string::npos);
    EXPECT_EQ(page.find("\xE2\x80\xA8"), std::string::npos);
    EXPECT_EQ(page.find("NaN"), std::string::npos);

    const Json course = parseJson(constantOf(page, "COURSE"));
    EXPECT_TRUE(course["start"].is_null());
    EXPECT_EQ(course["controls"],
              Json::parse(R"([{"x": 100.0, "y": 110.0, "isFinish": false, "label": "</script><b>"},
                              {"x": 120.0, "y": 130.0, "isFinish": true, "label": "F\u2028"}])"));

    const Json tracksJson = parseJson(constantOf(page, "TRACKS"));
    // Map-plan comes first although SetUp set GPS-fact earlier, so the order is not that of
    // insertion. GPS-fact is back to three points, the two that were not finite having been
    // dropped.
    EXPECT_EQ(tracksJson, Json::parse(R"([
      {"name": "Map-plan", "color": "#ef6c00", "points": [[1, 2, 0.1], [3, 4, 0.2]]},
      {"name": "GPS-fact", "color": "#1b6b4a",
       "points": [[10, 20, 0], [30.5, 40.25, 1.5], [50, 60, 3]]}])"));

    HtmlTrackExportInput withStart = input();
    EXPECT_EQ(parseJson(constantOf(showPage(withStart), "COURSE"))["start"], Json::array({5, 6}));
    EXPECT_EQ(htmlColor(0xFF1B6B4A), "#1b6b4a");
    // The alpha byte is dropped, so even a fully transparent white gives a plain colour.
    EXPECT_EQ(htmlColor(0x00FFFFFF), "#ffffff");
}

TEST_F(PageFixture, RefusesBeforeWritingAnything) {
    HtmlTrackExportInput noImage = input();
    noImage.mapImageFile.reset();
    EXPECT_EQ(stateErrorOf([&] { exporter.saveShowHtml(noImage); }), "No map image to embed");
    // A path to a file that does not exist is refused with the same message as no path.
    noImage.mapImageFile = folders.root() / "missing.jpg";
    EXPECT_EQ(stateErrorOf([&] { exporter.savePlayHtml(noImage, 10, 1); }),
              "No map image to embed");

    ModeTrackBag empty;
    // The bag has an entry, but its track has no points, which counts as no tracks.
    empty[WorkMode::mapPlan] = PixelTrack{};
    HtmlTrackExportInput noTracks{
        .mapImageFile = image, .course = {}, .tracks = empty, .colors = {}};
    EXPECT_EQ(stateErrorOf([&] { exporter.saveShowHtml(noTracks); }), "No tracks to export");

    // Zero and negative values are tried for both times. NaN needs its own case: it compares false
    // with everything, so a plain "<= 0" check would let it pass.
    for (const auto& [finish, play] : std::vector<std::pair<double, double>>{
             {0, 1}, {10, 0}, {-1, 1}, {10, -0.5}, {std::nan(""), 1}}) {
        EXPECT_EQ(stateErrorOf([&] { exporter.savePlayHtml(input(), finish, play); }),
                  "T_finish and T_play must be > 0");
    }
    // Checked before the valid call below, which does write the Play page.
    EXPECT_FALSE(fs::exists(exporter.showFile()));
    EXPECT_FALSE(fs::exists(exporter.playFile()));

    const std::string play = *readFileBytes(exporter.savePlayHtml(input(), 95.5, 2));
    EXPECT_NE(play.find("<title>Korvalt Play</title>"), std::string::npos);
    EXPECT_EQ(constantOf(play, "ANIMATE"), "true");
    EXPECT_EQ(constantOf(play, "T_FINISH"), "95.5");
    EXPECT_EQ(constantOf(play, "T_PLAY"), "2");
}

TEST_F(PageFixture, HuntSectionShowsOnlyTheTablesWithData) {
    EXPECT_EQ(showPage(input()).find("id=\"hunt\""), std::string::npos);

    const Instant zero = parseIsoInstant("2026-03-05T07:00:00Z", kUtc);
    // Sequence 2 gives the label L2, while sequence 0 falls back to the landmark's id, #9.
    const std::vector<LandmarkAnchor> landmarks{
        LandmarkAnchor(4, {0, 0}, {1, 1}, zero, LandmarkUsage::validation, {.sequence = 2}),
        LandmarkAnchor(9, {0, 0}, {1, 1}, zero, LandmarkUsage::validation, {.sequence = 0}),
    };
    LandmarkFindAttempt attempt;
    attempt.landmarkId = 4;
    attempt.evaluatedLandmarkId = 9;
    // 12,345 ms after the chart start, shown as 12.3 seconds.
    attempt.atUtc = zero + 12345ms;
    attempt.accuracyM = 9.96;
    attempt.residualM = 12.4;
    attempt.excessM = 0;
    attempt.countedAsHit = true;
    const std::vector<LandmarkFindAttempt> attempts{attempt};

    HtmlTrackExportInput in = input();
    in.landmarks = landmarks;
    in.attempts = attempts;
    in.chartStart = zero;
    std::string page = showPage(in);
    // The log's heading directly follows the section's, so no empty summary table stands between
    // them.
    EXPECT_NE(page.find("<div id=\"hunt\">\n<h2>Landmark hunt summary</h2>\n<h3>Attempt log</h3>"),
              std::string::npos);
    EXPECT_EQ(page.find("<th>LM</th>"), std::string::npos);
    EXPECT_NE(page.find("<tr><td>12.3</td><td>L2</td><td>#9</td><td>yes</td><td>no</td>"
                        "<td>10.0</td><td>12</td><td>\xE2\x80\x94</td></tr>\n"),
              std::string::npos);

    LandmarkHuntSummaryRow row;
    row.landmarkId = 4;
    row.sequence = 2;
    row.found = true;
    row.attemptCount = 3;
    row.missCount = 2;
    row.orderViolationCount = 1;
    // 61.25 is exact in binary and so a true tie: the page shows 61.3, where glibc's printf would
    // round to the even 61.2.
    row.foundAtSec = 61.25;
    row.hitResidualM = 9.96;
    const std::vector<LandmarkHuntSummaryRow> rows{row};
    in.attempts = {};
    in.huntRows = rows;
    // The summary row already holds seconds, so its time still shows without a chart start, unlike
    // the instants of the attempts.
    in.chartStart.reset();
    page = showPage(in);
    EXPECT_NE(page.find("<tr><td>L2</td><td>found</td><td>3</td><td>2</td><td>1</td>"
                        "<td>61.3</td><td>10.0</td><td>\xE2\x80\x94</td></tr>\n"),
              std::string::npos);
    EXPECT_EQ(page.find("Attempt log"), std::string::npos);

    // Without a chart start, attempt times are unknown.
    EXPECT_NE(huntSectionHtml(landmarks, attempts, {}, std::nullopt).find("<tr><td>\xE2\x80\x94"),
              std::string::npos);
    // 9.96 keeps one decimal and rounds up to 10.0, while 12.4 is shown in whole metres.
    EXPECT_EQ(huntMetres(9.96), "10.0");
    EXPECT_EQ(huntMetres(12.4), "12");
    EXPECT_EQ(huntMetres(std::nullopt), "\xE2\x80\x94");
}

TEST_F(PageFixture, NewestShareCandidateTakesTheLatestFile) {
    EXPECT_FALSE(exporter.newestShareCandidate().has_value());

    const fs::path dir = exporter.localMapDir();
    const fs::path mapFile = dir / "map_image.jpg";
    const fs::path show = dir / "tracks_show.html";
    const fs::path play = dir / "tracks_play.html";
    for (const fs::path& f : {mapFile, show, play}) {
        writeFileAtomically(f, "x");
    }
    // Times are set from one base, because files written this quickly could share a timestamp or
    // differ by chance.
    const auto t = fs::last_write_time(mapFile);
    fs::last_write_time(mapFile, t);
    fs::last_write_time(show, t + 1s);
    fs::last_write_time(play, t + 1s);
    // A tie goes to the earlier of map, Show, Play.
    EXPECT_EQ(exporter.newestShareCandidate(), show);
    fs::last_write_time(play, t + 2s);
    EXPECT_EQ(exporter.newestShareCandidate(), play);
    fs::last_write_time(mapFile, t + 3s);
    EXPECT_EQ(exporter.newestShareCandidate(), mapFile);
    // With the newest file gone, Play at t + 2 s wins over Show at t + 1 s.
    fs::remove(mapFile);
    EXPECT_EQ(exporter.newestShareCandidate(), play);
}

}  // namespace
}  // namespace korvalt
