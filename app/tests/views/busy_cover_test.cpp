#include "app/views/busy_cover.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "app/tests/support/ui_test_harness.h"

namespace korvalt {
namespace {

// A screen that handles the zoom keys wherever its focus is, as the field screen does.
class ZoomKeysScreen : public QWidget {
  public:
    int zoomKeys = 0;

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        const bool zoom = (event->modifiers() & Qt::ControlModifier) &&
                          (event->key() == Qt::Key_Equal || event->key() == Qt::Key_Plus ||
                           event->key() == Qt::Key_Minus);
        if (zoom) {
            ++zoomKeys;
            return;
        }
        QWidget::keyPressEvent(event);
    }
};

// A window with a button, and the cover over it.
class BusyCoverTest : public ::testing::Test {
  protected:
    BusyCoverTest() {
        window_.resize(640, 480);
        button_ = new QPushButton(QStringLiteral("Continue"), &window_);
        button_->setGeometry(20, 20, 160, 40);
        cover_ = new BusyCover(&window_);
        // Counted paints here are the steps' own: the bar never starts running for a step that
        // a loaded machine shows late.
        cover_->setLongestStandstill(3'600'000);
        window_.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window_));
        button_->setFocus();
        ui_test::settle();
    }

    // The widget a real press at the button's middle reaches.
    QWidget* underButton() const { return window_.childAt(button_->geometry().center()); }

    ZoomKeysScreen window_;
    QPushButton* button_;
    BusyCover* cover_;
};

