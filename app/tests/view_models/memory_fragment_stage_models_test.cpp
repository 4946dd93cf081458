/*
 * Checks what two memory exercises put on screen: repeating a grid pattern, and restoring
 * shuffled, turned map pieces. Each stage model is built from a session pointer, a language flag
 * and, for the pattern, the milliseconds left; a null session gives the hint shown before the
 * start. The tests drive a session through its phases and build a new model to read the texts,
 * cells and colours of that moment. Seeded or scripted random numbers and fake timers make the
 * runs repeatable, and two helpers solve a level so that later ones can be reached.
 */
#include "app/view_models/memory_fragment_stage_models.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>

#include "app/view_models/memorise_countdown.h"
#include "base/seams/random_generator.h"
#include "base/seams/timers.h"

namespace korvalt {
namespace {

using std::chrono::milliseconds;

// The same seed deals the same patterns and shuffles on each run, so a failure can be repeated.
std::unique_ptr<RandomGenerator> fragmentSeeded(std::uint64_t seed = 7) {
    return std::make_unique<SeededRandomGenerator>(seed);
}

// Marks the shown pattern after the memorise phase and checks: the next N is dealt.
void solveLevel(VisualMemorySession& s) {
    // A copy, so the loop does not depend on what the change of phase and the taps do to the
    // session. Submitting comes last because it replaces the pattern.
    const auto pattern = s.pattern();
    s.beginReproduce();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i]) {
            s.tap(static_cast<int>(i));
        }
    }
    ASSERT_TRUE(s.submit());
}

// Swaps every piece home, turns each upright and checks.
void solveFragments(MapFragmentSession& s) {
    const int count = static_cast<int>(s.order().size());
    for (int i = 0; i < count; ++i) {
        // Cells before i already hold their own pieces, so piece i can only lie further on and the
        // search ends. With the order 2 0 1, cell 0 swaps with cell 1 to give 0 2 1, then cell 1
        // swaps with cell 2.
        if (s.order()[i] != i) {
            int j = i + 1;
            while (s.order()[j] != i) {
                ++j;
            }
            s.tapCell(i);
            s.tapCell(j);
        }
        // The turn is read after the swap, since it belongs to the piece that now lies in cell i.
        if (s.rotations()[i] != 0) {
            s.tapCell(i);
            while (s.rotations()[i] != 0) {
                s.rotateSelected();
            }
            // A second tap on the same cell drops the selection. Left selected, the cell would be
            // swapped by the next tap on another one.
            s.tapCell(i);
        }
    }
    ASSERT_TRUE(s.checkNext());
}

TEST(Cq02StageModelTest, CountdownAtN3ReadsWholeSecondsRoundedUp) {
    VisualMemorySession s(fragmentSeeded());
    s.startLevel();
    solveLevel(s);
    ASSERT_EQ(s.gridN(), 3);
    FakeTimers timers;
    // The empty callback leaves the session in its showing phase when the time runs out, so the
    // status line can still be read at 0 s.
    MemoriseCountdown countdown(timers, [] {});
    countdown.sync(Cq02StageModel::memorising(&s), s.gridN(), s.showDurationMs());
    EXPECT_EQ(countdown.remainingMs(), 2750);
    // The model gets the remaining time as a plain number when it is built, so a new one is made
    // for each reading.
    const auto line = [&] {
        return *Cq02StageModel(&s, false, countdown.remainingMs()).statusLine();
    };
    struct Step {
        int advanceMs;
        const char* text;
    } steps[] = {
        {0, "Memorize · N=3 · 3 s"},    // 2750
        {700, "Memorize · N=3 · 3 s"},  // 2050: more than 2000 left
        {100, "Memorize · N=3 · 2 s"},  // 1950
        {900, "Memorize · N=3 · 2 s"},  // 1050
        {100, "Memorize · N=3 · 1 s"},  // 950
        {900, "Memorize · N=3 · 1 s"},  // 50
        {100, "Memorize · N=3 · 0 s"},  // 0
    };
    // The steps add up to 2800 ms against a duration of 2750, so the last one runs past the end
    // and the remaining time must stop at 0 instead of going negative.
    for (const auto& step : steps) {
        timers.advance(milliseconds(step.advanceMs));
        EXPECT_EQ(line(), step.text) << countdown.remainingMs();
    }
    // A finished countdown leaves no timer waiting.
    EXPECT_EQ(timers.pending(), 0u);
    EXPECT_EQ(*Cq02StageModel(&s, true, 2750).statusLine(), "Запомните · N=3 · 3 с");
}

