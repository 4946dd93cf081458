/*
 * Hosts each practice stage in a real window and drives it through three states: idle, running and
 * done. A tap travels from a cell button to the stage's callback, which logs it, changes the
 * session and calls rebuild(); the test then reads labels, properties or pixels from the rebuilt
 * stage. The stages read the session but don't notice changes by themselves, so each change made
 * directly by a test is followed by a rebuild. Sessions use seeded generators and the countdown
 * uses fake timers, which makes the runs repeatable. The painters are also checked on their own,
 * against golden images and with empty boxes.
 */
#include "app/views/lite_stages.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/tests/support/ui_test_harness.h"
#include "app/view_models/lite_stage_models.h"
#include "app/views/lite_stage_painters.h"
#include "app/views/mini_map_painter.h"
#include "app/views/overlay_host.h"
#include "base/seams/random_generator.h"
#include "base/seams/timers.h"

namespace korvalt {
namespace {

using std::chrono::milliseconds;

// The same seed gives the same paths and cells on each run, which the checks on particular cells
// rely on.
std::unique_ptr<RandomGenerator> seeded(std::uint64_t seed) {
    return std::make_unique<SeededRandomGenerator>(seed);
}

// A host window the stage fills, and the fake timers the CQ04 countdown runs on. The actions
// record their calls and, like the field screen, change the session and rebuild the stage.
class LiteStagesTest : public ::testing::Test {
  protected:
    // The host is shown before a stage is added, because isVisible() is true only when the
    // ancestors are visible too. Zero margins let the stage fill the window.
    LiteStagesTest() {
        host_.setLayout(new QVBoxLayout);
        host_.layout()->setContentsMargins(0, 0, 0, 0);
        host_.resize(480, 600);
        host_.show();
    }

    // Adding the stage to the layout makes host_ its parent and therefore its owner, so tests
    // don't delete it themselves unless they are testing its removal.
    void put(QWidget* stage) {
        host_.layout()->addWidget(stage);
        ui_test::settle();
    }

    // A missing label and a hidden one both give an empty string, so a mistyped name looks the
    // same as hidden text.
    QString text(const QString& name) {
        auto* l = ui_test::findByName<QLabel>(&host_, name);
        return l != nullptr && l->isVisible() ? l->text() : QString();
    }

    bool visible(const QString& name) {
        auto* w = ui_test::findByName<QWidget>(&host_, name);
        return w != nullptr && w->isVisible();
    }

    // Builds names such as "cq04Cell7". The index runs row by row over the grid's 16 cells, 0 to
    // 15.
    QAbstractButton* cell(const QString& prefix, int i) {
        return ui_test::findByName<QAbstractButton>(&host_,
                                                    prefix + QStringLiteral("Cell%1").arg(i));
    }

    void click(QWidget* w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton);
        ui_test::settle();
    }
    void click(const QString& name) { click(ui_test::findByName<QWidget>(&host_, name)); }

    void shot(const QString& name) { ui_test::screenshot(&host_, name); }

    // Declared before host_ and so destroyed after it: a stage still owned by the host can reach
    // its timers while it is being torn down.
    FakeTimers timers_;
    QWidget host_;
    std::vector<std::string> calls_;
};

class Cq04Fixture : public LiteStagesTest {
  protected:
    // A null session gives the idle view. For a running view, bring session_ into the wanted phase
    // first, because the stage is built from its state at this point.
    void make(const CorridorMemoryLiteSession* session) {
        Cq04CorridorStageInputs in;
        in.session = session;
        in.onTapCell = [this](int index) {
            calls_.push_back("cell " + std::to_string(index));
            session_.tap(index);
            // This runs inside the click of a cell button, so rebuild() has to update the cells in
            // place instead of deleting the one that is still handling its click.
            stage_->rebuild();
        };
        in.onCheck = [this] { calls_.push_back("check"); };
        auto* footer = new QLabel(QStringLiteral("CQ04 · 3/9"));
        footer->setObjectName(QStringLiteral("footer"));
        in.footer = footer;
        stage_ = new Cq04CorridorStage(std::move(in), timers_);
        put(stage_);
    }
    void rebuild() {
        stage_->rebuild();
        ui_test::settle();
    }

