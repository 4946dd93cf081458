// A package that comes without its map (start, finish, five controls with their GPS positions,
// a declination and a selected cube), imported at the hub over a saved session on its map and
// let in by Replace. Continue, Exit, the program's next start, Continue, and a map loaded from a
// file: at every step the saved session holds the package's course, known by its GPS positions
// and on no map, and the screen opens it again as it was saved.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/field/field_session.h"
#include "app/screens/field/field_screen.h"
#include "app/tests/e2e/e2e_window.h"
#include "app/tests/support/ui_test_harness.h"
#include "base/atomic_file_writer.h"
#include "core/geo/similarity.h"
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
// the course (where a package without its map carries them), joined with those known by their
// GPS positions alone, in the order of their numbers.
Plain controlsOf(const Plain& session) {
    Plain flat = session.value("controls", Plain::array());
    if (flat.empty() && session.contains("course")) {
        flat = session["course"].value("gps", Plain::object()).value("controls", Plain::array());
    }
    for (const Plain& control : session.value("gpsOnlyControls", Plain::array())) {
        flat.push_back(control);
    }
    std::stable_sort(flat.begin(), flat.end(), [](const Plain& a, const Plain& b) {
        return a["seq"].get<int>() < b["seq"].get<int>();
    });
    return flat;
}

// The controls of the course's lists, which a reader that keeps to the package format reads:
// each must have its pixel.
std::vector<Plain> formatControls(const Plain& session) {
    std::vector<Plain> out;
    for (const Plain& c : session.value("controls", Plain::array())) {
        out.push_back(c);
    }
    if (session.contains("course")) {
        for (const char* side : {"gps", "pixel"}) {
            for (const Plain& c :
                 session["course"].value(side, Plain::object()).value("controls", Plain::array())) {
                out.push_back(c);
            }
        }
    }
    return out;
}

int controlsWithoutPixel(const Plain& session) {
    int n = 0;
    for (const Plain& c : formatControls(session)) {
        n += c.contains("pixel") ? 0 : 1;
    }
    return n;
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
    // `cube` empty: whichever the session's progress opens.
    void continueSession(const QString& cube) {
        ASSERT_NO_FATAL_FAILURE(continueAtTheHub());
        if (!cube.isEmpty()) {
            EXPECT_EQ(cubeShown(), cube);
        }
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

    QString tr(const char* en, const char* ru) const {
        return QString::fromUtf8(russian() ? ru : en);
    }

    // The package of the course without its map at the hub, let in by Replace, and Continue.
    void bringThePackage(const Plain& package) {
        const fs::path file = root() / "exchange" / "run.kvt";
        writeFileAtomically(
            file,
            KvtExchange::pack(std::nullopt, KvtSnapshot::fromJson(Json::parse(package.dump()))));
        const qsizetype from = messages().size();
        importAtHub(file);
        QWidget* question = nullptr;
        ASSERT_TRUE(waitFor([&] { return (question = find(QStringLiteral("dialog"))) != nullptr; }))
            << shown();
        click(ui_test::findByName<QPushButton>(question, QStringLiteral("okButton")));
        ASSERT_TRUE(waitForMessage(QStringLiteral("Imported .kvt \u00B7 S04"), from)) << shown();
        ui_test::settle();
        ASSERT_NO_FATAL_FAILURE(continueSession(QStringLiteral("CP01")));
    }

    // File: the picture as the map, and what the screen then tells.
    void loadMap() {
        const qsizetype picked = messages().size();
        QWidget* fileCell = nullptr;
        ASSERT_TRUE(waitFor([&] {
            return (fileCell = toolCell(QStringLiteral("File"))) != nullptr;
        })) << shown();
        click(fileCell);
        answerFileDialog(picture_);
        ASSERT_TRUE(waitForMessage(tr("Map loaded from file", "Карта загружена из файла"), picked))
            << shown();
        ASSERT_TRUE(waitFor([&] { return mapStage() != nullptr && !fieldScreen()->busy(); }));
        ui_test::settle();
    }

    // Control at `at` over the held controls: the question, answered by the button `answer`.
    void controlAsked(const Pixel& at, const char* answer, const char* shotName) {
        clickMap(at);
        tool(QStringLiteral("Control"));
        QWidget* question = nullptr;
        ASSERT_TRUE(waitFor([&] {
            return (question = find(QStringLiteral("confirmDialog"))) != nullptr;
        })) << shown();
        ui_test::settle();
        EXPECT_EQ(ui_test::findByName<QLabel>(question, QStringLiteral("dialogTitle"))->text(),
                  tr("Start the course on this map?", "Начать дистанцию на этой карте?"));
        EXPECT_EQ(ui_test::findByName<QLabel>(question, QStringLiteral("dialogMessage"))->text(),
                  tr("The course held by GPS (5 controls) is not on this map yet; Sync px places "
                     "it once the map is georeferenced. Drop those controls and make this one "
                     "the first on the map?",
                     "Дистанция по GPS (5 КП) ещё не на этой карте; Sync px поставит её, когда "
                     "карта будет привязана. Убрать эти КП и сделать этот КП первым на карте?"));
        EXPECT_EQ(
            ui_test::findByName<QPushButton>(question, QStringLiteral("cancelButton"))->text(),
            tr("Keep them", "Оставить"));
        EXPECT_EQ(
            ui_test::findByName<QPushButton>(question, QStringLiteral("confirmButton"))->text(),
            tr("Drop and place", "Убрать и поставить"));
        shot(step(shotName));
        click(ui_test::findByName<QPushButton>(question, QString::fromLatin1(answer)));
        ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("confirmDialog")) == nullptr; }));
        ui_test::settle();
    }

    // The controls the map shows (not the finish), in order.
    std::vector<Pixel> controlsDrawn() const {
        std::vector<Pixel> out;
        for (const AnalysisControl& c : session().course.analysisCourse.controls) {
            if (!c.isFinish) {
                out.push_back(c.pixel);
            }
        }
        return out;
    }

    // The saved course is the course drawn: the controls of its lists are those on the map, at
    // their places, each with its pixel; the start and the finish with a pixel where the map
    // shows them; the held controls apart.
    void expectSavedAsDrawn(const Plain& saved, const std::vector<Pixel>& drawn,
                            std::size_t held) const {
        ASSERT_EQ(saved.value("controls", Plain::array()).size(), drawn.size()) << saved.dump();
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            EXPECT_NEAR(saved["controls"][i]["pixel"]["x"].get<double>(), drawn[i].x, 1e-6);
            EXPECT_NEAR(saved["controls"][i]["pixel"]["y"].get<double>(), drawn[i].y, 1e-6);
        }
        EXPECT_EQ(controlsWithoutPixel(saved), 0) << "a reader of the format would refuse it";
        EXPECT_EQ(saved.value("gpsOnlyControls", Plain::array()).size(), held);
        for (const Plain& c : saved.value("gpsOnlyControls", Plain::array())) {
            EXPECT_FALSE(c.contains("pixel")) << c.dump();
        }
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
    EXPECT_EQ(controlsWithoutPixel(exited), 0) << "a reader of the format would refuse it";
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
    EXPECT_EQ(controlsWithoutPixel(mapped), 0) << "a reader of the format would refuse it";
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

