// Two of the field screen's views in the real window: the outside map catalogue against a site
// the test runs on this machine, and the landmark hunt table of a saved run that holds hunt
// attempts.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "app/tests/e2e/cp_cube_window.h"
#include "app/tests/support/fake_lk_server.h"
#include "app/tests/support/ui_test_harness.h"
#include "base/atomic_file_writer.h"
#include "base/json.h"
#include "core/kvt/zip_archive.h"

namespace korvalt {
namespace {

namespace fs = std::filesystem;
using CatalogueReply = FakeLkServer::Reply;

class FieldSideViewsTest : public e2e::CpCubeWindow {
  protected:
    void TearDown() override {
        // The personal-account server is asked nothing by these views.
        EXPECT_EQ(server().requests().size(), 0u);
        EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
    }
};

// The outside catalogue, played by a site on 127.0.0.1: CP01's skarbo checks that the site
// answers and opens the browser on the parks; typing filters the list, a region whose script is
// missing shows the catalogue's error, and a tapped map is downloaded and becomes the map.
TEST_F(FieldSideViewsTest, TheMapCatalogueLoadsAPickedMapIntoTheFirstCube) {
    FakeLkServer catalogue(KORVALT_TESTDATA_DIR "/lk_server");
    ASSERT_TRUE(catalogue.start());
    const fs::path picture = root() / "pictures" / "catalogue.jpg";
    drawMapJpeg(picture);
    const std::string image = readFileBytes(picture).value_or("");
    catalogue.addRoute("GET", "/", [](const auto&, const auto&) {
        return CatalogueReply::text(200, "<html><body>maps</body></html>", "text/html");
    });
    catalogue.addRoute("GET", "/js/{file}", [](const auto&, const auto& params) {
        if (params.at("file") != "maps-parks.js") {
            return CatalogueReply::text(404, "no such script");
        }
        return CatalogueReply::text(200, R"(var maps = [
  {name: "Sosnovka", year: 2019, url: 'img/s.jpg', link: 'img/s_hq.jpg', type: ["sprint", "park"]},
  {name: "Udelny PARK", url: 'img/u.jpg'},
  {name: "Forest lake", url: 'img/f.jpg', type: ["forest"]}
];)",
                                    "application/javascript");
    });
    catalogue.addRoute("GET", "/img/{file}", [image](const auto&, const auto& params) {
        return params.at("file") == "s_hq.jpg" ? CatalogueReply::text(200, image, "image/jpeg")
                                               : CatalogueReply::text(404, "no such map");
    });
    setMapCatalogOrigin(catalogue.baseUrl());
    openWindow();
    startMapScenario(QStringLiteral("S02"));
    waitForCube(QStringLiteral("CP01"));

    tapToolFor(QStringLiteral("skarbo"), QString::fromUtf8("skarbo: checking access\u2026"));
    QListView* list = nullptr;
    // The titles of the list's rows, joined so that a failure prints them.
    const auto rows = [&] {
        QStringList titles;
        for (int i = 0; list != nullptr && i < list->model()->rowCount(); ++i) {
            titles << list->model()->index(i, 0).data().toString();
        }
        return titles.join(QStringLiteral(" | ")).toStdString();
    };
    const auto rowCount = [&] { return list != nullptr ? list->model()->rowCount() : 0; };
    ASSERT_TRUE(waitFor([&] {
        list = find<QListView>(QStringLiteral("skarboList"));
        return rowCount() == 3;
    })) << shown();
    EXPECT_EQ(rows(), "Sosnovka (2019) | Udelny PARK | Forest lake");
    shot(QStringLiteral("skarbo_parks"));

    auto* search = find<QLineEdit>(QStringLiteral("skarboSearch"));
    ASSERT_NE(search, nullptr);
    QTest::keyClicks(search, QStringLiteral("park"));
    EXPECT_EQ(rows(), "Sosnovka (2019) | Udelny PARK");

    click(find(QStringLiteral("region_city")));
    QLabel* error = nullptr;
    ASSERT_TRUE(waitFor([&] {
        error = find<QLabel>(QStringLiteral("skarboBodyText"));
        return error != nullptr && error->text().startsWith(QStringLiteral("Catalog error"));
    }));
    EXPECT_EQ(error->text(), QStringLiteral("Catalog error: Catalog HTTP 404 for maps-city.js"));
    shot(QStringLiteral("skarbo_city_error"));

