// Sync px in the real window: the course of a georeferenced GPS-fact session re-projected from
// its GPS positions onto the map.

#include <gtest/gtest.h>

#include <QPainter>
#include <QPushButton>

#include <cmath>

#include "app/tests/e2e/cf_ce_driver.h"
#include "app/tests/e2e/cp_cube_window.h"
#include "base/json.h"
#include "core/kvt/kvt_exchange.h"

namespace korvalt {
namespace {

namespace fs = std::filesystem;

// A picture of the size the session's map had, so that every mark of the session lies on it.
void drawPlainMap(const fs::path& file) {
    QImage image(1024, 768, QImage::Format_RGB32);
    image.fill(QColor(0xFA, 0xF3, 0xDC));
    QPainter p(&image);
    p.setPen(QPen(QColor(0x9C, 0x5A, 0x28), 2));
    for (int i = 0; i < 6; ++i) {
        p.drawEllipse(QPointF(512, 384), 60.0 + 50 * i, 40.0 + 35 * i);
    }
    p.end();
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(image.save(QString::fromStdString(file.string()), "JPG", 90));
}

class GpsSyncPxTest : public e2e::CfCeDriver {
  protected:
    // The GPS-fact scenario's session, georeferenced by its start and finish, restored at the
    // hub from a package and continued in its track stage.
    void openGeoreferencedSession() {
        openWindow();
        Json json = Json::parse(
            readFileBytes(fs::path(KORVALT_TESTDATA_DIR) / "kvt" / "session_snapshot_full.json")
                .value_or("null"));
        json["scenario"]["id"] = "S04";
        json["fieldStage"] = "track";
        const fs::path picture = root() / "pictures" / "map.jpg";
        drawPlainMap(picture);
        const fs::path package = root() / "exchange" / "georef.kvt";
        fs::create_directories(package.parent_path());
        writeFileAtomically(package,
                            KvtExchange::pack(readFileBytes(picture), KvtSnapshot::fromJson(json)));
        click(find<QPushButton>(QStringLiteral("exchangeButton")));
        click(find<QPushButton>(QStringLiteral("importRow")));
        answerFileDialog(package);
        ASSERT_TRUE(waitForMessage(QString::fromUtf8("Imported .kvt \u00B7 S04"))) << shown();
        QWidget* card = nullptr;
        ASSERT_TRUE(waitFor([&] { return (card = find(QStringLiteral("continueCard"))); }));
        click(card);
        ASSERT_TRUE(waitFor([&] { return fieldScreen() != nullptr && mapStage() != nullptr; }))
            << shown();
        ASSERT_TRUE(waitForMessage(QStringLiteral("Session restored"))) << shown();
        ui_test::settle();
        ASSERT_TRUE(session().georef.transform.has_value());
    }

    // Pixels that differ between two grabs around an image pixel.
    int changedAround(const QImage& a, const QImage& b, const Pixel& at) const {
        return e2e::cpChangedPixels(a, b, QRect(mapStagePoint(at) - QPoint(12, 12), QSize(25, 25)));
    }
};

// The controls were placed by hand away from where their GPS positions put them; Sync px moves
// each onto the map at its GPS position, keeping its number, and says so.
TEST_F(GpsSyncPxTest, MovesTheControlsToTheirGpsPositions) {
    openGeoreferencedSession();
    const FieldSession& s = session();
    ASSERT_EQ(s.course.course.controls.size(), 2u);
    std::vector<Pixel> placed;
    std::vector<Pixel> projected;
    for (const ControlEntity& control : s.course.course.controls) {
        placed.push_back(*control.pixel);
        projected.push_back(s.georef.transform->gpsToPixel(control.gps));
    }
    for (std::size_t i = 0; i < placed.size(); ++i) {
        ASSERT_GT(std::hypot(placed[i].x - projected[i].x, placed[i].y - projected[i].y), 40.0)
            << "control " << i + 1 << " already stands at its GPS position";
    }
    const QImage before = grabMapStage();
    shot(QStringLiteral("syncpx_before"));

    toolSays(QStringLiteral("Sync px"), QString::fromUtf8("Synced gps\u2194pixel (nearest-time)"));
    ui_test::settle();
    ASSERT_EQ(s.course.course.controls.size(), 2u);
    const QImage after = grabMapStage();
    for (std::size_t i = 0; i < placed.size(); ++i) {
        SCOPED_TRACE(i + 1);
        const ControlEntity& control = s.course.course.controls[i];
        ASSERT_TRUE(control.pixel.has_value());
        EXPECT_NEAR(control.pixel->x, projected[i].x, 0.5);
        EXPECT_NEAR(control.pixel->y, projected[i].y, 0.5);
        EXPECT_EQ(control.kpNumber, std::optional<int>(31 + int(i)));
        // The ring left the place it had and is drawn at the new one.
        EXPECT_GT(changedAround(before, after, placed[i]), 20);
        EXPECT_GT(changedAround(before, after, projected[i]), 20);
    }
    shot(QStringLiteral("syncpx_after"));
    EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
}
}  // namespace
}  // namespace korvalt
