/*
 * Builds self-contained HTML pages that draw tracks over an embedded map image, and finds which of
 * the image and the two pages changed last. Both public save methods go through one private save:
 * it checks the input, composes the text before and after the image, then writes head, base64
 * image and tail in that order and commits last. The free functions turn course, tracks and
 * landmark hunt results into the JSON and tables which that text holds. Between calls the exporter
 * keeps only a reference to the folders, which must outlive it.
 */
#include "app/services/html_track_export.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <utility>

#include "app/services/local_folders.h"
#include "app/texts/number_text.h"
#include "base/atomic_file_writer.h"
#include "base/base64.h"
#include "base/errors.h"
#include "base/json.h"
#include "base/pending_files.h"
#include "base/text.h"

namespace korvalt {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDash = "\xE2\x80\x94";  // —

bool endsWithPngIgnoringCase(const fs::path& file) {
    const std::string name = toLowerAscii(file.filename().string());
    return name.size() >= 4 && name.compare(name.size() - 4, 4, ".png") == 0;
}

// Works byte by byte. UTF-8 sequences pass through whole, because none of their bytes equals one
// of the four ASCII characters replaced here.
std::string escapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Writes the shortest text that reads back as the same double, with a point whatever the locale:
// 12.5 gives "12.5" and 3.0 gives "3". 32 bytes hold any double in this form. The value must be
// finite, as to_chars would otherwise write "inf" or "nan", which is no JSON.
void appendNumber(std::string& out, double value) {
    char buf[32];
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, result.ptr);
}

bool isFinitePoint(const PixelTrackPoint& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.tSec);
}

// [{"name", "color", "points": [[x, y, tSec], ...]}, ...]; points that are not finite are left
// out, since JSON cannot carry them.
std::string tracksJson(const ModeTrackBag& tracks, const ModeTrackColors& colors) {
    std::string out = "[";
    bool firstTrack = true;
    for (const auto& [mode, track] : tracks.nonEmpty()) {
        if (!firstTrack) {
            out += ',';
        }
        firstTrack = false;
        out += mode == WorkMode::gpsFact ? R"({"name":"GPS-fact","color":")"
                                         : R"({"name":"Map-plan","color":")";
        out += htmlColor(colors.of(mode));
        out += R"(","points":[)";
        // About 32 bytes a point is an estimate that saves regrowth on long tracks; a longer text
        // still fits, since the string grows as needed.
        out.reserve(out.size() + track.points.size() * 32);
        bool firstPoint = true;
        for (const PixelTrackPoint& p : track.points) {
            if (!isFinitePoint(p)) {
                continue;
            }
            // The flag changes only after the finite check, so a skipped first point leaves no
            // stray comma. A track with no finite point at all still appears, with an empty list.
            if (!firstPoint) {
                out += ',';
            }
            firstPoint = false;
            out += '[';
            appendNumber(out, p.x);
            out += ',';
            appendNumber(out, p.y);
            out += ',';
            appendNumber(out, p.tSec);
            out += ']';
        }
        out += "]}";
    }
    out += ']';
    return out;
}

// A missing start becomes null, so the script can tell it from a position. Labels are free text as
// far as this function knows, so the whole line goes through scriptSafeJson; tracksJson does
// without, being made of fixed names, hex colours and numbers.
std::string courseJson(const HtmlCourse& course) {
    Json json = Json::object();
    json["start"] = course.start ? Json::array({course.start->x, course.start->y}) : Json(nullptr);
    Json controls = Json::array();
    for (const HtmlCourseControl& c : course.controls) {
        controls.push_back(
            Json{{"x", c.pixel.x}, {"y", c.pixel.y}, {"isFinish", c.isFinish}, {"label", c.label}});
    }
    json["controls"] = std::move(controls);
    return scriptSafeJson(dumpJsonLine(json));
}

bool hasNonEmptyTrack(const ModeTrackBag& tracks) {
    return tracks.nonEmpty().begin() != tracks.nonEmpty().end();
}

