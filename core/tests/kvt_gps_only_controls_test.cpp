// A course known by its GPS positions alone (a package's course brought without its map, not yet
// placed on a map) in every text the program writes: a reader that keeps to the package format
// reads each whole, and this program reads each back as it was.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/atomic_file_writer.h"
#include "base/errors.h"
#include "base/iso8601.h"
#include "core/kvt/kvt_exchange.h"
#include "core/kvt/kvt_snapshot.h"
#include "core/kvt/kvt_snapshot_lists.h"
#include "core/kvt/zip_archive.h"

namespace korvalt {
namespace {

using namespace std::chrono_literals;

const FixedOffsetZone kHeldUtc{0s};

// ---- A reader that keeps to the format ------------------------------------------------------
//
// It reads the course as the format's records say, and nothing of this program's: a course
// mark's "gps" is a required object of the numbers "lat" and "lon"; a start's or finish's
// "pixel" may be missing, else it is an object of the numbers "x" and "y"; a control's "seq" is
// a required integer, and its "gps" and "pixel" are both required objects. Controls stand in
// "controls" and in "controls" of each side of "course"; any other key is not read. A fault
// refuses the whole session, as such a reader refuses the whole package.

std::string pointFault(const Json& mark, const char* key, const char* a, const char* b,
                       const std::string& at) {
    const auto it = mark.find(key);
    if (it == mark.end() || !it->is_object()) {
        return at + "." + key + ": a required object is missing";
    }
    for (const char* number : {a, b}) {
        const auto n = it->find(number);
        if (n == it->end() || !n->is_number()) {
            return at + "." + key + "." + number + ": a number is missing";
        }
    }
    return {};
}

std::string markFault(const Json& mark, const std::string& at) {
    if (!mark.is_object()) {
        return at + ": not an object";
    }
    if (std::string fault = pointFault(mark, "gps", "lat", "lon", at); !fault.empty()) {
        return fault;
    }
    if (mark.contains("pixel") && !mark["pixel"].is_null()) {
        return pointFault(mark, "pixel", "x", "y", at);
    }
    return {};
}

std::string controlsFault(const Json& holder, const std::string& at) {
    const auto list = holder.find("controls");
    if (list == holder.end() || list->is_null()) {
        return {};
    }
    if (!list->is_array()) {
        return at + "controls: not a list";
    }
    for (std::size_t i = 0; i < list->size(); ++i) {
        const Json& control = (*list)[i];
        const std::string here = at + "controls[" + std::to_string(i) + "]";
        if (!control.is_object()) {
            return here + ": not an object";
        }
        const auto seq = control.find("seq");
        if (seq == control.end() || !seq->is_number_integer()) {
            return here + ".seq: a required integer is missing";
        }
        for (const auto& [key, a, b] :
             {std::tuple{"gps", "lat", "lon"}, std::tuple{"pixel", "x", "y"}}) {
            if (std::string fault = pointFault(control, key, a, b, here); !fault.empty()) {
                return fault;
            }
        }
    }
    return {};
}

// The first thing such a reader refuses in `session`, or nothing.
std::string formatFault(const Json& session) {
    for (const char* end : {"start", "finish"}) {
        if (session.contains(end) && !session[end].is_null()) {
            if (std::string fault = markFault(session[end], end); !fault.empty()) {
                return fault;
            }
        }
    }
    if (std::string fault = controlsFault(session, ""); !fault.empty()) {
        return fault;
    }
    if (const auto course = session.find("course");
        course != session.end() && course->is_object()) {
        for (const char* side : {"gps", "pixel"}) {
            const auto s = course->find(side);
            if (s == course->end() || !s->is_object()) {
                continue;
            }
            const std::string at = std::string("course.") + side + ".";
            for (const char* end : {"start", "finish"}) {
                if (s->contains(end) && !(*s)[end].is_null()) {
                    if (std::string fault = markFault((*s)[end], at + end); !fault.empty()) {
                        return fault;
                    }
                }
            }
            if (std::string fault = controlsFault(*s, at); !fault.empty()) {
                return fault;
            }
        }
    }
    return {};
}

// ---- The courses ------------------------------------------------------------------------------

Instant heldAt(const char* text) {
    return parseIsoInstant(text, kHeldUtc);
}

KvtControl placedControl(int seq, double x, double y) {
    return {.seq = seq,
            .gps = {59.930 + seq * 0.001, 30.310 + seq * 0.002},
            .pixel = Pixel{x, y},
            .kpNumber = 30 + seq};
}

// Known by its GPS position alone, with all else a control carries.
KvtControl heldControl(int seq) {
    return {.seq = seq,
            .gps = {59.930 + seq * 0.001, 30.310 + seq * 0.002},
            .pixel = std::nullopt,
            .kpNumber = 40 + seq,
            .labelAngleRad = 0.25 * seq,
            .punchAt = heldAt("2024-05-01T09:05:00Z") + std::chrono::minutes(seq)};
}

KvtEntity heldMark(double lat, bool fixedFromGps) {
    return {.gps = {lat, 30.31},
            .pixel = std::nullopt,
            .gpsFixedFromGpsMode = fixedFromGps,
            .gpsTrustLevel = GpsTrustLevel::ok,
            .accuracyM = 4.0};
}

struct HeldCourse {
    const char* name;
    std::optional<KvtEntity> start;
    std::optional<KvtEntity> finish;
    std::vector<KvtControl> controls;
};

// A package's course brought without its map; the same with its start placed on a map since;
// one whose first control was placed on a map in an earlier version and the rest held; a start
// and a finish alone.
std::vector<HeldCourse> heldCourses() {
    KvtEntity placedStart = heldMark(59.93, true);
    placedStart.pixel = Pixel{120, 640};
    return {
        {"all held",
         heldMark(59.93, true),
         heldMark(59.94, false),
         {heldControl(1), heldControl(2), heldControl(3), heldControl(4), heldControl(5)}},
        {"start placed",
         placedStart,
         heldMark(59.94, true),
         {heldControl(1), heldControl(2), heldControl(3)}},
        {"first placed",
         placedStart,
         heldMark(59.94, true),
         {placedControl(1, 300, 400), heldControl(2), heldControl(3)}},
        {"start and finish", heldMark(59.93, true), heldMark(59.94, true), {}},
    };
}

// The fullest session of the fixtures with `course` in place of its own.
KvtSnapshot sessionWith(const HeldCourse& course) {
    KvtSnapshot s =
        KvtSnapshot::fromJson(Json::parse(readFileBytes(std::string(KORVALT_TESTDATA_DIR) +
                                                        "/kvt/session_snapshot_full.json")
                                              .value()),
                              kHeldUtc);
    s.start = course.start;
    s.finish = course.finish;
    s.controls = course.controls;
    s.dualCourse = {};
    return s;
}

std::string sessionEntryOf(const std::string& package) {
    const ZipReader zip(package);
    for (std::size_t i = 0; i < zip.entryCount(); ++i) {
        if (zip.entry(i).name == KvtExchange::kSessionEntryName) {
            return zip.read(i, KvtExchange::kMaxSessionBytes).value();
        }
    }
    return {};
}

std::string heldCourseMap() {
    std::string out(2048, '\0');
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<char>((i * 131 + 7) % 256);
    }
    return out;
}

// Read as the program reads a saved session: the long lists taken out as the text is parsed.
KvtSnapshot readAsTheProgram(const std::string& text) {
    KvtSnapshotLists lists;
    const Json json = parseKvtSnapshotJson(text, kHeldUtc, lists);
    return KvtSnapshot::fromJson(json, kHeldUtc, &lists);
}

// Every text the program writes of a session: the autosave (one line), a package without its
// map and one with it, and the session the hub saves of a package without its map.
struct WrittenText {
    const char* name;
    std::string text;
};

std::vector<WrittenText> writtenTexts(const KvtSnapshot& s) {
    const std::string withoutMap = KvtExchange::pack(std::nullopt, s);
    return {
        {"the autosave", s.jsonText(-1)},
        {"a package without its map", sessionEntryOf(withoutMap)},
        {"a package with its map", sessionEntryOf(KvtExchange::pack(heldCourseMap(), s))},
        {"the hub's save of it", KvtExchange::unpack(withoutMap, kHeldUtc).snapshot.jsonText(-1)},
    };
}

TEST(GpsOnlyControlsTest, EveryTextWrittenKeepsToThePackageFormat) {
    for (const HeldCourse& course : heldCourses()) {
        const KvtSnapshot s = sessionWith(course);
        for (const WrittenText& written : writtenTexts(s)) {
            SCOPED_TRACE(std::string(course.name) + ", " + written.name);
            const Json json = parseJson(written.text);
            EXPECT_EQ(formatFault(json), "") << "a reader that keeps to the format refuses it";

            // The controls on no map stand apart, by their GPS positions, and none of them is
            // given a pixel it never had.
            std::vector<int> heldSeqs;
            for (const KvtControl& c : course.controls) {
                if (!c.pixel) {
                    heldSeqs.push_back(c.seq);
                }
            }
            std::vector<int> writtenSeqs;
            for (const Json& c : json.value("gpsOnlyControls", Json::array())) {
                writtenSeqs.push_back(c["seq"].get<int>());
                EXPECT_FALSE(c.contains("pixel")) << c.dump();
                EXPECT_TRUE(c["gps"].is_object());
            }
            EXPECT_EQ(writtenSeqs, heldSeqs);
            EXPECT_EQ(json.contains("gpsOnlyControls"), !heldSeqs.empty());
        }
    }
}

// The controls and the GPS side of the course as this program holds them.
void expectSameCourse(const KvtSnapshot& read, const KvtSnapshot& original) {
    EXPECT_EQ(read.start, original.start);
    EXPECT_EQ(read.finish, original.finish);
    EXPECT_EQ(read.controls, original.controls);
    EXPECT_EQ(read.effectiveDualCourse(), original.effectiveDualCourse());
}

TEST(GpsOnlyControlsTest, ACourseKnownByGpsReadsBackAsItWasWritten) {
    for (const HeldCourse& course : heldCourses()) {
        SCOPED_TRACE(course.name);
        const KvtSnapshot s = sessionWith(course);

        // The autosave, by the program's reader and by the plain one.
        const std::string text = s.jsonText(-1);
        ASSERT_NO_FATAL_FAILURE(expectSameCourse(readAsTheProgram(text), s));
        ASSERT_NO_FATAL_FAILURE(
            expectSameCourse(KvtSnapshot::fromJson(parseJson(text), kHeldUtc), s));
        EXPECT_EQ(readAsTheProgram(text).jsonText(-1), text)
            << "read and written again, it changed";

        // A package with its map.
        const KvtUnpackResult withMap =
            KvtExchange::unpack(KvtExchange::pack(heldCourseMap(), s), kHeldUtc);
        ASSERT_NO_FATAL_FAILURE(expectSameCourse(withMap.snapshot, s));

        // A package without its map keeps the GPS side of the course: every control, placed or
        // not, with all it carries; the hub saves that and Continue reads it back.
        const KvtUnpackResult withoutMap =
            KvtExchange::unpack(KvtExchange::pack(std::nullopt, s), kHeldUtc);
        EXPECT_EQ(withoutMap.snapshot.dualCourse.gps, s.effectiveDualCourse().gps);
        EXPECT_EQ(withoutMap.snapshot.start, s.start);
        EXPECT_EQ(withoutMap.snapshot.finish, s.finish);
        const KvtSnapshot continued = readAsTheProgram(withoutMap.snapshot.jsonText(-1));
        EXPECT_EQ(continued.controls, s.controls);
        EXPECT_EQ(continued.effectiveDualCourse().gps, s.effectiveDualCourse().gps);

        // Exported again from there, the same.
        const KvtUnpackResult again =
            KvtExchange::unpack(KvtExchange::pack(std::nullopt, continued), kHeldUtc);
        EXPECT_EQ(again.snapshot.dualCourse.gps, s.effectiveDualCourse().gps);
    }
}

Json heldTestControl(int seq, bool withPixel) {
    Json c = {{"seq", seq}, {"gps", {{"lat", 59.93 + seq * 0.001}, {"lon", 30.31}}}};
    if (withPixel) {
        c["pixel"] = {{"x", 100.0 * seq}, {"y", 50.0}};
    }
    return c;
}

Json heldTestSession() {
    return {{"kvtVersion", 2}, {"exportedAt", "2024-05-01T10:00:00Z"}};
}

std::vector<int> heldSeqsOf(const std::vector<KvtControl>& controls) {
    std::vector<int> out;
    for (const KvtControl& c : controls) {
        out.push_back(c.seq);
    }
    return out;
}

TEST(GpsOnlyControlsTest, TheReaderJoinsThemWithThePlacedOnesInTheirOrder) {
    Json doc = heldTestSession();
    doc["controls"] = Json::array({heldTestControl(1, true), heldTestControl(3, true)});
    doc["gpsOnlyControls"] = Json::array({heldTestControl(2, false), heldTestControl(4, false)});
    // A pixel in that list is none the program wrote: the control is read by its GPS alone.
    doc["gpsOnlyControls"][1]["pixel"] = {{"x", 0}, {"y", 0}};
    for (const bool program : {true, false}) {
        SCOPED_TRACE(program ? "the program's reader" : "the plain reader");
        const KvtSnapshot s =
            program ? readAsTheProgram(dumpJsonLine(doc)) : KvtSnapshot::fromJson(doc, kHeldUtc);
        EXPECT_EQ(heldSeqsOf(s.controls), (std::vector<int>{1, 2, 3, 4}));
        EXPECT_EQ(heldSeqsOf(s.dualCourse.gps.controls), (std::vector<int>{1, 2, 3, 4}));
        EXPECT_EQ(heldSeqsOf(s.dualCourse.pixel.controls), (std::vector<int>{1, 3}));
        EXPECT_TRUE(s.controls[0].pixel && !s.controls[1].pixel && !s.controls[3].pixel);
    }

    // The last version's autosave wrote them in "controls" without a pixel: still read as
    // controls on no map, and written in the new form from then on.
    Json older = heldTestSession();
    older["controls"] = Json::array({heldTestControl(1, false), heldTestControl(2, false)});
    const KvtSnapshot read = KvtSnapshot::fromJson(older, kHeldUtc);
    ASSERT_EQ(read.controls.size(), 2u);
    EXPECT_FALSE(read.controls[0].pixel || read.controls[1].pixel);
    const Json written = read.toJson();
    EXPECT_EQ(formatFault(written), "");
    EXPECT_EQ(written.value("controls", Json()), Json::array());
    EXPECT_EQ(written.value("gpsOnlyControls", Json::array()).size(), 2u);

    // A list of another kind is refused by its place in the session.
    const auto errorOf = [](const Json& session) -> std::string {
        try {
            KvtSnapshot::fromJson(session, kHeldUtc);
        } catch (const KorvaltError& e) {
            return e.what();
        }
        return "<read>";
    };
    Json notAList = heldTestSession();
    notAList["gpsOnlyControls"] = "none";
    EXPECT_NE(errorOf(notAList).find("\"gpsOnlyControls\""), std::string::npos)
        << errorOf(notAList);
    Json withoutGps = heldTestSession();
    withoutGps["gpsOnlyControls"] = Json::array({{{"seq", 1}}});
    EXPECT_NE(errorOf(withoutGps).find("gpsOnlyControls[0].gps"), std::string::npos)
        << errorOf(withoutGps);
}

}  // namespace
}  // namespace korvalt