// Where the map shows the start and the finish of the package (their GPS positions): a map
// georeferenced by them puts every control of the package on it.
constexpr Pixel kStartAt{150, 520};
constexpr Pixel kFinishAt{650, 60};

// A map loaded over the package's course: the user is told it waits for the georeference; a
// control placed by hand is asked about and kept off, so the saved course is the course drawn
// with the held controls apart; the start and the finish clicked on the map keep their GPS
// positions and georeference it once the session is reopened, and Sync px places the held
// controls, after which they are the course on the map.
TEST_P(CourseWithoutMapTest, OverAMapTheHeldCourseIsToldKeptApartAndPlacedBySyncPx) {
    const Plain package = packageSession();
    ASSERT_NO_FATAL_FAILURE(bringThePackage(package));
    qsizetype from = messages().size();
    ASSERT_NO_FATAL_FAILURE(loadMap());
    const QString told =
        tr("The course held by GPS (start, finish, 5 controls) waits for the map's georeference "
           "and is not shown yet. Once the map is georeferenced, Sync px places it on the map.",
           "Дистанция по GPS (старт, финиш, 5 КП) ждёт привязки карты и пока не показана. "
           "Когда карта будет привязана, Sync px поставит её на карту.");
    ASSERT_TRUE(waitForMessage(told, from)) << shown();
    EXPECT_TRUE(controlsDrawn().empty()) << "a held control is drawn";
    shot(step("held_1_told"));

    // The course's step: Start and Finish by clicks, then a Control, kept off.
    ASSERT_TRUE(waitFor([&] { return cubeShown() == QStringLiteral("CP02"); })) << shown();
    ASSERT_NO_FATAL_FAILURE(
        placeAt(kStartAt, QStringLiteral("Start"), tr("Start fixed", "Старт зафиксирован")));
    ASSERT_NO_FATAL_FAILURE(
        placeAt(kFinishAt, QStringLiteral("Finish"), tr("Finish marked", "Финиш отмечен")));
    const CourseState& course = session().course.course;
    ASSERT_TRUE(course.start && course.start->pixel);
    EXPECT_EQ(course.start->gps.lat, package["start"]["gps"]["lat"].get<double>())
        << "the click lost the start's GPS position";
    from = messages().size();
    ASSERT_NO_FATAL_FAILURE(controlAsked({400, 300}, "cancelButton", "held_2_question"));
    EXPECT_TRUE(waitForMessage(
        tr("No control placed: 5 controls held by GPS wait for the map's georeference. "
           "Georeference the map, then Sync px places them.",
           "КП не поставлен: 5 КП по GPS ждут привязки карты. Привяжите карту, затем Sync px "
           "поставит их."),
        from))
        << shown();
    EXPECT_TRUE(controlsDrawn().empty());
    shot(step("held_3_kept"));
    ASSERT_NO_FATAL_FAILURE(exitField());
    Plain left = saved();
    ASSERT_NO_FATAL_FAILURE(expectSavedAsDrawn(left, {}, 5));
    EXPECT_NEAR(left["start"]["pixel"]["x"].get<double>(), kStartAt.x, 1.0);
    EXPECT_NEAR(left["start"]["pixel"]["y"].get<double>(), kStartAt.y, 1.0);
    EXPECT_EQ(courseOf(left)["controls"], courseOf(package)["controls"])
        << "the controls the package brought changed";

    // Reopened: the start and the finish, fixed from GPS and now on the map, georeference it;
    // the held controls are told again as the screen opens (in the system's language, English
    // here, before the test turns the screen to Russian), and Sync px on the GPS track's step
    // places them.
    from = messages().size();
    ASSERT_NO_FATAL_FAILURE(continueSession(QString()));
    ASSERT_TRUE(session().georef.transform.has_value()) << "the start and the finish did not "
                                                           "georeference the map";
    EXPECT_TRUE(waitForMessage(QStringLiteral("The course held by GPS (5 controls) is not shown "
                                              "on the map yet: Sync px places it on the map."),
                               from))
        << shown();
    for (int i = 0; i < 5 && cubeShown() != QStringLiteral("CF01"); ++i) {
        const QString before = cubeShown();
        click(barCell(QStringLiteral("back")));
        ASSERT_TRUE(waitFor([&] { return cubeShown() != before; })) << shown();
    }
    ASSERT_EQ(cubeShown(), QStringLiteral("CF01"));
    from = messages().size();
    tool(QStringLiteral("Sync px"));
    ASSERT_TRUE(waitForMessage(QString::fromUtf8("Synced gps\u2194pixel (nearest-time)"), from))
        << shown();
    ui_test::settle();
    const SimilarityTransform transform = *session().georef.transform;
    const std::vector<Pixel> drawn = controlsDrawn();
    ASSERT_EQ(drawn.size(), 5u);
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        const Plain& gps = package["controls"][i]["gps"];
        const Pixel at =
            transform.gpsToPixel(GpsPoint{gps["lat"].get<double>(), gps["lon"].get<double>()});
        EXPECT_NEAR(drawn[i].x, at.x, 1e-6);
        EXPECT_NEAR(drawn[i].y, at.y, 1e-6);
        EXPECT_TRUE(at.x > 0 && at.x < 800 && at.y > 0 && at.y < 600)
            << "control " << i + 1 << " is off the map";
    }
    shot(step("held_4_synced"));
    ASSERT_NO_FATAL_FAILURE(exitField());
    const Plain placed = saved();
    ASSERT_NO_FATAL_FAILURE(expectSavedAsDrawn(placed, drawn, 0));
    // Placed, each keeps its number and GPS position (Sync px gives no label angle or punch).
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        EXPECT_EQ(placed["controls"][i]["gps"], package["controls"][i]["gps"]);
        EXPECT_EQ(placed["controls"][i]["kpNumber"], package["controls"][i]["kpNumber"]);
    }
}