TEST(Cq02StageModelTest, PhasesTextsAndCells) {
    const Cq02StageModel none(nullptr, false, 0);
    EXPECT_EQ(none.body(), MemoryFragmentBody::hint);
    EXPECT_EQ(none.bodyText(), "Start — show pattern");
    EXPECT_FALSE(none.statusLine());
    EXPECT_FALSE(none.scoreLine());
    EXPECT_TRUE(none.cells().empty());
    EXPECT_EQ(Cq02StageModel(nullptr, true, 0).title(), "Зрительная память");

    VisualMemorySession s(fragmentSeeded());
    s.startLevel();
    {
        // While showing: the pattern, and no cell takes a tap.
        const Cq02StageModel m(&s, false, 2300);
        const auto cells = m.cells();
        ASSERT_EQ(cells.size(), 4u);
        for (std::size_t i = 0; i < cells.size(); ++i) {
            EXPECT_EQ(cells[i].color, s.pattern()[i] ? kMemoryCellSet : kMemoryCellClear);
            EXPECT_FALSE(cells[i].tappable);
        }
        EXPECT_FALSE(m.showsCheck());
        EXPECT_EQ(m.scoreLine(), "OK 0 · tries 0");
    }
    s.beginReproduce();
    // From here the cells show the player's marks: the tapped cell is set, the others are clear,
    // and all of those checked accept taps.
    s.tap(1);
    {
        const Cq02StageModel m(&s, false, 0);
        EXPECT_EQ(m.statusLine(), "Reproduce pattern · then Check");
        const auto cells = m.cells();
        EXPECT_EQ(cells[1], (MemoryGridCell{kMemoryCellSet, true}));
        EXPECT_EQ(cells[0], (MemoryGridCell{kMemoryCellClear, true}));
        EXPECT_TRUE(m.showsCheck());
        EXPECT_EQ(Cq02StageModel(&s, true, 0).statusLine(),
                  "Воспроизведите узор · затем Проверить");
    }
    // Whether a single tap matches depends on the dealt pattern, so the result is not asserted and
    // the expected number of successes is read from the session. The attempt counts as 1 either
    // way.
    s.submit();
    EXPECT_EQ(Cq02StageModel(&s, true, 0).scoreLine(),
              "Успехи " + std::to_string(s.solved()) + " · попытки 1");
}

TEST(Cq02StageModelTest, DoneReportsTheLevelReached) {
    struct Case {
        int solveLevels;
        const char* text;
    } cases[] = {
        {0, "Done · achieved N=2\nNext"},  // nothing solved at N = 2
        {1, "Done · achieved N=3\nNext"},  // solved N = 2, stopped at N = 3
        {7, "Done · achieved N=8\nNext"},  // every level: the test ends itself on 8 × 8
    };
    // The level named is the one reached, not the last one solved. Grids run from 2 to 8, which
    // makes seven levels, so after the seventh there is no larger grid and the text stays at 8.
    // Stopping a test that has already ended changes nothing in it.
    for (const auto& c : cases) {
        VisualMemorySession s(fragmentSeeded(c.solveLevels + 1));
        s.startLevel();
        for (int i = 0; i < c.solveLevels; ++i) {
            solveLevel(s);
        }
        s.stop();
        const Cq02StageModel m(&s, false, 0);
        EXPECT_EQ(m.body(), MemoryFragmentBody::done);
        EXPECT_EQ(m.bodyText(), c.text);
        EXPECT_FALSE(m.statusLine());
        EXPECT_TRUE(m.cells().empty());
    }
}

TEST(FragmentTileColorTest, HueFromPieceNumber) {
    struct Case {
        int piece;
        int hue;
        std::uint32_t color;
    } cases[] = {
        {0, 0, 0xFFB23434},  // hsl(0, 55 %, 45 %)
        {4, 188, 0xFF34A1B2},
        {8, 16, 0xFFB25534},
        {-1, 313, 0xFFB23497},  // a wrong piece still gets a colour
    };
    // The hues advance by 47° for each piece and wrap into 0 to 359: piece 4 gives 188, piece 8
    // gives 376 - 360 = 16, and piece -1 gives -47 + 360 = 313.
    for (const auto& c : cases) {
        EXPECT_EQ(fragmentTileHue(c.piece), c.hue) << c.piece;
        EXPECT_EQ(fragmentTileColor(c.piece), c.color) << c.piece;
    }
    EXPECT_EQ(hslColor(120, 1, 0.5), 0xFF00FF00u);
    // Lightness -1 is held at 0, which is black for any hue, so a NaN hue cannot spoil the colour.
    // The result stays opaque.
    EXPECT_EQ(hslColor(std::nan(""), 2, -1), 0xFF000000u);
}

