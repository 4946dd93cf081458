/*
 * Drives the cognitive cubes CQ01 to CQ10 through a FieldController on fake timers, assets,
 * preferences and HTTP, and checks the session state and toasts they leave. A test opens the
 * screen with openOn, which replaces the fixture's controller, then calls the controller's cqNN
 * methods and reads the outcome through cog(). Time moves by advance(), so a memorise phase can be
 * tested to the millisecond, while catalogue answers wait in catalogHttp until deliverAll(). The
 * quiz pack is an asset read when a test starts, so it can be swapped on an open screen. Mastery
 * scores pass through fake.preferences, where tests seed them beforehand or read them back.
 */
#include <gtest/gtest.h>

#include "app/scenario/cognitive_stub_session.h"
#include "app/scenario/corridor_memory_lite_session.h"
#include "app/scenario/fragment_match_lite_session.h"
#include "app/scenario/isom_quiz_pack.h"
#include "app/scenario/isom_quiz_session.h"
#include "app/scenario/isom_set_reproduce_session.h"
#include "app/scenario/map_click_session.h"
#include "app/scenario/visual_memory_session.h"
#include "app/services/account/auth_session_store.h"
#include "app/services/cq01_mastery_record.h"
#include "app/tests/field/field_fixture.h"

namespace korvalt::field_test {
namespace {

using namespace std::chrono_literals;

// A quiz pack of `count` symbols "S1" … in one category.
std::string packOf(int count) {
    // Codes and names carry the index, so no two symbols share a name and a Russian name never
    // equals an English one. Tests that answer by name rely on both.
    Json symbols = Json::array();
    for (int i = 1; i <= count; ++i) {
        symbols.push_back({{"code", "S" + std::to_string(i)},
                           {"name_ru", "Имя " + std::to_string(i)},
                           {"name_en", "Name " + std::to_string(i)}});
    }
    // The outer array matters: a pack whose top level is an object is refused with "expected
    // list", as the broken-pack test shows.
    return Json::array({{{"category", "C"}, {"symbols", symbols}}}).dump();
}

// Forwards a screen's catalogue calls to a transport the test owns, so the answers can be
// scripted before the controller sends its first request.
class ForwardingTransport final : public HttpTransport {
  public:
    explicit ForwardingTransport(FakeHttpTransport& inner) : inner_(inner) {}
    void send(HttpRequest request, HttpCallback done) override {
        inner_.send(std::move(request), std::move(done));
    }
    void post(std::function<void()> task) override { inner_.post(std::move(task)); }

  private:
    // Not owned. The screen gets the wrapper through a unique_ptr while the fake stays in the
    // fixture, so a test can still deliver answers after the controller is gone.
    FakeHttpTransport& inner_;
};

// Each test runs a scenario whose first cube is the cognitive cube under test, then CP01.
class CognitiveHostingTest : public FieldFixture {
  protected:
    // Builds ten scenarios, one per cognitive cube: i = 1 gives cube "CQ01" in scenario "QCQ01", i
    // = 10 gives "CQ10" in "QCQ10". openOn depends on this "Q" prefix.
    CognitiveHostingTest() {
        std::vector<CubeSpec> cubes{{.id = "CP01", .stage = "map", .output = "mapImage"}};
        std::vector<Json> scenarios;
        for (int i = 1; i <= 10; ++i) {
            const std::string id = (i < 10 ? "CQ0" : "CQ") + std::to_string(i);
            cubes.push_back({.id = id, .stage = "quiz"});
            scenarios.push_back(scenario("Q" + id, sequence({cube(id), cube("CP01")}), id));
        }
        putCatalogue(cubes, scenarios);
        fake.assets.put(std::string(kIsomQuizPackAsset), packOf(8));
    }

