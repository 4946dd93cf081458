#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <array>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/screens/field/field_frame_widgets.h"
#include "app/screens/field/field_screen.h"
#include "app/tests/e2e/e2e_window.h"
#include "app/tests/e2e/zip_entries.h"
#include "app/tests/support/ui_test_harness.h"
#include "base/atomic_file_writer.h"
#include "core/geo/pixel_track_resample.h"
#include "core/kvt/zip_archive.h"

// The analysis path of a desktop user through the real window: a GPX run and a map picture,
// the course placed with the mouse, its start and finish tied to memorial places, the run drawn
// on the map, each Show chart, GPS fit, the leg sheet, a replay, the export and the package
// opened again from the hub.
//
// testdata/e2e/course_run.gpx (tools/fixtures/make_course_run_gpx.mjs) is a run over the
// picture E2eWindow draws, taken as north up at one pixel a metre: it stands on the start at
// fix 19 and passes the three controls and the finish placed below.

namespace korvalt {
namespace {

using e2e::E2eWindow;
namespace fs = std::filesystem;

constexpr Pixel kApStart{150, 460};
constexpr std::array<Pixel, 3> kApControls{{{330, 300}, {520, 380}, {600, 200}}};
constexpr Pixel kApFinish{690, 120};
// Where the run turns between the marks: the middle of each stretch lies on the track and away
// from the straight legs of the course.
constexpr std::array<Pixel, 10> kApRoute{{{110, 500},
                                          {150, 460},
                                          {200, 330},
                                          {330, 300},
                                          {470, 430},
                                          {520, 380},
                                          {680, 300},
                                          {600, 200},
                                          {560, 110},
                                          {690, 120}}};
// Plain map, far from the course, the run and the chrome over the stage.
constexpr Pixel kApOffTrack{760, 250};
constexpr std::size_t kApFixes = 377;

std::vector<Pixel> apRouteMiddles(std::size_t from = 1) {
    std::vector<Pixel> out;
    for (std::size_t i = from; i + 1 < kApRoute.size(); ++i) {
        out.push_back(
            {(kApRoute[i].x + kApRoute[i + 1].x) / 2.0, (kApRoute[i].y + kApRoute[i + 1].y) / 2.0});
    }
    return out;
}

int apColourDistance(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
           std::abs(qBlue(a) - qBlue(b));
}

// Whether some pixel within `radius` of `at` passes `test`.
template <class Test>
bool apAnyNear(const QImage& image, QPoint at, int radius, Test&& test) {
    for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
            const QPoint p = at + QPoint(dx, dy);
            if (image.rect().contains(p) && test(image.pixel(p), p)) {
                return true;
            }
        }
    }
    return false;
}

// Whether the two pictures differ clearly somewhere within `radius` of `at`.
bool apChangedNear(const QImage& before, const QImage& after, QPoint at, int radius = 4) {
    return apAnyNear(after, at, radius, [&before](QRgb colour, QPoint p) {
        return apColourDistance(colour, before.pixel(p)) > 60;
    });
}

class AnalysisPathTest : public E2eWindow {
  protected:
    fs::path gpx() const { return fs::path(KORVALT_TESTDATA_DIR) / "e2e" / "course_run.gpx"; }

    // Two places the phone stored at the start and at the finish, where the run stood on them.
    void writeMemorialPlaces() {
        const auto place = [](const char* id, const char* name, const Pixel& at) {
            // The picture's north-up metre grid of the fixture.
            const double metresPerDegLat = 111195.0;
            const double metresPerDegLon = metresPerDegLat * std::cos(59.33 * M_PI / 180.0);
            return nlohmann::json{{"id", id},
                                  {"name", name},
                                  {"lat", 59.33 + (300.0 - at.y) / metresPerDegLat},
                                  {"lon", 18.06 + (at.x - 400.0) / metresPerDegLon},
                                  {"accuracyM", 3.0}};
        };
        const nlohmann::json catalogue{{"items",
                                        {place("m-start", "Start boulder", kApStart),
                                         place("m-finish", "Finish gate", kApFinish)}}};
        const fs::path file = folders().documents() / "korvalt" / "memorials" / "catalog.json";
        fs::create_directories(file.parent_path());
        writeFileAtomically(file, catalogue.dump(1));
    }

    void exitField() {
        click(barCell(QStringLiteral("exit")));
        ASSERT_TRUE(waitFor([&] { return hubShown(); })) << shown();
    }

    void next(const QString& cube) {
        click(barCell(QStringLiteral("next")));
        ASSERT_TRUE(waitFor([&] { return cubeShown() == cube; }))
            << cubeShown().toStdString() << " | " << shown();
    }

