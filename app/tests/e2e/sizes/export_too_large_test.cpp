#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>
#include <QWidget>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "app/field/field_controller.h"
#include "app/screens/field/field_screen.h"
#include "app/tests/e2e/export_window.h"
#include "app/tests/e2e/message_line_watch.h"
#include "app/tests/support/ui_test_harness.h"
#include "app/views/message_bar.h"
#include "core/import/metric_series.h"
#include "core/import/metric_series_bundle.h"
#include "core/kvt/kvt_session_limits.h"

// Export from the field screen's tool row of a session too large for a package.

namespace korvalt {
namespace {

using e2e::ExportCoverTest;
using e2e::kExportLanguages;

// A session grown past what a package carries: Export is refused in the screen's language with
// the sizes in megabytes, no byte count, and no Save dialog comes.
TEST_P(ExportCoverTest, ASessionTooLargeForAPackageIsRefusedInTheScreensLanguage) {
    ASSERT_NO_FATAL_FAILURE(openWindow());
    window().resize(1280, 690);
    ui_test::settle();
    ASSERT_NO_FATAL_FAILURE(openInField());
    ASSERT_NO_FATAL_FAILURE(speak(GetParam().code));
    {
        // Grown as a day-long recording grows it: as many fixes as a track may hold, at full
        // precision with their trust and accuracy, and a heart-rate channel beside them. Each
        // list is within its bound; only the text they make together is not.
        FieldController& controller = fieldScreen()->controller();
        FieldSession::Tracks& tracks = controller.session().tracks;
        const std::size_t n = KvtSessionLimits::kMaxTrackPoints;
        const Instant start = tracks.rawGps.front().t;
        tracks.rawGps.clear();
        tracks.rawGps.reserve(n);
        std::vector<double> seconds(n);
        std::vector<double> rate(n);
        for (std::size_t i = 0; i < n; ++i) {
            const double f = 1.0 + double(i) * 1.234567e-9;
            tracks.rawGps.push_back(TrackPoint{.lat = 59.93 * f,
                                               .lon = 30.31 * f,
                                               .t = start + std::chrono::seconds(i),
                                               .trustLevel = GpsTrustLevel::weak,
                                               .accuracyM = 4.5 * f});
            seconds[i] = double(i);
            rate[i] = 120.0 * f;
        }
        MetricSeriesMap series;
        series.set(MetricChannelId::hr, MetricSeries(std::move(rate), {}));
        tracks.metricSeries = MetricSeriesBundle(start, std::move(seconds), std::move(series));
        static_cast<MapPointerHost&>(controller).changed();
        ui_test::settle();
    }
    QWidget* exportCell = nullptr;
    ASSERT_TRUE(waitFor([&] { return (exportCell = toolCell(QStringLiteral("Export"))); }))
        << shown();

    auto* bar = window().findChild<MessageBar*>(QStringLiteral("messageBar"));
    ASSERT_NE(bar, nullptr);
    const QRegularExpression refusal(QString::fromUtf8(GetParam().tooLarge));
    const QString lang = QString::fromLatin1(GetParam().code);
    e2e::MessageLineWatch watch(*bar,
                                [&](const QString& m) { return refusal.match(m).hasMatch(); });
    click(exportCell);
    // Under the sanitizers the long session takes a minute or two to write: a bound for a
    // failure, not a wait.
    ASSERT_TRUE(waitFor([&] { return watch.said.has_value(); }, 600'000)) << shown();
    EXPECT_FALSE(watch.said->contains(QRegularExpression(QStringLiteral("\\d{4}"))))
        << "a byte count";
    // On the message line, whole.
    EXPECT_TRUE(watch.line.contains(*watch.said)) << watch.line.toStdString();
    EXPECT_TRUE(watch.whole) << "the message is cut";
    EXPECT_GE(watch.geometry.left(), 0);
    EXPECT_LE(watch.geometry.right(), watch.hostWidth);
    ui_test::settle();
    EXPECT_EQ(cover(), nullptr);
    EXPECT_EQ(ui_test::FileDialogDriver::waitForDialog(0), nullptr) << "a Save dialog came";
    shot(QStringLiteral("export_too_large_") + lang);
    EXPECT_TRUE(warnings().unexpected().empty());
}

INSTANTIATE_TEST_SUITE_P(Languages, ExportCoverTest, ::testing::ValuesIn(kExportLanguages),
                         [](const auto& info) { return std::string(info.param.code); });

}  // namespace
}  // namespace korvalt