// A control placed by hand over the held controls, the question answered by dropping them: the
// click is the course's first control, the next asks nothing, and the saved course is the one
// drawn, with nothing held.
TEST_P(CourseWithoutMapTest, AControlByHandDropsTheHeldControlsOnlyWhenTheUserSaysSo) {
    ASSERT_NO_FATAL_FAILURE(bringThePackage(packageSession()));
    ASSERT_NO_FATAL_FAILURE(loadMap());
    ASSERT_TRUE(waitFor([&] { return cubeShown() == QStringLiteral("CP02"); })) << shown();
    qsizetype from = messages().size();
    ASSERT_NO_FATAL_FAILURE(controlAsked({400, 300}, "confirmButton", "drop_1_question"));
    ASSERT_TRUE(waitForMessage(tr("Control 1", "КП 1"), from)) << shown();
    ASSERT_NO_FATAL_FAILURE(
        placeAt({520, 200}, QStringLiteral("Control"), tr("Control 2", "КП 2")));
    EXPECT_EQ(find(QStringLiteral("confirmDialog")), nullptr) << "asked again with nothing held";
    const std::vector<Pixel> drawn = controlsDrawn();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_TRUE(session().course.course.controls.empty()) << "the held controls stayed";
    shot(step("drop_2_placed"));
    ASSERT_NO_FATAL_FAILURE(exitField());
    ASSERT_NO_FATAL_FAILURE(expectSavedAsDrawn(saved(), drawn, 0));
}

INSTANTIATE_TEST_SUITE_P(Languages, CourseWithoutMapTest,
                         ::testing::Values(LanguageCase{"en", "en"}, LanguageCase{"ru", "ru"}),
                         [](const ::testing::TestParamInfo<LanguageCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace korvalt
