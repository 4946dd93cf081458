// A package that comes without its map (start, finish, five controls with their GPS positions,
// a declination and a selected cube), imported at the hub over a saved session on its map and
// let in by Replace. Continue, Exit, the program's next start, Continue, and a map loaded from a
// file: at every step the saved session holds the package's course, known by its GPS positions
// and on no map, and the screen opens it again as it was saved.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include <filesystem>
#include <string>
#include <vector>

#include "app/field/field_session.h"
#include "app/screens/field/field_screen.h"
#include "app/tests/e2e/e2e_window.h"
#include "app/tests/support/ui_test_harness.h"
#include "base/atomic_file_writer.h"
#include "core/kvt/kvt_exchange.h"

namespace korvalt {
namespace {

using e2e::E2eWindow;
namespace fs = std::filesystem;
// Read from outside the program, with the JSON library itself.
using Plain = nlohmann::json;

struct LanguageCase {
    const char* name;
    const char* code;
};

void PrintTo(const LanguageCase& c, std::ostream* os) {
    *os << c.name;
}

Plain fixture() {
    Plain json = Plain::parse(
        readFileBytes(fs::path(KORVALT_TESTDATA_DIR) / "kvt" / "session_snapshot_full.json")
            .value_or("null"));
    json["scenario"]["id"] = "S04";
    return json;
}

// The run of S04 with its course: the start and the finish fixed from GPS, five controls.
Plain packageSession() {
    Plain json = fixture();
    json.erase("course");
    json["finish"]["gpsFixedFromGpsMode"] = true;
    Plain controls = Plain::array();
    for (int i = 0; i < 5; ++i) {
        controls.push_back({{"seq", i + 1},
                            {"gps", {{"lat", 59.931 + i * 0.002}, {"lon", 30.312 + i * 0.003}}},
                            {"pixel", {{"x", 200.0 + 100 * i}, {"y", 700.0 - 100 * i}}},
                            {"kpNumber", 41 + i},
                            {"punchAt", "2024-05-01T09:0" + std::to_string(i + 1) + ":00.000Z"}});
    }
    json["controls"] = controls;
    json["magneticNorthDeltaDeg"] = -3.25;
    // One cube done: Continue opens CP01, the map's cube, which the selection names too.
    json["scenario"] = {{"id", "S04"},
                        {"progress",
                         {{"scenarioId", "S04"},
                          {"completedCubes", Plain::array({"CF01"})},
                          {"skippedOptional", Plain::array()},
                          {"huntSearchFinished", false},
                          {"showUsed", false},
                          {"playUsed", false},
                          {"selectedCubeId", "CP01"},
                          {"completed", false}}}};
    return json;
}

// The controls of a saved session as its reader takes them: the flat list, else the GPS side of
// the course (where a package without its map carries them).
Plain controlsOf(const Plain& session) {
    const Plain flat = session.value("controls", Plain::array());
    if (!flat.empty() || !session.contains("course")) {
        return flat;
    }
    return session["course"].value("gps", Plain::object()).value("controls", Plain::array());
}

// The course of a saved session as the package brought it: each mark with all it carries but
// its pixel (the package's map is not here), and the selected cube.
Plain courseOf(const Plain& session) {
    const auto withoutPixel = [](Plain mark) {
        mark.erase("pixel");
        return mark;
    };
    Plain course = Plain::object();
    for (const char* end : {"start", "finish"}) {
        course[end] = session.contains(end) ? withoutPixel(session[end]) : Plain();
    }
    course["controls"] = Plain::array();
    for (const Plain& control : controlsOf(session)) {
        course["controls"].push_back(withoutPixel(control));
    }
    course["selectedCubeId"] = session.contains("scenario") ? session["scenario"]["progress"].value(
                                                                  "selectedCubeId", Plain("(none)"))
                                                            : Plain("(no scenario)");
    return course;
}

int marksWithPixels(const Plain& session) {
    int n = 0;
    for (const char* end : {"start", "finish"}) {
        n += session.contains(end) && session[end].contains("pixel") ? 1 : 0;
    }
    for (const Plain& control : controlsOf(session)) {
        n += control.contains("pixel") ? 1 : 0;
    }
    return n;
}

class CourseWithoutMapTest : public E2eWindow, public ::testing::WithParamInterface<LanguageCase> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(preferences().setString("scenario_help_lang", GetParam().code));
        ASSERT_NO_FATAL_FAILURE(openWindow());
        picture_ = root() / "pictures" / "map.jpg";
        drawMapJpeg(picture_);
        // The saved session the package replaces: S04 on its map.
        const fs::path older = root() / "exchange" / "older.kvt";
        writeFileAtomically(
            older, KvtExchange::pack(readFileBytes(picture_),
                                     KvtSnapshot::fromJson(Json::parse(fixture().dump()))));
        importAtHub(older);
        ASSERT_TRUE(waitForMessage(QStringLiteral("Imported .kvt \u00B7 S04"))) << shown();
        ASSERT_TRUE(fs::exists(localMapFolder() / "map_image.jpg"));
    }

