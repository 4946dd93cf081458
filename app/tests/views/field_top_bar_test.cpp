/*
 * Tests the field screen's top bar and its compass dial: cell geometry, which cells respond, live
 * updates, press timing, scrolling, label wrapping and painting. The fixture gives the bar a model
 * whose callbacks write names into ran_, so tests check commands by comparing that list. Heading
 * and GPS state reach the dial through notifiers without a new model, while other changes go
 * through setModel. Time moves only when a test advances timers_, and the painting tests at the
 * end draw the dial into an image without a bar.
 */
#include "app/views/field_top_bar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QTest>
#include <QWheelEvent>

#include <string>
#include <vector>

#include "app/tests/support/ui_test_harness.h"
#include "app/views/compass_dial.h"
#include "base/seams/clock.h"
#include "base/seams/timers.h"

namespace korvalt {
namespace {

using namespace std::chrono_literals;

// A bar 384 px wide, the narrow window the toolbar sizes are given for, on fake time, with the
// field screen's two notifiers and a tally of every command that ran.
class FieldTopBarTest : public ::testing::Test {
  protected:
    FieldTopBarTest() : bar_(timers_) {
        bar_.resize(384, 88);
        bar_.show();
        bar_.setModel(sampleModel());
        ui_test::settle();
    }

    // Each returned function appends its own name when run, so ran_ records both the order and the
    // number of calls.
    std::function<void()> count(std::string name) {
        return [this, name = std::move(name)] { ran_.push_back(name); };
    }

    // Returns a fresh model each time, so a test can change one field and hand it over. The model
    // points at heading_ and live_ of the fixture.
    FieldTopBarModel sampleModel() {
        FieldTopBarModel m;
        m.headingDeg = &heading_;
        m.compassLive = &live_;
        m.onExit = count("exit");
        m.onBack = count("back");
        m.onNext = count("next");
        m.onExport = count("export");
        m.onSettings = count("settings");
        m.onHelp = count("help");
        // onBack is set although going back is off, so a click that got through would show up in
        // ran_.
        m.canBack = false;
        m.canNext = true;
        m.canExport = true;
        m.cubeCode = "CP04";
        m.onCubeCodeTap = count("cube");
        m.onDialTap = count("dialTap");
        m.onDialLongPress = count("dialLong");
        m.mapNorthDeg = 30;
        m.paceLabel = "\u00d71.2";
        m.actions = {
            {true, IconId::add, "Start", count("start"), false},
            {true, IconId::check, "Ориентир", count("landmark"), true},
            {false, IconId::remove, "Path", count("path"), false},
            {true, IconId::refresh, "Ориентиры", count("landmarks"), false},
        };
        return m;
    }

