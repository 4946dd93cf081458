#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <numbers>

#include "app/screens/field/field_screen.h"
#include "app/tests/e2e/e2e_window.h"
#include "app/tests/support/ui_test_harness.h"
#include "base/atomic_file_writer.h"
#include "base/json.h"
#include "core/kvt/kvt_exchange.h"

namespace korvalt {
namespace {

using e2e::E2eWindow;
namespace fs = std::filesystem;

// The start and finish of the georeferenced course, in pixels of the 800 x 600 test map: the
// finish lies 400 px right of and 300 px above the start.
constexpr double kStartX = 200;
constexpr double kStartY = 450;
constexpr double kFinishX = 600;
constexpr double kFinishY = 150;
constexpr double kStartLat = 59.93;
constexpr double kStartLon = 30.31;

// A GPS position `north` and `east` metres from the start, on the local plane of a sphere of
// the earth's radius: plenty for a course of half a kilometre.
Json gpsFromStart(double north, double east) {
    const double metresPerDegree = 6371000.0 * std::numbers::pi / 180.0;
    const double lat = kStartLat + north / metresPerDegree;
    const double lon =
        kStartLon + east / (metresPerDegree * std::cos(kStartLat * std::numbers::pi / 180.0));
    return Json{{"lat", lat}, {"lon", lon}};
}

Json courseMark(const Json& gps, double x, double y) {
    return Json{{"gps", gps},
                {"pixel", {{"x", x}, {"y", y}}},
                {"gpsFixedFromGpsMode", true},
                {"gpsTrustLevel", "ok"}};
}

// The full session fixture turned into a map-plan session of S01 whose start and finish carry
// GPS positions that turn the map a quarter turn: on the ground the finish lies 400 m north and
// 300 m west of the start, on the map 400 px right and 300 px up. So north on this map points
// to the right.
Json georeferencedSession() {
    Json json = Json::parse(
        readFileBytes(fs::path(KORVALT_TESTDATA_DIR) / "kvt" / "session_snapshot_full.json")
            .value_or("null"));
    const Json start = courseMark(gpsFromStart(0, 0), kStartX, kStartY);
    const Json finish = courseMark(gpsFromStart(400, -300), kFinishX, kFinishY);
    const Json course = {{"start", start}, {"finish", finish}, {"controls", Json::array()}};
    json["workMode"] = "mapPlan";
    json["fieldStage"] = "course";
    json["course"] = {{"gps", course}, {"pixel", course}};
    json["start"] = start;
    json["finish"] = finish;
    json["controls"] = Json::array();
    json["landmarks"] = Json::array();
    json["georeference"] = {{"method", "twoPoint"}, {"order", 2}, {"activeKeys", {"S", "F"}}};
    json["scenario"] = {{"id", "S01"},
                        {"progress",
                         {{"scenarioId", "S01"},
                          {"completedCubes", {"CP01"}},
                          {"skippedOptional", Json::array()},
                          {"huntSearchFinished", false},
                          {"showUsed", false},
                          {"playUsed", false},
                          {"completed", false}}}};
    json.erase("mapRotation");
    json.erase("gpsFitOverlay");
    json.erase("assignment");
    return json;
}

bool dark(QRgb c) {
    return qRed(c) < 0x60 && qGreen(c) < 0x60 && qBlue(c) < 0x60;
}

bool whiteFace(QRgb c) {
    return qRed(c) > 0xF0 && qGreen(c) > 0xF0 && qBlue(c) > 0xF0;
}

class TopBarDialTest : public E2eWindow {
  protected:
    void TearDown() override {
        EXPECT_EQ(server().requests().size(), 0u);
        EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
    }

    QWidget* dial() const { return find(QStringLiteral("compassDial")); }

    // The dial as drawn, and the colour `fraction` of the arrow's length from its centre
    // towards `clockwiseDeg` (0 = up).
    static QRgb dialPixel(const QImage& image, double clockwiseDeg, double fraction) {
        const double w = image.width();
        const double arrow = w / 2 - 3.5;
        const double a = clockwiseDeg * std::numbers::pi / 180.0;
        const QPointF at(w / 2 + fraction * arrow * std::sin(a),
                         w / 2 - fraction * arrow * std::cos(a));
        return image.pixel(at.toPoint());
    }

    static QImage drawnDial(QWidget* dial) { return dial->grab().toImage(); }