    // The tap callback changes this session even when make() was given a null one.
    CorridorMemoryLiteSession session_{seeded(1)};
    Cq04CorridorStage* stage_ = nullptr;
};

TEST_F(Cq04Fixture, WithoutASessionOnlyTitleHintAndFooter) {
    make(nullptr);
    EXPECT_EQ(text("cq04Title"), QStringLiteral("Corridor memory"));
    EXPECT_EQ(text("cq04Hint"), QStringLiteral("Start — show corridor (map-free practice)"));
    EXPECT_FALSE(visible("cq04Status"));
    EXPECT_FALSE(visible("cq04Grid"));
    EXPECT_TRUE(visible("footer"));
    // An idle stage must not leave a countdown tick scheduled.
    EXPECT_EQ(timers_.pending(), 0u);
    shot(QStringLiteral("cq04_idle"));
}

TEST_F(Cq04Fixture, MemorisePhaseCountsDownAndTakesNoTaps) {
    session_.startLeg();
    make(&session_);
    EXPECT_EQ(text("cq04Status"), QStringLiteral("Memorize path · 4 s · leg 1/3"));
    // The label rounds up to whole seconds: 3950 ms reads "4 s", and after one more second 2950 ms
    // reads "3 s".
    EXPECT_EQ(stage_->remainingMs(), 3950);
    // The path is numbered in order on blue cells.
    for (std::size_t i = 0; i < session_.path().size(); ++i) {
        EXPECT_EQ(cell(QStringLiteral("cq04"), session_.path()[i])->text(), QString::number(i + 1));
    }
    shot(QStringLiteral("cq04_memorise"));
    // The session is still in its memorise phase, so even a cell on the path must not reach the
    // callback.
    click(cell(QStringLiteral("cq04"), session_.path()[0]));
    EXPECT_TRUE(calls_.empty());
    EXPECT_FALSE(visible("cq04Check"));
    timers_.advance(milliseconds(1000));
    EXPECT_EQ(text("cq04Status"), QStringLiteral("Memorize path · 3 s · leg 1/3"));
    // Advances well past the end: the countdown must stop at 0 instead of going negative, and must
    // not schedule another tick.
    timers_.advance(milliseconds(5000));
    EXPECT_EQ(text("cq04Status"), QStringLiteral("Memorize path · 0 s · leg 1/3"));
    EXPECT_EQ(timers_.pending(), 0u);
}

TEST_F(Cq04Fixture, ReproduceNumbersTapsInOrderInPlace) {
    session_.startLeg();
    session_.beginReproduce();
    make(&session_);
    EXPECT_EQ(text("cq04Status"), QStringLiteral("Reproduce in order · Check"));
    // Kept to prove that the rebuild after each tap reuses the same button object.
    QAbstractButton* seven = cell(QStringLiteral("cq04"), 7);
    // Cell 7 is tapped twice. The stage forwards all four taps, but the session numbers only three
    // cells: 6 gets 1, 7 gets 2, 11 gets 3, and the repeat changes nothing.
    for (int i : {6, 7, 11, 7}) {
        click(cell(QStringLiteral("cq04"), i));
    }
    EXPECT_EQ(calls_, (std::vector<std::string>{"cell 6", "cell 7", "cell 11", "cell 7"}));
    EXPECT_EQ(cell(QStringLiteral("cq04"), 7), seven);
    QStringList labels;
    for (int i = 0; i < 16; ++i) {
        labels << cell(QStringLiteral("cq04"), i)->text();
    }
    EXPECT_EQ(labels.join(QLatin1Char(',')), QStringLiteral(",,,,,,1,2,,,,3,,,,"));
    shot(QStringLiteral("cq04_reproduce"));
    click(QStringLiteral("cq04Check"));
    EXPECT_EQ(calls_.back(), "check");

    session_.stop();
    rebuild();
    // The check callback only logs the call and submits nothing, so both counters are still 0.
    EXPECT_EQ(text("cq04Done"), QStringLiteral("Done · legs 0 · errors 0\nNext"));
    EXPECT_FALSE(visible("cq04Status"));
    shot(QStringLiteral("cq04_done"));
}

TEST_F(Cq04Fixture, ATappedCellFadesToBlue) {
    session_.startLeg();
    session_.beginReproduce();
    make(&session_);
    // A static switch shared by all tests. It is turned off again at the end, and the comparisons
    // in between are non-fatal so that this line is reached even when one fails.
    OverlayHost::setAnimationsEnabled(true);
    click(cell(QStringLiteral("cq04"), 5));
    // Grabs the cell anew on each call, because an image taken earlier would not follow the fade.
    const auto corner = [this] {
        return cell(QStringLiteral("cq04"), 5)->grab().toImage().pixelColor(12, 12);
    };
    EXPECT_NE(corner(), QColor(0x1E, 0x88, 0xE5));
    // Real time is needed here, since the fade doesn't run on the fake timers. The wait has to
    // outlast the fade.
    QTest::qWait(300);
    EXPECT_EQ(corner(), QColor(0x1E, 0x88, 0xE5));
    OverlayHost::setAnimationsEnabled(false);
}

TEST_F(Cq04Fixture, ATickAfterTheStageIsGoneDoesNothing) {
    session_.startLeg();
    make(&session_);
    // Proves that a tick is really waiting; without one, the rest of the test would pass
    // trivially.
    ASSERT_EQ(timers_.pending(), 1u);
    delete stage_;
    stage_ = nullptr;
    // The deleted stage must neither be touched by the tick nor leave a new one behind.
    timers_.advance(milliseconds(500));
    EXPECT_EQ(timers_.pending(), 0u);
}

TEST_F(LiteStagesTest, Cq05MarksCellsAndKeepsEveryOtherCellFromRoundToRound) {
    OddZoomLiteSession session(seeded(21));
    // Declared before the callback that captures it by reference. It is assigned before any click
    // can run that callback.
    Cq05OddZoomStage* stage = nullptr;
    Cq05OddZoomStageInputs in;
    in.session = &session;
    in.onTapCell = [&](int index) {
        calls_.push_back("cell " + std::to_string(index));
        session.tap(index);
        stage->rebuild();
    };
    in.onCheck = [&] { calls_.push_back("check"); };
    stage = new Cq05OddZoomStage(std::move(in));
    put(stage);
    EXPECT_EQ(text("cq05Hint"), QStringLiteral("Start — grid with zoomed cells"));
    shot(QStringLiteral("cq05_idle"));

    session.startRound();
    stage->rebuild();
    ui_test::settle();
    EXPECT_EQ(text("cq05Status"), QStringLiteral("Mark zoomed cells · round 1/3"));
    int marked = 0;
    // Finds the first cell that is not zoomed, so that marking it is a mistake: flags true, true,
    // false give 2. The loop has no bound and needs such a cell to exist; the neighbour used below
    // also needs it not to be the last one.
    while (session.odd()[static_cast<std::size_t>(marked)]) {
        ++marked;
    }
    click(cell(QStringLiteral("cq05"), marked));
    EXPECT_EQ(calls_, std::vector<std::string>{"cell " + std::to_string(marked)});
    for (int i = 0; i < 16; ++i) {
        const auto* c = cell(QStringLiteral("cq05"), i);
        EXPECT_EQ(c->property("marked").toBool(), i == marked) << i;
        EXPECT_EQ(c->property("zoom").toDouble(), session.odd()[i] ? 1.55 : 1.0) << i;
    }
    // The amber outline runs round the whole marked cell.
    const QImage markedCell = cell(QStringLiteral("cq05"), marked)->grab().toImage();
    // The neighbour may itself be zoomed, which doesn't matter because only the outline is
    // compared.
    const QImage plainCell = cell(QStringLiteral("cq05"), marked + 1)->grab().toImage();
    for (const QPoint at :
         {QPoint(1, markedCell.height() / 2), QPoint(markedCell.width() / 2, 1)}) {
        EXPECT_EQ(markedCell.pixelColor(at), QColor(0xFF, 0xC1, 0x07));
        EXPECT_NE(plainCell.pixelColor(at), QColor(0xFF, 0xC1, 0x07));
    }
    ASSERT_TRUE(visible("cq05Check"));
    click(QStringLiteral("cq05Check"));
    EXPECT_EQ(calls_.back(), "check");
    shot(QStringLiteral("cq05_running"));

    std::vector<QImage> first;
    for (int i = 0; i < 16; ++i) {
        first.push_back(cell(QStringLiteral("cq05"), i)->grab().toImage());
    }
    // A copy, because the failed submit below deals new flags.
    const std::vector<bool> firstOdd = session.odd();
    ASSERT_FALSE(session.submit());  // the extra mark fails the round
    stage->rebuild();
    ui_test::settle();
    int compared = 0;
    for (int i = 0; i < 16; ++i) {
        const QImage now = cell(QStringLiteral("cq05"), i)->grab().toImage();
        // There are three cases. A cell that is plain in both rounds and unmarked must be
        // pixel-identical; one whose flag flipped, or which carried the mark, must differ; one
        // zoomed in both rounds is left out, since its picture may or may not change.
        const bool changed = firstOdd[i] || session.odd()[i] || i == marked;
        if (!changed) {
            EXPECT_EQ(now, first[static_cast<std::size_t>(i)]) << "cell " << i;
            ++compared;
        } else if (firstOdd[i] != session.odd()[i] || i == marked) {
            EXPECT_NE(now, first[static_cast<std::size_t>(i)]) << "cell " << i;
        }
    }
    // Keeps the loop from passing without having compared enough unchanged cells.
    EXPECT_GE(compared, 8);

    session.stop();
    stage->rebuild();
    ui_test::settle();
    EXPECT_EQ(text("cq05Done"), QStringLiteral("Done · errors 1\nNext"));
    shot(QStringLiteral("cq05_done"));
}

TEST_F(LiteStagesTest, Cq06ShowsTheSampleAndTapsAreAnswers) {
    FragmentMatchLiteSession session(seeded(8));
    Cq06MatchStage* stage = nullptr;
    Cq06MatchStageInputs in;
    in.session = &session;
    in.isRussian = true;
    in.onTapCell = [&](int index) {
        calls_.push_back("cell " + std::to_string(index));
        // A tap is the answer itself here, so there is no separate check step.
        session.pick(index);
        stage->rebuild();
    };
    stage = new Cq06MatchStage(std::move(in));
    put(stage);
    EXPECT_EQ(text("cq06Title"), QStringLiteral("Сопоставь фрагмент"));
    EXPECT_EQ(text("cq06Hint"), QStringLiteral("Start — серия сопоставлений"));
    shot(QStringLiteral("cq06_idle"));

    session.startSeries();
    stage->rebuild();
    ui_test::settle();
    EXPECT_EQ(text("cq06Status"), QStringLiteral("Укажите клетку-источник · 1/6 · ошибки 0"));
    EXPECT_EQ(text("cq06SampleLabel"), QStringLiteral("Образец: "));
    shot(QStringLiteral("cq06_running"));
    // The neighbour of the right cell, wrapping from 15 to 0.
    const int wrong = (session.answerCell() + 1) % 16;
    click(cell(QStringLiteral("cq06"), wrong));
    // The answer is read again after the wrong pick. Two picks move the counter only from 1/6 to
    // 2/6, so the wrong one adds an error without moving on.
    click(cell(QStringLiteral("cq06"), session.answerCell()));
    EXPECT_EQ(calls_.size(), 2u);
    EXPECT_EQ(calls_.front(), "cell " + std::to_string(wrong));
    EXPECT_EQ(text("cq06Status"), QStringLiteral("Укажите клетку-источник · 2/6 · ошибки 1"));
    EXPECT_FALSE(ui_test::findByName<QWidget>(&host_, QStringLiteral("cq06Check")));

    session.stop();
    stage->rebuild();
    ui_test::settle();
    EXPECT_EQ(text("cq06Done"), QStringLiteral("Готово · 1/6 · ошибки 1\nNext"));
    shot(QStringLiteral("cq06_done"));
}

// Goldens ---------------------------------------------------------------------------------

QImage canvas(int side, QRgb ground) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor::fromRgba(ground));
    return image;
}