    // Binds the mark under `at` to the memorial place in row `row` of the picker and waits for
    // `message`, or for any message the pick brings when it is empty.
    void bindAt(const Pixel& at, const QString& command, int row, const QString& message) {
        const qsizetype from = messages().size();
        clickMap(at);
        tool(command);
        QWidget* place = nullptr;
        ASSERT_TRUE(waitFor([&] {
            return (place = find(QStringLiteral("memorialRow%1").arg(row)));
        })) << shown();
        const qsizetype picked = messages().size();
        click(place);
        if (message.isEmpty()) {
            ASSERT_TRUE(waitFor([&] { return messages().size() > picked; })) << shown();
        } else {
            ASSERT_TRUE(waitForMessage(message, from)) << shown();
        }
    }

    // Picks a Show choice by the text of its row.
    void showChoice(const QString& text) {
        tool(showLabel());
        QWidget* sheet = nullptr;
        ASSERT_TRUE(waitFor([&] { return (sheet = find(QStringLiteral("gpsShowChoiceSheet"))); }));
        for (auto* row : sheet->findChildren<QAbstractButton*>()) {
            if (row->objectName().startsWith(QStringLiteral("showChoiceRow")) &&
                row->text() == text) {
                click(row);
                return;
            }
        }
        FAIL() << "no Show choice " << text.toStdString();
    }

    // The label of the Show command shown now.
    QString showLabel() const {
        for (const QString& label :
             {QStringLiteral("Show\u2026"), QStringLiteral("Show\u2022\nmap"),
              QStringLiteral("Show\u2022\ndist"), QStringLiteral("Show:\nmap")}) {
            if (toolCell(label) != nullptr) {
                return label;
            }
        }
        // A chart choice names its channel after the bullet ("Show\u2022\nHeart rate").
        if (QWidget* cell = ui_test::findToolCell(&window(), QStringLiteral("Show"), true)) {
            return cell->accessibleName();
        }
        return {};
    }

    const FieldSession& session() const { return fieldScreen()->controller().session(); }

    // The trust colour of a good fix (0xFF00E676) at 90 % over the map picture.
    static bool trustGreen(QRgb c) { return qGreen(c) > 190 && qRed(c) < 90 && qBlue(c) < 170; }

    // Every stretch of the run from `from` on shows something drawn over `before`, and the
    // plain map far from it does not.
    void expectRunDrawnOver(const QImage& before, const QImage& after, std::size_t from = 1) {
        for (const Pixel& p : apRouteMiddles(from)) {
            EXPECT_TRUE(apChangedNear(before, after, mapStagePoint(p)))
                << "nothing drawn on the run at " << p.x << ", " << p.y;
        }
        EXPECT_FALSE(apChangedNear(before, after, mapStagePoint(kApOffTrack), 6));
    }

    // S03 chosen once at the hub, so that the run imported next from the hub's exchange sheet
    // continues it; then the run imported, before any map: the field screen at CP01.
    void chooseS03AndImportTheRun() {
        writeMemorialPlaces();
        openWindow();
        click(find<QPushButton>(QStringLiteral("intent_fieldWithMap")));
        QWidget* tile = nullptr;
        ASSERT_TRUE(waitFor([&] { return (tile = find(QStringLiteral("scenarioTile_S03"))); }));
        click(tile->findChild<QToolButton*>(QStringLiteral("tileStart")));
        ASSERT_TRUE(waitFor([&] { return fieldScreen() != nullptr && cubeShown() == "CP01"; }));
        exitField();

        const qsizetype from = messages().size();
        click(find<QPushButton>(QStringLiteral("exchangeButton")));
        click(find<QPushButton>(QStringLiteral("importRow")));
        answerFileDialog(gpx());
        ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("metricImportSheet")) != nullptr; }))
            << shown();
        click(ui_test::findByName<QPushButton>(find(QStringLiteral("metricImportSheet")),
                                               QStringLiteral("applyButton")));
        ASSERT_TRUE(waitForMessage(QStringLiteral("Import did not load a map"), from)) << shown();
    }
};