TEST_F(BusyCoverTest, ItTakesThePointerAndTheKeysUntilReleased) {
    QSignalSpy clicks(button_, &QPushButton::clicked);
    EXPECT_FALSE(cover_->isVisible());
    cover_->showWork(QStringLiteral("Importing the package…"), std::nullopt);
    ui_test::settle();
    ASSERT_TRUE(cover_->isVisible());
    ASSERT_EQ(underButton(), cover_);
    QTest::mouseClick(cover_, Qt::LeftButton, {}, button_->geometry().center());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ui_test::settle();
    // Keys the screen beneath handles, as the keyboard delivers them to the window.
    for (const Qt::Key key : {Qt::Key_Equal, Qt::Key_Plus, Qt::Key_Minus}) {
        QTest::keyClick(window_.windowHandle(), key, Qt::ControlModifier);
    }
    ui_test::settle();
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_EQ(window_.zoomKeys, 0) << "keys went through the cover to the screen beneath";
    EXPECT_EQ(QApplication::focusWidget(), cover_);
    EXPECT_EQ(cover_->cursor().shape(), Qt::BusyCursor);

    // A child made while the cover is up lies beneath it too.
    auto* late = new QPushButton(QStringLiteral("Late"), &window_);
    late->setGeometry(300, 300, 100, 40);
    late->show();
    ui_test::settle();
    EXPECT_EQ(window_.childAt(late->geometry().center()), cover_);

    cover_->release(&window_);
    ui_test::settle();
    EXPECT_FALSE(cover_->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), button_) << "the keyboard went back to its owner";
    QTest::mouseClick(button_, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
    QTest::keyClick(window_.windowHandle(), Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_EQ(window_.zoomKeys, 1) << "the screen's own keys are back once the cover is down";
}

// The place kept open (the field screen's Exit) takes a click that begins and ends on it; a
// press that began elsewhere on the cover and was let go over it, or one that began on it and
// was let go elsewhere, is no click on it.
TEST_F(BusyCoverTest, OnlyAPressBegunAndEndedOnThePlaceKeptOpenIsTaken) {
    const QRect open(200, 20, 80, 40);
    int taken = 0;
    cover_->keepOpen([&] { return open; }, [&] { ++taken; });
    cover_->showWork(QStringLiteral("Exporting…"), std::nullopt);
    ui_test::settle();
    const QPoint inside = open.center();
    const QPoint outside(400, 300);
    struct Press {
        const char* what;
        QPoint down;
        QPoint up;
        int taken;
    };
    const Press presses[] = {
        {"begun elsewhere, let go on it", outside, inside, 0},
        {"begun on it, let go elsewhere", inside, outside, 0},
        {"begun and let go on it", inside, inside, 1},
    };
    for (const Press& press : presses) {
        SCOPED_TRACE(press.what);
        taken = 0;
        QTest::mousePress(cover_, Qt::LeftButton, {}, press.down);
        QTest::mouseMove(cover_, press.up);
        QTest::mouseRelease(cover_, Qt::LeftButton, {}, press.up);
        ui_test::settle();
        EXPECT_EQ(taken, press.taken);
    }
}

TEST_F(BusyCoverTest, ItFollowsItsWidgetsSizeAndKeepsTheCardInTheMiddle) {
    cover_->showWork(QStringLiteral("Opening the session…"), BusySteps{1, 4});
    ui_test::settle();
    for (const QSize size : {QSize(1280, 690), QSize(1400, 900), QSize(360, 300)}) {
        SCOPED_TRACE(size.width());
        window_.resize(size);
        ui_test::settle();
        EXPECT_EQ(cover_->geometry(), window_.rect());
        const auto* card = ui_test::findByName<QWidget>(cover_, QStringLiteral("busyCoverCard"));
        ASSERT_NE(card, nullptr);
        EXPECT_TRUE(cover_->rect().contains(card->geometry()));
        EXPECT_LE(std::abs(card->geometry().center().x() - cover_->rect().center().x()), 1);
        EXPECT_LE(std::abs(card->geometry().center().y() - cover_->rect().center().y()), 1);
    }
}

TEST_F(BusyCoverTest, ItsTextIsWholeAndItsBarCountsKnownSteps) {
    const auto* text = ui_test::findByName<QLabel>(cover_, QStringLiteral("busyCoverText"));
    const auto* bar = ui_test::findByName<QProgressBar>(cover_, QStringLiteral("busyCoverBar"));
    ASSERT_NE(text, nullptr);
    ASSERT_NE(bar, nullptr);
    cover_->showWork(QStringLiteral("Saving…"), std::nullopt);
    EXPECT_EQ(cover_->text(), QStringLiteral("Saving…"));
    EXPECT_EQ(bar->maximum(), 0) << "no steps known: a bar without an end";
    EXPECT_FALSE(cover_->shownSteps());

    cover_->showWork(QStringLiteral("Saving…"), BusySteps{0, 5});
    EXPECT_EQ(bar->maximum(), 0) << "an empty bar standing still looks stuck";

    cover_->showWork(QString::fromUtf8("Чтение сохранённой сессии…"), BusySteps{2, 5});
    EXPECT_EQ(bar->maximum(), 5);
    EXPECT_EQ(bar->value(), 2);
    EXPECT_EQ(cover_->shownSteps(), (BusySteps{2, 5}));
    // The longest text at the narrowest window still shows whole, on as many lines as it needs.
    window_.resize(320, 400);
    ui_test::settle();
    EXPECT_GE(text->height(), text->heightForWidth(text->width()));
    EXPECT_TRUE(cover_->rect().contains(text->parentWidget()->geometry()));
}

// A step that takes long (a write in one piece) never leaves the bar standing still: past the
// longest standstill the bar runs without an end, and the next step shows as a count again.
TEST_F(BusyCoverTest, ABarOfStepsThatStandsStillTooLongRunsUntilTheNextStep) {
    const auto* bar = ui_test::findByName<QProgressBar>(cover_, QStringLiteral("busyCoverBar"));
    ASSERT_NE(bar, nullptr);
    cover_->setLongestStandstill(50);
    cover_->showWork(QStringLiteral("Exporting…"), BusySteps{1, 4});
    EXPECT_FALSE(cover_->barRuns());
    EXPECT_EQ(bar->value(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cover_->barRuns(); }, 10'000))
        << "the bar stood still at 1 of 4 with no step coming";
    EXPECT_EQ(bar->maximum(), 0);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !cover_->holdingSteps(); }));
    cover_->showWork(QStringLiteral("Exporting…"), BusySteps{2, 4});
    EXPECT_FALSE(cover_->barRuns()) << "the next step did not show as a count";
    EXPECT_EQ(bar->maximum(), 4);
    EXPECT_EQ(bar->value(), 2);
}

// Counts the times it is painted: a stand-in for a costly screen beneath the cover.
class PaintCounter : public QWidget {
  public:
    using QWidget::QWidget;
    int paints = 0;

