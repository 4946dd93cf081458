/*
 * Drives a map-click session through authoring, sealing, running and done, and checks the texts,
 * buttons and cell colours its stage model derives in each phase. The calls must follow that
 * order: targets are added after beginAuthor(), sealPack() comes before startRun(), and the taps
 * end the run. A fake clock stands in for time, so the score is exact. The later tests check how
 * map coordinates become cells on the 6 by 6 grid and back to cell centres.
 */
#include "app/view_models/cq07_stage_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>

namespace korvalt {
namespace {

// A session in the author phase with `targets` targets on the centres of cells 0, 1, 2, ...
MapClickSession authoring(const Clock& clock, int targets) {
    // The session works with the caller's clock, which a test may advance later, so the clock has
    // to be declared before the session and outlive it.
    MapClickSession s(clock);
    s.beginAuthor();
    for (int i = 0; i < targets; ++i) {
        // Cells are 100 units wide, six to a row, and the added 50 is the centre: i = 7 gives
        // column 1, row 1, that is (150, 150).
        s.authorAdd("P" + std::to_string(i + 1), (i % 6) * 100 + 50, (i / 6) * 100 + 50);
    }
    return s;
}

TEST(Cq07StageModelTest, StatusAndButtonsByPhase) {
    FakeClock clock;
    {
        // Without a session the model acts as in the author phase, so Undo and Seal show and Run
        // does not; only the status line differs.
        const Cq07StageModel none(nullptr, false);
        EXPECT_EQ(none.phase(), MapClickPhase::author);
        EXPECT_EQ(none.statusLine(), "Tap Start");
        EXPECT_EQ(Cq07StageModel(nullptr, true).statusLine(), "Нажмите Start");
        EXPECT_TRUE(none.showsUndo());
        EXPECT_TRUE(none.showsSeal());
        EXPECT_FALSE(none.showsRun());
        EXPECT_EQ(none.title(), "Point on map");
    }
    MapClickSession s = authoring(clock, 12);
    // A thirteenth target is refused: the line stays at 12.
    EXPECT_FALSE(s.authorAdd("P13", 50, 50));
    EXPECT_EQ(Cq07StageModel(&s, false).statusLine(), "Author: tap 12 cells (min 3), then Seal");
    EXPECT_EQ(Cq07StageModel(&s, true).statusLine(),
              "Автор: тапните 12/36 клеток (мин. 3), затем «Пакет»");
    EXPECT_EQ(Cq07StageModel(&s, true).sealLabel(), "Пакет");

    MapClickSession five = authoring(clock, 5);
    ASSERT_TRUE(five.sealPack());
    const Cq07StageModel ready(&five, false);
    EXPECT_EQ(ready.statusLine(), "Pack 5 pts — Run");
    EXPECT_EQ(Cq07StageModel(&five, true).statusLine(), "Пакет 5 точек — Run");
    EXPECT_FALSE(ready.showsUndo());
    EXPECT_FALSE(ready.showsSeal());
    EXPECT_TRUE(ready.showsRun());
    // The targets hide once sealed.
    for (const auto& cell : ready.cells()) {
        EXPECT_EQ(cell.color, kCq07CellPlain);
    }

    five.startRun();
    // The tap lands on P1's cell and the run moves on to P2, yet the result is false, so the
    // return value does not report a hit.
    ASSERT_FALSE(five.tap(50, 50));
    const Cq07StageModel running(&five, false);
    EXPECT_EQ(running.statusLine(), "Find: P2 · 2/5");
    EXPECT_EQ(Cq07StageModel(&five, true).statusLine(), "Найдите: P2 · 2/5");
    EXPECT_FALSE(running.showsUndo() || running.showsSeal() || running.showsRun());
    for (const auto& cell : running.cells()) {
        EXPECT_EQ(cell.color, kCq07CellRunning);
    }
}

TEST(Cq07StageModelTest, DoneShowsTheRoundedScoreOnGreyCells) {
    FakeClock clock;
    MapClickSession s = authoring(clock, 5);
    s.sealPack();
    s.startRun();
    // 13 s a target without a miss scores 72.5.
    for (int i = 0; i < 5; ++i) {
        // The clock moves before the tap, so the 13 seconds count towards the target being looked
        // for.
        clock.advance(std::chrono::seconds(13));
        s.tap((i % 6) * 100 + 50, 50);
    }
    ASSERT_EQ(s.phase(), MapClickPhase::done);
    // 72.5 lies exactly halfway, so the 73 below shows that halves round up; truncating or
    // rounding to even would print 72.
    ASSERT_DOUBLE_EQ(s.score(), 72.5);
    const Cq07StageModel m(&s, false);
    EXPECT_EQ(m.statusLine(), "Done · score 73");
    EXPECT_EQ(Cq07StageModel(&s, true).statusLine(), "Готово · score 73");
    const auto cells = m.cells();
    ASSERT_EQ(cells.size(), 36u);
    for (const auto& cell : cells) {
        EXPECT_EQ(cell.color, kCq07CellDone);
    }
    EXPECT_FALSE(m.showsUndo() || m.showsSeal() || m.showsRun());
}

TEST(Cq07StageModelTest, AuthoredPointsMapToTheirCells) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double x, y;
        // The expected label is row * 6 + column + 1. Each axis is clamped on its own: (-20, 900)
        // gives column 0, row 5 and label 31. A border belongs to the next cell, so x = 100 is
        // already column 1. Infinities go to the edge and NaN to column 0; such values must be
        // dealt with before a conversion to int, which would be undefined for them.
        int label;
    } cases[] = {
        {50, 50, 1},  {550, 550, 36}, {-20, 900, 31}, {150, 250, 14},
        {99.9, 0, 1}, {100, 0, 2},    {inf, -inf, 6}, {std::nan(""), 1e300, 31},
    };
    FakeClock clock;
    for (const auto& c : cases) {
        // cq07CellAt() counts from zero, while the labels count from one.
        EXPECT_EQ(cq07CellAt(c.x, c.y) + 1, c.label) << c.x << ", " << c.y;
        MapClickSession s(clock);
        s.beginAuthor();
        s.authorAdd("P1", c.x, c.y);
        const Cq07StageModel m(&s, false);
        EXPECT_EQ(m.authoredCells(), std::set<int>{c.label - 1});
        const auto cells = m.cells();
        EXPECT_EQ(cells[c.label - 1].color, kCq07CellAuthored);
        // Exactly one cell may carry the authored colour, even for a point far outside the map.
        EXPECT_EQ(
            std::count_if(cells.begin(), cells.end(),
                          [](const Cq07Cell& cell) { return cell.color == kCq07CellAuthored; }),
            1);
    }
}

TEST(Cq07StageModelTest, CellsStandForTheCentresOfTheirSquares) {
    const auto cells = Cq07StageModel(nullptr, false).cells();
    ASSERT_EQ(cells.size(), 36u);
    EXPECT_EQ(cells[0], (Cq07Cell{kCq07CellPlain, "1", 50, 50}));
    // Index 7 is row 1, column 1, so its centre is 1 * 100 + 50 on both axes.
    EXPECT_EQ(cells[7], (Cq07Cell{kCq07CellPlain, "8", 150, 150}));
    EXPECT_EQ(cells[35], (Cq07Cell{kCq07CellPlain, "36", 550, 550}));
    // A grid size that makes no sense falls back to 6.
    EXPECT_EQ(Cq07StageModel(nullptr, false, 0).cells().size(), 36u);
    EXPECT_EQ(Cq07StageModel(nullptr, false, -3).gridSize(), 6);
}

}  // namespace
}  // namespace korvalt