TEST_F(AnalysisPathTest, FromAGpxRunAndAMapToChartsReplayExportAndBack) {
    const fs::path picture = root() / "pictures" / "forest.jpg";
    drawMapJpeg(picture);
    // The scenario that ties a course to memorial places, and the run from the hub's exchange
    // sheet.
    ASSERT_NO_FATAL_FAILURE(chooseS03AndImportTheRun());
    ASSERT_EQ(session().tracks.rawGps.size(), kApFixes);
    ASSERT_EQ(cubeShown(), QStringLiteral("CP01"));

    // The map from a file, then the course with the mouse.
    qsizetype from = messages().size();
    tool(QStringLiteral("File"));
    answerFileDialog(picture);
    ASSERT_TRUE(waitForMessage(QStringLiteral("Map loaded from file"), from)) << shown();
    ASSERT_TRUE(waitFor([&] { return cubeShown() == "CP02" && mapStage() != nullptr; }));
    placeAt(kApStart, QStringLiteral("Start"), QStringLiteral("Start fixed"));
    for (std::size_t i = 0; i < kApControls.size(); ++i) {
        placeAt(kApControls[i], QStringLiteral("Control"), QStringLiteral("Control %1").arg(i + 1));
    }
    placeAt(kApFinish, QStringLiteral("Finish"), QStringLiteral("Finish marked"));
    shot(QStringLiteral("analysis_01_course"));

    // Start and finish tied to the memorial places: two anchors, and the run becomes a track
    // on the map. The controls the mouse placed stay where they are.
    next(QStringLiteral("CP13"));
    bindAt(kApStart, QStringLiteral("Start"), 0, QStringLiteral("GPS S \u2190 Start boulder"));
    bindAt(kApFinish, QStringLiteral("Finish"), 1, QStringLiteral("GPS F \u2190 Finish gate"));
    {
        const auto& controls = session().course.analysisCourse.controls;
        ASSERT_EQ(controls.size(), kApControls.size() + 1);
        for (std::size_t i = 0; i < kApControls.size(); ++i) {
            EXPECT_NEAR(controls[i].pixel.x, kApControls[i].x, 2.0) << i;
            EXPECT_NEAR(controls[i].pixel.y, kApControls[i].y, 2.0) << i;
        }
        EXPECT_TRUE(controls.back().isFinish);
        const auto& track = session().tracks.modeTracks[WorkMode::gpsFact];
        ASSERT_TRUE(track && !track->points.empty()) << shown();
        EXPECT_NEAR(track->points.front().x, kApStart.x, 2.0);
        EXPECT_NEAR(track->points.front().y, kApStart.y, 2.0);
    }
    auto* anchors = find<CompassInfoPanel>(QStringLiteral("compassInfoPanel"));
    ASSERT_NE(anchors, nullptr);
    EXPECT_EQ(anchors->text(), QStringLiteral("\u2693 2"));
    {
        // The card 4 px from the stage's top and right edges.
        const QRect card = anchors->cardRect().translated(anchors->pos());
        EXPECT_EQ(card.top(), 4);
        EXPECT_EQ(card.right(), mapStage()->width() - 4 - 1);
    }

    // The GPS track cube draws the last minute of the run in the trust colour of good fixes.
    next(QStringLiteral("CF01"));
    {
        const QImage stage = grabMapStage();
        const Pixel nearFinish{625, 115};
        EXPECT_TRUE(apAnyNear(stage, mapStagePoint(nearFinish), 3,
                              [](QRgb c, QPoint) { return trustGreen(c); }));
        const Pixel early = apRouteMiddles().front();
        EXPECT_FALSE(apAnyNear(stage, mapStagePoint(early), 3,
                               [](QRgb c, QPoint) { return trustGreen(c); }));
    }
    shot(QStringLiteral("analysis_02_trust_tail"));

    // Sync px puts the course again where the georeference says: the start and finish tied to
    // the memorial places stay on them, the controls placed with the mouse (no GPS position)
    // stay where they were, and the run is still drawn.
    {
        const QImage beforeSync = grabMapStage();
        from = messages().size();
        tool(QStringLiteral("Sync px"));
        ASSERT_TRUE(waitForMessage(QStringLiteral("Synced gps\u2194pixel (nearest-time)"), from))
            << shown();
        const AnalysisCourse& course = session().course.analysisCourse;
        ASSERT_TRUE(course.start.has_value());
        EXPECT_NEAR(course.start->x, kApStart.x, 3.0);
        EXPECT_NEAR(course.start->y, kApStart.y, 3.0);
        ASSERT_EQ(course.controls.size(), kApControls.size() + 1);
        for (std::size_t i = 0; i < kApControls.size(); ++i) {
            EXPECT_NEAR(course.controls[i].pixel.x, kApControls[i].x, 2.0) << i;
            EXPECT_NEAR(course.controls[i].pixel.y, kApControls[i].y, 2.0) << i;
        }
        EXPECT_TRUE(course.controls.back().isFinish);
        EXPECT_NEAR(course.controls.back().pixel.x, kApFinish.x, 3.0);
        EXPECT_NEAR(course.controls.back().pixel.y, kApFinish.y, 3.0);
        // What the user sees: the same map, course and run as before.
        const QImage afterSync = grabMapStage();
        for (const Pixel& p : apRouteMiddles()) {
            EXPECT_FALSE(apChangedNear(beforeSync, afterSync, mapStagePoint(p), 2))
                << "the run moved at " << p.x << ", " << p.y;
        }
        shot(QStringLiteral("analysis_02b_sync_px"));
    }

    // The route's last cube offers Show before it is done; its result is drawn at once.
    next(QStringLiteral("CP05"));
    const QImage beforeShow = grabMapStage();
    from = messages().size();
    tool(QStringLiteral("Show:\nmap"));
    ASSERT_TRUE(waitForMessage(QStringLiteral("Show: saved tracks_show.html"), from)) << shown();
    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("showModeBanner")) != nullptr; }));
    {
        // Over the map, 4 px from the stage's left, top and right edges.
        const QWidget* banner = find(QStringLiteral("showModeBanner"));
        EXPECT_EQ(find<QLabel>(QStringLiteral("showModeBanner"))->text(),
                  QStringLiteral("Show: Track on map"));
        EXPECT_EQ(banner->geometry().topLeft(), QPoint(4, 4));
        EXPECT_EQ(banner->geometry().right(), mapStage()->width() - 4 - 1);
    }
    expectRunDrawnOver(beforeShow, grabMapStage());
    EXPECT_TRUE(fs::exists(localMapFolder() / "tracks_show.html"));

    // The run copied as the planned route closes the route: the play stage with the run drawn.
    tool(QStringLiteral("Gps"));
    QWidget* complete = nullptr;
    ASSERT_TRUE(waitFor([&] {
        return (complete = find(QStringLiteral("scenarioCompleteDialog")));
    })) << shown();
    click(ui_test::findByName<QPushButton>(complete, QStringLiteral("okButton")));
    ASSERT_TRUE(waitFor([&] { return cubeShown() == "CE01"; })) << cubeShown().toStdString();
    expectRunDrawnOver(beforeShow, grabMapStage());

    // Each Show chart: its plot holds the series colour.
    for (const QString& choice :
         {QStringLiteral("Distance vs time"), QStringLiteral("Heart rate (bpm)"),
          QStringLiteral("Elevation (m)")}) {
        SCOPED_TRACE(choice.toStdString());
        showChoice(choice);
        QWidget* chart = nullptr;
        ASSERT_TRUE(waitFor([&] { return (chart = find(QStringLiteral("showChart"))); }))
            << shown();
        ui_test::settle();
        // The chart takes the map's place whole: no Show banner and no playback bar with it.
        EXPECT_EQ(find(QStringLiteral("showModeBanner")), nullptr);
        EXPECT_EQ(find(QStringLiteral("playBar")), nullptr);
        // The series runs across the plot: the run fills the time axis.
        const QImage image = chart->grab().toImage();
        int left = image.width();
        int right = -1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (apColourDistance(image.pixel(x, y), 0xFF64B5F6) < 40) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        EXPECT_GT(right - left, image.width() * 3 / 4)
            << "the series spans " << left << ".." << right;
        if (choice.startsWith(QStringLiteral("Distance"))) {
            shot(QStringLiteral("analysis_03_show_chart"));
        }
    }
    // The anchors chart: start and finish were tied to their places after the run, so the
    // changes are drawn one after another in their order, across the plot, and the caption
    // counts them instead of giving a T_finish of days.
    showChoice(QStringLiteral("Anchors / transform (T changes)"));
    {
        QWidget* chart = nullptr;
        ASSERT_TRUE(waitFor([&] { return (chart = find(QStringLiteral("showChart"))); }))
            << shown();
        ui_test::settle();
        const std::size_t changes = session().georef.events.size();
        ASSERT_GE(changes, 1u);
        EXPECT_EQ(chart->accessibleName(), QStringLiteral("Georef: anchors (transform changes)"));
        EXPECT_TRUE(chart->accessibleDescription().endsWith(
            QStringLiteral("changes in order: %1").arg(changes)))
            << chart->accessibleDescription().toStdString();
        EXPECT_FALSE(chart->accessibleDescription().contains(QStringLiteral("T_finish")));
        const QImage image = chart->grab().toImage();
        int left = image.width();
        int right = -1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 60; x < image.width(); ++x) {
                // All anchors in blue, those in the transform in green over it.
                if (apColourDistance(image.pixel(x, y), 0xFF64B5F6) < 40 ||
                    apColourDistance(image.pixel(x, y), 0xFF81C784) < 40) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        EXPECT_GT(right - left, image.width() / 3)
            << "the anchor count spans " << left << ".." << right;
        shot(QStringLiteral("analysis_03_show_anchors"));
    }
    showChoice(QStringLiteral("Track on map"));
    ASSERT_TRUE(waitFor([&] { return mapStage() != nullptr; }));

    // GPS fit: Autofit locks every mark; a tap on a lock frees it.
    QImage beforeFit = grabMapStage();
    from = messages().size();
    tool(QStringLiteral("GPS fit"));
    ASSERT_TRUE(waitForMessage(QStringLiteral("Fit: tap control to lock; use Autofit below"), from))
        << shown();
    QWidget* autofit = nullptr;
    ASSERT_TRUE(waitFor([&] { return (autofit = find(QStringLiteral("autofitRow"))); }));
    click(autofit);
    ASSERT_TRUE(waitFor([&] { return session().show.gpsFitOverlay.locks.size() == 5; }));
    const QImage locked = grabMapStage();
    for (const Pixel& mark : kApControls) {
        EXPECT_TRUE(apChangedNear(beforeFit, locked, mapStagePoint(mark), 14));
    }
    shot(QStringLiteral("analysis_04_fit_autofit"));
    clickMap(kApControls[1]);
    EXPECT_EQ(session().show.gpsFitOverlay.locks.size(), 4u);
    EXPECT_FALSE(session().show.gpsFitOverlay.locks.contains(2));
    EXPECT_TRUE(apChangedNear(locked, grabMapStage(), mapStagePoint(kApControls[1]), 14));
    // Pressed again, GPS fit leaves fit mode and keeps the locks.
    tool(QStringLiteral("GPS fit"));
    ASSERT_TRUE(waitFor([&] { return !session().show.gpsFitMode; }));
    EXPECT_EQ(session().show.gpsFitOverlay.locks.size(), 4u);

    // A click on the second leg opens its sheet; a comment is kept with the session.
    clickMap(
        {(kApControls[0].x + kApControls[1].x) / 2, (kApControls[0].y + kApControls[1].y) / 2});
    QWidget* legSheet = nullptr;
    ASSERT_TRUE(waitFor([&] { return (legSheet = find(QStringLiteral("legAnalysisSheet"))); }))
        << shown();
    EXPECT_EQ(ui_test::findByName<QLabel>(legSheet, QStringLiteral("sheetTitle"))->text(),
              QStringLiteral("Leg 2"));
    auto* comment = ui_test::findByName<QLineEdit>(legSheet, QStringLiteral("legComment"));
    ASSERT_NE(comment, nullptr);
    click(comment);
    QTest::keyClicks(comment, QStringLiteral("went round the ditch"));
    shot(QStringLiteral("analysis_05_leg_sheet"));
    click(ui_test::findByName<QPushButton>(legSheet, QStringLiteral("saveButton")));
    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("legAnalysisSheet")) == nullptr; }));
    EXPECT_EQ(session().course.legComments.at(1), "went round the ditch");

    // A replay of four seconds: the runner moves along the run between two ticks.
    setReplayLength(0, 4);
    from = messages().size();
    tool(QStringLiteral("Play:track"));
    const auto& plan = session().tracks.modeTracks[WorkMode::mapPlan];
    ASSERT_TRUE(plan && plan->points.size() > 2);
    const auto runnerAt = [&](double t) {
        const PixelTrackPoint p = interpolatePixelTrackAt(plan->points, t);
        return mapStagePoint({p.x, p.y});
    };
    ASSERT_TRUE(waitFor([&] { return session().show.playTSec >= 60.0; })) << shown();
    const double tA = session().show.playTSec;
    const QImage atA = grabMapStage();
    ASSERT_TRUE(waitFor([&] { return session().show.playTSec >= tA + 60.0; })) << shown();
    const double tB = session().show.playTSec;
    const QImage atB = grabMapStage();
    shot(QStringLiteral("analysis_06_replay"));
    ASSERT_GT(std::hypot(runnerAt(tA).x() - runnerAt(tB).x(), runnerAt(tA).y() - runnerAt(tB).y()),
              40.0);
    EXPECT_TRUE(apChangedNear(atA, atB, runnerAt(tA), 6)) << "the runner did not leave " << tA;
    EXPECT_TRUE(apChangedNear(atA, atB, runnerAt(tB), 6)) << "the runner did not reach " << tB;
    EXPECT_FALSE(apChangedNear(atA, atB, runnerAt(tB + 90.0), 6)) << "ahead of the runner";
    ASSERT_TRUE(waitForMessage(QStringLiteral("Play finished \u2014 saved tracks_play.html"), from))
        << shown();

    // Export writes the package with the map, the course and the run.
    const fs::path out = root() / "analysis.kvt";
    from = messages().size();
    tool(QStringLiteral("Export"));
    answerFileDialog(out);
    ASSERT_TRUE(
        waitForMessage(QStringLiteral("Exported ") + QString::fromStdString(out.string()), from))
        << shown();
    const std::size_t exportedPoints =
        session().tracks.modeTracks[WorkMode::gpsFact]->points.size();
    {
        const std::map<std::string, std::string> entries =
            e2e::readZipEntries(readFileBytes(out).value_or(""));
        ASSERT_TRUE(entries.contains("session.json"));
        ASSERT_TRUE(entries.contains("map_image.jpg"));
        const nlohmann::json json = nlohmann::json::parse(entries.at("session.json"));
        EXPECT_EQ(json["rawGpsPoints"].size(), kApFixes);
        EXPECT_EQ(json["modes"]["gpsFact"]["track"]["points"].size(), exportedPoints);
    }
    const std::string playPage = readFileBytes(localMapFolder() / "tracks_play.html").value_or("");
    EXPECT_NE(playPage.find("<canvas"), std::string::npos);
    exitField();

    // The package opened again from the hub shows the same map, course and run.
    from = messages().size();
    click(find<QPushButton>(QStringLiteral("exchangeButton")));
    click(find<QPushButton>(QStringLiteral("importRow")));
    answerFileDialog(out);
    // The saved session of this run is there: the hub asks before replacing it.
    QWidget* replace = nullptr;
    ASSERT_TRUE(waitFor([&] { return (replace = find(QStringLiteral("dialog"))) != nullptr; }));
    click(ui_test::findByName<QPushButton>(replace, QStringLiteral("okButton")));
    ASSERT_TRUE(waitForMessage(QStringLiteral("Imported .kvt \u00B7 S03"), from)) << shown();
    click(find<QPushButton>(QStringLiteral("continueCard")));
    ASSERT_TRUE(waitFor([&] { return fieldScreen() != nullptr && mapStage() != nullptr; }))
        << shown();
    ui_test::settle();
    {
        const FieldSession& s = session();
        ASSERT_TRUE(s.map.image.has_value());
        EXPECT_EQ(s.map.image->width, 800);
        EXPECT_EQ(s.map.image->height, 600);
        const auto& controls = s.course.analysisCourse.controls;
        ASSERT_EQ(controls.size(), kApControls.size() + 1);
        for (std::size_t i = 0; i < kApControls.size(); ++i) {
            EXPECT_NEAR(controls[i].pixel.x, kApControls[i].x, 2.0) << i;
            EXPECT_NEAR(controls[i].pixel.y, kApControls[i].y, 2.0) << i;
        }
        const auto& track = s.tracks.modeTracks[WorkMode::gpsFact];
        ASSERT_TRUE(track);
        EXPECT_EQ(track->points.size(), exportedPoints);
    }
    expectRunDrawnOver(beforeShow, grabMapStage());
    shot(QStringLiteral("analysis_07_reopened"));
    exitField();

    // The same run as a phone leaves it when its recording stops early: GPS-fact mode, not
    // closed, the start placed on the map without a GPS position. Opened on the desktop, the
    // session is closed with the start on the run's first fix, and the run is still drawn
    // from that start.
    const fs::path phone = root() / "phone.kvt";
    {
        std::map<std::string, std::string> entries =
            e2e::readZipEntries(readFileBytes(out).value_or(""));
        nlohmann::json json = nlohmann::json::parse(entries.at("session.json"));
        json["osId"] = "android";
        json["workMode"] = "gpsFact";
        json["gpsTrackFrozen"] = false;
        // A mark placed without a fix keeps the zero position.
        json["start"]["gps"] = {{"lat", 0.0}, {"lon", 0.0}};
        // The phone keeps the raw fixes; the track on the map is made from them here.
        json["modes"]["gpsFact"].erase("track");
        entries["session.json"] = json.dump();
        std::vector<ZipEntryToWrite> files;
        for (const auto& [name, bytes] : entries) {
            files.push_back({name, bytes});
        }
        writeFileAtomically(phone, writeZipArchive(files));
    }
    from = messages().size();
    click(find<QPushButton>(QStringLiteral("exchangeButton")));
    click(find<QPushButton>(QStringLiteral("importRow")));
    answerFileDialog(phone);
    replace = nullptr;
    ASSERT_TRUE(waitFor([&] { return (replace = find(QStringLiteral("dialog"))) != nullptr; }));
    click(ui_test::findByName<QPushButton>(replace, QStringLiteral("okButton")));
    ASSERT_TRUE(waitForMessage(QStringLiteral("Imported .kvt \u00B7 S03"), from)) << shown();
    click(find<QPushButton>(QStringLiteral("continueCard")));
    ASSERT_TRUE(waitFor([&] {
        return !messages().mid(from).filter(QStringLiteral("Desktop: GPS track closed")).isEmpty();
    })) << shown();
    ASSERT_TRUE(waitFor([&] { return fieldScreen() != nullptr && mapStage() != nullptr; }))
        << shown();
    ui_test::settle();
    {
        const auto& track = session().tracks.modeTracks[WorkMode::gpsFact];
        ASSERT_TRUE(track && !track->points.empty()) << "the closed run has no track; " << shown();
        EXPECT_NEAR(track->points.front().x, kApStart.x, 2.0);
        EXPECT_NEAR(track->points.front().y, kApStart.y, 2.0);
    }
    shot(QStringLiteral("analysis_08_phone_run_closed"));

    EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
}