// With an anchor of id 7 and sequence 2 the label is "L2". An id that matches no anchor, or only
// anchors whose sequence is not positive, falls back to the id itself, "#7".
std::string landmarkLabel(std::span<const LandmarkAnchor> landmarks, int id) {
    for (const LandmarkAnchor& a : landmarks) {
        if (a.id == id && a.sequence > 0) {
            return "L" + std::to_string(a.sequence);
        }
    }
    return "#" + std::to_string(id);
}

std::string oneDecimal(std::optional<double> value) {
    if (!value || !std::isfinite(*value)) {
        return kDash;
    }
    return formatFixed(*value, 1);
}

// Cells are escaped here, so callers pass plain text; escaping it beforehand would show
// "&amp;amp;" for an ampersand. The tag goes in as it is and must be a bare element name such as
// "td".
std::string row(std::initializer_list<std::string> cells, const char* tag) {
    std::string out = "<tr>";
    for (const std::string& cell : cells) {
        out += '<';
        out += tag;
        out += '>';
        out += escapeHtml(cell);
        out += "</";
        out += tag;
        out += '>';
    }
    out += "</tr>\n";
    return out;
}

const char* yesNo(bool value) {
    return value ? "yes" : "no";
}

}  // namespace

HtmlCourse HtmlCourse::fromAnalysisCourse(const AnalysisCourse& course) {
    HtmlCourse out;
    out.start = course.start;
    for (const AnalysisControl& c : course.controls) {
        // Being the finish wins over a number: a finish control that also has a label of 5 is
        // still shown as "F".
        out.controls.push_back(
            {c.pixel, c.isFinish,
             c.isFinish ? std::string("F") : (c.label ? std::to_string(*c.label) : std::string())});
    }
    return out;
}

// Each replacement is an escape that JSON and JavaScript strings both read back as the original
// character, so the data does not change, only its spelling. This holds because in JSON a "<" or a
// line separator of this kind can stand only inside a string.
std::string scriptSafeJson(std::string_view json) {
    std::string out;
    out.reserve(json.size() + 16);
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (c == '<' && i + 1 < json.size() && json[i + 1] == '/') {
            out += "<\\/";
            ++i;
        } else if (c == '<' && json.substr(i, 4) == "<!--") {
            // Only the "<" is replaced; the rest, "!--", is copied by the next rounds of the loop.
            out += "\\u003c";
        } else if (c == '\xE2' && i + 2 < json.size() && json[i + 1] == '\x80' &&
                   (json[i + 2] == '\xA8' || json[i + 2] == '\xA9')) {
            // The three bytes E2 80 A8 are U+2028 in UTF-8, and E2 80 A9 are U+2029. Older
            // JavaScript engines take either for a line end, which would break a string literal.
            // Two bytes are skipped here and the third by the loop's own step.
            out += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// The buffer holds exactly "#", six digits and the closing zero, and the masks keep each channel
// to two digits. 0xFF1A2B3C gives "#1a2b3c".
std::string htmlColor(std::uint32_t argb) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", (argb >> 16) & 0xFFu, (argb >> 8) & 0xFFu,
                  argb & 0xFFu);
    return buf;
}

std::string huntMetres(std::optional<double> metres) {
    if (!metres || !std::isfinite(*metres)) {
        return kDash;
    }
    return formatFixed(*metres, std::abs(*metres) < 10 ? 1 : 0);
}

