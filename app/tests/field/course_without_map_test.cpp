// A package that comes without its map, restored at the hub over a saved session (the hub's
// Replace): its start, finish and controls are GPS positions with no map to stand on. They stay
// the session's course, known by their GPS positions with everything else they carry, through
// Continue, every way of leaving the screen and the next start, and through a map loaded later;
// once that map is georeferenced, Sync px places them by their GPS positions. The saved session
// reads back as it was saved at every step, the selected cube included.

#include <algorithm>
#include <functional>
#include <string>

#include "app/services/import_kvt_at_hub.h"
#include "app/services/local_session_store.h"
#include "app/tests/field/field_fixture.h"
#include "app/tests/support/saved_set_kills.h"
#include "base/iso8601.h"
#include "core/kvt/kvt_exchange.h"

namespace korvalt::field_test {
namespace {

namespace fs = std::filesystem;
namespace kills = saved_set_kills;
using namespace std::chrono_literals;

// The package's course: a start and a finish fixed from GPS and five controls, each with its
// position, number, punch time and label angle; the declination and a selected cube beside it.
Json packageSession() {
    Json json = parseJson(
        *readFileBytes(fs::path(KORVALT_TESTDATA_DIR) / "kvt" / "session_snapshot_full.json"));
    json.erase("course");
    json["finish"]["gpsFixedFromGpsMode"] = true;
    json["finish"]["gpsTrustLevel"] = "weak";
    Json controls = Json::array();
    for (int i = 0; i < 5; ++i) {
        controls.push_back({{"seq", i + 1},
                            {"gps", {{"lat", 59.931 + i * 0.002}, {"lon", 30.312 + i * 0.003}}},
                            {"pixel", {{"x", 200.0 + 100 * i}, {"y", 700.0 - 100 * i}}},
                            {"kpNumber", 31 + i},
                            {"labelAngleRad", 0.25 * i},
                            {"punchAt", "2024-05-01T09:0" + std::to_string(i + 1) + ":00.000Z"}});
    }
    json["controls"] = controls;
    json["magneticNorthDeltaDeg"] = -3.25;
    json["scenario"] = {{"id", "S01"},
                        {"progress",
                         {{"scenarioId", "S01"},
                          {"completedCubes", Json::array({"CP01"})},
                          {"skippedOptional", Json::array()},
                          {"huntSearchFinished", false},
                          {"showUsed", false},
                          {"playUsed", false},
                          {"selectedCubeId", "CP02"},
                          {"completed", false}}}};
    Json fixes = Json::array();
    for (int i = 0; i < 40; ++i) {
        fixes.push_back({{"lat", 59.93 + i * 1e-4},
                         {"lon", 30.31},
                         {"t", "2024-05-01T09:00:" + std::string(i < 10 ? "0" : "") +
                                   std::to_string(i) + ".000Z"}});
    }
    json["rawGpsPoints"] = fixes;
    return json;
}

Json withoutPixel(Json mark) {
    mark.erase("pixel");
    return mark;
}

// The controls of a saved session as its reader takes them: the flat list, else the GPS side of
// the course (where a package without its map carries them), joined with those known by their
// GPS positions alone, in the order of their numbers.
Json controlsOf(const Json& session) {
    Json flat = session.value("controls", Json::array());
    if (flat.empty() && session.contains("course")) {
        flat = session["course"].value("gps", Json::object()).value("controls", Json::array());
    }
    for (const Json& control : session.value("gpsOnlyControls", Json::array())) {
        flat.push_back(control);
    }
    std::stable_sort(flat.begin(), flat.end(), [](const Json& a, const Json& b) {
        return a["seq"].get<int>() < b["seq"].get<int>();
    });
    return flat;
}

// Controls in the course's lists without a pixel, which a reader that keeps to the package format
// refuses.
int controlsRefusedByTheFormat(const Json& session) {
    int n = 0;
    const auto count = [&n](const Json& list) {
        for (const Json& control : list) {
            n += control.contains("pixel") ? 0 : 1;
        }
    };
    count(session.value("controls", Json::array()));
    if (session.contains("course")) {
        for (const char* side : {"gps", "pixel"}) {
            count(session["course"].value(side, Json::object()).value("controls", Json::array()));
        }
    }
    return n;
}

// The course of a saved session (or of the package) as the user brought it: every mark with all
// it carries but its pixel, which belonged to the package's map; the selected cube.
Json courseOf(const Json& session) {
    Json course = Json::object();
    for (const char* end : {"start", "finish"}) {
        course[end] = session.contains(end) ? withoutPixel(session[end]) : Json();
    }
    course["controls"] = Json::array();
    for (const Json& control : controlsOf(session)) {
        course["controls"].push_back(withoutPixel(control));
    }
    course["selectedCubeId"] =
        session["scenario"]["progress"].value("selectedCubeId", Json("(none)"));
    return course;
}

// The marks of a saved session that stand somewhere on a map.
int marksWithPixels(const Json& session) {
    int n = 0;
    for (const char* end : {"start", "finish"}) {
        n += session.contains(end) && session[end].contains("pixel") ? 1 : 0;
    }
    for (const Json& control : controlsOf(session)) {
        n += control.contains("pixel") ? 1 : 0;
    }
    return n;
}

// The saved session but for the time it was saved.
Json untimed(Json session) {
    session.erase("exportedAt");
    return session;
}

class CourseWithoutMapTest : public FieldFixture {
  protected:
    CourseWithoutMapTest() { putStandardCatalogue(); }