    void startScenario() {
        click(find<QPushButton>(QStringLiteral("intent_fieldWithMap")));
        QWidget* tile = nullptr;
        ASSERT_TRUE(waitFor([&] { return (tile = find(QStringLiteral("scenarioTile_S04"))); }));
        click(tile->findChild<QToolButton*>(QStringLiteral("tileStart")));
        ASSERT_TRUE(waitFor([&] { return fieldScreen() != nullptr && dial() != nullptr; }));
    }
};

TEST_F(TopBarDialTest, TheDialsTapAndLongPressReachTheFieldScreen) {
    openWindow();
    startScenario();
    QWidget* compass = dial();
    ASSERT_NE(compass, nullptr);
    // Nothing ties this map to GPS yet: the needle points up and no map-north arrow is drawn.
    const QImage fresh = drawnDial(compass);
    EXPECT_TRUE(whiteFace(dialPixel(fresh, 90, 0.6)));
    EXPECT_TRUE(whiteFace(dialPixel(fresh, 270, 0.6)));

    struct Gesture {
        const char* name;
        Qt::MouseButton button;
        QString message;
    };
    // A right click is the desktop's long press.
    const std::vector<Gesture> gestures{
        {"tap", Qt::LeftButton, QStringLiteral("Compass calibration is on the phone")},
        {"long press", Qt::RightButton, QStringLiteral("Range mark: no GPS")},
    };
    for (const Gesture& g : gestures) {
        SCOPED_TRACE(g.name);
        const qsizetype from = messages().size();
        QTest::mouseClick(dial(), g.button, {}, dial()->rect().center());
        ASSERT_TRUE(waitForMessage(g.message, from)) << shown();
        EXPECT_EQ(messages().size(), from + 1) << shown();
    }
    shot(QStringLiteral("topbar_dial_tap"));
}

TEST_F(TopBarDialTest, AGeoreferencedMapShowsItsNorthOnTheDial) {
    openWindow();
    const fs::path picture = root() / "pictures" / "map.jpg";
    drawMapJpeg(picture);
    const fs::path package = root() / "exchange" / "turned.kvt";
    writeFileAtomically(package, KvtExchange::pack(readFileBytes(picture),
                                                   KvtSnapshot::fromJson(georeferencedSession())));
    click(find<QPushButton>(QStringLiteral("exchangeButton")));
    click(find<QPushButton>(QStringLiteral("importRow")));
    answerFileDialog(package);
    ASSERT_TRUE(waitForMessage(QString::fromUtf8("Imported .kvt \u00B7 S01"))) << shown();
    QPushButton* resume = nullptr;
    ASSERT_TRUE(waitFor(
        [&] { return (resume = find<QPushButton>(QStringLiteral("continueCard"))) != nullptr; }));
    click(resume);
    ASSERT_TRUE(waitFor([&] { return fieldScreen() != nullptr && dial() != nullptr; }));
    ASSERT_TRUE(
        waitFor([&] { return fieldScreen()->controller().session().map.image.has_value(); }));
    ui_test::settle();
    EXPECT_EQ(cubeShown(), QStringLiteral("CP02"));

    // North lies to the right on this map: the black arrow points there, over the needle that
    // the desktop turns the same way; up and left show the white face.
    const QImage turned = drawnDial(dial());
    for (const double along : {0.35, 0.6, 0.85}) {
        SCOPED_TRACE(along);
        EXPECT_TRUE(dark(dialPixel(turned, 90, along))) << std::hex << dialPixel(turned, 90, along);
    }
    EXPECT_TRUE(whiteFace(dialPixel(turned, 0, 0.6)));
    EXPECT_TRUE(whiteFace(dialPixel(turned, 180, 0.6)));
    shot(QStringLiteral("topbar_dial_north"));

    // On a 1280 x 720 screen the bar keeps every cell and the whole dial inside it, and the map
    // keeps the rest of the height.
    window().resize(1280, 720);
    ui_test::settle();
    QWidget* bar = find(QStringLiteral("fieldTopBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->width(), 1280);
    for (const char* name : {"exitCell", "backCell", "nextCell", "exportCell", "cubeCode",
                             "settingsCell", "helpCell"}) {
        QWidget* cell = find(QString::fromLatin1(name));
        ASSERT_NE(cell, nullptr) << name;
        EXPECT_TRUE(bar->rect().contains(cell->geometry())) << name;
    }
    EXPECT_TRUE(bar->rect().contains(dial()->geometry()));
    EXPECT_EQ(dial()->width(), dial()->height());
    QWidget* body = find(QStringLiteral("fieldBody"));
    ASSERT_NE(body, nullptr);
    EXPECT_GE(body->height(), 720 - bar->height() - 1);
    shot(QStringLiteral("topbar_dial_north_720"));
}

}  // namespace
}  // namespace korvalt