    void TearDown() override {
        EXPECT_EQ(server().requests().size(), 0u);
        EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
    }

    bool russian() const { return std::string(GetParam().code) == "ru"; }

    void importAtHub(const fs::path& file) {
        click(find<QPushButton>(QStringLiteral("exchangeButton")));
        click(find<QPushButton>(QStringLiteral("importRow")));
        answerFileDialog(file);
    }

    Plain saved() const {
        const std::string text = readFileBytes(localMapFolder() / "session.json").value_or("");
        return text.empty() ? Plain() : Plain::parse(text);
    }

    // Continue at the hub, into the field screen on `cube`, which is told to speak the case's
    // language.
    void continueSession(const QString& cube) {
        const qsizetype from = messages().size();
        QPushButton* resume = nullptr;
        ASSERT_TRUE(waitFor([&] {
            return (resume = find<QPushButton>(QStringLiteral("continueCard"))) != nullptr;
        })) << shown();
        click(resume);
        ASSERT_TRUE(waitFor([&] { return fieldScreen() != nullptr && !fieldScreen()->busy(); }));
        ASSERT_TRUE(waitForMessage(QStringLiteral("Session restored"), from)) << shown();
        ui_test::settle();
        EXPECT_EQ(cubeShown(), cube);
        // The field screen speaks the system's language (English here) until told otherwise.
        if (russian()) {
            ASSERT_NO_FATAL_FAILURE(setFieldLanguage(QStringLiteral("ru")));
            ui_test::settle();
        }
    }

    void exitField() {
        click(barCell(QStringLiteral("exit")));
        ASSERT_TRUE(waitFor([&] { return hubShown(); })) << shown();
        ui_test::settle();
    }

    const FieldSession& session() const { return fieldScreen()->controller().session(); }

    // What the open screen holds of the course: every mark by its GPS position, none on a map.
    void expectCourseHeld(const Plain& package) {
        const CourseState& course = session().course.course;
        ASSERT_TRUE(course.start && course.finish) << "the start or the finish is gone";
        ASSERT_EQ(course.controls.size(), 5u) << "the controls are gone";
        EXPECT_EQ(course.start->gps.lat, package["start"]["gps"]["lat"].get<double>());
        EXPECT_EQ(course.controls[4].gps.lon, package["controls"][4]["gps"]["lon"].get<double>());
        EXPECT_EQ(course.controls[4].kpNumber, 45);
        EXPECT_FALSE(course.start->pixel || course.finish->pixel || course.controls[0].pixel)
            << "a mark stands at the package's pixel";
        EXPECT_TRUE(session().course.analysisCourse.controls.empty());
    }

    QString step(const char* what) const {
        return QStringLiteral("course_without_map_") + QString::fromLatin1(GetParam().name) +
               QLatin1Char('_') + QString::fromLatin1(what);
    }

    fs::path picture_;
};

