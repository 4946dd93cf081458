#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include <cmath>
#include <cstdint>
#include <vector>

#include "activity_files/tests/fit_test_builder.h"
#include "app/screens/field/field_screen.h"
#include "app/tests/e2e/e2e_window.h"
#include "app/tests/support/ui_test_harness.h"
#include "base/atomic_file_writer.h"

// The longest activity the readers take, with every channel they keep per record, makes a
// session whose text passes the bound of one session: the import is refused with that bound in
// the user's words, and the session stays as it was, so nothing is accepted that Export would
// refuse to write.

namespace korvalt {
namespace {

using e2e::E2eWindow;
namespace fs = std::filesystem;

constexpr int kLongestActivity = 500'000;

// A FIT activity of `records` records one second apart, each with position, altitude, heart
// rate, cadence, distance, speed, power and temperature.
std::vector<std::uint8_t> fitWithEveryChannel(int records) {
    using testing::FitPayload;
    using testing::FitTestBuilder;
    using namespace testing::fitbase;
    constexpr int kRecord = 20;
    constexpr int kSint8 = 0x01;
    const auto semicircles = [](double degrees) {
        return static_cast<std::int32_t>(std::lround(degrees * 2147483648.0 / 180.0));
    };
    FitTestBuilder b;
    b.define(0, kRecord,
             {{253, 4, kUint32},
              {0, 4, kSint32},
              {1, 4, kSint32},
              {2, 2, kUint16},
              {3, 1, kUint8},
              {4, 1, kUint8},
              {5, 4, kUint32},
              {6, 2, kUint16},
              {7, 2, kUint16},
              {13, 1, kSint8}});
    for (int i = 0; i < records; ++i) {
        const auto u = static_cast<std::uint32_t>(i);
        b.data(0, FitPayload()
                      .u32(1'000'000'000u + u)
                      .s32(semicircles(59.9 + (i % 20'000) * 1e-5))
                      .s32(semicircles(30.3 + (i / 20'000) * 1e-4))
                      .u16((500 + 120) * 5 + u % 40)
                      .u8(140 + u % 30)
                      .u8(80 + u % 10)
                      .u32(u * 300)
                      .u16(3000 + u % 500)
                      .u16(200 + u % 100)
                      .u8(static_cast<std::uint8_t>(static_cast<std::int8_t>(10 + i % 5))));
    }
    return b.build();
}

class ActivitySessionBoundsTest : public E2eWindow {};

TEST_F(ActivitySessionBoundsTest, TheLongestActivityWithEveryChannelIsRefusedNamingTheBound) {
    const fs::path file = root() / "activities" / "longest.fit";
    {
        const std::vector<std::uint8_t> bytes = fitWithEveryChannel(kLongestActivity);
        fs::create_directories(file.parent_path());
        writeFileAtomically(file, std::string(bytes.begin(), bytes.end()));
    }
    ASSERT_NO_FATAL_FAILURE(openWindow());

    const qsizetype from = messages().size();
    click(find<QPushButton>(QStringLiteral("exchangeButton")));
    click(find<QPushButton>(QStringLiteral("importRow")));
    answerFileDialog(file);
    QWidget* sheet = nullptr;
    ASSERT_TRUE(
        waitFor([&] { return (sheet = find(QStringLiteral("metricImportSheet"))); }, 120'000))
        << shown();
    // Every channel the file carries is taken.
    int channels = 0;
    for (QCheckBox* box : sheet->findChildren<QCheckBox*>()) {
        if (!box->objectName().startsWith(QStringLiteral("channel_"))) {
            continue;
        }
        ++channels;
        if (!box->isChecked()) {
            click(box);
        }
        EXPECT_TRUE(box->isChecked()) << box->objectName().toStdString();
    }
    EXPECT_GE(channels, 7);
    shot(QStringLiteral("session_bounds_01_channels"));
    click(ui_test::findByName<QPushButton>(sheet, QStringLiteral("applyButton")));

    const QString refusal = QStringLiteral("Import refused: the session would take ");
    ASSERT_TRUE(waitFor([&] { return !messages().mid(from).filter(refusal).isEmpty(); }, 180'000))
        << shown();
    const QString said = messages().mid(from).filter(refusal).front();
    EXPECT_TRUE(said.contains(QStringLiteral(" MB, and one session holds at most 64 MB.")))
        << said.toStdString();
    EXPECT_TRUE(messages().mid(from).filter(QStringLiteral("Imported FIT")).isEmpty()) << shown();
    ui_test::settle();
    ASSERT_NE(fieldScreen(), nullptr) << shown();
    // The session is as it was before the import: no fixes, no series.
    EXPECT_TRUE(fieldScreen()->controller().session().tracks.rawGps.empty());
    EXPECT_FALSE(fieldScreen()->controller().session().tracks.metricSeries.has_value());
    shot(QStringLiteral("session_bounds_02_refused"));
    EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
}

}  // namespace
}  // namespace korvalt
