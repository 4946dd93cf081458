// A package without its map, brought into a field screen that has one (as the personal account's
// download hands a package over), joins the session on that map: when the two would pass the
// bounds of one session, the import is refused in the user's words and undone, the session and
// its saved files as they were, so that Export never meets a session it cannot write.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/screens/field/field_screen.h"
#include "app/tests/e2e/e2e_window.h"
#include "core/kvt/kvt_exchange.h"
#include "core/kvt/kvt_session_limits.h"
#include "core/models/help_lang.h"
#include "core/models/landmark_anchor.h"

namespace korvalt {
namespace {

using e2e::E2eWindow;
namespace fs = std::filesystem;
using Limits = KvtSessionLimits;

class GpsOnlyOverMapTest : public E2eWindow {};

// A package of no map whose track is as long as a track may be: within the bounds alone.
std::string longGpsOnlyPackage(KvtSnapshot snapshot) {
    std::vector<TrackPoint> fixes(Limits::kMaxTrackPoints);
    const Instant start = Instant{} + std::chrono::hours(24 * 365 * 56);
    for (std::size_t i = 0; i < fixes.size(); ++i) {
        const double step = static_cast<double>(i) * 1.234567e-7;
        fixes[i] = TrackPoint{60.0 + step, 30.0 - step,
                              start + std::chrono::seconds(static_cast<long long>(i)),
                              GpsTrustLevel::ok, 3.0 + static_cast<double>(i % 97) / 8.0};
    }
    snapshot.session.rawGpsPoints = std::move(fixes);
    snapshot.session.landmarks.clear();
    return KvtExchange::pack(std::nullopt, std::move(snapshot));
}

TEST_F(GpsOnlyOverMapTest, APackageWhoseTrackWouldPassTheSessionBoundsIsRefusedAndUndone) {
    const fs::path picture = root() / "pictures" / "forest.jpg";
    drawMapJpeg(picture);
    ASSERT_NO_FATAL_FAILURE(openWindow());
    window().resize(1280, 690);
    intent("constructor");
    startTile(QStringLiteral("cubeTile_CP14"), QStringLiteral("CP14"));
    QWidget* file = nullptr;
    ASSERT_TRUE(waitFor([&] { return (file = toolCell(QStringLiteral("File"))) != nullptr; }))
        << shown();
    qsizetype from = messages().size();
    click(file);
    answerFileDialog(picture);
    ASSERT_TRUE(waitForMessage(QStringLiteral("Map loaded from file"), from)) << shown();
    ASSERT_NE(fieldScreen(), nullptr);
    FieldController& field = fieldScreen()->controller();

    const std::string package = longGpsOnlyPackage(field.captureKvtSnapshot());
    // The session on the map: as many landmarks as it may hold, each with the longest hint,
    // which a package without a map leaves in place. Saved, so that the files show whether
    // anything was written since.
    for (int id = 1; id <= static_cast<int>(Limits::kMaxLandmarks); ++id) {
        LandmarkAnchor l(id, GpsPoint{60.0, 30.0}, Pixel{400, 300},
                         field.captureKvtSnapshot().exportedAt, LandmarkUsage::inTransform,
                         {.trustLevel = GpsTrustLevel::ok, .sequence = id});
        l.hintText = std::string(Limits::kMaxTextBytes, 'h');
        field.session().georef.landmarks.push_back(std::move(l));
    }
    field.persistLocalSession();
    ASSERT_TRUE(waitFor([&] { return !fieldScreen()->busy(); })) << shown();
    const auto files = hashesUnderRoot();
    const std::vector<TrackPoint> fixesBefore = field.session().tracks.rawGps;

    from = messages().size();
    field.importFromBytes(package, "gps.kvt");
    ASSERT_TRUE(waitFor(
        [&] {
            return messages().size() > from &&
                   messages().back().startsWith(QStringLiteral("Import refused: "));
        },
        300'000))
        << shown();
    const QString refusal = messages().back();
    EXPECT_TRUE(refusal.startsWith(QStringLiteral("Import refused: the session would take ")))
        << refusal.toStdString();
    // A package has no recording to shorten: alone it fits, as a session of its own.
    EXPECT_TRUE(refusal.endsWith(
        QStringLiteral(", and one session holds at most 64 MB. Import the package at the hub to "
                       "open it as a session of its own.")))
        << refusal.toStdString();
    ASSERT_TRUE(waitFor([&] { return !fieldScreen()->busy(); })) << shown();
    EXPECT_FALSE(messages().mid(from).contains(
        QStringLiteral("Imported gps-only .kvt (no pixel until georef)")))
        << shown();
    EXPECT_TRUE(field.session().tracks.rawGps == fixesBefore) << "the track was not put back";
    EXPECT_EQ(field.session().georef.landmarks.size(), Limits::kMaxLandmarks);
    EXPECT_TRUE(field.mapLoaded());
    EXPECT_EQ(hashesUnderRoot(), files);
    shot(QStringLiteral("gps_only_over_map_refused"));

    // In Russian alike, with the same advice.
    field.session().scenario.lang = HelpLang::ru;
    from = messages().size();
    field.importFromBytes(package, "gps.kvt");
    ASSERT_TRUE(waitFor(
        [&] {
            return messages().size() > from &&
                   messages().back().startsWith(QStringLiteral("Импорт отклонён: "));
        },
        300'000))
        << shown();
    EXPECT_TRUE(messages().back().endsWith(
        QStringLiteral(", а одна сессия вмещает не больше 64 МБ. Импортируйте пакет в хабе, "
                       "чтобы открыть его отдельной сессией.")))
        << messages().back().toStdString();
    ASSERT_TRUE(waitFor([&] { return !fieldScreen()->busy(); })) << shown();
    EXPECT_TRUE(field.session().tracks.rawGps == fixesBefore) << "the track was not put back";
    field.session().scenario.lang = HelpLang::en;

    // Without the landmarks the two fit: the package is taken over the map.
    field.session().georef.landmarks.clear();
    from = messages().size();
    field.importFromBytes(package, "gps.kvt");
    ASSERT_TRUE(waitForMessage(QStringLiteral("Imported gps-only .kvt (no pixel until georef)"),
                               from, 300'000))
        << shown();
    EXPECT_EQ(field.session().tracks.rawGps.size(), Limits::kMaxTrackPoints);
    EXPECT_TRUE(field.mapLoaded());
    EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
}

}  // namespace
}  // namespace korvalt