QImage miniMap(int seed) {
    QImage image = canvas(56, kLiteMiniMapTile);
    QPainter p(&image);
    MiniMapPainter::paint(p, {seed, QRectF(0, 0, 56, 56)});
    return image;
}

// Draws the sample centred on a square as large as the painter's own extent, with a fixed hue, so
// that only scale and rotation vary between calls.
QImage sample(double scale, int rotationDeg) {
    const int side = static_cast<int>(MatchSamplePainter::extent());
    QImage image = canvas(side, 0xFF121212);
    QPainter p(&image);
    MatchSamplePainter::paint(
        p, {QPointF(side / 2.0, side / 2.0), liteHueColor(188), scale, rotationDeg});
    return image;
}

TEST(LitePaintersTest, MiniMapsAndSampleMatchTheirGoldens) {
    EXPECT_TRUE(ui_test::matchesGolden(miniMap(0), "mini_map_seed_0", {2, 0.002}));
    EXPECT_TRUE(ui_test::matchesGolden(miniMap(17), "mini_map_seed_17", {2, 0.002}));
    // Different seeds must differ and equal seeds must agree, so the picture depends on the seed
    // and on nothing random.
    EXPECT_NE(miniMap(0), miniMap(17));
    EXPECT_EQ(miniMap(17), miniMap(17));

    EXPECT_TRUE(ui_test::matchesGolden(sample(1.9, 90), "match_sample_1_9_90", {2, 0.002}));
    // The sample never grows beyond 1.6 and never shrinks below 1.0.
    EXPECT_EQ(sample(1.9, 90), sample(1.6, 90));
    EXPECT_EQ(sample(0.5, 0), sample(1.0, 0));
    // Shows that rotation reaches the picture, so the equalities above don't come from ignored
    // arguments.
    EXPECT_NE(sample(1.6, 90), sample(1.6, 0));
}

TEST(LitePaintersTest, DegenerateBoxesPaintNothing) {
    QImage image = canvas(16, 0xFF000000);
    // QImage shares its pixels until one copy is written to, so this keeps the state from before
    // painting.
    const QImage before = image;
    QPainter p(&image);
    MiniMapPainter::paint(p, {5, QRectF()});
    // A negative width and a zero height, next to the null rectangle above.
    LiteCellPainter::paint(p, {QRectF(4, 4, -3, 0), LiteCellStyle::oddZoom, LiteCell{}, {}, {}});
    p.end();
    EXPECT_EQ(image, before);
}

}  // namespace
}  // namespace korvalt