    Json saved() const {
        const std::optional<std::string> text = sessionText();
        return text ? parseJson(*text) : Json();
    }

    // The saved session the package replaces: S01 on a map with a start of its own.
    void leaveOlderSession() {
        kills::putBack(nothingSaved());
        ports = FakeFieldPorts{};
        FieldController& c = open({.scenarioId = "S01"});
        c.setBackgroundFile(writeImageFile());
        MapEntity start;
        start.pixel = Pixel{120, 80};
        c.session().course.course.start = start;
        c.onLifecycle(FieldLifecycle::paused);
        controller.reset();
        ASSERT_TRUE(LocalSessionStore(fake.folders).hasPersistedSession());
    }

    kills::SavedFiles nothingSaved() const {
        kills::SavedFiles none = kills::savedFiles(fake.folders);
        for (auto& [file, bytes] : none) {
            bytes.reset();
        }
        return none;
    }

    // What the hub's Replace does with a package: its files become the saved session.
    void replaceAtHub(const Json& session) {
        importKvtAtHub(KvtExchange::pack(std::nullopt, KvtSnapshot::fromJson(session)),
                       fake.preferences, fake.folders, fake.images);
    }

    FieldController& continueSession() {
        ports = FakeFieldPorts{};
        FieldController& c = open({.scenarioId = "S01", .resume = true});
        EXPECT_NE(std::find(ports.toasts.begin(), ports.toasts.end(), "Session restored"),
                  ports.toasts.end());
        return c;
    }

    // File: a map picked in the dialog and loaded over the session.
    void pickMap(FieldController& c) {
        c.onFile();
        ASSERT_TRUE(fake.fileDialogs.answerPick(readPickedFile(writeImageFile())));
        settleWrites();
        ASSERT_TRUE(c.mapLoaded());
    }