// The Show command while its result is on, and the banner over the map, in a language.
struct ShowTexts {
    QString showOn;
    QString banner;
};
const ShowTexts kEnglishShow{QStringLiteral("Show\u2022\nmap"),
                             QStringLiteral("Show: Track on map")};
const ShowTexts kRussianShow{QString::fromUtf8("Show\u2022\nкарта"),
                             QString::fromUtf8("Show: Трек на карте")};

// What the user sees of Show at a moment on the map stage.
struct ShowSeen {
    QString cube;
    QString banner;
    // The Show command lit, as its label says while its result is on.
    bool lit = false;
    bool chooser = false;
    bool operator==(const ShowSeen&) const = default;
};

void PrintTo(const ShowSeen& s, std::ostream* os) {
    *os << "{cube " << s.cube.toStdString() << ", banner \"" << s.banner.toStdString() << "\", lit "
        << s.lit << ", chooser " << s.chooser << "}";
}

// The run drawn on the map at CP05 by Show, left there: Continue in the next run, and the
// package exported there imported at a hub with no session of its own, then Continue, open it
// with the run drawn as it was and Show doing what it did. The walk and the Show are made in the
// case's language; the field screen of Continue speaks the system's (English here), which a
// cube of the track stage offers no sheet to change.
class AnalysisReopenTest : public AnalysisPathTest,
                           public ::testing::WithParamInterface<const char*> {
  protected:
    bool russian() const { return std::string(GetParam()) == "ru"; }

    // One command of the top bar's row, waited for by the message it shows.
    void act(const QString& command) {
        const qsizetype from = messages().size();
        tool(command);
        ASSERT_TRUE(waitFor([&] { return messages().size() > from; })) << command.toStdString();
    }
    void placeMark(const Pixel& at, const QString& command) {
        clickMap(at);
        act(command);
    }

    ShowSeen showSeen(const ShowTexts& texts) const {
        ShowSeen seen;
        seen.cube = cubeShown();
        if (const auto* banner = find<QLabel>(QStringLiteral("showModeBanner"))) {
            seen.banner = banner->text();
        }
        seen.lit = toolCell(texts.showOn) != nullptr;
        seen.chooser = find(QStringLiteral("gpsShowChoiceSheet")) != nullptr;
        return seen;
    }

    // Every stretch of the run holds a pixel of a colour the map stage is given to draw the
    // run's track in, laid over the map as it was before.
    void expectTrackColoursOnTheRun(const QImage& before, const QImage& image) {
        const FieldController::MapStagePaint paint = fieldScreen()->controller().paintMapStage();
        ASSERT_TRUE(std::holds_alternative<AnalysisMapPainterInput>(paint));
        std::vector<QRgb> colours;
        for (const PaintedModeTrack& track : std::get<AnalysisMapPainterInput>(paint).modeTracks) {
            colours.push_back(track.color);
            for (const ColoredPixelSegment& segment : track.segments) {
                colours.push_back(segment.color);
            }
        }
        ASSERT_FALSE(colours.empty()) << "no track to draw";
        for (const Pixel& p : apRouteMiddles()) {
            EXPECT_TRUE(apAnyNear(
                image, mapStagePoint(p), 3,
                [&](QRgb c, QPoint at) {
                    const QRgb under = before.pixel(at);
                    return std::any_of(colours.begin(), colours.end(), [&](QRgb track) {
                        const int a = qAlpha(track);
                        const auto over = [a](int top, int bottom) {
                            return (top * a + bottom * (255 - a)) / 255;
                        };
                        const QRgb laid =
                            qRgb(over(qRed(track), qRed(under)), over(qGreen(track), qGreen(under)),
                                 over(qBlue(track), qBlue(under)));
                        return apColourDistance(c, laid) < 30;
                    });
                }))
                << "no track colour on the run at " << p.x << ", " << p.y;
        }
    }

    // Continue at the hub, onto the map the session was left on.
    void continueOntoTheMap() {
        ASSERT_NO_FATAL_FAILURE(continueAtTheHub());
        ASSERT_NE(mapStage(), nullptr) << shown();
    }

    // The screen as the analysis was left: the run drawn over the map, Show lit with its banner;
    // a press of Show does what it did before Exit; left again, the saved stage is still play.
    void expectAsLeft(const QImage& beforeShow, bool pressChanged, const QString& step) {
        const ShowSeen reopened{QStringLiteral("CP05"), kEnglishShow.banner, true, false};
        EXPECT_EQ(showSeen(kEnglishShow), reopened);
        EXPECT_EQ(session().scenario.stage, FieldStage::play);
        expectRunDrawnOver(beforeShow, grabMapStage());
        expectTrackColoursOnTheRun(beforeShow, grabMapStage());
        shot(QStringLiteral("analysis_reopen_%1_%2").arg(QString::fromLatin1(GetParam()), step));

        tool(kEnglishShow.showOn);
        ui_test::settle();
        EXPECT_EQ(showSeen(kEnglishShow) != reopened, pressChanged) << "Show pressed";
        expectRunDrawnOver(beforeShow, grabMapStage());

        exitField();
        const nlohmann::json saved = nlohmann::json::parse(
            readFileBytes(localMapFolder() / "session.json").value_or("null"));
        EXPECT_EQ(saved.value("fieldStage", ""), "play");
    }
};