    // Opens a new screen on the scenario of `cubeId` and lets its first frames run. The previous
    // controller is destroyed by the assignment, so references from an earlier openOn or cog()
    // must not be used afterwards.
    FieldController& openOn(const std::string& cubeId, HelpLang lang = HelpLang::en) {
        AppServices services = fake.services();
        // Changed in a local copy of the services before the controller is built, since its first
        // request may come as early as its start. Each transport the factory makes leads to the
        // same catalogHttp.
        services.makeHttpTransport = [this] {
            return std::make_unique<ForwardingTransport>(catalogHttp);
        };
        controller = std::make_unique<FieldController>(services, ports,
                                                       FieldLaunch{.scenarioId = "Q" + cubeId});
        controller->start("en");
        runFrames();
        // The screen starts in English whatever `lang` is; only the scenario's language is
        // switched, once the frames have run.
        controller->session().scenario.lang = lang;
        EXPECT_EQ(controller->session().scenario.selectedCube->id, cubeId);
        return *controller;
    }

    // Fetched anew at each use because the session belongs to the current controller and goes with
    // it.
    FieldSession::Cognitive& cog() { return controller->session().cognitive; }
    // The id must be in the fixture's catalogue, as the lookup result is dereferenced unchecked.
    CubeDef cubeDef(const std::string& id) {
        return *controller->session().scenario.registry->cube(id);
    }

    // Waits out the memorise phase, marks the pattern and checks.
    void passCq02() {
        // Expects the pattern to have just appeared: the wait is the full show time, and a Check
        // before the hide is ignored. A right check leads to the next, larger grid, whose own
        // memorise phase then begins.
        advance(std::chrono::milliseconds(cog().cq02->showDurationMs()));
        const auto pattern = cog().cq02->pattern();
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            if (pattern[i]) {
                controller->cq02Tap(static_cast<int>(i));
            }
        }
        controller->cq02Check();
    }

    // Same course as passCq02, except that each filled cell holds a particular symbol, so that
    // symbol must be selected in the tray before its cell is tapped. Empty cells are skipped.
    void passCq09() {
        advance(std::chrono::milliseconds(cog().cq09->showDurationMs()));
        const auto target = cog().cq09->target();
        for (std::size_t i = 0; i < target.size(); ++i) {
            if (target[i]) {
                controller->cq09SelectTray(*target[i]);
                controller->cq09Tap(static_cast<int>(i));
            }
        }
        controller->cq09Check();
    }

    // Starts a CQ01 quiz on a pack of `symbols` and answers `errors` times "don't know" before
    // naming every symbol right: the quiz ends with known × 100 / (errors + known).
    void finishQuiz(int symbols, int errors) {
        // The pack has to be in place before the start, which reads it.
        fake.assets.put(std::string(kIsomQuizPackAsset), packOf(symbols));
        controller->cq01Start();
        // The guard ends the loop after 200 answers, so a quiz that never finishes fails the
        // assertion below instead of hanging the test.
        for (int guard = 0; cog().cq01 && !cog().cq01->done() && guard < 200; ++guard) {
            if (errors > 0) {
                controller->cq01DontKnow();
                --errors;
            } else {
                // Answers in the language the screen has at this moment, so the helper also works
                // after a test switches to Russian.
                controller->cq01PickName(cog().cq01->current()->name(controller->isRussian()));
            }
        }
        ASSERT_TRUE(cog().cq01->done());
    }

