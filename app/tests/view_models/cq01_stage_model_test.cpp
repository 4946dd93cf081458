/*
 * Turns quiz sessions into stage models and checks what the stage would draw: the body, the status
 * and done texts, the MCQ layout and the matching tiles with their button states. The helpers
 * build sessions over a synthetic pack with a fixed random seed, and the tests move them on
 * through the session's own answer, select and pair calls. A new model is built from the session
 * after a change, so each expectation describes the session at that moment. The MCQ layout and the
 * batch columns are plain functions and are checked without a session.
 */
#include "app/view_models/cq01_stage_model.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/seams/random_generator.h"

namespace korvalt {
namespace {

// A pack of `count` symbols "100", "101", ... named "name0", "name1", ... in category "cat".
IsomQuizPack pack(int count) {
    IsomQuizPack p;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        // The Russian name comes before the English one. Both are strings, so swapping them would
        // still compile, but answers compared with nameEn would then carry the wrong text.
        p.symbols.push_back({std::to_string(100 + i), "имя" + n, "name" + n, "cat"});
    }
    return p;
}

// With `start` false the session is returned without a run, which gives the chooser test a session
// that exists but has not begun. A matching session needs refreshMatchNames() after start(), in
// that order.
std::unique_ptr<IsomQuizSession> session(IsomQuizMode mode, int count, bool start = true) {
    auto s = std::make_unique<IsomQuizSession>(mode, pack(count),
                                               std::make_unique<SeededRandomGenerator>(5));
    if (start) {
        s->start();
        if (mode == IsomQuizMode::matching) {
            s->refreshMatchNames(false);
        }
    }
    return s;
}

TEST(Cq01StageModel, WithoutARunTheChooserShowsThePreferredMode) {
    const auto notStarted = session(IsomQuizMode::mcq, 3, false);
    // The casts give both list elements one type; a bare nullptr beside a session pointer would
    // not let the loop deduce it.
    for (const IsomQuizSession* s : {static_cast<const IsomQuizSession*>(nullptr),
                                     static_cast<const IsomQuizSession*>(notStarted.get())}) {
        // The unstarted session was made for MCQ, yet Matching must be the selected chip: before a
        // run the preferred mode decides, not the session's own.
        const Cq01StageModel m(s, IsomQuizMode::matching, false);
        EXPECT_EQ(m.body(), Cq01Body::chooser);
        EXPECT_EQ(m.statusLine(), std::nullopt);
        const auto chips = m.chips();
        ASSERT_EQ(chips.size(), 2u);
        EXPECT_EQ(chips[0], (Cq01ModeChip{IsomQuizMode::mcq, "MCQ", false}));
        EXPECT_EQ(chips[1], (Cq01ModeChip{IsomQuizMode::matching, "Matching", true}));
    }
}

TEST(Cq01StageModel, StatusLineAndDoneText) {
    // 40 symbols; answer 12 right and 3 wrong.
    const auto s = session(IsomQuizMode::mcq, 40);
    // The name matches no symbol in the pack, so these three answers raise only the wrong count.
    // After 15 answers in total the line still reads 12 filled.
    for (int wrong = 0; wrong < 3; ++wrong) {
        s->answerKnow("no such name", false);
    }
    for (int right = 0; right < 12; ++right) {
        // The expected name is read from current() on every turn, because a right answer fills a
        // symbol and the question changes with it.
        s->answerKnow(s->current()->nameEn, false);
    }
    EXPECT_EQ(Cq01StageModel(s.get(), IsomQuizMode::mcq, false).statusLine(),
              "MCQ · Filled 12 of 40 · Wrong: 3");
    EXPECT_EQ(Cq01StageModel(s.get(), IsomQuizMode::mcq, true).statusLine(),
              "MCQ · Заполнено 12 из 40 · Ошибки: 3");
    // 28 of the 40 symbols are still open, so the body stays on the question.
    EXPECT_EQ(Cq01StageModel(s.get(), IsomQuizMode::mcq, false).body(), Cq01Body::mcq);

    // One symbol means the first right answer ends the run, and no wrong answer gives an error of
    // 0.0%.
    const auto clean = session(IsomQuizMode::mcq, 1);
    clean->answerKnow(clean->current()->nameEn, false);
    const Cq01StageModel done(clean.get(), IsomQuizMode::mcq, false);
    EXPECT_EQ(done.body(), Cq01Body::done);
    EXPECT_EQ(done.doneText(), "Done · error 0.0%\nPress Next");
    EXPECT_EQ(Cq01StageModel(clean.get(), IsomQuizMode::mcq, true).doneText(),
              "Готово · ошибки 0.0%\nNext — дальше");
}

TEST(Cq01StageModel, McqLayoutFollowsTheRoom) {
    // The arrangement changes at a width of exactly 560. Side by side, the sizes fit 0.55 of the
    // height held between 120 and 220: 300 gives 165, 100 would give 55 and is raised, 500 would
    // give 275 and is cut. Stacked, they fit 0.42 of the width held between 100 and 180: 300 gives
    // 126, 200 would give 84 and is raised.
    const struct {
        double width, height;
        Cq01McqArrangement arrangement;
        double picture;
    } cases[] = {
        {560, 300, Cq01McqArrangement::sideBySide, 165},
        {560, 100, Cq01McqArrangement::sideBySide, 120},
        {800, 500, Cq01McqArrangement::sideBySide, 220},
        {559, 300, Cq01McqArrangement::stacked, 180},
        {300, 300, Cq01McqArrangement::stacked, 126},
        {200, 300, Cq01McqArrangement::stacked, 100},
    };
    for (const auto& c : cases) {
        const auto layout = cq01McqLayout(c.width, c.height);
        EXPECT_EQ(layout.arrangement, c.arrangement) << c.width << " x " << c.height;
        EXPECT_DOUBLE_EQ(layout.pictureSize, c.picture) << c.width << " x " << c.height;
    }
}

TEST(Cq01StageModel, MatchingTilesAndButtons) {
    // Three tiles share one row, while four wrap into two rows of two.
    for (const auto& [batch, columns] :
         std::vector<std::pair<std::size_t, int>>{{1, 1}, {3, 3}, {4, 2}, {6, 2}}) {
        EXPECT_EQ(cq01BatchColumns(batch), columns) << batch;
    }

    const auto s = session(IsomQuizMode::matching, 4);
    const auto& batch = s->matchBatch();
    ASSERT_EQ(batch.size(), 4u);
    Cq01StageModel fresh(s.get(), IsomQuizMode::matching, false);
    EXPECT_EQ(fresh.body(), Cq01Body::matching);
    EXPECT_FALSE(fresh.nameRowsEnabled());
    EXPECT_FALSE(fresh.checkEnabled());

    // One tile is paired, one selected and two untouched, so a single snapshot shows the three
    // tile colours. Selecting a symbol is also what enables the name rows, which were off in the
    // fresh model.
    s->pairMatch(batch[0].code, batch[0].nameEn);
    s->selectMatchSymbol(batch[1].code);
    const auto tiles = Cq01StageModel(s.get(), IsomQuizMode::matching, false).tiles();
    ASSERT_EQ(tiles.size(), 4u);
    EXPECT_EQ(tiles[0].color, 0xFF37474Fu);
    EXPECT_EQ(tiles[0].name, batch[0].nameEn);
    EXPECT_EQ(tiles[1].color, 0xFF2E7D32u);
    EXPECT_EQ(tiles[2].color, 0xFF1E1E1Eu);
    EXPECT_EQ(tiles[2].name, "—");
    EXPECT_TRUE(Cq01StageModel(s.get(), IsomQuizMode::matching, false).nameRowsEnabled());

    // The button is checked before each further pairing, so it must stay off with one, two and
    // three pairs and come on only with the fourth.
    for (std::size_t i = 1; i < batch.size(); ++i) {
        EXPECT_FALSE(Cq01StageModel(s.get(), IsomQuizMode::matching, false).checkEnabled());
        s->pairMatch(batch[i].code, batch[i].nameEn);
    }
    EXPECT_TRUE(Cq01StageModel(s.get(), IsomQuizMode::matching, false).checkEnabled());
}

}  // namespace
}  // namespace korvalt