    // What the screen holds of the course: the marks with their GPS positions and none on the
    // map while the map is not georeferenced.
    static void expectCourseOffTheMap(const FieldSession& s, const Json& brought) {
        const CourseState& course = s.course.course;
        ASSERT_TRUE(course.start) << "the start was lost";
        ASSERT_TRUE(course.finish) << "the finish was lost";
        ASSERT_EQ(course.controls.size(), 5u) << "the controls were lost";
        EXPECT_EQ(course.start->gps.lat, brought["start"]["gps"]["lat"].get<double>());
        EXPECT_EQ(course.start->accuracyM, brought["start"]["accuracyM"].get<double>());
        EXPECT_EQ(course.finish->gpsTrustLevel, GpsTrustLevel::weak);
        for (std::size_t i = 0; i < course.controls.size(); ++i) {
            const Json& control = brought["controls"][i];
            EXPECT_EQ(course.controls[i].gps.lon, control["gps"]["lon"].get<double>());
            EXPECT_EQ(course.controls[i].kpNumber, control["kpNumber"].get<int>());
            EXPECT_TRUE(course.controls[i].punchAt);
            EXPECT_FALSE(course.controls[i].pixel) << "a control stands at the package's pixel";
        }
        EXPECT_FALSE(course.start->pixel);
        EXPECT_FALSE(course.finish->pixel);
        EXPECT_FALSE(s.course.analysisCourse.start);
        EXPECT_TRUE(s.course.analysisCourse.controls.empty());
    }
};

// What the screen tells of the package's course over a map that is not georeferenced.
constexpr const char* kHeldCourseTold =
    "The course held by GPS (start, finish, 5 controls) waits for the map's georeference and is "
    "not shown yet. Once the map is georeferenced, Sync px places it on the map.";

TEST_F(CourseWithoutMapTest, ThePackagesCourseStaysThroughEveryWayOfLeavingAndTheNextStart) {
    const Json package = packageSession();
    const Json brought = courseOf(package);
    struct Leaving {
        const char* name;
        // Leaves the screen `c`; none: the process ends without the screen's end (a kill).
        std::function<void(FieldController& c)> leave;
    };
    const Leaving leavings[] = {
        {"Exit", [](FieldController& c) { c.onExitField(); }},
        {"the window's close", [](FieldController& c) { c.onExitField(false); }},
        {"the screen's end alone", [](FieldController&) {}},
        {"a kill", {}},
    };
    for (const Leaving& leaving : leavings) {
        SCOPED_TRACE(std::string("left by ") + leaving.name);
        ASSERT_NO_FATAL_FAILURE(leaveOlderSession());
        replaceAtHub(package);
        ASSERT_EQ(courseOf(saved()), brought) << "the hub did not keep the package's course";

        if (leaving.leave) {
            FieldController& c = continueSession();
            ASSERT_NO_FATAL_FAILURE(expectCourseOffTheMap(c.session(), package));
            // The declination is the session's, with or without a map.
            EXPECT_EQ(c.session().tracks.magneticNorthDeltaDeg, -3.25);
            leaving.leave(c);
            controller.reset();
        } else {
            // A periodic save of the opened session, then the end without the screen's end.
            ASSERT_EQ(kills::runKilledAt(1'000'000,
                                         [&] {
                                             FieldController& c = continueSession();
                                             c.persistLocalSession();
                                             return c.session().course.course.controls.size() == 5u;
                                         }),
                      kills::ChildEnd::finished);
        }
        const Json left = saved();
        EXPECT_EQ(courseOf(left), brought);
        EXPECT_EQ(marksWithPixels(left), 0) << "a mark was saved at the package's pixel";
        EXPECT_EQ(controlsRefusedByTheFormat(left), 0);
        EXPECT_EQ(left.value("magneticNorthDeltaDeg", Json()), -3.25);

        // The next start opens the same course and saves it back as it was.
        FieldController& again = continueSession();
        ASSERT_NO_FATAL_FAILURE(expectCourseOffTheMap(again.session(), package));
        again.onExitField();
        controller.reset();
        EXPECT_EQ(untimed(saved()), untimed(left)) << "the reopen changed the saved session";
    }
}

TEST_F(CourseWithoutMapTest, AMapLoadedLaterKeepsTheCourseAndGeoreferencedItPlacesItByGps) {
    const Json package = packageSession();
    const Json brought = courseOf(package);
    ASSERT_NO_FATAL_FAILURE(leaveOlderSession());
    replaceAtHub(package);
    FieldController& c = continueSession();
    c.onExitField();
    controller.reset();

    // A map loaded into the continued session: the course stays, on no map yet.
    FieldController& mapped = continueSession();
    mapped.setBackgroundFile(writeImageFile());
    ASSERT_TRUE(mapped.mapLoaded());
    ASSERT_NO_FATAL_FAILURE(expectCourseOffTheMap(mapped.session(), package));
    mapped.onExitField();
    controller.reset();
    const Json onMap = saved();
    EXPECT_EQ(courseOf(onMap), brought) << "the map load dropped the course";
    EXPECT_EQ(marksWithPixels(onMap), 0);
    EXPECT_EQ(controlsRefusedByTheFormat(onMap), 0);
    EXPECT_EQ(onMap["map"]["imageWidthPx"], 640);

    // Reopened on its map: the same session, the same course off the map, the same cube, and
    // the user is told again what waits for the georeference.
    FieldController& reopened = continueSession();
    ASSERT_TRUE(reopened.mapLoaded());
    ASSERT_NO_FATAL_FAILURE(expectCourseOffTheMap(reopened.session(), package));
    EXPECT_EQ(ports.lastToast(), kHeldCourseTold);

    // Georeferenced by two landmarks tied to their GPS positions (as a memorial bind ties them),
    // Sync px puts each mark where the transform takes its GPS position.
    FieldSession& s = reopened.session();
    SimilarityTransform truth;
    truth.originGps = GpsPoint{59.935, 30.318};
    truth.originPixel = Pixel{320, 240};
    truth.scale = 0.5;
    truth.rotation = 0.1;
    truth.referenceGps = truth.originGps;
    for (const auto& [id, at] : {std::pair{1, Pixel{100, 100}}, std::pair{2, Pixel{540, 400}}}) {
        s.georef.landmarks.emplace_back(id, truth.pixelToGps(at), at, fake.clock.nowUtc(),
                                        LandmarkUsage::inTransform,
                                        LandmarkAnchorOptions{.trustLevel = GpsTrustLevel::ok});
    }
    reopened.rebuildTransformFromAnchors();
    ASSERT_TRUE(s.georef.transform);
    const SimilarityTransform transform = *s.georef.transform;
    reopened.syncGpsPixelAfterGeoref();
    EXPECT_EQ(ports.lastToast(), "Synced gps\u2194pixel (nearest-time)");
    const CourseState& course = s.course.course;
    ASSERT_EQ(course.controls.size(), 5u);
    for (const ControlEntity& control : course.controls) {
        ASSERT_TRUE(control.pixel) << "control " << control.seq << " was not placed";
        const Pixel at = transform.gpsToPixel(control.gps);
        EXPECT_NEAR(control.pixel->x, at.x, 1e-6);
        EXPECT_NEAR(control.pixel->y, at.y, 1e-6);
    }
    ASSERT_TRUE(course.start && course.start->pixel);
    EXPECT_NEAR(course.start->pixel->x, transform.gpsToPixel(course.start->gps).x, 1e-6);
    EXPECT_EQ(s.course.analysisCourse.controls.size(), 6u) << "five controls and the finish";
    reopened.onExitField();
    controller.reset();
    const Json placed = saved();
    EXPECT_EQ(marksWithPixels(placed), 7);
    Json placedCourse = courseOf(placed);
    EXPECT_EQ(placedCourse["selectedCubeId"], "CP02");
    EXPECT_EQ(placedCourse["controls"][4]["gps"], package["controls"][4]["gps"]);

    // And that, too, reads back as it was saved.
    continueSession().onExitField();
    controller.reset();
    EXPECT_EQ(untimed(saved()), untimed(placed)) << "the reopen changed the saved session";
}

// A map loaded over the held course: the user is told what waits for its georeference, a click
// gives the start its pixel with its GPS position kept, and a control placed by hand asks before
// the held controls go. Whatever the answer, the saved course is the course drawn, and the held
// controls are saved apart from it.
TEST_F(CourseWithoutMapTest, OverAMapTheHeldCourseIsToldAndAControlByHandNeverJoinsItUnseen) {
    const Json package = packageSession();
    ASSERT_NO_FATAL_FAILURE(leaveOlderSession());
    replaceAtHub(package);
    FieldController& c = continueSession();
    ASSERT_NO_FATAL_FAILURE(pickMap(c));
    ASSERT_GE(ports.toasts.size(), 2u);
    EXPECT_EQ(ports.toasts[ports.toasts.size() - 2], "Map loaded from file");
    EXPECT_EQ(ports.lastToast(), kHeldCourseTold);
    FieldSession& s = c.session();
    EXPECT_TRUE(s.course.analysisCourse.controls.empty()) << "a held mark is drawn";

    // The course stage of the map plan: the start placed by a click keeps its GPS position.
    s.scenario.workMode = WorkMode::mapPlan;
    s.map.tip = Pixel{100, 400};
    c.onStart();
    EXPECT_EQ(ports.lastToast(), "Start fixed");
    ASSERT_TRUE(s.course.course.start && s.course.course.start->pixel);
    EXPECT_EQ(s.course.course.start->gps.lat, package["start"]["gps"]["lat"].get<double>());
    EXPECT_TRUE(s.course.course.start->gpsFixedFromGpsMode);
    EXPECT_EQ(c.heldCourse().controls, 5);
    EXPECT_FALSE(c.heldCourse().start);

    // A control by hand asks first; kept, nothing is placed and the user learns how the held
    // controls get onto the map.
    s.map.tip = Pixel{300, 200};
    c.onControl();
    ASSERT_EQ(ports.confirms.size(), 1u);
    EXPECT_EQ(ports.confirms[0].title, "Start the course on this map?");
    EXPECT_EQ(ports.confirms[0].text,
              "The course held by GPS (5 controls) is not on this map yet; Sync px places it "
              "once the map is georeferenced. Drop those controls and make this one the first "
              "on the map?");
    EXPECT_EQ(ports.confirms[0].cancelLabel, "Keep them");
    EXPECT_EQ(ports.confirms[0].confirmLabel, "Drop and place");
    ports.confirmAnswers[0](false);
    EXPECT_EQ(ports.lastToast(),
              "No control placed: 5 controls held by GPS wait for the map's georeference. "
              "Georeference the map, then Sync px places them.");
    EXPECT_TRUE(s.course.analysisCourse.controls.empty());
    EXPECT_EQ(s.course.course.controls.size(), 5u);
    c.persistLocalSession();
    settleWrites();
    Json kept = saved();
    EXPECT_EQ(kept["controls"], Json::array()) << "a control is saved that the map does not show";
    EXPECT_FALSE(kept["course"]["gps"].contains("controls"));
    EXPECT_EQ(kept["gpsOnlyControls"].size(), 5u);
    EXPECT_EQ(kept["start"]["pixel"], (Json{{"x", 100.0}, {"y", 400.0}}));
    EXPECT_EQ(controlsRefusedByTheFormat(kept), 0);

    // Dropped, the click is the course's first control; the next one asks nothing.
    c.onControl();
    ASSERT_EQ(ports.confirms.size(), 2u);
    ports.confirmAnswers[1](true);
    EXPECT_EQ(ports.lastToast(), "Control 1");
    s.map.tip = Pixel{420, 260};
    c.onControl();
    EXPECT_EQ(ports.confirms.size(), 2u);
    EXPECT_EQ(ports.lastToast(), "Control 2");
    EXPECT_TRUE(s.course.course.controls.empty()) << "the held controls stayed";
    c.onExitField();
    controller.reset();
    const Json placed = saved();
    EXPECT_FALSE(placed.contains("gpsOnlyControls"));
    ASSERT_EQ(placed["controls"].size(), 2u);
    EXPECT_EQ(placed["controls"][0]["pixel"], (Json{{"x", 300.0}, {"y", 200.0}}));
    EXPECT_EQ(placed["controls"][1]["pixel"], (Json{{"x", 420.0}, {"y", 260.0}}));
    EXPECT_EQ(placed["course"]["pixel"]["controls"], placed["controls"]);
    EXPECT_EQ(controlsRefusedByTheFormat(placed), 0);

    // Reopened, the screen draws what was saved, and nothing is held but the finish.
    FieldController& reopened = continueSession();
    EXPECT_EQ(reopened.session().course.analysisCourse.controls.size(), 2u);
    EXPECT_EQ(reopened.heldCourse().controls, 0);
    EXPECT_TRUE(reopened.heldCourse().finish);
    EXPECT_EQ(ports.lastToast(),
              "The course held by GPS (finish) waits for the map's georeference and is not shown "
              "yet. Once the map is georeferenced, Sync px places it on the map.");
}

}  // namespace
}  // namespace korvalt::field_test
