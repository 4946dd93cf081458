/*
 * Checks what the three lite training stages put on screen for a given session: texts, cell
 * colours, labels and whether cells take taps. A stage model is a view over a session pointer,
 * which may be null before the start. The sessions hold the game state, so the tests drive those
 * and build a model to read the result. Seeded or scripted random generators make each round
 * repeatable, and the memorise countdown runs on fake timers that the test moves by hand. Colour,
 * scale and mini-map helpers are checked on their own at the end.
 */
#include "app/view_models/lite_stage_models.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <set>

#include "app/view_models/memorise_countdown.h"
#include "base/seams/random_generator.h"
#include "base/seams/timers.h"

namespace korvalt {
namespace {

std::unique_ptr<RandomGenerator> liteSeeded(std::uint64_t seed) {
    return std::make_unique<SeededRandomGenerator>(seed);
}

// The cells that carry a number, as (cell, label).
std::vector<std::pair<int, std::string>> numbered(const std::vector<LiteCell>& cells) {
    // Pairs come out in cell order, not label order, so expected lists must be sorted by cell. It
    // also checks the colours on the way: blue for a numbered cell, clear for the others.
    std::vector<std::pair<int, std::string>> out;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (cells[i].label) {
            out.emplace_back(static_cast<int>(i), *cells[i].label);
            EXPECT_EQ(cells[i].color, kLiteCellBlue) << i;
        } else {
            EXPECT_EQ(cells[i].color, kLiteCellClear) << i;
        }
    }
    return out;
}

TEST(LiteStageModelsTest, WithoutASessionEachStageShowsTitleAndStartHintOnly) {
    const Cq04StageModel cq04(nullptr, false, 0);
    const Cq05StageModel cq05(nullptr, true);
    const Cq06StageModel cq06(nullptr, false);
    EXPECT_EQ(cq04.title(), "Corridor memory");
    EXPECT_EQ(cq04.bodyText(), "Start — show corridor (map-free practice)");
    EXPECT_EQ(cq05.title(), "Найди «лишний» фрагмент");
    EXPECT_EQ(cq05.bodyText(), "Start — сетка с «zoom»-клетками");
    EXPECT_EQ(cq06.bodyText(), "Start — match series");
    // A null session gives the hint layout in all three stages, with no status line, check button
    // or sample.
    for (auto body : {cq04.body(), cq05.body(), cq06.body()}) {
        EXPECT_EQ(body, LiteStageBody::hint);
    }
    EXPECT_FALSE(cq04.statusLine());
    EXPECT_FALSE(cq05.statusLine());
    EXPECT_FALSE(cq06.statusLine());
    EXPECT_FALSE(cq04.showCheck());
    EXPECT_FALSE(cq06.sample());
    // The grid still has its 16 places, none of them answering a tap.
    EXPECT_EQ(cq04.cells().size(), 16u);
    for (const auto& c : cq05.cells()) {
        EXPECT_FALSE(c.tappable);
    }
}

TEST(Cq04StageModelTest, CountdownStartsAtTheLegsFullTimeAndRunsDown) {
    CorridorMemoryLiteSession session(liteSeeded(3));
    session.startLeg();
    ASSERT_EQ(session.path().size(), 5u);
    // A path of five cells gets 3950 ms. Without a session the function still returns a usable
    // time, 2200 ms.
    EXPECT_EQ(Cq04StageModel::memoriseMs(&session), 3950);
    EXPECT_EQ(Cq04StageModel::memoriseMs(nullptr), 2200);

    FakeTimers timers;
    // The expiry callback is empty, so running out of time does not move the session on; the test
    // calls beginReproduce() itself.
    MemoriseCountdown countdown(timers, [] {});
    // The countdown learns of session changes through this call alone, so it has to follow each
    // step that may start or end memorising.
    const auto sync = [&] {
        countdown.sync(Cq04StageModel::memorising(&session), Cq04StageModel::legKey(&session),
                       Cq04StageModel::memoriseMs(&session));
    };
    const auto status = [&](bool ru = false) {
        return Cq04StageModel(&session, ru, countdown.remainingMs()).statusLine().value_or("");
    };
    sync();
    EXPECT_EQ(status(), "Memorize path · 4 s · leg 1/3");
    EXPECT_EQ(status(true), "Запомните путь · 4 с · перегон 1/3");
    // Seconds are rounded up: 3050 ms still reads 4 s, and 2950 ms reads 3 s.
    timers.advance(std::chrono::milliseconds(900));  // 3050 ms left
    EXPECT_EQ(status(), "Memorize path · 4 s · leg 1/3");
    timers.advance(std::chrono::milliseconds(100));  // 2950
    EXPECT_EQ(status(), "Memorize path · 3 s · leg 1/3");
    // More than the 2950 ms left, so the countdown must stop at 0 instead of going negative, and
    // leave no timer behind.
    timers.advance(std::chrono::milliseconds(5000));
    EXPECT_EQ(status(), "Memorize path · 0 s · leg 1/3");
    EXPECT_EQ(timers.pending(), 0u);

    // A right leg goes through reproduce and shows the next path: the full time again.
    const auto path = session.path();
    session.beginReproduce();
    sync();
    EXPECT_EQ(status(), "Reproduce in order · Check");
    // The taps use the path as it was copied before reproducing, since a right submit() moves the
    // session on to the next leg.
    for (int cell : path) {
        session.tap(cell);
    }
    ASSERT_TRUE(session.submit());
    sync();
    EXPECT_EQ(status(), "Memorize path · 4 s · leg 2/3");
    // The new leg restarts the countdown at the full time, although the previous one had run down
    // to 0.
    EXPECT_EQ(countdown.remainingMs(), 3950);
}

TEST(Cq04StageModelTest, PathThenTapsAreNumberedAndOnlyReproducingTakesTaps) {
    CorridorMemoryLiteSession session(liteSeeded(1));
    session.startLeg();
    const std::vector<int> path = session.path();

    const Cq04StageModel showing(&session, false, 3950);
    std::vector<std::pair<int, std::string>> expected;
    // Labels count from 1 in path order, while numbered() returns cells in ascending order, hence
    // the sort below.
    for (std::size_t i = 0; i < path.size(); ++i) {
        expected.emplace_back(path[i], std::to_string(i + 1));
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(numbered(showing.cells()), expected);
    for (const auto& c : showing.cells()) {
        EXPECT_FALSE(c.tappable);
    }
    EXPECT_FALSE(showing.showCheck());

    session.beginReproduce();
    // Once reproducing starts the path is hidden, and with no taps yet no cell carries a number.
    EXPECT_TRUE(numbered(Cq04StageModel(&session, false, 0).cells()).empty());
    // The second tap on 7 is ignored: it neither removes the cell nor gives it a new number, so
    // the labels end at 3.
    for (int cell : {6, 7, 11, 7}) {
        session.tap(cell);
    }
    const Cq04StageModel reproducing(&session, false, 0);
    EXPECT_EQ(numbered(reproducing.cells()),
              (std::vector<std::pair<int, std::string>>{{6, "1"}, {7, "2"}, {11, "3"}}));
    for (const auto& c : reproducing.cells()) {
        EXPECT_TRUE(c.tappable);
    }
    EXPECT_TRUE(reproducing.showCheck());
    EXPECT_EQ(reproducing.checkLabel(), "Check");
}

TEST(Cq04StageModelTest, DoneTextsCountLegsAndErrors) {
    CorridorMemoryLiteSession session(liteSeeded(4));
    session.startLeg();
    session.beginReproduce();
    // submit() counts an error when the taps do not match the path, and the leg is not added to
    // the finished ones.
    session.submit();  // no taps: an error and a new leg
    session.stop();
    const Cq04StageModel en(&session, false, 0);
    EXPECT_EQ(en.body(), LiteStageBody::done);
    EXPECT_EQ(en.bodyText(), "Done · legs 0 · errors 1\nNext");
    EXPECT_EQ(Cq04StageModel(&session, true, 0).bodyText(),
              "Готово · перегонов 0 · ошибки 1\nNext");
    EXPECT_FALSE(en.statusLine());
    EXPECT_FALSE(en.showCheck());
}

TEST(Cq05StageModelTest, OddCellsAreEnlargedAndMarkedCellsOutlined) {
    // k = 1: two odd cells, the first two of the shuffle.
    OddZoomLiteSession session(liteSeeded(9));
    session.startRound();
    // Tapping 3 twice marks it and then clears it, so 12 is the one cell left outlined.
    session.tap(3);
    session.tap(3);
    session.tap(12);
    const Cq05StageModel model(&session, false);
    EXPECT_EQ(model.statusLine(), "Mark zoomed cells · round 1/3");
    EXPECT_EQ(Cq05StageModel(&session, true).statusLine(),
              "Отметьте клетки с увеличением · раунд 1/3");
    const auto cells = model.cells();
    ASSERT_EQ(cells.size(), 16u);
    for (int i = 0; i < 16; ++i) {
        const auto& c = cells[static_cast<std::size_t>(i)];
        // The enlargement follows the session's odd cells and the outline follows the taps;
        // neither depends on the other.
        EXPECT_EQ(c.zoom, session.odd()[static_cast<std::size_t>(i)] ? 1.55 : 1.0) << i;
        EXPECT_EQ(c.marked, i == 12) << i;
        EXPECT_EQ(c.miniMapSeed, i * 17);
        EXPECT_EQ(c.color, kLiteCellGround);
        EXPECT_TRUE(c.tappable);
    }
    // The round was stopped without being submitted, so the mark on 12 is not judged and errors
    // stay at 0.
    session.stop();
    EXPECT_EQ(Cq05StageModel(&session, false).bodyText(), "Done · errors 0\nNext");
    EXPECT_EQ(Cq05StageModel(&session, true).bodyText(), "Готово · ошибки 0\nNext");
}

TEST(Cq06StageModelTest, StatusSampleAndCellColours) {
    // Hues from 0 in steps of 22.5 (each swap of the shuffle leaves its cell alone); the answer
    // cell 4 (hue 90) turned 90° at scale 1.9.
    std::vector<std::int64_t> ints{0};
    // The script is used up in the order the session draws: the first hue, fifteen shuffle picks
    // from 15 down to 1, the answer cell, then the number of quarter turns. An extra draw in the
    // session would shift each later value.
    for (int i = 15; i > 0; --i) {
        ints.push_back(i);
    }
    ints.push_back(4);
    ints.push_back(1);
    FragmentMatchLiteSession session(
        std::make_unique<ScriptedRandomGenerator>(ints, std::vector<double>{0.9}));
    session.startSeries();
    ASSERT_EQ(session.answerCell(), 4);
    const Cq06StageModel model(&session, false);
    EXPECT_EQ(model.statusLine(), "Tap source cell · 1/6 · errors 0");
    EXPECT_EQ(Cq06StageModel(&session, true).statusLine(),
              "Укажите клетку-источник · 1/6 · ошибки 0");
    EXPECT_EQ(model.sampleLabel(), "Sample: ");
    // The session's scale of 1.9 is shown as 1.6, the largest the sample row takes. The hue is 4 *
    // 360 / 16 = 90.
    EXPECT_EQ(model.sample(), (MatchSample{liteHueColor(90), 1.6, 90}));
    const auto cells = model.cells();
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // The division is on integers, so the 22.5 degrees of cell 1 become 22.
        EXPECT_EQ(cells[i].color, liteHueColor(static_cast<int>(i) * 360 / 16));
        EXPECT_TRUE(cells[i].tappable);
    }
    // Cell 5 is not the answer, so this counts one error and the score stays at 0 of 6.
    session.pick(5);
    session.stop();
    const Cq06StageModel done(&session, false);
    EXPECT_EQ(done.bodyText(), "Done · 0/6 · errors 1\nNext");
    EXPECT_EQ(Cq06StageModel(&session, true).bodyText(), "Готово · 0/6 · ошибки 1\nNext");
    EXPECT_FALSE(done.sample());
}

// The scale is kept between 1.0 and 1.6. Infinities go to the nearer end, but NaN compares false
// with both limits, so a plain clamp would let it through; it must become 1.0.
TEST(Cq06StageModelTest, SampleScaleIsHeldWithinItsRow) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double in, out;
    } cases[] = {{1.9, 1.6}, {0.5, 1.0}, {1.3, 1.3}, {1.6, 1.6},
                 {nan, 1.0}, {inf, 1.6}, {-inf, 1.0}};
    for (const auto& c : cases) {
        EXPECT_EQ(matchSampleScale(c.in), c.out) << c.in;
    }
}

