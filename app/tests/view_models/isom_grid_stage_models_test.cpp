/*
 * Runs three ISOM exercises through their sessions and checks the texts, columns, cells and trays
 * their stage models derive, then checks the countdown for the memorising phase. Sessions get a
 * seeded random generator, and the tests read the asked symbol from the session instead of
 * assuming an order. The models keep no time themselves: the remaining milliseconds are passed in,
 * and the countdown class is driven separately on fake timers. Each check after a session call
 * uses a new model.
 */
#include "app/view_models/isom_grid_stage_models.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "app/view_models/memorise_countdown.h"
#include "base/seams/random_generator.h"
#include "base/seams/timers.h"

namespace korvalt {
namespace {

// The helper takes English before Russian, while the symbol stores Russian first, so the two are
// swapped here on purpose of the field order.
IsomQuizSymbol symbol(std::string code, std::string en, std::string ru, std::string category) {
    return {std::move(code), std::move(ru), std::move(en), std::move(category)};
}

// Relief has three symbols and Rock one, so the Rock column ends in two empty places. Every
// symbol reads "Cliff" so the prompt text does not depend on the shuffle.
IsomQuizPack legendPack() {
    // 201 stands between 102 and 103, so the columns can only come out right if symbols are
    // grouped by category and not by runs in the pack.
    return {{symbol("101", "Cliff", "Обрыв", "Relief"), symbol("102", "Cliff", "Обрыв", "Relief"),
             symbol("201", "Cliff", "Обрыв", "Rock"), symbol("103", "Cliff", "Обрыв", "Relief"),
             symbol("104", "Cliff", "Обрыв", "Relief")}};
}

std::unique_ptr<RandomGenerator> seeded() {
    return std::make_unique<SeededRandomGenerator>(5);
}

// Taps the asked symbol `hits` times and a wrong one `misses` times, misses first.
void playLegend(IsomLegendFindSession& s, int hits, int misses) {
    for (int i = 0; i < misses; ++i) {
        s.tapCode("nope");
    }
    for (int i = 0; i < hits; ++i) {
        // The code is read again for each tap because a hit moves on to another symbol. current()
        // is dereferenced, so `hits` must not exceed the symbols left to ask.
        s.tapCode(s.current()->code);
    }
}

TEST(Cq08StageModelTest, PromptAndAccuracyTexts) {
    {
        const Cq08StageModel none(nullptr, false);
        EXPECT_EQ(none.body(), IsomGridBody::hint);
        EXPECT_EQ(none.bodyText(), "Start — ISOM / Screen legend");
        EXPECT_FALSE(none.promptLine());
        EXPECT_EQ(Cq08StageModel(nullptr, true).title(), "Найди знак на легенде");
    }
    IsomLegendFindSession s(legendPack(), seeded());
    s.start();
    playLegend(s, 3, 1);
    EXPECT_EQ(Cq08StageModel(&s, false).promptLine(), "Find: Cliff · ✓3 ✗1");
    EXPECT_EQ(Cq08StageModel(&s, true).promptLine(), "Найди: Обрыв · ✓3 ✗1");

    // Accuracy is hits over taps: 3 of 4 is 75%, and 1 of 8 is 12.5%, which rounds up to 13%. With
    // no taps the result must be 0%, not a division by zero.
    struct Case {
        int hits, misses;
        const char* text;
    } cases[] = {
        {3, 1, "Done · accuracy 75%"}, {1, 7, "Done · accuracy 13%"}, {0, 0, "Done · accuracy 0%"}};
    for (const auto& c : cases) {
        IsomQuizPack pack;
        // Twelve symbols are more than any case hits, so the run does not finish by itself and
        // stop() is what ends it.
        for (int i = 0; i < 12; ++i) {
            pack.symbols.push_back(symbol(std::to_string(300 + i), "X", "X", "Relief"));
        }
        IsomLegendFindSession d(pack, seeded());
        d.start();
        playLegend(d, c.hits, c.misses);
        d.stop();
        const Cq08StageModel m(&d, false);
        EXPECT_EQ(m.body(), IsomGridBody::done) << c.text;
        EXPECT_EQ(m.bodyText(), c.text);
        EXPECT_FALSE(m.promptLine());
    }
}

TEST(Cq08StageModelTest, LegendColumnsArePaddedToTheTallest) {
    IsomLegendFindSession s(legendPack(), seeded());
    s.start();
    const auto columns = Cq08StageModel(&s, false).legendColumns();
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[0].heading, "Relief");
    EXPECT_EQ(columns[0].codes,
              (std::vector<std::optional<std::string>>{"101", "102", "103", "104"}));
    EXPECT_EQ(columns[1].heading, "Rock");
    // Rock has one code against Relief's four, so three empty places follow it and the rows line
    // up.
    EXPECT_EQ(columns[1].codes, (std::vector<std::optional<std::string>>{
                                    "201", std::nullopt, std::nullopt, std::nullopt}));
}

IsomQuizPack gridPack() {
    IsomQuizPack pack;
    const char* names[][2] = {{"Cliff", "Обрыв"}, {"Boulder", "Камень"}, {"Pit", "Яма"},
                              {"Knoll", "Бугор"}, {"Marsh", "Болото"},   {"Pond", "Пруд"}};
    for (int i = 0; i < 6; ++i) {
        pack.symbols.push_back(symbol(std::to_string(101 + i), names[i][0], names[i][1], "Relief"));
    }
    return pack;
}

TEST(Cq09StageModelTest, PhasesAndDoneTexts) {
    IsomSetReproduceSession s(gridPack(), seeded());
    EXPECT_EQ(Cq09StageModel(&s, false, 0).bodyText(), "Press Start");
    s.startLevel();
    const Cq09StageModel showing(&s, false, 2400);
    // The caller passes the remaining time in milliseconds, and the line shows it in seconds: 2400
    // becomes 2.4.
    EXPECT_EQ(showing.statusLine(), "Memorize · N=2 · 2.4s");
    // Tenths are not rounded up: 50 ms prints 0.0, not 0.1.
    EXPECT_EQ(Cq09StageModel(&s, true, 50).statusLine(), "Запомните · N=2 · 0.0s");
    EXPECT_TRUE(Cq09StageModel::memorising(&s));
    EXPECT_FALSE(showing.reproducing());
    // During memorising the cells are only to be looked at, so a tap must have no target.
    for (const auto& cell : showing.cells()) {
        EXPECT_FALSE(cell.tappable);
    }
    s.beginReproduce();
    const Cq09StageModel reproduce(&s, false, 0);
    EXPECT_EQ(reproduce.statusLine(), "Reproduce · tray → cell");
    // N = 2 gives a 2 by 2 grid, four cells, with two symbols in the tray.
    EXPECT_EQ(reproduce.cells().size(), 4u);
    EXPECT_TRUE(reproduce.cells()[3].tappable);
    ASSERT_EQ(reproduce.tray().size(), 2u);
    // The second entry is chosen, so the colours also show that the model keeps the session's tray
    // order.
    s.selectTray(s.tray()[1]);
    const auto tray = Cq09StageModel(&s, false, 0).tray();
    EXPECT_EQ(tray[0].color, kIsomTrayPlain);
    EXPECT_EQ(tray[1].color, kIsomTraySelected);
    s.stop();
    EXPECT_EQ(Cq09StageModel(&s, false, 0).bodyText(), "Done · N=2");
    EXPECT_EQ(Cq09StageModel(&s, true, 0).bodyText(), "Готово · N=2");
}

TEST(Cq10StageModelTest, PromptColoursAndIndices) {
    IsomFindByDescSession s(gridPack(), seeded());
    s.startLevel();
    const std::string en = s.current()->nameEn;
    EXPECT_EQ(Cq10StageModel(&s, false).promptLine(), "Find “" + en + "” in the grid");
    EXPECT_EQ(Cq10StageModel(&s, true).promptLine(),
              "Найди «" + s.current()->nameRu + "» в таблице");
    // Stays -1 if the asked code is not in the grid; the assertion after the loop then stops the
    // test before a negative index is tapped.
    int hit = -1;
    for (int i = 0; i < static_cast<int>(s.cells().size()); ++i) {
        if (s.cells()[i] == s.current()->code) {
            hit = i;
        }
    }
    ASSERT_GE(hit, 0);
    // The first tap highlights the asked cell while the ✓ count stays 0; the repeat on the same
    // cell adds the miss.
    s.tapCell(hit);
    s.tapCell(hit);  // again: a miss
    const Cq10StageModel m(&s, false);
    EXPECT_EQ(m.statusLine(), "N=3 · ✓0 · ✗1");
    const auto cells = m.cells();
    for (int i = 0; i < static_cast<int>(cells.size()); ++i) {
        EXPECT_EQ(cells[i].color, i == hit ? kIsomGridCellHighlighted : kIsomGridCellPlain) << i;
        // The highlighted cell stays tappable too, which is what lets a repeated tap count as a
        // miss.
        EXPECT_TRUE(cells[i].tappable);
    }
    EXPECT_EQ(kIsomGridCellHighlighted, 0xFF1B5E20u);
    EXPECT_EQ(kIsomGridCellPlain, 0xFF263238u);
    // Size, row, column: 1 * 4 + 2 = 6. With row and column swapped the result would be 9.
    EXPECT_EQ(isomGridIndex(4, 1, 2), 6);
    s.stop();
    EXPECT_EQ(Cq10StageModel(&s, false).bodyText(), "Done");
}

// The countdown on the fake timer: full time on arming, 100 ms steps, stop at zero, restart on
// a new phase, nothing after destruction.
TEST(MemoriseCountdownTest, RunsDownRestartsAndDiesQuietly) {
    FakeTimers timers;
    int ticks = 0;
    auto countdown = std::make_unique<MemoriseCountdown>(timers, [&] { ++ticks; });
    // Both values fit 1600 + 500 * N: 2600 for 2 and 4100 for 5.
    EXPECT_EQ(cq09MemoriseMs(2), 2600);
    EXPECT_EQ(cq09MemoriseMs(5), 4100);
    EXPECT_EQ(cq02MemoriseMs(3), 2750);
    EXPECT_EQ(cq04MemoriseMs(5), 3950);
    countdown->sync(true, 2, 2600);
    countdown->sync(true, 2, 2600);  // a rebuild of the same phase keeps the count
    timers.advance(std::chrono::milliseconds(300));
    EXPECT_EQ(countdown->remainingMs(), 2300);
    // One callback for each 100 ms step. Neither sync() call adds one, or the count would be above
    // 3.
    EXPECT_EQ(ticks, 3);
    // Far more than the 2300 ms left: the count must stop at 0 without going negative, and the
    // timer must not be armed again.
    timers.advance(std::chrono::milliseconds(5000));
    EXPECT_EQ(countdown->remainingMs(), 0);
    EXPECT_FALSE(countdown->ticking());
    EXPECT_EQ(timers.pending(), 0u);
    // Leaving the phase makes the next sync() a new one, so the same N starts from the full time
    // again.
    countdown->sync(false, 2, 2600);
    countdown->sync(true, 2, 2600);
    EXPECT_EQ(countdown->remainingMs(), 2600);
    // One step leaves the countdown running, so it is destroyed with a timer still armed.
    timers.advance(std::chrono::milliseconds(100));
    countdown.reset();
    const int before = ticks;
    timers.advance(std::chrono::milliseconds(1000));
    // A timer left behind would call into the destroyed countdown, so destruction has to cancel
    // it: no further tick and nothing pending.
    EXPECT_EQ(ticks, before);
    EXPECT_EQ(timers.pending(), 0u);
}

}  // namespace
}  // namespace korvalt
