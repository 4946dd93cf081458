/*
 * Drives the window from the hub through a GPX import, a map load and a .kvt export, then exits,
 * continues the session and closes. The fixture's helpers do the clicking, while the checks read
 * the session in memory, the messages shown and the files left on disk. The stages share one
 * window and one root folder and build on each other, so their order matters: the export needs the
 * imported track and the map, and Continue needs what the exit saved. The same thirty fixes are
 * looked for in the package, in the saved session and again at the close.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/screens/field/field_screen.h"
#include "app/tests/e2e/e2e_window.h"
#include "app/tests/e2e/zip_entries.h"
#include "app/tests/support/ui_test_harness.h"
#include "base/atomic_file_writer.h"
#include "core/kvt/kvt_exchange.h"

namespace korvalt {
namespace {

using e2e::E2eWindow;
namespace fs = std::filesystem;

// The first and last fixes of testdata/e2e/tiny.gpx.
constexpr double kFirstLat = 59.32930;
constexpr double kFirstLon = 18.06860;
constexpr double kLastLat = 59.33046;
constexpr double kLastLon = 18.06947;

fs::path fixture() {
    return fs::path(KORVALT_TESTDATA_DIR) / "e2e" / "tiny.gpx";
}

QString qs(const fs::path& path) {
    return QString::fromStdString(path.string());
}

// The lines of a JSON-lines file, each parsed.
std::vector<nlohmann::json> jsonLines(const fs::path& file) {
    std::vector<nlohmann::json> out;
    // A file that cannot be opened gives an empty list rather than an error, so callers check the
    // size or emptiness. A line that is not JSON makes parse throw, which fails the test.
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            out.push_back(nlohmann::json::parse(line));
        }
    }
    return out;
}

// Thirty fixes a second apart, the first and last where the fixture has them.
void expectFixturePoints(const nlohmann::json& points) {
    // These two stop the helper before front() and back() could touch an empty or foreign value. A
    // fatal failure here leaves only the helper, not the test that called it.
    ASSERT_TRUE(points.is_array());
    ASSERT_EQ(points.size(), 30u);
    EXPECT_NEAR(points.front()["lat"].get<double>(), kFirstLat, 1e-9);
    EXPECT_NEAR(points.front()["lon"].get<double>(), kFirstLon, 1e-9);
    EXPECT_NEAR(points.back()["lat"].get<double>(), kLastLat, 1e-9);
    EXPECT_NEAR(points.back()["lon"].get<double>(), kLastLon, 1e-9);
    for (std::size_t i = 0; i < points.size(); ++i) {
        // The index is the second within one minute: 7 gives "2026-05-01T08:00:07" and 29 gives
        // "2026-05-01T08:00:29". Comparing 19 characters leaves out whatever follows the seconds,
        // such as a fraction or a zone.
        const std::string expected =
            "2026-05-01T08:00:" + std::string(i < 10 ? "0" : "") + std::to_string(i);
        EXPECT_EQ(points[i]["t"].get<std::string>().substr(0, 19), expected) << "point " << i;
    }
}

class WholeRunTest : public E2eWindow {
  protected:
    // Messages shown so far, for failure output.
    void startScenarioFromIntent() {
        click(find<QPushButton>(QStringLiteral("intent_fieldWithMap")));
        QWidget* tile = nullptr;
        // The lambda assigns as it tests, so the tile that ended the wait is the one searched for
        // its start button.
        ASSERT_TRUE(waitFor([&] { return (tile = find(QStringLiteral("scenarioTile_S04"))); }));
        click(tile->findChild<QToolButton*>(QStringLiteral("tileStart")));
        ASSERT_TRUE(waitFor([&] { return fieldScreen() != nullptr; }));
    }

    void exitField() {
        click(find(QStringLiteral("exitCell")));
        ASSERT_TRUE(waitFor([&] { return hubShown(); })) << shown();
    }

    void importActivity(const fs::path& file) {
        // Returns once the dialog is answered, without waiting for the import. The caller notes
        // the message count beforehand and waits for the outcome itself.
        click(find<QPushButton>(QStringLiteral("exchangeButton")));
        click(find<QPushButton>(QStringLiteral("importRow")));
        answerFileDialog(file);
    }

    // The package as the file lies on disk, read without the program's reader; then the
    // program's own unpacking of the same bytes, which must give the same track.
    void checkPackage(const fs::path& file, const std::string& workModeAtExport) {
        // A missing file reads as an empty string here, which the next line reports with the
        // file's path.
        const std::string bytes = readFileBytes(file).value_or("");
        ASSERT_FALSE(bytes.empty()) << file;
        const std::map<std::string, std::string> entries = e2e::readZipEntries(bytes);
        ASSERT_TRUE(entries.contains("session.json"));
        ASSERT_TRUE(entries.contains("map_image.jpg"));
        const QImage image =
            QImage::fromData(QByteArray::fromStdString(entries.at("map_image.jpg")));
        // Bytes that do not decode give a null image of size 0 by 0, so this covers a broken
        // picture as well as a wrong size.
        EXPECT_EQ(image.size(), QSize(800, 600));

        const nlohmann::json session = nlohmann::json::parse(entries.at("session.json"));
        EXPECT_EQ(session["kvtVersion"], 2);
        EXPECT_EQ(session["workMode"], workModeAtExport);
        expectFixturePoints(session["rawGpsPoints"]);

        const KvtUnpackResult unpacked = KvtExchange::unpack(bytes);
        const std::vector<TrackPoint>& points = unpacked.snapshot.session.rawGpsPoints;
        ASSERT_EQ(points.size(), 30u);
        for (std::size_t i = 0; i < points.size(); ++i) {
            // Both sides come from the same package bytes, so the coordinates must match exactly,
            // without the tolerance used against the fixture's constants.
            EXPECT_EQ(points[i].lat, session["rawGpsPoints"][i]["lat"].get<double>());
            EXPECT_EQ(points[i].lon, session["rawGpsPoints"][i]["lon"].get<double>());
            // The first point has nothing before it, so thirty points give twenty-nine gaps to
            // check.
            if (i > 0) {
                EXPECT_EQ(points[i].t - points[i - 1].t, std::chrono::seconds(1));
            }
        }
    }
};

TEST_F(WholeRunTest, FromTheHubThroughImportAndMapToExportAndBack) {
    openWindow();

    // The hub with its intents.
    EXPECT_NE(find<QPushButton>(QStringLiteral("intent_fieldWithMap")), nullptr);
    EXPECT_EQ(find(QStringLiteral("hubInitFailure")), nullptr);
    shot(QStringLiteral("01_hub"));

    // A scenario started from an intent that enters in GPS-fact mode.
    startScenarioFromIntent();
    {
        // The block keeps this reference from being used after exitField has left the screen it
        // was taken from.
        const FieldLaunch& launch = fieldScreen()->controller().launch();
        EXPECT_EQ(launch.scenarioId, "S04");
        EXPECT_EQ(launch.hubEntryKey, "gpsFact");
        EXPECT_FALSE(launch.cubeBrowser);
    }
    shot(QStringLiteral("02_field_started"));
    exitField();
    EXPECT_NE(find<QPushButton>(QStringLiteral("continueCard")), nullptr);
    shot(QStringLiteral("03_hub_continue"));

    // A GPX file picked in the exchange sheet opens the field screen with it.
    qsizetype from = messages().size();
    importActivity(fixture());
    // The result is kept instead of asserted at once, so that the screenshot is taken even when
    // the sheet never appears.
    const bool sheetShown =
        waitFor([&] { return find(QStringLiteral("metricImportSheet")) != nullptr; });
    shot(QStringLiteral("04_metric_import"));
    ASSERT_TRUE(sheetShown) << "messages: " << shown();
    ASSERT_NE(fieldScreen(), nullptr);
    click(ui_test::findByName<QPushButton>(find(QStringLiteral("metricImportSheet")),
                                           QStringLiteral("applyButton")));
    // Messages add up over the run, so each wait looks only from the count taken before its
    // action: with 4 shown, the search starts at index 4, the first new one.
    ASSERT_TRUE(waitForMessage(QStringLiteral("Import did not load a map"), from)) << shown();
    const qsizetype noMap = messages().indexOf(QStringLiteral("Import did not load a map"), from);
    static const QRegularExpression imported(
        QStringLiteral("^Imported GPX: 30 pts, (\\d+) channels$"));
    // Searching only up to the map notice checks the order as well: an import message after it
    // leaves this at -1. For "Imported GPX: 30 pts, 3 channels" the captured number is 3, and at
    // least one channel is required.
    qsizetype importedAt = -1;
    for (qsizetype i = from; i < noMap; ++i) {
        if (const auto match = imported.match(messages()[i]); match.hasMatch()) {
            importedAt = i;
            EXPECT_GE(match.captured(1).toInt(), 1);
        }
    }
    EXPECT_GE(importedAt, 0) << "no import message before the map notice: " << shown();
    EXPECT_EQ(fieldScreen()->controller().session().tracks.rawGps.size(), 30u);
    shot(QStringLiteral("05_imported"));

    // Next to the map cube, where a map comes from a file.
    EXPECT_EQ(cubeShown(), QStringLiteral("CF01"));
    click(find(QStringLiteral("nextCell")));
    ASSERT_TRUE(waitFor([&] { return cubeShown() == QStringLiteral("CP01"); }));
    ASSERT_TRUE(waitFor([&] { return toolCell(QStringLiteral("File")) != nullptr; })) << shown();
    shot(QStringLiteral("06_map_cube"));
    const fs::path picture = root() / "pictures" / "forest.jpg";
    drawMapJpeg(picture);
    from = messages().size();
    click(toolCell(QStringLiteral("File")));
    answerFileDialog(picture);
    ASSERT_TRUE(waitForMessage(QStringLiteral("Map loaded from file"), from)) << shown();
    {
        const auto& image = fieldScreen()->controller().session().map.image;
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->width, 800);
        EXPECT_EQ(image->height, 600);
    }
    shot(QStringLiteral("07_map_loaded"));

    // The loaded map completes the map cube and the route moves on to the course cube; Back
    // leads through the map cube to the GPS cube, whose own row offers Export.
    EXPECT_EQ(cubeShown(), QStringLiteral("CP02"));
    for (const QString& cube : {QStringLiteral("CP01"), QStringLiteral("CF01")}) {
        // The run goes from CP02 to CP01 to CF01. Each cube must be shown before Back is clicked
        // again, or the second click could come while the first step is still under way.
        click(find(QStringLiteral("backCell")));
        ASSERT_TRUE(waitFor([&] { return cubeShown() == cube; })) << cubeShown().toStdString();
    }
    ASSERT_TRUE(waitFor([&] { return toolCell(QStringLiteral("Export")) != nullptr; })) << shown();
    const fs::path out = root() / "out.kvt";
    from = messages().size();
    click(toolCell(QStringLiteral("Export")));
    answerFileDialog(out);
    ASSERT_TRUE(waitForMessage(QStringLiteral("Exported ") + qs(out), from)) << shown();
    const qsizetype saved = messages().indexOf(QStringLiteral("Saved ") + qs(out), from);
    // Needed beside the order check below, which a missing "Saved" message would pass with its
    // index of -1.
    EXPECT_GE(saved, 0) << shown();
    EXPECT_LT(saved, messages().indexOf(QStringLiteral("Exported ") + qs(out), from));
    // Read while the field screen is still open, because the package must carry the mode in force
    // at the export.
    const std::optional<WorkMode> modeAtExport =
        fieldScreen()->controller().session().scenario.workMode;
    ASSERT_TRUE(modeAtExport.has_value());
    shot(QStringLiteral("08_exported"));

    checkPackage(out, std::string(enumName(*modeAtExport)));

    // Leaving: the track, the map and the session stay behind.
    exitField();
    shot(QStringLiteral("09_hub_after_exit"));
    ASSERT_TRUE(folders().downloads().has_value());
    EXPECT_EQ(jsonLines(*folders().downloads() / "current.jsonl").size(), 30u);
    const fs::path sessionFile = localMapFolder() / "session.json";
    ASSERT_TRUE(fs::exists(localMapFolder() / "map_image.jpg"));
    // A missing session file parses as JSON null, whose "rawGpsPoints" is null too, so the
    // helper's array check reports it.
    expectFixturePoints(
        nlohmann::json::parse(readFileBytes(sessionFile).value_or("null"))["rawGpsPoints"]);

    // Continue brings the session and its map back.
    from = messages().size();
    click(find<QPushButton>(QStringLiteral("continueCard")));
    ASSERT_TRUE(waitFor([&] { return fieldScreen() != nullptr; }));
    ASSERT_TRUE(waitForMessage(QStringLiteral("Session restored"), from)) << shown();
    // The map is awaited separately, since the restore message alone does not show that the image
    // is in the session.
    ASSERT_TRUE(
        waitFor([&] { return fieldScreen()->controller().session().map.image.has_value(); }));
    shot(QStringLiteral("10_continued"));

    // Closing the window with the field screen open saves and ends its log before it goes.
    const fs::file_time_type before = fs::last_write_time(sessionFile);
    // Shows that the callback ran at all; without it, checks that were skipped would look like
    // checks that passed.
    bool checkedAtHide = false;
    closeWindow([&] {
        checkedAtHide = true;
        // The points are the same as after the earlier exit, so the content cannot show a new
        // save; only a later write time can.
        EXPECT_GT(fs::last_write_time(sessionFile), before) << "session.json was not rewritten";
        expectFixturePoints(
            nlohmann::json::parse(readFileBytes(sessionFile).value_or("null"))["rawGpsPoints"]);
        EXPECT_FALSE(fs::exists(sessionLogFolder() / "active.json"));
        const std::vector<nlohmann::json> logs = jsonLines(sessionLogFolder() / "sessions.jsonl");
        ASSERT_FALSE(logs.empty());
        EXPECT_EQ(logs.back()["events"].back()["detail"], "exit");
    });
    EXPECT_TRUE(checkedAtHide);

    // One log per field screen opened: the start, the import and the continue.
    const std::vector<nlohmann::json> logs = jsonLines(sessionLogFolder() / "sessions.jsonl");
    EXPECT_EQ(logs.size(), 3u);
    for (const nlohmann::json& log : logs) {
        // Guards the back() calls below, which need at least one event.
        ASSERT_FALSE(log["events"].empty());
        EXPECT_EQ(log["events"].back()["kind"], "sessionEnd") << log.dump();
        EXPECT_EQ(log["events"].back()["detail"], "exit") << log.dump();
    }
    EXPECT_FALSE(fs::exists(sessionLogFolder() / "active.json"));

    // Checked last, so that both lists cover the whole run, the close included.
    EXPECT_EQ(server().requests().size(), 0u);
    EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
}

}  // namespace
}  // namespace korvalt