// Hues wrap around the circle: 360 equals 0, and -172 equals 188. At this saturation and lightness
// the strongest channel is 0.6975 * 255, about 178 (B2), and the weakest 0.2025 * 255, about 52
// (34).
TEST(LiteColoursTest, HueColoursAtSaturation55Lightness45) {
    struct Case {
        int hue;
        std::uint32_t argb;
    } cases[] = {
        {0, 0xFFB23434},   {188, 0xFF34A1B2},  {120, 0xFF34B234},
        {360, 0xFFB23434}, {-172, 0xFF34A1B2}, {359, 0xFFB23436},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(liteHueColor(c.hue), c.argb) << c.hue;
    }
}

TEST(MiniMapLinesTest, SeededLinesAreFixedPerCellAndDifferBetweenCells) {
    const auto a = miniMapLines(17);
    EXPECT_EQ(a, miniMapLines(17));
    EXPECT_NE(a, miniMapLines(0));
    // The first draws of the 64-bit Mersenne Twister seeded with 17, top 53 bits.
    SeededRandomGenerator reference(17);
    // Both sides draw from the same seed, so the order counts: the top of a line is drawn before
    // its bottom.
    EXPECT_EQ(a[0].top, reference.uniformReal());
    EXPECT_EQ(a[0].bottom, reference.uniformReal());
    std::set<double> ends;
    for (int cell = 0; cell < 16; ++cell) {
        for (const auto& line : miniMapLines(miniMapSeed(cell))) {
            EXPECT_GE(line.top, 0.0);
            EXPECT_LT(line.top, 1.0);
            EXPECT_GE(line.bottom, 0.0);
            EXPECT_LT(line.bottom, 1.0);
            ends.insert(line.top);
        }
    }
    // Just the tops are collected: 64 different values over 16 cells comes to four lines a cell
    // with no top repeated, within a cell or between cells.
    EXPECT_EQ(ends.size(), 64u);
    // A negative seed is still a seed, not a crash.
    EXPECT_EQ(miniMapLines(-17), miniMapLines(-17));
}

}  // namespace
}  // namespace korvalt