std::string huntSectionHtml(std::span<const LandmarkAnchor> landmarks,
                            std::span<const LandmarkFindAttempt> attempts,
                            std::span<const LandmarkHuntSummaryRow> rows,
                            std::optional<Instant> chartStart) {
    if (rows.empty() && attempts.empty()) {
        return {};
    }
    std::string out = "<div id=\"hunt\">\n<h2>Landmark hunt summary</h2>\n";
    if (!rows.empty()) {
        out += "<table>\n";
        out +=
            row({"LM", "Status", "Att.", "Miss", "Order", "Found, s", "Hit, m", "Excess, m"}, "th");
        for (const LandmarkHuntSummaryRow& r : rows) {
            out += row({"L" + std::to_string(r.sequence), r.found ? "found" : "pending",
                        std::to_string(r.attemptCount), std::to_string(r.missCount),
                        std::to_string(r.orderViolationCount), oneDecimal(r.foundAtSec),
                        huntMetres(r.hitResidualM), huntMetres(r.bestMissExcessM)},
                       "td");
        }
        out += "</table>\n";
    }
    if (!attempts.empty()) {
        out += "<h3>Attempt log</h3>\n<table>\n";
        out += row({"t, s", "Tip LM", "Eval LM", "Hit", "Order", "acc, m", "res, m", "excess, m"},
                   "th");
        for (const LandmarkFindAttempt& a : attempts) {
            // Stays empty without a chart start, which oneDecimal shows as a dash. An attempt made
            // before the chart start gets a negative time.
            std::optional<double> sec;
            if (chartStart) {
                sec = std::chrono::duration<double>(a.atUtc - *chartStart).count();
            }
            // An excess of zero or less is shown as a dash, so a number in the last column always
            // means the attempt fell outside by that much.
            out += row({oneDecimal(sec), landmarkLabel(landmarks, a.landmarkId),
                        landmarkLabel(landmarks, a.evaluatedLandmarkId), yesNo(a.countedAsHit),
                        yesNo(a.orderViolation), huntMetres(a.accuracyM), huntMetres(a.residualM),
                        a.excessM > 0 ? oneDecimal(a.excessM) : std::string(kDash)},
                       "td");
        }
        out += "</table>\n";
    }
    out += "</div>\n";
    return out;
}

fs::path HtmlTrackExport::localMapDir() const {
    return localMapDirectory(folders_);
}

fs::path HtmlTrackExport::showFile() const {
    return localMapDir() / kShowPageName;
}

fs::path HtmlTrackExport::playFile() const {
    return localMapDir() / kPlayPageName;
}

fs::path HtmlTrackExport::saveShowHtml(const HtmlTrackExportInput& input, WriteDone done) const {
    // The zero times are placeholders: save looks at the times only when it animates.
    return save(input, false, 0.0, 0.0, std::move(done));
}

fs::path HtmlTrackExport::savePlayHtml(const HtmlTrackExportInput& input, double tFinishSec,
                                       double tPlaySec, WriteDone done) const {
    return save(input, true, tFinishSec, tPlaySec, std::move(done));
}