    // Shared by each controller a test opens, so the recorded requests add up over the whole test.
    FakeHttpTransport catalogHttp;
};

// ---- Memorise hides on the fake timer
// ------------------------------------------------------------

struct HideCase {
    std::string cube;
    int n;  // the grid size, or the path length for CQ04
    int hideAfterMs;
};

// Gives a failing row a readable form in place of gtest's byte dump.
void PrintTo(const HideCase& c, std::ostream* os) {
    *os << c.cube << " n=" << c.n << " hides after " << c.hideAfterMs << " ms";
}

// showing() asks the session that the row's cube uses; a cube other than CQ02 or CQ04 is taken as
// CQ09.
class CognitiveHideTiming : public CognitiveHostingTest,
                            public ::testing::WithParamInterface<HideCase> {
  protected:
    bool showing() {
        if (GetParam().cube == "CQ02") {
            return cog().cq02->showing();
        }
        if (GetParam().cube == "CQ04") {
            return cog().cq04->showing();
        }
        return cog().cq09->showing();
    }
};

TEST_P(CognitiveHideTiming, HidesThePatternAtItsTimeAndRefreshesOnce) {
    const HideCase& c = GetParam();
    FieldController& fc = openOn(c.cube);
    if (c.cube == "CQ02") {
        fc.cq02Start();
        // CQ02 has no direct way here to a given size, so the test plays up to it: Start gives 2,
        // and the row with n = 8 takes six passed checks.
        while (cog().cq02->gridN() < c.n) {
            passCq02();
        }
        ASSERT_EQ(cog().cq02->gridN(), c.n);
    } else if (c.cube == "CQ04") {
        fc.cq04Start();
        // CQ04 is not played up: its path must have the row's length straight after Start.
        ASSERT_EQ(static_cast<int>(cog().cq04->path().size()), c.n);
    } else {
        fc.cq09Start();
        while (cog().cq09->n() < c.n) {
            passCq09();
        }
        ASSERT_EQ(cog().cq09->n(), c.n);
    }
    runFrames();
    // Proves that no frame work is left over, so the single refresh counted at the end can only
    // come from the hide.
    ASSERT_EQ(fake.timers.runFrame(), 0u);

    // Stops one millisecond short: for CQ02 with n = 2 the pattern must still show at 2299 ms and
    // be hidden at 2300.
    advance(std::chrono::milliseconds(c.hideAfterMs - 1));
    EXPECT_TRUE(showing());
    EXPECT_EQ(fake.timers.runFrame(), 0u);
    advance(1ms);
    EXPECT_FALSE(showing());
    EXPECT_EQ(fake.timers.runFrame(), 1u) << "one scenario refresh follows the hide";
}

// The CQ02 rows fit 1400 + 450 × n (2 gives 2300, 8 gives 5000) and the CQ09 rows 1600 + 500 × n
// (5 gives 4100). A change to the show times must be carried over here.
INSTANTIATE_TEST_SUITE_P(Table, CognitiveHideTiming,
                         ::testing::Values(HideCase{"CQ02", 2, 2300}, HideCase{"CQ02", 3, 2750},
                                           HideCase{"CQ02", 8, 5000}, HideCase{"CQ04", 5, 3950},
                                           HideCase{"CQ09", 2, 2600}, HideCase{"CQ09", 5, 4100}),
                         [](const auto& info) {
                             // gtest names allow no spaces or punctuation, so the row becomes for
                             // example "CQ02_8".
                             return info.param.cube + "_" + std::to_string(info.param.n);
                         });

// ---- Generations
// ---------------------------------------------------------------------------------

TEST_F(CognitiveHostingTest, StopDuringTheMemorisePhaseVoidsTheHide) {
    FieldController& c = openOn("CQ02");
    c.cq02Start();
    advance(1000ms);
    c.cq02Stop();
    // Goes well past 2300 ms after Start, when the hide was due. The stopped test is kept, not
    // dropped, so its showing() can reveal a hide that still got through.
    advance(5000ms);
    EXPECT_TRUE(cog().cq02->showing()) << "the late hide changed the stopped test";
    EXPECT_TRUE(cog().cq02->done());
    EXPECT_TRUE(cog().stub->done());
    EXPECT_TRUE(c.buildScenarioContext().cognitiveDone);
}

TEST_F(CognitiveHostingTest, AnotherCognitiveCubeDropsTheTestAndItsHide) {
    FieldController& c = openOn("CQ02");
    c.cq02Start();
    const int generation = cog().hideGeneration;
    // Moving to another cognitive cube leaves a fresh marker for it, neither running nor done, and
    // no test of its own until Start.
    c.syncCognitiveStubForCube(cubeDef("CQ03"));
    EXPECT_EQ(cog().cq02, nullptr);
    ASSERT_NE(cog().stub, nullptr);
    EXPECT_EQ(cog().stub->id(), "CQ03");
    EXPECT_FALSE(cog().stub->running());
    EXPECT_FALSE(cog().stub->done());
    // A higher generation is what makes the timer still pending for CQ02 out of date; the advance
    // below runs past its moment with cq02 already null.
    EXPECT_GT(cog().hideGeneration, generation);
    advance(5000ms);
    EXPECT_EQ(cog().cq03, nullptr);

    // A cube of another kind drops the marker as well.
    c.syncCognitiveStubForCube(cubeDef("CP01"));
    EXPECT_EQ(cog().stub, nullptr);
}

TEST_F(CognitiveHostingTest, RefreshesKeepTheRunningTestAndItsPendingHide) {
    FieldController& c = openOn("CQ04");
    c.cq04Start();
    // Addresses are kept to prove identity: a refresh that rebuilt the test would give a new path
    // and lose the hide already scheduled for the old one.
    const CorridorMemoryLiteSession* test = cog().cq04.get();
    const CognitiveStubSession* marker = cog().stub.get();
    // Both ways to a refresh are taken, the direct call and the one that waits for a frame.
    c.refreshScenarioUi();
    c.scheduleScenarioRefresh();
    runFrames();
    EXPECT_EQ(cog().cq04.get(), test);
    EXPECT_EQ(cog().stub.get(), marker);
    EXPECT_TRUE(marker->running());
    advance(3950ms);
    EXPECT_FALSE(cog().cq04->showing());
}

TEST_F(CognitiveHostingTest, OnlyTheNewestScheduleHides) {
    FieldController& c = openOn("CQ02");
    c.cq02Start();
    advance(1000ms);
    // Scheduled at 1000 ms, so the new hide is due at 1000 + 2300 = 3300 ms. The first timer still
    // fires at 2300 and must do nothing; the steps below stop at 2300, 3299 and 3300.
    c.cq02ScheduleHide();
    advance(1300ms);  // the first timer's moment
    EXPECT_TRUE(cog().cq02->showing());
    advance(999ms);
    EXPECT_TRUE(cog().cq02->showing());
    advance(1ms);
    EXPECT_FALSE(cog().cq02->showing());
}

TEST_F(CognitiveHostingTest, AHideAfterTheControllerWentDoesNothing) {
    openOn("CQ02").cq02Start();
    controller.reset();
    advance(6000ms);
    // Getting here is the check: the timer fired with its controller destroyed and its callback
    // touched nothing of it.
    SUCCEED();
}

// ---- Answers
// --------------------------------------------------------------------------------------

TEST_F(CognitiveHostingTest, Cq02ChecksOnlyAfterTheHideAndTellsTheResult) {
    FieldController& c = openOn("CQ02");
    c.cq02Start();
    // The count is compared, not the last text, because an ignored Check must add no message at
    // all.
    const std::size_t toasts = ports.toasts.size();
    c.cq02Check();
    EXPECT_EQ(ports.toasts.size(), toasts) << "a Check during the memorise phase said something";
    EXPECT_EQ(cog().cq02->checks(), 0);

    passCq02();
    EXPECT_EQ(ports.lastToast(), "OK · N=3");
    // The 3 × 3 pattern appeared with the passed check, so its 2750 ms run from there.
    advance(2749ms);
    EXPECT_TRUE(cog().cq02->showing());
    advance(1ms);
    EXPECT_FALSE(cog().cq02->showing());

    c.cq02Check();  // nothing marked
    EXPECT_EQ(ports.lastToast(), "Miss · again");

    c.session().scenario.lang = HelpLang::ru;
    // Starting again goes back to the 2 × 2 grid, which is why passing it reports N=3 once more,
    // now in Russian.
    c.cq02Start();
    passCq02();
    EXPECT_EQ(ports.lastToast(), "Верно · N=3");
}

TEST_F(CognitiveHostingTest, Cq06WrongCellIsTold) {
    FieldController& c = openOn("CQ06");
    c.cq06Start();
    // The next cell, wrapping from the last to 0, so it is in range and never the answer.
    const int wrong = (cog().cq06->answerCell() + 1) % FragmentMatchLiteSession::kCellCount;
    c.cq06Tap(wrong);
    EXPECT_EQ(ports.lastToast(), "Wrong cell");
}

TEST_F(CognitiveHostingTest, Cq07AuthoringLimitsAndTheRunGate) {
    FieldController& c = openOn("CQ07");
    c.cq07Start();
    // Twelve points are the most a pack takes; the thirteenth tap below is refused and leaves the
    // list as it was.
    for (int i = 0; i < 12; ++i) {
        c.cq07Tap(i, 10.0 * i, 5.0);
    }
    EXPECT_TRUE(ports.toasts.empty() || ports.lastToast() != "Point limit");
    c.cq07Tap(12, 200, 200);
    EXPECT_EQ(ports.lastToast(), "Point limit");
    EXPECT_EQ(cog().cq07->authored().size(), 12u);
    // Prompts count from 1, so index 1 holds "P2".
    EXPECT_EQ(cog().cq07->authored()[1].prompt, "P2");

    // Start also empties the twelve points authored above; otherwise the Seal after two taps would
    // not ask for more.
    c.cq07Start();
    c.cq07Tap(0, 10, 10);
    c.cq07Tap(1, 100, 100);
    c.cq07StartRun();
    EXPECT_EQ(cog().cq07->phase(), MapClickPhase::author) << "Run before sealing";
    c.cq07Seal();
    EXPECT_EQ(ports.lastToast(), "Need ≥3 points");
    c.cq07Tap(2, 200, 200);
    c.cq07Seal();
    EXPECT_EQ(ports.lastToast(), "Pack ready — Run");
    c.cq07StartRun();
    ASSERT_EQ(cog().cq07->phase(), MapClickPhase::running);
    c.cq07Seal();  // a Seal during the run must not reset it
    EXPECT_EQ(cog().cq07->phase(), MapClickPhase::running);

    // Far from all three authored points. A miss is told but does not end the run.
    c.cq07Tap(5, 400, 400);
    EXPECT_EQ(ports.lastToast(), "Miss");
    for (const MapClickItem& item : cog().cq07->pack()->items) {
        // The first argument is 0 for each item, so it is the coordinates that decide the hit.
        // Taps follow the pack's order, and the last one finishes the run.
        c.cq07Tap(0, item.x, item.y);
    }
    EXPECT_EQ(cog().cq07->phase(), MapClickPhase::done);
    // Only the head is compared, since the result follows it.
    EXPECT_TRUE(ports.lastToast().starts_with("CQ07 done · ")) << ports.lastToast();
    EXPECT_TRUE(cog().stub->done());
}

TEST_F(CognitiveHostingTest, StoppingARunningTestMakesTheContextDone) {
    for (const std::string id : {"CQ03", "CQ05", "CQ08", "CQ10"}) {
        SCOPED_TRACE(id);
        FieldController& c = openOn(id);
        EXPECT_FALSE(c.buildScenarioContext().cognitiveDone);
        c.cognitiveStop(id);  // Stop before Start ends nothing
        EXPECT_FALSE(c.buildScenarioContext().cognitiveDone);
        c.cognitiveStart(id);
        EXPECT_TRUE(cog().stub->running());
        c.cognitiveStop(id);
        EXPECT_TRUE(c.buildScenarioContext().cognitiveDone);
    }
}

// ---- The quiz pack
// ---------------------------------------------------------------------------------

struct PackCase {
    std::string cube;
    std::optional<std::string> asset;  // none: missing
    // The whole toast. CQ01 puts "CQ01 pack: " before the cause, the other cubes just their id.
    std::string message;
};

TEST_F(CognitiveHostingTest, ABrokenPackIsToldAndKeepsThePreviousTest) {
    const std::string missing = "Missing asset: " + std::string(kIsomQuizPackAsset);
    const std::vector<PackCase> cases = {
        {"CQ01", R"({"category": "C"})", "CQ01 pack: cq01 pack: expected list"},
        {"CQ01", std::nullopt, "CQ01 pack: " + missing},
        {"CQ08", R"({"a": 1})", "CQ08: cq01 pack: expected list"},
        {"CQ09", std::nullopt, "CQ09: " + missing},
        {"CQ10", "not json", "CQ10: Invalid JSON"},
    };
    for (const PackCase& pc : cases) {
        SCOPED_TRACE(pc.cube + " " + pc.message);
        FieldController& c = openOn(pc.cube);
        // Put back for each case because the one before left the asset broken or removed. The
        // first start must succeed so that there is a test to keep.
        fake.assets.put(std::string(kIsomQuizPackAsset), packOf(8));
        c.cognitiveStart(pc.cube);
        // The four sessions have different types, so they are compared as plain addresses; the
        // pointers are never followed.
        const void* before = pc.cube == "CQ01"   ? static_cast<const void*>(cog().cq01.get())
                             : pc.cube == "CQ08" ? static_cast<const void*>(cog().cq08.get())
                             : pc.cube == "CQ09" ? static_cast<const void*>(cog().cq09.get())
                                                 : static_cast<const void*>(cog().cq10.get());
        // Without this, a first start that failed would compare null with null and pass.
        ASSERT_NE(before, nullptr);
        if (pc.asset) {
            fake.assets.put(std::string(kIsomQuizPackAsset), *pc.asset);
        } else {
            fake.assets.remove(std::string(kIsomQuizPackAsset));
        }
        c.cognitiveStart(pc.cube);
        EXPECT_EQ(ports.lastToast(), pc.message);
        const void* after = pc.cube == "CQ01"   ? static_cast<const void*>(cog().cq01.get())
                            : pc.cube == "CQ08" ? static_cast<const void*>(cog().cq08.get())
                            : pc.cube == "CQ09" ? static_cast<const void*>(cog().cq09.get())
                                                : static_cast<const void*>(cog().cq10.get());
        EXPECT_EQ(after, before);
    }
}

TEST_F(CognitiveHostingTest, Cq01ComparesNamesInTheScreensLanguage) {
    FieldController& c = openOn("CQ01", HelpLang::ru);
    // Four symbols with only one named right below keep the quiz unfinished, so the last toast is
    // about the answer and not the final score.
    fake.assets.put(std::string(kIsomQuizPackAsset), packOf(4));
    c.cq01Start();
    ASSERT_NE(cog().cq01, nullptr);
    EXPECT_TRUE(cog().cq01->running());
    EXPECT_TRUE(cog().stub->running());

    // The mode can be chosen only between quizzes; during one the request is ignored.
    c.cq01PreferMode(IsomQuizMode::matching);
    EXPECT_EQ(cog().isomQuizMode, IsomQuizMode::mcq) << "a running quiz's mode changed";

    c.cq01PickName(cog().cq01->current()->nameRu);
    EXPECT_EQ(ports.lastToast(), "Верно");
    // "Name k" is right on an English screen but wrong here, as only the Russian name counts.
    c.cq01PickName(cog().cq01->current()->nameEn);
    EXPECT_EQ(ports.lastToast(), "Неверно");
    c.cq01DontKnow();
    EXPECT_EQ(ports.lastToast(), "Пропуск (+ошибка)");
}

// ---- CQ01 mastery
// ------------------------------------------------------------------------------------

TEST_F(CognitiveHostingTest, ThreeGoodQuizzesGiveTheMastery) {
    FieldController& c = openOn("CQ01");
    EXPECT_FALSE(c.cq01MasteryOk());
    // 19 known and 1 error give 1900 / 20 = 95; the next quiz gives 2300 / 25 = 92. Both reach 90,
    // so one more good run is asked for.
    finishQuiz(19, 1);  // 95
    finishQuiz(23, 2);  // 92
    EXPECT_FALSE(c.cq01MasteryOk());
    EXPECT_EQ(ports.lastToast(), "Score 92 · 1 more ≥90%");
    finishQuiz(10, 1);  // 90.9
    EXPECT_EQ(ports.lastToast(), "CQ01 mastery OK");
    EXPECT_TRUE(c.cq01MasteryOk());
    // 1000 / 11 is 90.909…, stored rounded to one decimal, which is why an exact comparison with
    // 90.9 holds.
    EXPECT_EQ(loadCq01MasteryScores(fake.preferences), (std::vector<double>{95, 92, 90.9}));
}

TEST_F(CognitiveHostingTest, AFirstLowScoreTellsTheRunsToGoInBothLanguages) {
    FieldController& c = openOn("CQ01");
    // 400 / 5 = 80 is below 90 and does not count as a good run, so all three remain to be done,
    // after the second such quiz as well.
    finishQuiz(4, 1);  // 80
    EXPECT_EQ(ports.lastToast(), "Score 80 · 3 more ≥90%");
    c.session().scenario.lang = HelpLang::ru;
    finishQuiz(4, 1);
    EXPECT_EQ(ports.lastToast(), "Score 80 · ещё 3 успешных (≥90%)");
}

TEST_F(CognitiveHostingTest, ASixthScoreDropsTheOldest) {
    // Fills the history to its five places before the screen opens. The quiz below, without
    // errors, scores 100 and pushes out the 10.
    for (const double score : {10.0, 20.0, 30.0, 40.0, 50.0}) {
        recordCq01MasteryScore(fake.preferences, score);
    }
    openOn("CQ01");
    finishQuiz(4, 0);
    EXPECT_EQ(cog().cq01MasteryScores, (std::vector<double>{20, 30, 40, 50, 100}));
}

TEST_F(CognitiveHostingTest, AFinishedQuizCountsOnceHoweverOftenItIsStopped) {
    FieldController& c = openOn("CQ01");
    finishQuiz(19, 1);
    // The score was recorded when the last symbol was named, so a Stop after that must not add it
    // again.
    c.cq01Stop();
    c.cq01Stop();
    c.cq01Stop();
    EXPECT_EQ(loadCq01MasteryScores(fake.preferences), std::vector<double>{95});

    // A quiz stopped before its end counts with what it has, once.
    c.cq01Start();
    // One right answer of eight leaves the quiz running, so here it is Stop that records the
    // score, and the second Stop adds nothing.
    c.cq01PickName(cog().cq01->current()->nameEn);
    c.cq01Stop();
    c.cq01Stop();
    EXPECT_EQ(loadCq01MasteryScores(fake.preferences).size(), 2u);
}

TEST_F(CognitiveHostingTest, SkippingTheMasteryIsStoredAndTold) {
    FieldController& c = openOn("CQ01");
    c.skipCq01Mastery();
    EXPECT_TRUE(loadCq01MasterySkipped(fake.preferences));
    EXPECT_EQ(ports.lastToast(), "Mastery skipped");
    // Holds with no score recorded: the skip alone is enough.
    EXPECT_TRUE(c.cq01MasteryOk());
}

// ---- The ISOM catalogue
// --------------------------------------------------------------------------------

const std::string kSymbols =
    R"({"symbols": [{"code": "101", "name": "Contour", "categoryKey": "landforms"}]})";
// The key matches the categoryKey in kSymbols. A load asks for symbols first and categories
// second, so answers must be enqueued in that order.
const std::string kCategories = R"({"categories": [{"key": "landforms", "title": "Landforms"}]})";

TEST_F(CognitiveHostingTest, OneLoadServesEveryCallerAndSendsNoToken) {
    // A token has to exist, or the missing Authorization header below would prove nothing.
    ASSERT_TRUE(fake.secrets.set(AuthSessionStore::kAccessTokenKey, "secret-token"));
    FieldController& c = openOn("CQ08");
    catalogHttp.enqueueJson(200, kSymbols);
    catalogHttp.enqueueJson(200, kCategories);
    int resumed = 0;
    c.ensureIsomCatalog();
    // Joins the load already under way: its callback waits for that load's end and runs once.
    c.ensureIsomCatalog([&] { ++resumed; });
    c.cq08Start();  // starts without waiting and without a second load
    ASSERT_NE(cog().cq08, nullptr);
    catalogHttp.deliverAll();
    EXPECT_EQ(resumed, 1);
    // One request for symbols and one for categories, though three callers needed the catalogue.
    ASSERT_EQ(catalogHttp.requests().size(), 2u);
    EXPECT_TRUE(catalogHttp.requests()[0].url.ends_with("/isom/symbols"));
    EXPECT_TRUE(catalogHttp.requests()[1].url.ends_with("/isom/categories"));
    for (const HttpRequest& r : catalogHttp.requests()) {
        EXPECT_FALSE(findHttpHeader(r.headers, "Authorization").has_value());
    }
    ASSERT_EQ(cog().isomSymbols.size(), 1u);
    EXPECT_EQ(cog().isomSymbols[0].code, "101");
    ASSERT_EQ(cog().isomCategories.size(), 1u);
    EXPECT_FALSE(c.session().modes.isomCatalogLoading);

    // Loaded once for the screen.
    c.ensureIsomCatalog([&] { ++resumed; });
    // Nothing was delivered in between, so the callback ran within the call, straight from the
    // loaded catalogue.
    EXPECT_EQ(resumed, 2);
    EXPECT_EQ(catalogHttp.requests().size(), 2u);
}

TEST_F(CognitiveHostingTest, AFailedLoadIsToldAndTheNextCallLoadsAgain) {
    FieldController& c = openOn("CQ08");
    catalogHttp.enqueueJson(500, R"({"detail": "down"})");
    bool resumed = false;
    c.ensureIsomCatalog([&] { resumed = true; });
    catalogHttp.deliverAll();
    // The callback runs after a failure too, so a caller waiting for the catalogue goes on without
    // it.
    EXPECT_TRUE(resumed);
    EXPECT_TRUE(ports.lastToast().starts_with("ISOM: failed to load catalog ("))
        << ports.lastToast();
    EXPECT_TRUE(ports.lastToast().ends_with(")"));
    EXPECT_TRUE(cog().isomSymbols.empty());

    catalogHttp.enqueueJson(200, kSymbols);
    catalogHttp.enqueueJson(200, kCategories);
    c.ensureIsomCatalog();
    catalogHttp.deliverAll();
    // One request from the failed load, which stopped at the symbols, and two from the repeat. A
    // failure is not remembered as loaded.
    EXPECT_EQ(catalogHttp.requests().size(), 3u);
    EXPECT_EQ(cog().isomSymbols.size(), 1u);
}

TEST_F(CognitiveHostingTest, ALoadEndingAfterTheScreenClosedChangesNothing) {
    FieldController& c = openOn("CQ08");
    catalogHttp.enqueueJson(200, kSymbols);
    // On an open screen this failure would be told in a toast; after dispose neither the symbols
    // nor the message may appear.
    catalogHttp.enqueueJson(500, "{}");
    c.ensureIsomCatalog();
    // Disposed but not destroyed, so the session can still be read below.
    c.dispose();
    const std::size_t toasts = ports.toasts.size();
    catalogHttp.deliverAll();
    EXPECT_TRUE(cog().isomSymbols.empty());
    EXPECT_EQ(ports.toasts.size(), toasts);

    // Gone altogether: the answer finds no controller.
    openOn("CQ08").ensureIsomCatalog();
    controller.reset();
    // A count above zero shows that a request was still pending when the controller went, so its
    // answer did arrive with nobody to take it.
    EXPECT_GT(catalogHttp.deliverAll(), 0u);
}

}  // namespace
}  // namespace korvalt::field_test