  protected:
    void paintEvent(QPaintEvent* event) override {
        (void)event;
        ++paints;
        QPainter(this).fillRect(rect(), QColor(0x40, 0x70, 0x50));
    }
};

// Counts the paints of one widget from outside.
class PaintSpy : public QObject {
  public:
    explicit PaintSpy(QWidget* watched) { watched->installEventFilter(this); }
    int paints = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return QObject::eventFilter(watched, event);
    }
};

// A long work announces its steps many times a second: each repaints the bar on the card and
// nothing beneath the cover, and a burst of them between two frames is shown once, the last
// one winning.
TEST_F(BusyCoverTest, ItsStepsRepaintTheBarAloneAtMostOnceAFrame) {
    auto* beneath = new PaintCounter(&window_);
    beneath->setGeometry(window_.rect());
    beneath->lower();
    beneath->show();
    const QString text = QStringLiteral("Saving…");
    cover_->showWork(text, std::nullopt);
    ui_test::settle();
    auto* bar = ui_test::findByName<QProgressBar>(cover_, QStringLiteral("busyCoverBar"));
    ASSERT_NE(bar, nullptr);
    PaintSpy barPaints(bar);
    PaintSpy coverPaints(cover_);
    beneath->paints = 0;

    for (int done = 1; done <= 5; ++done) {
        SCOPED_TRACE(done);
        cover_->showWork(text, BusySteps{done, 6});
        ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() == done; }));
        ui_test::settle();
    }
    EXPECT_EQ(beneath->paints, 0) << "a step repainted the screen beneath the cover";
    EXPECT_EQ(coverPaints.paints, 0) << "a step repainted the whole cover";
    EXPECT_GE(barPaints.paints, 5) << "the bar did not show the steps";

    // A burst between two frames: the first step shows at once, the rest wait for the next
    // frame, where only the last is shown.
    barPaints.paints = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cover_->holdingSteps(); }));
    for (int done = 1; done < 50; ++done) {
        cover_->showWork(text, BusySteps{done, 50});
    }
    EXPECT_EQ(bar->value(), 1) << "each step of the burst was shown";
    EXPECT_EQ(cover_->shownSteps(), (BusySteps{49, 50})) << "the cover lost the last step";
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() == 49; }));
    ui_test::settle();
    EXPECT_LE(barPaints.paints, 2);
    EXPECT_EQ(beneath->paints, 0);

    // Taking the cover down and the next work repaint beneath it again, as they must.
    cover_->release(&window_);
    ui_test::settle();
    EXPECT_GT(beneath->paints, 0);
    EXPECT_FALSE(bar->isVisible());
}

// A step is announced from inside the covered work's turn, often while the screen beneath still
// waits for a repaint its work asked for (the map a restore has just changed). Painting there
// would run that whole repaint before the work can go on: the step is painted with the next
// frame, and the screen beneath keeps its place in line.
TEST_F(BusyCoverTest, AStepPaintsNothingInTheWorksOwnTurn) {
    auto* beneath = new PaintCounter(&window_);
    beneath->setGeometry(window_.rect());
    beneath->lower();
    beneath->show();
    const QString text = QStringLiteral("Reading the saved session…");
    cover_->showWork(text, std::nullopt);
    ui_test::settle();
    auto* bar = ui_test::findByName<QProgressBar>(cover_, QStringLiteral("busyCoverBar"));
    ASSERT_NE(bar, nullptr);
    PaintSpy barPaints(bar);

    for (const BusySteps steps : {BusySteps{1, 4}, BusySteps{2, 4}}) {
        SCOPED_TRACE(steps.done);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !cover_->holdingSteps(); }));
        barPaints.paints = 0;
        beneath->paints = 0;
        beneath->update();
        cover_->showWork(text, steps);
        EXPECT_EQ(bar->value(), steps.done) << "the step was not taken";
        EXPECT_EQ(beneath->paints, 0) << "the step painted the waiting screen beneath in its turn";
        EXPECT_EQ(barPaints.paints, 0) << "the step painted the bar in its turn";
        ASSERT_TRUE(QTest::qWaitFor([&] { return barPaints.paints > 0; }))
            << "the step was never painted";
    }
}

}  // namespace
}  // namespace korvalt
