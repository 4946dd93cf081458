// The landmark dialog's answers in the real window: a landmark planned at a press on the map,
// opened again from its marker, and removed, kept, or left by closing the dialog.

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include <ostream>

#include "app/tests/e2e/cp_cube_window.h"

namespace korvalt {
namespace {

using e2e::CpCubeWindow;

constexpr Pixel kLandmark{330, 300};

struct LandmarkAnswer {
    const char* name;
    // The dialog's button, or none to close the dialog with Escape.
    const char* button;
    bool removed;
};

void PrintTo(const LandmarkAnswer& a, std::ostream* out) {
    *out << a.name;
}

class LandmarkDialogTest : public CpCubeWindow,
                           public ::testing::WithParamInterface<LandmarkAnswer> {
  protected:
    QRect around(const Pixel& at) const {
        return QRect(stagePoint(at) - QPoint(12, 12), QSize(25, 25));
    }

    // Pixels that differ between two grabs on the landmark's square around an image pixel, not
    // in its middle, where the placement arrow blinks.
    int changedOnTheSquare(const QImage& a, const QImage& b, const Pixel& at) const {
        const QRect inner = QRect(stagePoint(at) - QPoint(6, 6), QSize(13, 13));
        return e2e::cpChangedPixels(a, b, around(at)) - e2e::cpChangedPixels(a, b, inner);
    }
};

TEST_P(LandmarkDialogTest, AnswersTheDialogOfAPlannedLandmark) {
    const LandmarkAnswer& k = GetParam();
    openWindow();
    startMapScenario(QStringLiteral("S05"), QStringLiteral("fieldWithMap"));
    chainMap(QStringLiteral("CP03"));
    pressMap(kLandmark);
    const QImage empty = stageImage();
    qsizetype from = messages().size();
    tapTool(QStringLiteral("Landmark"));
    QWidget* hint = nullptr;
    ASSERT_TRUE(waitFor([&] { return (hint = find(QStringLiteral("landmarkHintField"))); }));
    QTest::keyClicks(hint, QStringLiteral("boulder"));
    clickNamed(QStringLiteral("okButton"));
    ASSERT_TRUE(waitForMessage(QStringLiteral("Landmark L#1 planned"), from)) << shown();
    const QImage planned = stageImage();
    ASSERT_GT(changedOnTheSquare(empty, planned, kLandmark), 40);

    // The Landmark command on the marker opens its dialog.
    pressMap(kLandmark);
    tapTool(QStringLiteral("Landmark"));
    QWidget* dialog = nullptr;
    ASSERT_TRUE(waitFor([&] { return (dialog = find(QStringLiteral("landmarkDialog"))); }))
        << shown();
    from = messages().size();
    if (k.button != nullptr) {
        clickNamed(QString::fromLatin1(k.button));
    } else {
        QTest::keyClick(
            QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : dialog,
            Qt::Key_Escape);
    }
    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("landmarkDialog")) == nullptr; }))
        << "the dialog stays open";
    ui_test::settle();
    shot(QStringLiteral("landmark_") + QString::fromLatin1(k.name));

    const QImage after = stageImage();
    if (k.removed) {
        ASSERT_TRUE(waitForMessage(QStringLiteral("Landmark removed"), from)) << shown();
        EXPECT_TRUE(session().georef.landmarks.empty());
        // The marker is gone from the map once the stage has drawn the change.
        EXPECT_TRUE(waitFor([&] {
            return changedOnTheSquare(empty, stageImage(), kLandmark) < 10;
        })) << changedOnTheSquare(empty, stageImage(), kLandmark)
            << " pixels still changed";
    } else {
        EXPECT_EQ(messages().mid(from), QStringList()) << shown();
        ASSERT_EQ(session().georef.landmarks.size(), 1u);
        EXPECT_EQ(session().georef.landmarks[0].hintText, std::optional<std::string>("boulder"));
        EXPECT_GT(changedOnTheSquare(empty, after, kLandmark), 40);
    }

    // Landmark at the same place again: where the first was removed, a new landmark that is
    // first in the list again, under a new id; else the first one's dialog with its hint.
    from = messages().size();
    tapTool(QStringLiteral("Landmark"));
    if (k.removed) {
        QWidget* skip = nullptr;
        ASSERT_TRUE(waitFor([&] { return (skip = find(QStringLiteral("skipButton"))); }))
            << shown();
        click(skip);
        EXPECT_TRUE(waitForMessage(QStringLiteral("Landmark L#1 planned"), from)) << shown();
        ASSERT_EQ(session().georef.landmarks.size(), 1u);
        EXPECT_EQ(session().georef.landmarks[0].id, 2);
        EXPECT_GT(changedOnTheSquare(empty, stageImage(), kLandmark), 40);
    } else {
        ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("landmarkDialog")) != nullptr; }))
            << shown();
        auto* text = find<QLabel>(QStringLiteral("dialogMessage"));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text(), QStringLiteral("Hint: boulder"));
        clickNamed(QStringLiteral("cancelButton"));
    }
    EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Answers, LandmarkDialogTest,
                         ::testing::Values(LandmarkAnswer{"Remove", "removeButton", true},
                                           LandmarkAnswer{"Cancel", "cancelButton", false},
                                           LandmarkAnswer{"Escape", nullptr, false}),
                         [](const ::testing::TestParamInfo<LandmarkAnswer>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace korvalt