    click(find(QStringLiteral("region_parks")));
    search->clear();
    ASSERT_TRUE(waitFor([&] {
        list = find<QListView>(QStringLiteral("skarboList"));
        return rowCount() == 3;
    }));
    const qsizetype from = messages().size();
    const QRect first = list->visualRect(list->model()->index(0, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first.center());
    ASSERT_TRUE(waitForMessage(QStringLiteral("Map from skarbo: Sosnovka (2019)"), from))
        << shown();
    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("skarboBrowser")) == nullptr; }));
    ASSERT_TRUE(waitFor([&] { return stage() != nullptr; }));
    EXPECT_EQ(session().map.imageWidthPx, 800);
    EXPECT_EQ(session().map.imageHeightPx, 600);
    // The map was CP01's work: the scenario goes on to the course.
    waitForCube(QStringLiteral("CP02"));
    shot(QStringLiteral("skarbo_map_loaded"));

    QStringList asked;
    for (const FakeLkServer::Request& r : catalogue.requests()) {
        asked << QString::fromStdString(r.method + " " + r.rawPath);
    }
    EXPECT_TRUE(asked.contains(QStringLiteral("GET /"))) << asked.join(", ").toStdString();
    EXPECT_TRUE(asked.contains(QStringLiteral("GET /js/maps-city.js")));
    EXPECT_EQ(asked.filter(QStringLiteral("/img/")).join(QStringLiteral(", ")).toStdString(),
              "GET /img/s_hq.jpg");
}