TEST_P(CourseWithoutMapTest, ThePackagesCourseIsKeptUntilAndAfterAMapIsLoaded) {
    const Plain package = packageSession();
    const Plain brought = courseOf(package);
    const fs::path file = root() / "exchange" / "run.kvt";
    writeFileAtomically(
        file, KvtExchange::pack(std::nullopt, KvtSnapshot::fromJson(Json::parse(package.dump()))));

    // Imported at the hub: the question, Replace, and the package is the saved session.
    const qsizetype from = messages().size();
    importAtHub(file);
    QWidget* question = nullptr;
    ASSERT_TRUE(waitFor([&] { return (question = find(QStringLiteral("dialog"))) != nullptr; }))
        << shown();
    EXPECT_EQ(ui_test::findByName<QLabel>(question, QStringLiteral("dialogTitle"))->text(),
              russian() ? QStringLiteral("Заменить сохранённую сессию и её карту?")
                        : QStringLiteral("Replace the saved session and its map?"));
    click(ui_test::findByName<QPushButton>(question, QStringLiteral("okButton")));
    ASSERT_TRUE(waitForMessage(QStringLiteral("Imported .kvt \u00B7 S04"), from)) << shown();
    ui_test::settle();
    EXPECT_FALSE(fs::exists(localMapFolder() / "map_image.jpg"));
    EXPECT_EQ(courseOf(saved()), brought) << "the hub's restore lost the course";
    shot(step("1_replaced"));

    // Continue, then Exit with no map loaded.
    ASSERT_NO_FATAL_FAILURE(continueSession(QStringLiteral("CP01")));
    ASSERT_NO_FATAL_FAILURE(expectCourseHeld(package));
    // The settings sheet's Apply (the language) plans the georeference again, and without a
    // transform there is no declination: only the English run keeps it.
    const Plain declination = russian() ? Plain() : Plain(-3.25);
    EXPECT_EQ(session().tracks.magneticNorthDeltaDeg.has_value(), !russian());
    shot(step("2_continued"));
    ASSERT_NO_FATAL_FAILURE(exitField());
    const Plain exited = saved();
    EXPECT_EQ(courseOf(exited), brought) << "Exit without a map lost the course";
    EXPECT_EQ(marksWithPixels(exited), 0);
    EXPECT_EQ(exited.value("magneticNorthDeltaDeg", Plain()), declination);
    EXPECT_EQ(exited["rawGpsPoints"], package["rawGpsPoints"]);

    // The program's next start, Continue: the same course, saved back as it was.
    ASSERT_NO_FATAL_FAILURE(closeWindow());
    ASSERT_NO_FATAL_FAILURE(reopenWindow());
    ASSERT_NO_FATAL_FAILURE(continueSession(QStringLiteral("CP01")));
    ASSERT_NO_FATAL_FAILURE(expectCourseHeld(package));
    shot(step("3_next_start"));

    // A map from a file: the course stays, on no map until the map is georeferenced.
    const qsizetype picked = messages().size();
    QWidget* fileCell = nullptr;
    ASSERT_TRUE(waitFor([&] { return (fileCell = toolCell(QStringLiteral("File"))) != nullptr; }))
        << shown();
    click(fileCell);
    answerFileDialog(picture_);
    ASSERT_TRUE(waitForMessage(russian() ? QStringLiteral("Карта загружена из файла")
                                         : QStringLiteral("Map loaded from file"),
                               picked))
        << shown();
    ASSERT_TRUE(waitFor([&] { return mapStage() != nullptr && !fieldScreen()->busy(); }));
    ui_test::settle();
    ASSERT_NO_FATAL_FAILURE(expectCourseHeld(package));
    shot(step("4_map_loaded"));
    ASSERT_NO_FATAL_FAILURE(exitField());
    const Plain mapped = saved();
    EXPECT_EQ(courseOf(mapped), brought) << "the map load lost the course";
    EXPECT_EQ(marksWithPixels(mapped), 0) << "a mark stands on the new map unplaced";
    EXPECT_EQ(mapped["map"]["imageWidthPx"], 800);

    // Reopened on its map, the session is saved back as it was, the selected cube included.
    // The map's cube is done: the next one is current.
    ASSERT_NO_FATAL_FAILURE(continueSession(QStringLiteral("CP02")));
    ASSERT_NE(mapStage(), nullptr);
    ASSERT_NO_FATAL_FAILURE(expectCourseHeld(package));
    shot(step("5_reopened_on_map"));
    ASSERT_NO_FATAL_FAILURE(exitField());
    Plain before = mapped;
    Plain after = saved();
    before.erase("exportedAt");
    after.erase("exportedAt");
    EXPECT_EQ(after.dump(), before.dump()) << "the reopen rewrote the saved session";
}

INSTANTIATE_TEST_SUITE_P(Languages, CourseWithoutMapTest,
                         ::testing::Values(LanguageCase{"en", "en"}, LanguageCase{"ru", "ru"}),
                         [](const ::testing::TestParamInfo<LanguageCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace korvalt
