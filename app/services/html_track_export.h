#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/services/track_color_prefs.h"
#include "base/flush_line.h"
#include "base/seams/folders.h"
#include "base/time.h"
#include "core/geo/landmark_hunt.h"
#include "core/geo/pixel.h"
#include "core/models/analysis_models.h"
#include "core/models/landmark_anchor.h"
#include "core/models/landmark_find_attempt.h"
#include "core/models/mode_tracks.h"

namespace korvalt {

// One control as the replay page draws it; the label is "F" for the finish.
struct HtmlCourseControl {
    Pixel pixel;
    bool isFinish = false;
    std::string label;
};

struct HtmlCourse {
    std::optional<Pixel> start;
    std::vector<HtmlCourseControl> controls;

    // The finish labelled "F", every other control by its number ("" without one).
    static HtmlCourse fromAnalysisCourse(const AnalysisCourse& course);
};

// What a replay page shows. The referenced values must outlive the call.
struct HtmlTrackExportInput {
    // The image to embed, normally the local session's "map_image.jpg".
    std::optional<std::filesystem::path> mapImageFile;
    HtmlCourse course;
    // Its non-empty tracks are drawn, map plan first.
    const ModeTrackBag& tracks;
    ModeTrackColors colors;
    std::span<const LandmarkAnchor> landmarks = {};
    std::span<const LandmarkFindAttempt> attempts = {};
    std::span<const LandmarkHuntSummaryRow> huntRows = {};
    // Zero of the Show charts: attempt times count from it.
    std::optional<Instant> chartStart = std::nullopt;
};

// The names of the two pages.
inline constexpr const char* kShowPageName = "tracks_show.html";
inline constexpr const char* kPlayPageName = "tracks_play.html";

// Self-contained HTML pages beside the local session that show ("tracks_show.html") or replay
// ("tracks_play.html") the tracks over the embedded map image in any browser.
class HtmlTrackExport {
  public:
    explicit HtmlTrackExport(const Folders& folders) : folders_(folders) {}

    // Created with its parents when missing.
    std::filesystem::path localMapDir() const;
    std::filesystem::path showFile() const;
    std::filesystem::path playFile() const;

    // Writes the static page and returns it. Throws StateError "No map image to embed" or
    // "No tracks to export" before writing anything, IoError when the image cannot be read or
    // the page written, JsonValueError for a course position that is not finite. `done` is told
    // the write's outcome as AtomicFileWriter::commit tells it (on the window's thread, by the
    // flush line later).
    std::filesystem::path saveShowHtml(const HtmlTrackExportInput& input,
                                       WriteDone done = {}) const;
    // Writes the replay page that reaches `tFinishSec` of the run in `tPlaySec` of wall time.
    // The Show failures, then StateError "T_finish and T_play must be > 0".
    std::filesystem::path savePlayHtml(const HtmlTrackExportInput& input, double tFinishSec,
                                       double tPlaySec, WriteDone done = {}) const;

    // Of "map_image.jpg", "tracks_show.html" and "tracks_play.html", the existing one changed
    // last (the earlier of these on a tie); none when none exists.
    std::optional<std::filesystem::path> newestShareCandidate() const;

  private:
    std::filesystem::path save(const HtmlTrackExportInput& input, bool animate, double tFinishSec,
                               double tPlaySec, WriteDone done) const;

    const Folders& folders_;
};

// ---- pieces of the page, exposed for tests ----

// JSON text made safe inside a <script> element: "</" becomes "<\/", "<!--" starts with
// "\u003c", and U+2028 / U+2029 are escaped.
std::string scriptSafeJson(std::string_view json);
// "#rrggbb" in lower case; the alpha byte is dropped.
std::string htmlColor(std::uint32_t argb);
// Metres with one decimal below 10 and none from 10 up; "—" for none.
std::string huntMetres(std::optional<double> metres);
// The landmark hunt block with the id "hunt", or "" without rows and attempts.
std::string huntSectionHtml(std::span<const LandmarkAnchor> landmarks,
                            std::span<const LandmarkFindAttempt> attempts,
                            std::span<const LandmarkHuntSummaryRow> rows,
                            std::optional<Instant> chartStart);
// The fixed style sheet and replay script of the page.
std::string_view replayPageStyle();
std::string_view replayPageScript();

}  // namespace korvalt