// A saved GPS run whose hunt went through two planned landmarks, continued at the hub: at the close
// of the run, Show's landmark hunt lists them under its charts, one row each, with the attempts,
// misses and order faults counted.
TEST_F(FieldSideViewsTest, TheHuntTableOfASavedRunListsEachPlannedLandmark) {
    Json json = Json::parse(
        readFileBytes(fs::path(KORVALT_TESTDATA_DIR) / "kvt" / "session_snapshot_full.json")
            .value_or("null"));
    const auto landmark = [](int id, int sequence, const char* status, double x) {
        Json lm{{"id", id},
                {"gps", {{"lat", 59.936}, {"lon", 30.318 + 0.001 * sequence}}},
                {"pixel", {{"x", x}, {"y", 300.0}}},
                {"createdAtUtc", "2024-05-01T08:55:00.000Z"},
                {"planKind", "ownPlanned"},
                {"findStatus", status},
                {"sequence", sequence},
                {"enabled", true}};
        if (std::string(status) == "found") {
            lm["foundAtUtc"] = "2024-05-01T09:00:55.000Z";
        }
        return lm;
    };
    const auto attempt = [](int id, const char* at, double residual, double excess, bool hit,
                            bool orderViolation) {
        return Json{{"landmarkId", id},      {"evaluatedLandmarkId", id},
                    {"atUtc", at},           {"stampGps", {{"lat", 59.9361}, {"lon", 30.3181}}},
                    {"trust", "ok"},         {"accuracyM", 6.0},
                    {"residualM", residual}, {"excessM", excess},
                    {"countedAsHit", hit},   {"orderViolation", orderViolation}};
    };
    json["landmarks"] = Json::array({landmark(7, 1, "found", 300), landmark(8, 2, "pending", 500)});
    json["landmarkFindAttempts"] =
        Json::array({attempt(7, "2024-05-01T09:00:40.000Z", 14.0, 4.5, false, false),
                     attempt(7, "2024-05-01T09:00:55.000Z", 2.5, 0.0, true, false),
                     attempt(8, "2024-05-01T09:01:20.000Z", 30.0, 12.0, false, true)});
    json.erase("gpsShow");
    // The run is over: every cube of S03 done and Show used, so the screen opens on the close of
    // the run, in the play stage.
    json["scenario"]["progress"] =
        Json{{"scenarioId", "S03"},
             {"completedCubes", {"CP01", "CP02", "CP13", "CF01", "CP05"}},
             {"skippedOptional", Json::array()},
             {"huntSearchFinished", true},
             {"showUsed", true},
             {"playUsed", false},
             {"completed", true}};
    const fs::path picture = root() / "pictures" / "map.jpg";
    drawMapJpeg(picture);
    const std::string image = readFileBytes(picture).value_or("");
    const std::string session = dumpJson(json);
    const ZipEntryToWrite entries[] = {{"map_image.jpg", image}, {"session.json", session}};
    const fs::path package = root() / "exchange" / "hunt.kvt";
    writeFileAtomically(package, writeZipArchive(entries));

    openWindow();
    click(find<QPushButton>(QStringLiteral("exchangeButton")));
    click(find<QPushButton>(QStringLiteral("importRow")));
    answerFileDialog(package);
    ASSERT_TRUE(waitForMessage(QString::fromUtf8("Imported .kvt \u00B7 S03"))) << shown();
    QPushButton* resume = nullptr;
    ASSERT_TRUE(
        waitFor([&] { return (resume = find<QPushButton>(QStringLiteral("continueCard"))); }));
    click(resume);

    ASSERT_TRUE(waitFor([&] { return fieldScreen() != nullptr && cubeShown() == "CE01"; }))
        << cubeShown().toStdString() << "; " << shown();
    // Opened: the busy cover is gone.
    ASSERT_TRUE(waitForMessage(QStringLiteral("Session restored"))) << shown();
    ASSERT_TRUE(waitFor([&] { return !fieldScreen()->busy(); }));

    // Show's choice of the landmark hunt puts its charts and table in place of the map.
    QWidget* show = nullptr;
    ASSERT_TRUE(waitFor([&] { return (show = toolCell(QString::fromUtf8("Show\u2022\nmap"))); }));
    click(show);
    QWidget* choices = nullptr;
    ASSERT_TRUE(waitFor([&] { return (choices = find(QStringLiteral("gpsShowChoiceSheet"))); }));
    QAbstractButton* hunt = nullptr;
    for (auto* row : choices->findChildren<QAbstractButton*>()) {
        if (row->objectName().startsWith(QStringLiteral("showChoiceRow")) &&
            row->text() == QStringLiteral("Landmark hunt: accuracy / miss")) {
            hunt = row;
        }
    }
    ASSERT_NE(hunt, nullptr) << "no landmark hunt among Show's choices";
    click(hunt);
    QTableWidget* table = nullptr;
    ASSERT_TRUE(waitFor([&] {
        return (table = find<QTableWidget>(QStringLiteral("huntSummaryTable")));
    })) << "cube "
        << cubeShown().toStdString() << "; messages: " << shown();
    EXPECT_EQ(find<QLabel>(QStringLiteral("huntSummaryTitle"))->text(),
              QStringLiteral("Hunt summary"));
    QStringList headings;
    for (int c = 0; c < table->columnCount(); ++c) {
        headings << table->horizontalHeaderItem(c)->text();
    }
    EXPECT_EQ(headings.join(QStringLiteral(" | ")).toStdString(),
              "LM | Status | Att. | Miss | Order | Found, s | Hit, m | Excess, m");
    const auto rowOf = [&](int r) {
        QStringList cells;
        for (int c = 0; c < table->columnCount(); ++c) {
            cells << table->item(r, c)->text();
        }
        return cells.join(QStringLiteral(" | ")).toStdString();
    };
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(rowOf(0), "L1 | found | 2 | 1 | 0 | 55.0 | 2.5 | 4.5");
    EXPECT_EQ(rowOf(1), "L2 | pending | 1 | 1 | 1 | \u2014 | \u2014 | 12");
    // Found in red, pending in amber.
    EXPECT_EQ(table->item(0, 1)->foreground().color().rgb(), QColor(0xEF5350).rgb());
    EXPECT_EQ(table->item(1, 1)->foreground().color().rgb(), QColor(0xFFB300).rgb());
    // The heading row stays dark past the last column, as the table does.
    const QImage heading = table->horizontalHeader()->grab().toImage();
    EXPECT_LT(heading.pixelColor(heading.width() - 4, heading.height() / 2).lightness(), 60);
    // The table lies within the window.
    EXPECT_TRUE(table->isVisible());
    EXPECT_TRUE(
        window().rect().contains(QRect(table->mapTo(&window(), QPoint(0, 0)), table->size())));
    shot(QStringLiteral("hunt_table"));
}

}  // namespace
}  // namespace korvalt
