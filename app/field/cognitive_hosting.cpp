// The cognitive cubes CQ01 to CQ10 on the field screen: the marker of the current cube, Start and
// Stop of each test, the memorise hides, the shipped quiz pack and the CQ01 mastery record. The
// tests' objects belong to this controller alone; the views get them only to draw them.

#include <cmath>

#include "app/field/field_controller.h"
#include "app/scenario/cognitive_stub_session.h"
#include "app/scenario/corridor_memory_lite_session.h"
#include "app/scenario/fragment_match_lite_session.h"
#include "app/scenario/isom_find_by_desc_session.h"
#include "app/scenario/isom_legend_find_session.h"
#include "app/scenario/isom_quiz_pack.h"
#include "app/scenario/isom_quiz_session.h"
#include "app/scenario/isom_set_reproduce_session.h"
#include "app/scenario/map_click_session.h"
#include "app/scenario/map_fragment_session.h"
#include "app/scenario/odd_zoom_lite_session.h"
#include "app/scenario/visual_memory_session.h"
#include "app/services/cq01_mastery_record.h"

namespace korvalt {

namespace {

// A score as the messages write it: rounded, without decimals.
std::string cognitiveWholeNumber(double value) {
    // std::llround rounds halves away from zero, so 79.5 reads "80" and 79.4 reads "79". Only the
    // message text is rounded: the mastery record gets the score as the quiz gave it.
    return std::to_string(static_cast<long long>(std::llround(value)));
}

}  // namespace

// ---- Marker and clearing ---------------------------------------------------------------------

void FieldController::syncCognitiveStubForCube(const std::optional<CubeDef>& cube) {
    // Compares the marker's id with the chosen cube and acts only on a difference. Entering a
    // cognitive cube drops the earlier marker and tests and puts up a marker that has not been
    // started; the test itself is made later, by that cube's Start. Going from CQ02 to CQ04
    // therefore discards the CQ02 test at once, and coming back to CQ02 begins with no test.
    auto& cog = s_.cognitive;
    if (cube && CognitiveStubSession::isCognitiveCube(cube->id)) {
        // The same cube again: a refresh must never disturb a running test.
        if (cog.stub && cog.stub->id() == cube->id) {
            return;
        }
        // Cleared before the new marker is made, because the clearing resets the marker too.
        clearCognitiveSessions();
        cog.stub = std::make_unique<CognitiveStubSession>(cube->id);
        changed();
        // The refresh asked for here does not loop: while the same cube stays chosen, it finds the
        // marker with that id and returns at the check above.
        scheduleScenarioRefresh();
        return;
    }
    // Tests are checked besides the marker, so one left without a marker is dropped as well. A new
    // test type has to be added both here and in clearCognitiveSessions, or it could outlive its
    // cube.
    const bool anyTest = cog.cq01 || cog.cq02 || cog.cq03 || cog.cq04 || cog.cq05 || cog.cq06 ||
                         cog.cq07 || cog.cq08 || cog.cq09 || cog.cq10;
    // Since this runs at each refresh, changed() is called only when there was something to drop.
    // It marks the session changed for the save writer and voids the overlay cache, which a
    // refresh on an ordinary cube must not do each time.
    if (cog.stub || anyTest) {
        clearCognitiveSessions();
        changed();
    }
}

// Does not announce the change; the caller calls changed() itself. The chosen quiz mode, the
// mastery scores and the skip flag are left alone, since they outlast a single test.
void FieldController::clearCognitiveSessions() {
    auto& cog = s_.cognitive;
    cog.stub.reset();
    cog.cq01.reset();
    cog.cq02.reset();
    cog.cq03.reset();
    cog.cq04.reset();
    cog.cq05.reset();
    cog.cq06.reset();
    cog.cq07.reset();
    cog.cq08.reset();
    cog.cq09.reset();
    cog.cq10.reset();
    cog.cq01ScoreRecorded = false;
    // Hide timers still pending find another generation and do nothing.
    ++cog.hideGeneration;
}

// Asks the marker, not the tests, and is false while there is no marker.
bool FieldController::cognitiveDone() const {
    return s_.cognitive.stub && s_.cognitive.stub->done();
}

void FieldController::cognitiveToast(std::string_view english, std::string_view russian) {
    toast(std::string(isRussian() ? russian : english));
}

// Reuses the marker the refresh put up and makes one only when there is none, so a test started
// before any refresh has its marker too. The starts call it after storing their test, so a marker
// is not started for a test that could not be made.
void FieldController::markCognitiveStarted(std::string_view cubeId) {
    if (!s_.cognitive.stub) {
        s_.cognitive.stub = std::make_unique<CognitiveStubSession>(std::string(cubeId));
    }
    s_.cognitive.stub->start();
}

void FieldController::stopCognitiveMarker() {
    if (s_.cognitive.stub) {
        s_.cognitive.stub->stop();
    }
}

// The marker is stopped before changed(), so whatever reacts to the change already finds it
// stopped. Works without a marker as well.
void FieldController::finishCognitiveStop() {
    stopCognitiveMarker();
    changed();
}

// Each call makes a separate generator seeded from the shared random source, and the test that
// receives it owns it. Draws made by one test therefore do not shift the sequence of another.
std::unique_ptr<RandomGenerator> FieldController::cognitiveRandom() {
    return std::make_unique<SeededRandomGenerator>(services_.random.seed());
}

// ---- Start -------------------------------------------------------------------------------------

void FieldController::cognitiveStart(std::string_view cubeId) {
    // The table pairs an id with a member function, called on this controller through the pointer.
    // A new cube needs a row here and one in the table of cognitiveStop; an id without a row falls
    // through the loop with no effect.
    static const std::pair<std::string_view, void (FieldController::*)()> starts[] = {
        {"CQ01", &FieldController::cq01Start}, {"CQ02", &FieldController::cq02Start},
        {"CQ03", &FieldController::cq03Start}, {"CQ04", &FieldController::cq04Start},
        {"CQ05", &FieldController::cq05Start}, {"CQ06", &FieldController::cq06Start},
        {"CQ07", &FieldController::cq07Start}, {"CQ08", &FieldController::cq08Start},
        {"CQ09", &FieldController::cq09Start}, {"CQ10", &FieldController::cq10Start}};
    for (const auto& [id, start] : starts) {
        if (id == cubeId) {
            (this->*start)();
            return;
        }
    }
}

void FieldController::cognitiveStop(std::string_view cubeId) {
    static const std::pair<std::string_view, void (FieldController::*)()> stops[] = {
        {"CQ01", &FieldController::cq01Stop}, {"CQ02", &FieldController::cq02Stop},
        {"CQ03", &FieldController::cq03Stop}, {"CQ04", &FieldController::cq04Stop},
        {"CQ05", &FieldController::cq05Stop}, {"CQ06", &FieldController::cq06Stop},
        {"CQ07", &FieldController::cq07Stop}, {"CQ08", &FieldController::cq08Stop},
        {"CQ09", &FieldController::cq09Stop}, {"CQ10", &FieldController::cq10Stop}};
    for (const auto& [id, stop] : stops) {
        if (id == cubeId) {
            (this->*stop)();
            return;
        }
    }
}

// Turns a standard exception from the loader into a toast of the prefix and the error text, and
// answers none. Callers load the pack before they touch the session state, so on none they can
// simply return with the previous test and marker intact.
std::optional<IsomQuizPack> FieldController::loadCognitivePack(std::string_view failurePrefix) {
    try {
        return loadIsomQuizPack(services_.assets);
    } catch (const std::exception& e) {
        // A broken or missing pack leaves every test as it was.
        toast(std::string(failurePrefix) + e.what());
        return std::nullopt;
    }
}

void FieldController::cq01Start() {
    // The pictures' names come from the catalogue; the quiz does not wait for it.
    ensureIsomCatalog();
    auto pack = loadCognitivePack("CQ01 pack: ");
    if (!pack) {
        return;
    }
    // The mode is read once, when the quiz is built from the preference held in the session. The
    // pack is moved in, so the quiz owns its copy and `pack` must not be used afterwards.
    auto quiz = std::make_unique<IsomQuizSession>(s_.cognitive.isomQuizMode, std::move(*pack),
                                                  cognitiveRandom());
    quiz->start();
    // Only matching mode needs its names filled in for the screen's language, and this comes after
    // start(), before the quiz is stored where the views can draw it.
    if (quiz->mode() == IsomQuizMode::matching) {
        quiz->refreshMatchNames(isRussian());
    }
    // The finished object replaces the earlier quiz in one step, which also destroys that quiz.
    // The other starts follow the same order: build, start, store, then marker.
    s_.cognitive.cq01 = std::move(quiz);
    // A new quiz may be recorded once of its own, even when the one before it on this cube already
    // was.
    s_.cognitive.cq01ScoreRecorded = false;
    markCognitiveStarted("CQ01");
    changed();
    scheduleScenarioRefresh();
}

void FieldController::cq02Start() {
    auto test = std::make_unique<VisualMemorySession>(cognitiveRandom());
    test->startLevel();
    s_.cognitive.cq02 = std::move(test);
    markCognitiveStarted("CQ02");
    changed();
    // Must follow the storing of the test and its startLevel(): the schedule reads the stored test
    // and sets no timer unless it is showing.
    cq02ScheduleHide();
    scheduleScenarioRefresh();
}

void FieldController::cq03Start() {
    auto test = std::make_unique<MapFragmentSession>(cognitiveRandom());
    test->startLevel();
    s_.cognitive.cq03 = std::move(test);
    markCognitiveStarted("CQ03");
    changed();
    scheduleScenarioRefresh();
}

void FieldController::cq04Start() {
    auto test = std::make_unique<CorridorMemoryLiteSession>(cognitiveRandom());
    test->startLeg();
    s_.cognitive.cq04 = std::move(test);
    markCognitiveStarted("CQ04");
    changed();
    // As in CQ02, the hide is scheduled only once the started test is in place, since its delay is
    // worked out from that test's path.
    cq04ScheduleHide();
    scheduleScenarioRefresh();
}

void FieldController::cq05Start() {
    auto test = std::make_unique<OddZoomLiteSession>(cognitiveRandom());
    test->startRound();
    s_.cognitive.cq05 = std::move(test);
    markCognitiveStarted("CQ05");
    changed();
    scheduleScenarioRefresh();
}

void FieldController::cq06Start() {
    auto test = std::make_unique<FragmentMatchLiteSession>(cognitiveRandom());
    test->startSeries();
    s_.cognitive.cq06 = std::move(test);
    markCognitiveStarted("CQ06");
    changed();
    scheduleScenarioRefresh();
}

void FieldController::cq07Start() {
    // Takes the clock instead of a random generator, and opens in the author phase. No hide is
    // scheduled.
    auto test = std::make_unique<MapClickSession>(services_.clock);
    test->beginAuthor();
    s_.cognitive.cq07 = std::move(test);
    markCognitiveStarted("CQ07");
    changed();
    scheduleScenarioRefresh();
}

void FieldController::cq08Start() {
    ensureIsomCatalog();
    // The catalogue request above does not hold this up: the pack comes from the app's assets, and
    // only its failure prevents the start.
    auto pack = loadCognitivePack("CQ08: ");
    if (!pack) {
        return;
    }
    auto test = std::make_unique<IsomLegendFindSession>(std::move(*pack), cognitiveRandom());
    test->start();
    s_.cognitive.cq08 = std::move(test);
    markCognitiveStarted("CQ08");
    changed();
    scheduleScenarioRefresh();
}

void FieldController::cq09Start() {
    ensureIsomCatalog();
    auto pack = loadCognitivePack("CQ09: ");
    if (!pack) {
        return;
    }
    auto test = std::make_unique<IsomSetReproduceSession>(std::move(*pack), cognitiveRandom());
    test->startLevel();
    s_.cognitive.cq09 = std::move(test);
    markCognitiveStarted("CQ09");
    changed();
    // Restarting while an earlier picture is still showing is covered here: the new schedule takes
    // a newer generation, so the old timer cannot cut the new display short.
    cq09ScheduleHide();
    scheduleScenarioRefresh();
}

void FieldController::cq10Start() {
    ensureIsomCatalog();
    auto pack = loadCognitivePack("CQ10: ");
    if (!pack) {
        return;
    }
    auto test = std::make_unique<IsomFindByDescSession>(std::move(*pack), cognitiveRandom());
    test->startLevel();
    s_.cognitive.cq10 = std::move(test);
    markCognitiveStarted("CQ10");
    changed();
    scheduleScenarioRefresh();
}

// ---- Stop --------------------------------------------------------------------------------------
// A stopped test stays on the view in its final state until the cube changes.

void FieldController::cq01Stop() {
    if (s_.cognitive.cq01) {
        s_.cognitive.cq01->stop();
    }
    finishCognitiveStop();
    // Runs after the quiz was told to stop, because the recording asks the quiz whether it is done
    // and skips one that is not.
    recordCq01MasteryIfNeeded();
    scheduleScenarioRefresh();
}

void FieldController::cq02Stop() {
    // Voids the pending hide even when no test exists, so a timer already running cannot move a
    // stopped test into its reproduce phase.
    ++s_.cognitive.hideGeneration;
    if (s_.cognitive.cq02) {
        s_.cognitive.cq02->stop();
    }
    finishCognitiveStop();
    scheduleScenarioRefresh();
}

void FieldController::cq03Stop() {
    if (s_.cognitive.cq03) {
        s_.cognitive.cq03->stop();
    }
    finishCognitiveStop();
    scheduleScenarioRefresh();
}

void FieldController::cq04Stop() {
    // The corridor has a memorise timer too, so its Stop voids it as CQ02's does.
    ++s_.cognitive.hideGeneration;
    if (s_.cognitive.cq04) {
        s_.cognitive.cq04->stop();
    }
    finishCognitiveStop();
    scheduleScenarioRefresh();
}

void FieldController::cq05Stop() {
    if (s_.cognitive.cq05) {
        s_.cognitive.cq05->stop();
    }
    finishCognitiveStop();
    scheduleScenarioRefresh();
}

void FieldController::cq06Stop() {
    if (s_.cognitive.cq06) {
        s_.cognitive.cq06->stop();
    }
    finishCognitiveStop();
    scheduleScenarioRefresh();
}

void FieldController::cq07Stop() {
    if (s_.cognitive.cq07) {
        s_.cognitive.cq07->stop();
    }
    finishCognitiveStop();
    scheduleScenarioRefresh();
}

void FieldController::cq08Stop() {
    if (s_.cognitive.cq08) {
        s_.cognitive.cq08->stop();
    }
    finishCognitiveStop();
    scheduleScenarioRefresh();
}

void FieldController::cq09Stop() {
    // The third test with a memorise phase; the stops of tests without one leave the generation
    // alone.
    ++s_.cognitive.hideGeneration;
    if (s_.cognitive.cq09) {
        s_.cognitive.cq09->stop();
    }
    finishCognitiveStop();
    scheduleScenarioRefresh();
}

void FieldController::cq10Stop() {
    if (s_.cognitive.cq10) {
        s_.cognitive.cq10->stop();
    }
    finishCognitiveStop();
    scheduleScenarioRefresh();
}

// ---- Memorise hides ----------------------------------------------------------------------------

// Each schedule takes a new generation; a timer acts only while its generation is the newest, so
// a later schedule, a Stop or a change of cube makes it harmless without cancelling it.
void FieldController::scheduleCognitiveHide(Duration delay, std::function<bool()> stillShown,
                                            std::function<void()> hide) {
    // The timer keeps its own number. If the counter stood at 4, this schedule takes 5; a Stop
    // before the timer fires makes it 6, and the callback sees 6 against 5 and returns. The
    // counter is shared by the three memorising tests, so at most one hide is live at a time.
    const int generation = ++s_.cognitive.hideGeneration;
    services_.timers.oneShot(delay, guarded([this, generation, stillShown = std::move(stillShown),
                                             hide = std::move(hide)] {
                                 // The generation is not enough alone: the test may have left its
                                 // showing phase or ended without a new number being taken. The
                                 // check also protects hide(), which dereferences the test without
                                 // looking, so the two must stay in this order within one
                                 // callback.
                                 if (s_.cognitive.hideGeneration != generation || !stillShown()) {
                                     return;
                                 }
                                 hide();
                                 changed();
                                 scheduleScenarioRefresh();
                             }));
}

void FieldController::cq02ScheduleHide() {
    // This pointer serves only the checks and the delay below. The lambdas read the session's
    // pointer again when the timer fires, because the test may have been replaced or dropped by
    // then.
    const VisualMemorySession* test = s_.cognitive.cq02.get();
    if (!test || !test->showing() || test->done()) {
        return;
    }
    auto stillShown = [this] {
        const VisualMemorySession* t = s_.cognitive.cq02.get();
        return t && t->showing() && !t->done();
    };
    scheduleCognitiveHide(std::chrono::milliseconds(test->showDurationMs()), stillShown,
                          [this] { s_.cognitive.cq02->beginReproduce(); });
}

void FieldController::cq04ScheduleHide() {
    const CorridorMemoryLiteSession* test = s_.cognitive.cq04.get();
    if (!test || !test->showing() || test->done()) {
        return;
    }
    // The corridor has no display time of its own: a longer path stays a little longer.
    const auto delay = std::chrono::milliseconds(2200 + 350 * test->path().size());
    auto stillShown = [this] {
        const CorridorMemoryLiteSession* t = s_.cognitive.cq04.get();
        return t && t->showing() && !t->done();
    };
    scheduleCognitiveHide(delay, stillShown, [this] { s_.cognitive.cq04->beginReproduce(); });
}

void FieldController::cq09ScheduleHide() {
    const IsomSetReproduceSession* test = s_.cognitive.cq09.get();
    if (!test || !test->showing() || test->done()) {
        return;
    }
    auto stillShown = [this] {
        const IsomSetReproduceSession* t = s_.cognitive.cq09.get();
        return t && t->showing() && !t->done();
    };
    // Here the test names its own display time, as in CQ02.
    scheduleCognitiveHide(std::chrono::milliseconds(test->showDurationMs()), stillShown,
                          [this] { s_.cognitive.cq09->beginReproduce(); });
}

// ---- CQ01 mastery ------------------------------------------------------------------------------

void FieldController::recordCq01MasteryIfNeeded() {
    const IsomQuizSession* quiz = s_.cognitive.cq01.get();
    // A finished quiz counts once: Stop again on the same result must not fake a streak.
    if (!quiz || !quiz->done() || s_.cognitive.cq01ScoreRecorded) {
        return;
    }
    // Set before the score is stored, so a repeated Stop ends at the check above. A new Start or a
    // change of cube clears it.
    s_.cognitive.cq01ScoreRecorded = true;
    const double score = quiz->accuracyScore();
    recordCq01MasteryScore(services_.preferences, score);
    // Read back from the preferences after the write, so the mastery check and the count of
    // remaining runs work on the stored list, this score included.
    s_.cognitive.cq01MasteryScores = loadCq01MasteryScores(services_.preferences);
    changed();
    const auto& scores = s_.cognitive.cq01MasteryScores;
    if (cq01HasMastery(scores)) {
        toast("CQ01 mastery OK");
        return;
    }
    // With one more run needed and a score of 72.4, the English toast begins "Score 72 · 1 more",
    // followed by the rounded threshold.
    const std::string remaining = std::to_string(cq01MasteryRemaining(scores));
    const std::string threshold = cognitiveWholeNumber(kCq01MasteryThreshold);
    const std::string head = "Score " + cognitiveWholeNumber(score);
    cognitiveToast(head + " · " + remaining + " more ≥" + threshold + "%",
                   head + " · ещё " + remaining + " успешных (≥" + threshold + "%)");
}

void FieldController::skipCq01Mastery() {
    // The choice is stored even when the screen is no longer shown; only the session flag and the
    // message depend on the screen.
    saveCq01MasterySkipped(services_.preferences);
    if (!shown()) {
        return;
    }
    s_.cognitive.cq01MasterySkipped = true;
    changed();
    cognitiveToast("Mastery skipped", "Mastery пропущен");
}

bool FieldController::cq01MasteryOk() const {
    // Either the skip or the scores suffice. Both are read from the session's copies, so a change
    // made only in the preferences is not seen here.
    return s_.cognitive.cq01MasterySkipped || cq01HasMastery(s_.cognitive.cq01MasteryScores);
}

}  // namespace korvalt