fs::path HtmlTrackExport::save(const HtmlTrackExportInput& input, bool animate, double tFinishSec,
                               double tPlaySec, WriteDone done) const {
    if (!input.mapImageFile || !regularFileSize(*input.mapImageFile)) {
        throw StateError("No map image to embed");
    }
    if (!hasNonEmptyTrack(input.tracks)) {
        throw StateError("No tracks to export");
    }
    // "!(x > 0)" refuses NaN too.
    if (animate && (!(tFinishSec > 0) || !(tPlaySec > 0) || !std::isfinite(tFinishSec) ||
                    !std::isfinite(tPlaySec))) {
        throw StateError("T_finish and T_play must be > 0");
    }
    // The image is the bulk of the page: it is streamed through in slices, so neither it nor
    // its encoding is ever held whole in memory. It is read as this program last wrote it.
    struct ImageFile {
        int fd;
        // Closes the image on every way out of save, including the exceptions thrown below. A
        // failed open leaves a negative descriptor, which must not be closed.
        ~ImageFile() {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    } image{openFileForReading(*input.mapImageFile)};
    if (image.fd < 0) {
        throw IoError("Cannot read " + input.mapImageFile->string());
    }
    // Composed before the writer exists, so a course position that JSON refuses ends the call
    // before any output is begun.
    const std::string course = courseJson(input.course);

    std::string head;
    head += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    head += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    head += animate ? "<title>Korvalt Play</title>\n" : "<title>Korvalt Show</title>\n";
    head += "<style>\n";
    head += replayPageStyle();
    head += "</style>\n</head>\n<body>\n<div id=\"bar\">";
    head += animate ? "<button id=\"replay\" type=\"button\">Replay</button>"
                    : "<button id=\"replay\" type=\"button\" hidden>Replay</button>";
    head += "<span id=\"status\"></span></div>\n<canvas id=\"map\"></canvas>\n";
    head += huntSectionHtml(input.landmarks, input.attempts, input.huntRows, input.chartStart);
    // The head stops inside an open JavaScript string. The encoded image continues it and the
    // first character of the tail closes it, so nothing else may be written between them. Base64
    // has no quotes or backslashes and needs no escaping.
    head += "<script>\nconst MAP = \"data:";
    // The type is taken from the file name alone: whatever does not end in ".png" is announced as
    // JPEG.
    head += endsWithPngIgnoringCase(*input.mapImageFile) ? "image/png" : "image/jpeg";
    head += ";base64,";

    std::string tail = "\";\nconst COURSE = ";
    tail += course;
    tail += ";\nconst TRACKS = ";
    tail += tracksJson(input.tracks, input.colors);
    tail += ";\nconst ANIMATE = ";
    tail += animate ? "true" : "false";
    tail += ";\nconst T_FINISH = ";
    appendNumber(tail, animate ? tFinishSec : 0.0);
    tail += ";\nconst T_PLAY = ";
    appendNumber(tail, animate ? tPlaySec : 0.0);
    tail += ";\n";
    tail += replayPageScript();
    tail += "</script>\n</body>\n</html>\n";

    const fs::path file = animate ? playFile() : showFile();
    AtomicFileWriter writer(file);
    writer.write(head);
    // A whole number of 3-byte groups, so only the last slice can need padding.
    constexpr std::size_t kSlice = 3 << 18;
    // A slice of 786,432 bytes encodes to 1,048,576 characters. An image of 800,000 bytes takes
    // two rounds, of 786,432 and 13,568 bytes, and only the second ends in padding.
    std::string slice(kSlice, '\0');
    std::string encoded;
    for (bool more = true; more;) {
        // A whole slice unless the file ends in it.
        std::size_t got = 0;
        // One read may return less than was asked for. Encoding such a short piece at once could
        // put padding in the middle of the data, so the slice is filled until it is full or the
        // file ends.
        while (got < kSlice) {
            const ssize_t n = ::read(image.fd, slice.data() + got, kSlice - got);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                throw IoError("Cannot read " + input.mapImageFile->string());
            }
            if (n == 0) {
                more = false;
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        // Reached when the image is an exact multiple of the slice, as the end then shows only on
        // a further round that reads nothing.
        if (got == 0) {
            break;
        }
        // appendBase64 adds to what is there, so the previous slice must go first or it would be
        // written twice.
        encoded.clear();
        appendBase64(encoded, std::string_view(slice).substr(0, got));
        writer.write(encoded);
    }
    writer.write(tail);
    writer.commit(std::move(done));
    return file;
}

std::optional<fs::path> HtmlTrackExport::newestShareCandidate() const {
    const fs::path dir = localMapDir();
    std::optional<fs::path> best;
    fs::file_time_type bestTime{};
    for (const char* name : {"map_image.jpg", kShowPageName, kPlayPageName}) {
        const fs::path file = dir / name;
        // The error code keeps both file calls from throwing: a file that is missing, or vanishes
        // between the two, is passed over.
        std::error_code ec;
        if (!fs::is_regular_file(file, ec)) {
            continue;
        }
        const auto time = fs::last_write_time(file, ec);
        if (ec) {
            continue;
        }
        // The test for an unset best is needed, since a real file time can lie before the clock's
        // epoch, where bestTime starts. The strict comparison keeps the earlier name on a tie.
        if (!best || time > bestTime) {
            best = file;
            bestTime = time;
        }
    }
    return best;
}

}  // namespace korvalt
