// The answers the cognitive stage views hand back. Each does nothing while its test is missing or
// not in the state the answer belongs to; the test object checks and scores, this side only
// tells the result and ends the marker with the test.

#include <cmath>

#include "app/field/field_controller.h"
#include "app/scenario/cognitive_stub_session.h"
#include "app/scenario/corridor_memory_lite_session.h"
#include "app/scenario/fragment_match_lite_session.h"
#include "app/scenario/isom_find_by_desc_session.h"
#include "app/scenario/isom_legend_find_session.h"
#include "app/scenario/isom_quiz_session.h"
#include "app/scenario/isom_set_reproduce_session.h"
#include "app/scenario/map_click_session.h"
#include "app/scenario/map_fragment_session.h"
#include "app/scenario/odd_zoom_lite_session.h"
#include "app/scenario/visual_memory_session.h"

namespace korvalt {

// ---- CQ01 symbol quiz --------------------------------------------------------------------------

void FieldController::cq01PickName(const std::string& name) {
    IsomQuizSession* quiz = s_.cognitive.cq01.get();
    if (!quiz || !quiz->running() || quiz->done() || quiz->mode() != IsomQuizMode::mcq) {
        return;
    }
    // The guard above has ruled out a finished quiz, so if done() is true after this call, this
    // very answer ended it and the marker is stopped once.
    const bool right = quiz->answerKnow(name, isRussian());
    if (quiz->done()) {
        stopCognitiveMarker();
    }
    changed();
    cognitiveToast(right ? "Correct" : "Wrong", right ? "Верно" : "Неверно");
    // Mastery is recorded only by the answer that finishes the quiz, after the view has been told
    // of the change and the user of the result.
    if (quiz->done()) {
        recordCq01MasteryIfNeeded();
    }
    scheduleScenarioRefresh();
}

// Accepted under the same conditions as cq01PickName. The toast tells the user that a skip counts
// as an error.
void FieldController::cq01DontKnow() {
    IsomQuizSession* quiz = s_.cognitive.cq01.get();
    if (!quiz || !quiz->running() || quiz->done() || quiz->mode() != IsomQuizMode::mcq) {
        return;
    }
    quiz->answerDontKnow();
    changed();
    cognitiveToast("Skip (+error)", "Пропуск (+ошибка)");
    scheduleScenarioRefresh();
}

// The choice is stored when there is no quiz, when one has not started and when one has finished.
void FieldController::cq01PreferMode(IsomQuizMode mode) {
    const IsomQuizSession* quiz = s_.cognitive.cq01.get();
    // A running quiz keeps its mode; the choice is for the next one.
    if (quiz && quiz->running() && !quiz->done()) {
        return;
    }
    s_.cognitive.isomQuizMode = mode;
    changed();
}

// Choosing a symbol and pairing it with a name only build up the answer; it is scored in
// cq01SubmitMatch.
void FieldController::cq01SelectMatch(const std::string& code) {
    if (IsomQuizSession* quiz = s_.cognitive.cq01.get()) {
        quiz->selectMatchSymbol(code);
        changed();
    }
}

void FieldController::cq01PairMatch(const std::string& code, const std::string& name) {
    if (IsomQuizSession* quiz = s_.cognitive.cq01.get()) {
        quiz->pairMatch(code, name);
        changed();
    }
}

void FieldController::cq01SubmitMatch() {
    IsomQuizSession* quiz = s_.cognitive.cq01.get();
    if (!quiz || quiz->mode() != IsomQuizMode::matching) {
        return;
    }
    const bool allRight = quiz->submitMatch(isRussian());
    if (quiz->done()) {
        stopCognitiveMarker();
    }
    changed();
    // The end of the quiz is tested before the result, so a last submission says "Done" whether or
    // not every pair was right. The other two toasts appear only while the quiz goes on.
    if (quiz->done()) {
        cognitiveToast("Done", "Готово");
        recordCq01MasteryIfNeeded();
    } else if (allRight) {
        cognitiveToast("Correct", "Верно");
    } else {
        cognitiveToast("Some wrong", "Есть ошибки");
    }
    scheduleScenarioRefresh();
}

// ---- Taps that only change the answer on the grid -----------------------------------------------

void FieldController::cq02Tap(int index) {
    if (s_.cognitive.cq02) {
        s_.cognitive.cq02->tap(index);
        changed();
    }
}

// Picks the cell that cq03Rotate then acts on, as the rotation takes no index of its own.
void FieldController::cq03Tap(int index) {
    if (s_.cognitive.cq03) {
        s_.cognitive.cq03->tapCell(index);
        changed();
    }
}

void FieldController::cq03Rotate() {
    if (s_.cognitive.cq03) {
        s_.cognitive.cq03->rotateSelected();
        changed();
    }
}

void FieldController::cq04Tap(int index) {
    if (s_.cognitive.cq04) {
        s_.cognitive.cq04->tap(index);
        changed();
    }
}

void FieldController::cq05Tap(int index) {
    if (s_.cognitive.cq05) {
        s_.cognitive.cq05->tap(index);
        changed();
    }
}

// The tray choice takes a code and the tap on the grid an index, so the session has to remember
// the chosen code between the two calls.
void FieldController::cq09SelectTray(const std::string& code) {
    if (s_.cognitive.cq09) {
        s_.cognitive.cq09->selectTray(code);
        changed();
    }
}

void FieldController::cq09Tap(int index) {
    if (s_.cognitive.cq09) {
        s_.cognitive.cq09->tapCell(index);
        changed();
    }
}

// ---- Checks ------------------------------------------------------------------------------------

void FieldController::cq02Check() {
    VisualMemorySession* test = s_.cognitive.cq02.get();
    // While the pattern is still shown a Check would compare against an answer never given.
    if (!test || !test->running() || test->showing() || test->done()) {
        return;
    }
    const bool right = test->submit();
    if (test->done()) {
        stopCognitiveMarker();
    }
    changed();
    if (test->done()) {
        cognitiveToast("CQ02 done", "CQ02 готово");
    } else if (right) {
        // Read after submit, so the toast gives the grid size as the answer has left it, not the
        // one that was just solved.
        const std::string n = std::to_string(test->gridN());
        cognitiveToast("OK · N=" + n, "Верно · N=" + n);
    } else {
        cognitiveToast("Miss · again", "Ошибка · снова");
    }
    // After submit the test may be showing a pattern again. The guard at the top refuses a Check
    // for as long as it shows, so the hide has to be scheduled here for the next answer to become
    // possible.
    if (!test->done() && test->showing()) {
        cq02ScheduleHide();
    }
    scheduleScenarioRefresh();
}

// This test has no showing phase, so the guard does not ask for one and no hide is scheduled
// afterwards.
void FieldController::cq03Check() {
    MapFragmentSession* test = s_.cognitive.cq03.get();
    if (!test || !test->running() || test->done()) {
        return;
    }
    const bool solved = test->checkNext();
    if (test->done()) {
        stopCognitiveMarker();
    }
    changed();
    if (test->done()) {
        cognitiveToast("CQ03 done", "CQ03 готово");
    } else if (solved) {
        // The level is read after checkNext and so is the one that now applies.
        const std::string level = std::to_string(test->level());
        cognitiveToast("OK · L" + level, "Верно · ур." + level);
    } else {
        cognitiveToast("Not solved yet", "Ещё не собрано");
    }
    scheduleScenarioRefresh();
}

// Follows the same steps as cq02Check: refuse while the answer is on view, submit, stop the marker
// if that ended the test, then tell the result.
void FieldController::cq04Check() {
    CorridorMemoryLiteSession* test = s_.cognitive.cq04.get();
    if (!test || !test->running() || test->showing() || test->done()) {
        return;
    }
    const bool right = test->submit();
    if (test->done()) {
        stopCognitiveMarker();
    }
    changed();
    if (test->done()) {
        cognitiveToast("CQ04 done", "CQ04 готово");
    } else if (right) {
        cognitiveToast("Leg OK", "Перегон ок");
    } else {
        cognitiveToast("Miss · again", "Ошибка · снова");
    }
    // If submit has brought the test back to showing, the hide must be scheduled again, or the
    // next Check would be turned away by the guard.
    if (!test->done() && test->showing()) {
        cq04ScheduleHide();
    }
    scheduleScenarioRefresh();
}

void FieldController::cq05Check() {
    OddZoomLiteSession* test = s_.cognitive.cq05.get();
    if (!test || !test->running() || test->done()) {
        return;
    }
    // The result is kept in a local because done() comes first in the choice of toast: a right
    // answer that ends the test says "done", not "Round OK".
    const bool right = test->submit();
    if (test->done()) {
        stopCognitiveMarker();
    }
    changed();
    if (test->done()) {
        cognitiveToast("CQ05 done", "CQ05 готово");
    } else if (right) {
        cognitiveToast("Round OK", "Раунд ок");
    } else {
        cognitiveToast("Miss · again", "Ошибка · снова");
    }
    scheduleScenarioRefresh();
}

void FieldController::cq06Tap(int index) {
    FragmentMatchLiteSession* test = s_.cognitive.cq06.get();
    // A tap counts only while the test is waiting for a pick, so taps in between are dropped
    // without a toast.
    if (!test || !test->running() || test->done() || !test->awaitingPick()) {
        return;
    }
    // The verdict is taken from the counter: 3 before and 3 after means a wrong cell, 4 after
    // means a right one. A right pick gets no toast unless it ends the test.
    const int correctBefore = test->correct();
    test->pick(index);
    if (test->done()) {
        stopCognitiveMarker();
    }
    changed();
    if (test->done()) {
        cognitiveToast("CQ06 done", "CQ06 готово");
    } else if (test->correct() == correctBefore) {
        cognitiveToast("Wrong cell", "Не та клетка");
    }
    scheduleScenarioRefresh();
}

void FieldController::cq09Check() {
    IsomSetReproduceSession* test = s_.cognitive.cq09.get();
    if (!test || !test->running() || test->showing() || test->done()) {
        return;
    }
    // Scores what cq09SelectTray and cq09Tap have placed so far.
    const bool right = test->submit();
    if (test->done()) {
        stopCognitiveMarker();
    }
    changed();
    if (test->done()) {
        cognitiveToast("CQ09 done", "CQ09 готово");
    } else if (right) {
        const std::string n = std::to_string(test->n());
        cognitiveToast("OK · N=" + n, "Верно · N=" + n);
    } else {
        cognitiveToast("Miss · again", "Ошибка · снова");
    }
    // Same rule as in cq02Check: when a new set is on view, its hiding has to be started here.
    if (!test->done() && test->showing()) {
        cq09ScheduleHide();
    }
    scheduleScenarioRefresh();
}

// ---- Taps that answer
// ----------------------------------------------------------------------------

void FieldController::cq08Tap(const std::string& code) {
    IsomLegendFindSession* test = s_.cognitive.cq08.get();
    if (!test || !test->running() || test->done()) {
        return;
    }
    // The tap is itself the answer, so there is no separate Check. The toast gives the verdict
    // even for the tap that ends the test, where the Check methods would say "done".
    const bool right = test->tapCode(code);
    if (test->done()) {
        stopCognitiveMarker();
    }
    changed();
    cognitiveToast(right ? "Correct" : "Wrong", right ? "Верно" : "Неверно");
    scheduleScenarioRefresh();
}

void FieldController::cq10Tap(int index) {
    IsomFindByDescSession* test = s_.cognitive.cq10.get();
    if (!test || !test->running() || test->done()) {
        return;
    }
    // Works as cq08Tap does, but answers with a cell index instead of a symbol code.
    const bool right = test->tapCell(index);
    if (test->done()) {
        stopCognitiveMarker();
    }
    changed();
    cognitiveToast(right ? "Correct" : "Wrong", right ? "Верно" : "Неверно");
    scheduleScenarioRefresh();
}

// ---- CQ07 point on map -------------------------------------------------------------------------

void FieldController::cq07Tap(int index, double x, double y) {
    (void)index;  // the view's cell; the test works on the point
    // A tap means different things by phase: while authoring it adds a point, during a run it is
    // scored, and in the ready and done phases it does nothing.
    MapClickSession* test = s_.cognitive.cq07.get();
    if (!test) {
        return;
    }
    if (test->phase() == MapClickPhase::author) {
        // Points are named by the count so far: with two already placed, the next is "P3".
        const std::string prompt = "P" + std::to_string(test->authored().size() + 1);
        const bool added = test->authorAdd(prompt, x, y);
        changed();
        if (!added) {
            cognitiveToast("Point limit", "Лимит точек");
        }
        return;
    }
    if (test->phase() != MapClickPhase::running) {
        return;
    }
    // tap() only reports whether the run is finished, so a miss is seen by comparing the counter:
    // 1 before and 2 after gives the "Miss" toast. If the counter stays or drops, nothing is
    // shown.
    const int missesBefore = test->missesCurrent();
    const bool finished = test->tap(x, y);
    if (finished || test->phase() == MapClickPhase::done) {
        stopCognitiveMarker();
    }
    changed();
    if (finished) {
        // Rounds to the nearest whole number, halves away from zero, so 87.5 is shown as 88.
        const std::string score =
            std::to_string(static_cast<long long>(std::llround(test->score())));
        cognitiveToast("CQ07 done · " + score, "CQ07 готово · " + score);
    } else if (test->missesCurrent() > missesBefore) {
        cognitiveToast("Miss", "Мимо");
    }
    scheduleScenarioRefresh();
}

void FieldController::cq07Seal() {
    MapClickSession* test = s_.cognitive.cq07.get();
    // Sealing again would put a run under way or finished back to its ready phase.
    if (!test || test->phase() != MapClickPhase::author) {
        return;
    }
    // A refused pack is answered with a toast asking for at least three points, and the user can
    // go on adding them.
    const bool sealed = test->sealPack();
    changed();
    if (sealed) {
        cognitiveToast("Pack ready — Run", "Пакет готов — Run");
    } else {
        cognitiveToast("Need ≥3 points", "Нужно ≥3 точки");
    }
}

// A run starts only from the ready phase, so the order is to place points with cq07Tap, seal them
// with cq07Seal and then start; taps are scored from then on.
void FieldController::cq07StartRun() {
    MapClickSession* test = s_.cognitive.cq07.get();
    if (!test || test->phase() != MapClickPhase::ready) {
        return;
    }
    test->startRun();
    changed();
    scheduleScenarioRefresh();
}

// cq07Tap numbers points by their count, so once P3 is removed the next point is P3 again.
void FieldController::cq07Undo() {
    if (s_.cognitive.cq07) {
        s_.cognitive.cq07->authorRemoveLast();
        changed();
    }
}

}  // namespace korvalt
