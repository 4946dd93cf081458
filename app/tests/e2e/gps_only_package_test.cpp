// A package that carries a GPS track and no map, opened in the field screen of the real window.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include <algorithm>

#include "app/services/local_folders.h"
#include "app/tests/e2e/cf_ce_driver.h"
#include "base/json.h"
#include "core/kvt/kvt_exchange.h"

namespace korvalt {
namespace {

namespace fs = std::filesystem;

class GpsOnlyPackageTest : public e2e::CfCeDriver {
  protected:
    static Json fixture() {
        Json json = Json::parse(
            readFileBytes(fs::path(KORVALT_TESTDATA_DIR) / "kvt" / "session_snapshot_full.json")
                .value_or("null"));
        json["scenario"]["id"] = "S04";
        return json;
    }

    // A session of the GPS-fact scenario with its course and run, packed without its map.
    fs::path writeGpsOnlyPackage(const std::string& fileName) {
        Json json = fixture();
        const fs::path package = root() / "exchange" / fileName;
        fs::create_directories(package.parent_path());
        writeFileAtomically(package, KvtExchange::pack(std::nullopt, KvtSnapshot::fromJson(json)));
        return package;
    }
};

// Picked at the hub under a name that is not a package's, the file opens the field screen
// itself: the run comes in, the map does not, and the screen says both; the run is saved.
TEST_F(GpsOnlyPackageTest, OpensTheRunWithoutAMap) {
    openWindow();
    const fs::path package = writeGpsOnlyPackage("run.pkg");
    click(find<QPushButton>(QStringLiteral("exchangeButton")));
    QWidget* row = nullptr;
    ASSERT_TRUE(waitFor([&] { return (row = find(QStringLiteral("importRow"))) != nullptr; }));
    click(row);
    answerFileDialog(package);
    ASSERT_TRUE(waitFor([&] { return fieldScreen() != nullptr; })) << shown();
    ASSERT_TRUE(waitForMessage(QStringLiteral("Import did not load a map"))) << shown();
    const QString gpsOnly = QStringLiteral("Imported gps-only .kvt (no pixel until georef)");
    ASSERT_TRUE(messages().contains(gpsOnly)) << shown();
    EXPECT_LT(messages().indexOf(gpsOnly),
              messages().indexOf(QStringLiteral("Import did not load a map")));
    ui_test::settle();

    // No map stage; the hint of the empty stage in its place, the GPS-fact track stage above.
    EXPECT_EQ(mapStage(), nullptr);
    auto* hint = find<QLabel>(QStringLiteral("emptyStageHint"));
    ASSERT_NE(hint, nullptr) << "nothing in place of the map";
    EXPECT_FALSE(hint->text().isEmpty());
    EXPECT_EQ(cubeShown(), QStringLiteral("CF01"));
    EXPECT_EQ(session().scenario.workMode, std::optional(WorkMode::gpsFact));
    EXPECT_EQ(session().scenario.stage, FieldStage::track);
    shot(QStringLiteral("gps_only_opened"));

    // The package's run is the current GPS track now.
    const std::string track =
        readFileBytes(resolveDownloadsDirectory(folders()) / "current.jsonl").value_or("");
    EXPECT_EQ(std::count(track.begin(), track.end(), '\n'), 2) << track;
    EXPECT_NE(track.find("30.3102"), std::string::npos) << track;

    // The run the user brought is the saved session now, without a map: the next start
    // continues it.
    click(barCell(QStringLiteral("exit")));
    ASSERT_TRUE(waitFor([&] { return hubShown(); })) << shown();
    EXPECT_FALSE(fs::exists(localMapFolder() / "map_image.jpg"));
    const Json saved =
        Json::parse(readFileBytes(localMapFolder() / "session.json").value_or("null"));
    ASSERT_TRUE(saved.is_object()) << "the run was not saved";
    EXPECT_EQ(saved["rawGpsPoints"].size(), 2u);
    EXPECT_EQ(saved["metricSeries"], fixture()["metricSeries"]);
    EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
}

// Imported at the hub as a package, the run waits there as the saved session, and Continue opens
// it whole: its metric series, compass events, landmark finds and the Show chart it was left on.
// Leaving without a map keeps the saved session as it came.
TEST_F(GpsOnlyPackageTest, ContinueOpensAPackageImportedAtTheHubWhole) {
    openWindow();
    const fs::path package = writeGpsOnlyPackage("run.kvt");
    click(find<QPushButton>(QStringLiteral("exchangeButton")));
    QWidget* row = nullptr;
    ASSERT_TRUE(waitFor([&] { return (row = find(QStringLiteral("importRow"))) != nullptr; }));
    click(row);
    answerFileDialog(package);
    ASSERT_TRUE(waitForMessage(QStringLiteral("Imported .kvt \u00B7 S04"))) << shown();
    ui_test::settle();
    QPushButton* resume = nullptr;
    ASSERT_TRUE(waitFor([&] {
        return (resume = find<QPushButton>(QStringLiteral("continueCard"))) != nullptr;
    })) << shown();
    click(resume);
    ASSERT_TRUE(waitFor([&] { return fieldScreen() != nullptr; })) << shown();
    ASSERT_TRUE(waitForMessage(QStringLiteral("Session restored"))) << shown();
    ui_test::settle();

    // The screen says the session came back, not that there is none, and holds the run whole,
    // the Show chart it was left on (heart rate) included.
    EXPECT_FALSE(
        messages().contains(QStringLiteral("No saved session \u2014 load a map or Import .kvt")))
        << shown();
    ASSERT_TRUE(session().show.gpsShow);
    EXPECT_TRUE(std::holds_alternative<GpsShowMetric>(*session().show.gpsShow));
    shot(QStringLiteral("gps_only_continued"));

    const Json packed = fixture();
    const FieldSession& s = session();
    EXPECT_EQ(s.scenario.workMode, std::optional(WorkMode::gpsFact));
    EXPECT_EQ(s.tracks.rawGps.size(), packed["rawGpsPoints"].size());
    ASSERT_TRUE(s.tracks.metricSeries);
    EXPECT_EQ(s.tracks.metricSeries->tSec().size(), packed["metricSeries"]["tSec"].size());
    EXPECT_EQ(s.tracks.compassDeviationEvents.size(), packed["compassDeviation"]["events"].size());
    EXPECT_EQ(s.georef.landmarkFindAttempts.size(), packed["landmarkFindAttempts"].size());

    // Left without a map, the session is saved as it came back: it still holds all of it.
    exitField();
    const Json saved =
        Json::parse(readFileBytes(localMapFolder() / "session.json").value_or("null"));
    for (const char* key : {"rawGpsPoints", "metricSeries", "compassDeviation", "gpsShow",
                            "landmarks", "landmarkFindAttempts", "sfSwitchTimesUtc"}) {
        EXPECT_EQ(saved[key], packed[key]) << key;
    }
    EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
}

// Downloaded from the account over a loaded map, a package without its map takes the start, the
// finish and the controls off the map. The georeference that rested on them (S, F and L7, order
// 3, with the declination) goes at the download, so the saved session is what the screen showed,
// and a reopen changes nothing of it.
TEST_F(GpsOnlyPackageTest, ADownloadWithoutItsMapOverALoadedMapReopensAsItWasSaved) {
    signIn();
    openWindow();
    const fs::path picture = root() / "pictures" / "map.jpg";
    drawMapJpeg(picture);
    // One cube in, so that Continue opens CP01, the map's cube, whose row offers the server.
    Json json = fixture();
    json["scenario"]["progress"]["scenarioId"] = "S04";
    json["scenario"]["progress"]["completedCubes"] = Json::array({"CF01"});
    json["scenario"]["progress"]["selectedCubeId"] = nullptr;
    const fs::path withMap = root() / "exchange" / "with_map.kvt";
    writeFileAtomically(withMap,
                        KvtExchange::pack(readFileBytes(picture), KvtSnapshot::fromJson(json)));
    click(find<QPushButton>(QStringLiteral("exchangeButton")));
    QWidget* row = nullptr;
    ASSERT_TRUE(waitFor([&] { return (row = find(QStringLiteral("importRow"))) != nullptr; }));
    click(row);
    answerFileDialog(withMap);
    ASSERT_TRUE(waitForMessage(QStringLiteral("Imported .kvt \u00B7 S04"))) << shown();
    const auto continueAndWait = [&] {
        ASSERT_NO_FATAL_FAILURE(continueAtTheHub());
        ASSERT_NE(mapStage(), nullptr) << shown();
    };
    const auto badge = [&] {
        const auto* panel = find<QLabel>(QStringLiteral("compassInfoPanel"));
        return panel != nullptr ? panel->text().toStdString() : std::string();
    };
    ASSERT_NO_FATAL_FAILURE(continueAndWait());
    ASSERT_EQ(badge(), "\u2693 3");

    // The account's package of the same run, without its map.
    server().addPackage("e2e-user", "run.kvt",
                        KvtExchange::pack(std::nullopt, KvtSnapshot::fromJson(json)));
    QWidget* cell = nullptr;
    ASSERT_TRUE(waitFor([&] { return (cell = toolCell(QStringLiteral("Server"))) != nullptr; }));
    click(cell);
    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("listButton")) != nullptr; }));
    click(find(QStringLiteral("listButton")));
    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("packageRow0")) != nullptr; }));
    click(find(QStringLiteral("packageRow0")));
    QWidget* question = nullptr;
    ASSERT_TRUE(waitFor([&] { return (question = find(QStringLiteral("dialog"))) != nullptr; }));
    const qsizetype from = messages().size();
    click(ui_test::findByName<QPushButton>(question, QStringLiteral("okButton")));
    ASSERT_TRUE(waitForMessage(QStringLiteral("Downloaded .kvt from LK"), from)) << shown();
    ASSERT_TRUE(waitFor([&] { return !fieldScreen()->busy(); }));
    ui_test::settle();
    ASSERT_NE(mapStage(), nullptr);
    // One landmark stays of the three anchors: no transform, and no declination on one.
    const std::optional<GeoreferenceActiveSet> shownSet = session().georef.activeSet;
    ASSERT_TRUE(shownSet);
    EXPECT_EQ(shownSet->activeKeys, std::vector<std::string>{"L7"});
    EXPECT_FALSE(session().tracks.magneticNorthDeltaDeg);
    const std::string shownBadge = badge();
    EXPECT_EQ(shownBadge, "") << "the badge counts anchors the map no longer has";
    shot(QStringLiteral("gps_only_downloaded_over_map"));
    exitField();
    const std::string left = readFileBytes(localMapFolder() / "session.json").value_or("");
    ASSERT_FALSE(left.empty());
    const Json saved = Json::parse(left);
    EXPECT_EQ(saved["georeference"]["activeKeys"], Json::array({"L7"}));
    EXPECT_FALSE(saved.contains("magneticNorthDeltaDeg"));

    ASSERT_NO_FATAL_FAILURE(continueAndWait());
    EXPECT_EQ(badge(), shownBadge);
    EXPECT_EQ(session().georef.activeSet, shownSet);
    shot(QStringLiteral("gps_only_downloaded_over_map_reopened"));
    exitField();
    const std::string again = readFileBytes(localMapFolder() / "session.json").value_or("");
    const Json reopened = Json::parse(again);
    for (const char* key : {"georeference", "magneticNorthDeltaDeg", "landmarks", "georefEvents",
                            "start", "finish", "controls", "modes"}) {
        EXPECT_EQ(reopened.value(key, Json()), saved.value(key, Json())) << key;
    }
    // Whole, but for the time of the save.
    Json before = saved;
    Json after = reopened;
    before.erase("exportedAt");
    after.erase("exportedAt");
    EXPECT_EQ(after.dump(), before.dump()) << "the reopen rewrote the saved session";
    EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
}

}  // namespace
}  // namespace korvalt