TEST_P(AnalysisReopenTest, TheRunLeftShownComesBackShownAfterContinueAndAfterItsPackageIsImported) {
    const ShowTexts& texts = russian() ? kRussianShow : kEnglishShow;
    const fs::path picture = root() / "pictures" / "forest.jpg";
    drawMapJpeg(picture);
    // The run from the hub, the map from a file, the course with the mouse, its start and finish
    // tied to the memorial places, and the run shown on the map at the route's last cube.
    ASSERT_NO_FATAL_FAILURE(chooseS03AndImportTheRun());
    if (russian()) {
        ASSERT_NO_FATAL_FAILURE(setFieldLanguage(QStringLiteral("ru")));
    }
    tool(QStringLiteral("File"));
    answerFileDialog(picture);
    ASSERT_TRUE(waitFor([&] { return cubeShown() == "CP02" && mapStage() != nullptr; })) << shown();
    placeMark(kApStart, QStringLiteral("Start"));
    for (const Pixel& control : kApControls) {
        placeMark(control, QStringLiteral("Control"));
    }
    placeMark(kApFinish, QStringLiteral("Finish"));
    next(QStringLiteral("CP13"));
    bindAt(kApStart, QStringLiteral("Start"), 0, {});
    bindAt(kApFinish, QStringLiteral("Finish"), 1, {});
    next(QStringLiteral("CF01"));
    next(QStringLiteral("CP05"));
    ui_test::settle();
    const QImage beforeShow = grabMapStage();
    act(QStringLiteral("Show:\n") + texts.showOn.section(QLatin1Char('\n'), 1));
    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("showModeBanner")) != nullptr; }));
    ui_test::settle();
    const ShowSeen atExit = showSeen(texts);
    ASSERT_EQ(atExit, (ShowSeen{QStringLiteral("CP05"), texts.banner, true, false}));
    expectRunDrawnOver(beforeShow, grabMapStage());
    expectTrackColoursOnTheRun(beforeShow, grabMapStage());
    shot(QStringLiteral("analysis_reopen_%1_0_left").arg(QString::fromLatin1(GetParam())));
    // What Show does pressed while its result is on, here before Exit.
    tool(texts.showOn);
    ui_test::settle();
    const bool pressChanged = showSeen(texts) != atExit;
    expectRunDrawnOver(beforeShow, grabMapStage());

    // Its package, then Exit.
    const fs::path out = root() / "exchange" / "left_shown.kvt";
    fs::create_directories(out.parent_path());
    tool(QStringLiteral("Export"));
    answerFileDialog(out);
    ASSERT_TRUE(waitFor([&] {
        return e2e::readZipEntries(readFileBytes(out).value_or("")).contains("session.json");
    })) << shown();
    exitField();
    {
        const nlohmann::json saved = nlohmann::json::parse(
            readFileBytes(localMapFolder() / "session.json").value_or("null"));
        ASSERT_EQ(saved.value("fieldStage", ""), "play");
    }

    // The next run: Continue.
    endRun();
    ASSERT_NO_FATAL_FAILURE(startNextRun());
    ASSERT_NO_FATAL_FAILURE(continueOntoTheMap());
    expectAsLeft(beforeShow, pressChanged, QStringLiteral("1_continued"));

    // A hub with no session of its own: the package imported there, then Continue.
    endRun();
    fs::remove_all(localMapFolder());
    ASSERT_NO_FATAL_FAILURE(startNextRun());
    const qsizetype from = messages().size();
    click(find<QPushButton>(QStringLiteral("exchangeButton")));
    click(find<QPushButton>(QStringLiteral("importRow")));
    answerFileDialog(out);
    ASSERT_TRUE(waitForMessage(QStringLiteral("Imported .kvt \u00B7 S03"), from)) << shown();
    ASSERT_NO_FATAL_FAILURE(continueOntoTheMap());
    expectAsLeft(beforeShow, pressChanged, QStringLiteral("2_package_continued"));

    EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Languages, AnalysisReopenTest, ::testing::Values("en", "ru"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

}  // namespace
}  // namespace korvalt