TEST(Cq03StageModelTest, CellsSelectionAndButtons) {
    // Draws keep the shuffle as it is and turn only the first piece: 1 2 3 4, the first upside
    // down.
    MapFragmentSession s(
        std::make_unique<ScriptedRandomGenerator>(std::vector<std::int64_t>{3, 2, 1, 1, 0, 0, 0}));
    {
        const Cq03StageModel none(nullptr, false);
        EXPECT_EQ(none.body(), MemoryFragmentBody::hint);
        EXPECT_EQ(none.bodyText(),
                  "Start — shuffle fragments\nThen click cells on the grid (no Tap button)");
        EXPECT_FALSE(none.statusBox());
        EXPECT_FALSE(none.rotateEnabled());
    }
    s.startLevel();
    const Cq03StageModel m(&s, false);
    EXPECT_EQ(m.levelLine(), "Level 1 · grid 2×2");
    EXPECT_EQ(m.goalLine(), "Goal: numbers in order 1…N, white stripe on top");
    const auto cells = m.cells();
    ASSERT_EQ(cells.size(), 4u);
    EXPECT_EQ(cells[0].label, "1");
    EXPECT_EQ(cells[0].tileColor, fragmentTileColor(0));
    // Of the seven scripted numbers the first three go to the shuffle and one to each piece's
    // turn, where 1 gives 180°.
    EXPECT_EQ(cells[0].rotationDeg, 180);
    EXPECT_EQ(cells[3].label, "4");
    // Rotating needs a selected cell, and the button's own label says so while it is disabled.
    EXPECT_FALSE(m.rotateEnabled());
    EXPECT_EQ(m.rotateLabel(), "Select a cell first");
    EXPECT_EQ(m.statusBox()->text, "Click a fragment on the grid to select it");
    EXPECT_EQ(m.statusBox()->textColor, 0xFFFFE082u);

    // Cells are counted from 0 in the session and from 1 in the texts, so this is cell 3 on
    // screen.
    s.tapCell(2);
    const Cq03StageModel selected(&s, false);
    EXPECT_TRUE(selected.rotateEnabled());
    EXPECT_EQ(selected.rotateLabel(), "Rotate selected");
    EXPECT_EQ(selected.statusBox()->text, "Selected cell 3 · click another to swap · or Rotate");
    EXPECT_EQ(selected.statusBox()->border, kMemoryFragmentDoneColor);
    const auto after = selected.cells();
    EXPECT_TRUE(after[2].selected);
    EXPECT_EQ(after[2].borderWidth, 3);
    EXPECT_EQ(after[2].border, 0xFFFFC107u);
    EXPECT_EQ(after[2].background, 0xFF37474Fu);
    EXPECT_FALSE(after[1].selected);
    EXPECT_EQ(after[1].background, 0x1AFFFFFFu);
    const Cq03StageModel ru(&s, true);
    EXPECT_EQ(ru.statusBox()->text,
              "Выбран фрагмент 3-й ячейки · кликните другой для обмена · или «Поворот»");
    EXPECT_EQ(ru.levelLine(), "Уровень 1 · сетка 2×2");
}

TEST(Cq03StageModelTest, PieceFourAndTheEndOfTheTest) {
    MapFragmentSession s(fragmentSeeded(3));
    s.startLevel();
    solveFragments(s);
    const auto cells = Cq03StageModel(&s, false).cells();
    ASSERT_EQ(cells.size(), 9u);
    // Solving level 1 dealt a shuffled 3×3 grid, so the piece is searched for by its number and
    // not by its cell. Its label is the number plus one.
    const auto four = std::find_if(cells.begin(), cells.end(),
                                   [](const FragmentCell& c) { return c.piece == 4; });
    ASSERT_NE(four, cells.end());
    EXPECT_EQ(four->label, "5");
    EXPECT_EQ(four->tileColor, 0xFF34A1B2u);

    // Each pass solves one level, and the session reports done after the last, level 5.
    while (!s.done()) {
        solveFragments(s);
    }
    const Cq03StageModel done(&s, false);
    EXPECT_EQ(done.body(), MemoryFragmentBody::done);
    EXPECT_EQ(done.bodyText(), "Done · level 5\nNext");
    EXPECT_EQ(Cq03StageModel(&s, true).bodyText(), "Готово · уровень 5\nNext");
    EXPECT_FALSE(done.levelLine());
    EXPECT_TRUE(done.cells().empty());
}

}  // namespace
}  // namespace korvalt