    // Records a failure when the cell is missing, so a test that expects a cell to be absent has
    // to search with findByName instead.
    QWidget* cell(const QString& name) {
        QWidget* found = ui_test::findByName<QWidget>(&bar_, name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    void click(QWidget* target) {
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        ui_test::settle();
    }

    // Renders the bar anew on each call, so it shows the current state. The point is in the bar's
    // own coordinates, which match image pixels at a device pixel ratio of 1.
    QRgb pixelAt(QPoint at) { return bar_.grab().toImage().pixel(at); }

    FakeClock clock_;
    FakeTimers timers_{&clock_};
    // The bar's model holds pointers to these two notifiers, so they stay declared before bar_ and
    // are destroyed after it.
    ValueNotifier<std::optional<double>> heading_;
    ValueNotifier<bool> live_{true};
    FieldTopBar bar_;
    std::vector<std::string> ran_;
};

TEST_F(FieldTopBarTest, TwoRowBarAt384WithItsDial) {
    EXPECT_EQ(bar_.height(), 88);
    // The pace line under the dial leaves it a pixel short of its size.
    const QRect withLine = bar_.dial()->geometry();
    EXPECT_EQ(withLine.size(), QSize(73, 73));
    EXPECT_EQ(withLine.top(), 0);
    FieldTopBarModel plain = sampleModel();
    plain.paceLabel.reset();
    bar_.setModel(std::move(plain));
    // Without the pace line the dial is 74 px and centred: (88 - 74) / 2 = 7 from the top, and 384
    // - 74 = 310 from the left.
    EXPECT_EQ(bar_.dial()->geometry(), QRect(310, 7, 74, 74));
    bar_.setModel(sampleModel());
    ui_test::settle();
    EXPECT_EQ(cell(QStringLiteral("exitCell"))->geometry(), QRect(0, 0, 44, 44));
    EXPECT_EQ(cell(QStringLiteral("exportCell"))->geometry().left(), 132);
    // Four 44 px cells come first, so the code starts at 176 and takes the 134 px left before the
    // dial at 310.
    EXPECT_EQ(cell(QStringLiteral("cubeCode"))->geometry(), QRect(176, 0, 134, 44));
    EXPECT_EQ(cell(QStringLiteral("helpCell"))->geometry(), QRect(266, 44, 44, 44));
    // Eight letters keep a square; nine widen the cell, and so do eight that a square would
    // have to cut inside the word.
    EXPECT_EQ(cell(QStringLiteral("tool0"))->width(), 44);
    EXPECT_GT(cell(QStringLiteral("tool1"))->width(), 44);
    // The label is shown whole, without an ellipsis or a line break, because the cell grew to fit
    // the word.
    EXPECT_EQ(cell(QStringLiteral("tool1"))->property("shownLabel").toString(),
              QStringLiteral("Ориентир"));
    EXPECT_GT(cell(QStringLiteral("tool3"))->width(), 44);
    EXPECT_EQ(cell(QStringLiteral("settingsCell"))->toolTip(), QStringLiteral("Settings"));
    EXPECT_TRUE(cell(QStringLiteral("tool0"))->toolTip().isEmpty());

    EXPECT_TRUE(ui_test::matchesGolden(bar_.grab().toImage(), "field_top_bar_two_rows", {8, 0.01}));
    ui_test::screenshot(&bar_, "field_top_bar_two_rows");
}

TEST_F(FieldTopBarTest, CompactBarIsOneRowWithoutDial) {
    FieldTopBarModel m = sampleModel();
    m.compact = true;
    m.gpsFactCube = true;
    m.cubeCode = "CQ03";
    bar_.setModel(std::move(m));
    ui_test::settle();
    EXPECT_EQ(bar_.height(), 48);
    EXPECT_FALSE(bar_.dial()->isVisible());
    // canExport is still true in this model, so it is the compact layout that leaves the cell out.
    EXPECT_EQ(ui_test::findByName<QWidget>(&bar_, QStringLiteral("exportCell")), nullptr);
    const QRect cube = cell(QStringLiteral("cubeCode"))->geometry();
    const QRect row = bar_.toolRow()->geometry();
    // A 44 px cell centred in the 48 px bar leaves 2 px above it. With no export cell, the code
    // begins after three cells, at 132.
    EXPECT_EQ(cube.top(), 2);
    EXPECT_EQ(cube.left(), 132);
    // The tool row gets twice the width of the code cell; the tolerance of 1 px allows for
    // rounding.
    EXPECT_NEAR(row.width(), 2 * cube.width(), 1);
    // QRect::right() is the last column inside the rectangle, so one more gives the first column
    // after it. The row and the settings cell touch without a gap.
    EXPECT_EQ(row.right() + 1, cell(QStringLiteral("settingsCell"))->geometry().left());
    EXPECT_TRUE(ui_test::matchesGolden(bar_.grab().toImage(), "field_top_bar_compact", {8, 0.01}));
    ui_test::screenshot(&bar_, "field_top_bar_compact");
}

TEST_F(FieldTopBarTest, OnlyEnabledCellsRunTheirActionOnce) {
    click(cell(QStringLiteral("backCell")));  // canBack is false
    click(cell(QStringLiteral("tool2")));     // disabled action
    click(cell(QStringLiteral("cubeCode")));  // not tappable
    EXPECT_TRUE(ran_.empty());

    click(cell(QStringLiteral("nextCell")));
    click(cell(QStringLiteral("tool1")));
    click(cell(QStringLiteral("helpCell")));
    // One entry for each click shows that no action ran twice and that the earlier clicks left
    // nothing behind.
    EXPECT_EQ(ran_, (std::vector<std::string>{"next", "landmark", "help"}));

    FieldTopBarModel m = sampleModel();
    m.cubeCodeTappable = true;
    bar_.setModel(std::move(m));
    click(cell(QStringLiteral("cubeCode")));
    EXPECT_EQ(ran_.back(), "cube");
}

TEST_F(FieldTopBarTest, DialFollowsItsNotifiersWithoutNewCells) {
    // The pointers are kept to show later that the cells are the same widgets, not new ones that
    // look alike.
    const std::vector<QWidget*> before = bar_.cellWidgets();
    // One pixel in from the dial's left edge at about half its height, where the ring crosses the
    // horizontal axis.
    const QPoint ringLeft = bar_.dial()->geometry().topLeft() + QPoint(1, 37);
    EXPECT_EQ(pixelAt(ringLeft), 0xFF43A047u);
    // Changes the notifier only, with no setModel call, so a red ring proves that the bar listens
    // to it.
    live_.set(false);
    ui_test::settle();
    EXPECT_EQ(pixelAt(ringLeft), 0xFFD32F2Fu);
    heading_.set(90.0);
    EXPECT_EQ(bar_.dial()->inputs().headingDeg, 90.0);
    EXPECT_EQ(bar_.cellWidgets(), before);

    // The field screen rebuilding the bar (a replay tick) reuses every cell.
    for (int tick = 0; tick < 3; ++tick) {
        FieldTopBarModel m = sampleModel();
        // A different label on each tick makes the model really change, so reuse cannot come from
        // equal models being skipped.
        m.actions[0].label = "Start " + std::to_string(tick);
        bar_.setModel(std::move(m));
    }
    ui_test::settle();
    EXPECT_EQ(bar_.cellWidgets(), before);
}

TEST_F(FieldTopBarTest, HeldPressIsALongPressAndAQuickClickATap) {
    CompassDial* dial = bar_.dial();
    const QPoint centre = dial->rect().center();
    QTest::mousePress(dial, Qt::LeftButton, {}, centre);
    // The long press is due at 400 ms: nothing may run at 399, and the next millisecond completes
    // it.
    timers_.advance(std::chrono::duration_cast<Duration>(399ms));
    EXPECT_TRUE(ran_.empty());
    timers_.advance(std::chrono::duration_cast<Duration>(1ms));
    QTest::mouseRelease(dial, Qt::LeftButton, {}, centre);
    // Checked after the release, so it also shows that letting go of a long press does not add a
    // tap.
    EXPECT_EQ(ran_, (std::vector<std::string>{"dialLong"}));

    QTest::mouseClick(dial, Qt::LeftButton, {}, centre);
    // Waits far beyond the 400 ms, so a timer left running after the quick click would add a
    // second "dialLong" and fail the check.
    timers_.advance(std::chrono::duration_cast<Duration>(1s));
    EXPECT_EQ(ran_, (std::vector<std::string>{"dialLong", "dialTap"}));

    // The desktop's long press: a right click.
    QTest::mouseClick(dial, Qt::RightButton, {}, centre);
    // No time is advanced here: the right click runs the long-press action at once.
    EXPECT_EQ(ran_.back(), "dialLong");
    EXPECT_EQ(ran_.size(), 3u);
}

TEST_F(FieldTopBarTest, TheWheelScrollsAnOverfullToolRow) {
    FieldTopBarModel m = sampleModel();
    // Twelve more tools on top of the sample's four need at least 16 * 44 = 704 px, more than the
    // whole 384 px bar.
    for (int i = 0; i < 12; ++i) {
        m.actions.push_back(
            {true, IconId::play, "Tool " + std::to_string(i), count("tool"), false});
    }
    bar_.setModel(std::move(m));
    ui_test::settle();
    QWidget* target = cell(QStringLiteral("tool0"));
    const QPoint at = target->rect().center();
    // An angle delta of -120 is one wheel notch down. The event goes to a cell inside the row, as
    // it would with the pointer over a tool, and the row still has to scroll.
    QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
    EXPECT_EQ(bar_.toolRowOffset(), 44);
    // One notch moves the row by one 44 px cell, so the first tool now lies just outside the bar's
    // left edge.
    EXPECT_EQ(target->mapTo(&bar_, QPoint(0, 0)).x(), -44);
    ui_test::screenshot(&bar_, "field_top_bar_scrolled");
}

// The dial alone, on the bar's surface.
QImage dialPicture(const CompassDialInputs& inputs) {
    QImage image(static_cast<int>(inputs.size), static_cast<int>(inputs.size),
                 QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so the area around the round dial must be filled before
    // anything is painted or compared.
    image.fill(QColor::fromRgba(0xFF1E2A24));
    QPainter painter(&image);
    paintCompassDial(painter, inputs);
    // Painting has to finish before the image is handed to the caller.
    painter.end();
    return image;
}

::testing::AssertionResult nearRgb(QRgb actual, QRgb expected) {
    const int d = std::max({std::abs(qRed(actual) - qRed(expected)),
                            std::abs(qGreen(actual) - qGreen(expected)),
                            std::abs(qBlue(actual) - qBlue(expected))});
    // The largest channel difference decides: D5302F against D32F2F differs by 2, 1 and 0 and
    // passes, while a difference of 3 in one channel fails.
    if (d <= 2) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << std::hex << actual << " is not " << expected;
}

// Whether `shown` is `label` cut only between words: its first words, whole, the last of them
// followed by "…" when the label goes on.
::testing::AssertionResult topBarCutAtWords(const QString& label, const QString& shown) {
    const QString ellipsis = QStringLiteral("\u2026");
    const QStringList full = label.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString text = QString(shown).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const bool cut = text.endsWith(ellipsis);
    if (cut) {
        text.chop(ellipsis.size());
    }
    const QStringList words = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // For "Finish the search for every landmark on this map", "Finish the\nsearch…" gives three
    // whole words out of nine and passes. "Finish the sea…" fails because "sea" is not the third
    // word, and "Finish the" fails because words are missing without an ellipsis. A lone "…" fails
    // too, as does an ellipsis after the full label.
    if (words.size() <= full.size() && words == full.mid(0, words.size()) &&
        (cut ? !words.isEmpty() && words.size() < full.size() : words.size() == full.size())) {
        return ::testing::AssertionSuccess();
    }
    // Line breaks are printed as "|", which keeps the message on one line and shows where the
    // label was broken.
    return ::testing::AssertionFailure()
           << "\"" << label.toStdString() << "\" shown as \""
           << QString(shown).replace(QLatin1Char('\n'), QLatin1Char('|')).toStdString() << "\"";
}

// Every command label of the field screen, in both languages, on the narrowest bar the cell
// sizes are given for and on a desktop window's: each shows whole, in at most two lines broken
// between words, or shortened after a whole word with "…".
TEST_F(FieldTopBarTest, CommandLabelsBreakOnlyBetweenWords) {
    const char* const labels[] = {
        "Brownian",        "Landmark",
        "Landmarks",       "Ориентиры",
        "Ориентир",        "Подсмотреть",
        "Продолжить",      "Next point",
        "Следующая точка", "Категория",
        "Выбранные",       "Pivot",
        "Точка вращения",  "Повернуть",
        "Rotate left",     "Вращать влево",
        "Вращать вправо",  "Map while running",
        "Карта на бегу",   "Hide map",
        "Спрятать карту",  "Показать карту",
        "Set course",      "Считать GPS",
        "Запомнить",       "Радиус",
        "Другие",          "Save server",
        "На сервер",       "Finish search",
        "Play:track",      "Play:трек",
        "Angle = 15deg",   "Угол = 15°",
        "Sync px",         "Start from",
        "GPS fit",         "Map-plan",
        "GPS-fact",        "Waypoint",
        "Memorial",        "I don't know",
        "Я не знаю",       "Finish the search for every landmark on this map"};
    FieldTopBarModel m = sampleModel();
    m.actions.clear();
    for (const char* label : labels) {
        m.actions.push_back({true, IconId::add, label, count(label), false});
    }
    // Passed as a copy, not moved, because m is changed and used again after the loop.
    bar_.setModel(m);
    // The model is set once and only the width changes, so the second pass also checks that labels
    // are laid out again on a resize.
    for (const int width : {384, 1280}) {
        bar_.resize(width, bar_.height());
        ui_test::settle();
        int seen = 0;
        for (std::size_t i = 0; i < std::size(labels); ++i) {
            // Tools are numbered in the order of the actions, so tool i belongs to labels[i].
            QWidget* tool = cell(QStringLiteral("tool%1").arg(i));
            ASSERT_NE(tool, nullptr);
            const QString shown = tool->property("shownLabel").toString();
            EXPECT_TRUE(topBarCutAtWords(QString::fromUtf8(labels[i]), shown)) << width;
            EXPECT_LE(shown.count(QLatin1Char('\n')), 1) << labels[i];
            ++seen;
        }
        EXPECT_EQ(seen, static_cast<int>(std::size(labels)));
    }
    // A break written into a label stays where it is written.
    m.actions = {{true, IconId::timeline, "Show\u2022\nmap", count("show"), false}};
    bar_.setModel(m);
    ui_test::settle();
    EXPECT_EQ(cell(QStringLiteral("tool0"))->property("shownLabel").toString(),
              QString::fromUtf8("Show\u2022\nmap"));
    ui_test::screenshot(&bar_, "field_top_bar_word_labels");
}

TEST(CompassDialPaintTest, GoldenDialsAndTheNeedleColours) {
    // With no heading the needle points straight up, so on a 74 px dial both halves lie on the
    // vertical line through x = 37.
    const QImage still = dialPicture({std::nullopt, 74, 0xFF43A047, std::nullopt});
    EXPECT_TRUE(nearRgb(still.pixel(37, 20), 0xFFD32F2F));  // north half above the centre
    EXPECT_TRUE(nearRgb(still.pixel(37, 55), 0xFFBDBDBD));  // south half below
    EXPECT_TRUE(nearRgb(still.pixel(15, 37), 0xFFFFFFFF));  // face, left of the needle
    EXPECT_TRUE(nearRgb(still.pixel(1, 37), 0xFF43A047));   // ring
    EXPECT_TRUE(ui_test::matchesGolden(still, "compass_dial_still", {8, 0.01}));

    // A heading of 90 turns the needle a quarter to the right, so the samples move from the
    // vertical axis to the horizontal one through y = 37.
    const QImage turned = dialPicture({90.0, 74, 0xFFD32F2F, 30.0});
    EXPECT_TRUE(nearRgb(turned.pixel(55, 37), 0xFFD32F2F));  // north now points east
    EXPECT_TRUE(nearRgb(turned.pixel(20, 37), 0xFFBDBDBD));
    EXPECT_TRUE(ui_test::matchesGolden(turned, "compass_dial_turned", {8, 0.01}));

    // The size the dial has in a window 1000 px wide.
    const QImage large = dialPicture({45.0, 104, 0xFF43A047, -20.0});
    // This size has no golden image; the test asks only that the picture was saved, which a
    // non-empty result shows.
    EXPECT_FALSE(
        ui_test::saveScreenshot(large, KORVALT_SCREENSHOT_DIR, QStringLiteral("compass_dial_large"))
            .empty());
    ui_test::saveScreenshot(still, KORVALT_SCREENSHOT_DIR, QStringLiteral("compass_dial_still"));
    ui_test::saveScreenshot(turned, KORVALT_SCREENSHOT_DIR, QStringLiteral("compass_dial_turned"));
}

}  // namespace
}  // namespace korvalt
