// The map-drawing training modes: CP09 memory recall, CP10 support features and CP11 map north
// align, with the turn of every map-space position that CP11 applies.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/field/field_controller.h"
#include "app/field/mode_dialog_values.h"
#include "app/scenario/map_north_align_session.h"
#include "app/scenario/memory_recall_session.h"
#include "app/scenario/support_features_session.h"
#include "app/texts/number_text.h"

namespace korvalt {

namespace {

// Gives the short mark shown behind the CP10 title. A control whose n is 3 becomes "KP3" and a
// landmark whose n is 2 becomes "L#2"; without a number only the prefix is left. A kind not listed
// here is returned as it stands, so a new kind shows its raw name until it gets a branch.
std::string supportTargetLabel(const SupportFeatureTarget& t) {
    if (t.kind == "finish") {
        return "F";
    }
    if (t.kind == "control") {
        return "KP" + (t.n ? std::to_string(*t.n) : std::string());
    }
    if (t.kind == "landmark") {
        return "L#" + (t.n ? std::to_string(*t.n) : std::string());
    }
    return t.kind;
}

// The English text comes first and the Russian second. The result is a bare pointer to one of the
// two, so a caller that joins it to other text needs a std::string on the other side of the plus.
const char* pick(bool ru, const char* en, const char* russian) {
    return ru ? russian : en;
}

}  // namespace

// ---- CP09 memory recall -----------------------------------------------------------------------

void FieldController::onMemoryRecallStart() {
    // Without a session, without a tip on the map or during a peek the tap is dropped with no
    // toast. The landmark, control and finish handlers keep the same guard, so nothing enters the
    // draft until onMemoryContinue has ended the peek.
    MemoryRecallSession* recall = s_.modes.memoryRecall.get();
    if (recall == nullptr || !s_.map.tip || recall->peeking()) {
        return;
    }
    // The session itself decides whether Start is allowed now. A refusal ends in a toast and skips
    // changed(), as no new mark has to be drawn.
    if (!recall->placeStart(*s_.map.tip)) {
        toast(pick(s_.scenario.lang == HelpLang::ru, "Place Start first (in order)",
                   "Сначала нужен Start по порядку"));
        return;
    }
    changed();
    toast(std::string(copy().statusStartFixed()));
}

void FieldController::onMemoryRecallControl() {
    MemoryRecallSession* recall = s_.modes.memoryRecall.get();
    if (recall == nullptr || !s_.map.tip || recall->peeking()) {
        return;
    }
    if (!recall->placeControl(*s_.map.tip)) {
        toast(pick(s_.scenario.lang == HelpLang::ru, "Controls only in order after Start",
                   "КП только по порядку после Start"));
        return;
    }
    changed();
    // The count is read after placeControl has accepted the mark, so the toast speaks of the draft
    // as it stands with this control in it.
    toast(copy().statusControlN(recall->draftKpCount()));
}

void FieldController::onMemoryRecallFinish() {
    MemoryRecallSession* recall = s_.modes.memoryRecall.get();
    if (recall == nullptr || !s_.map.tip || recall->peeking()) {
        return;
    }
    // The order of the course is kept by the session's answer, not by a check here: a false result
    // means Finish came too early, and the user is told what has to be placed first.
    if (!recall->placeFinish(*s_.map.tip)) {
        toast(pick(s_.scenario.lang == HelpLang::ru, "Finish after all controls",
                   "Finish — после всех КП"));
        return;
    }
    changed();
    toast(std::string(copy().statusFinishFixed()));
}

void FieldController::onMemoryRecallLandmark() {
    MemoryRecallSession* recall = s_.modes.memoryRecall.get();
    if (recall == nullptr || !s_.map.tip || recall->peeking()) {
        return;
    }
    const bool ru = s_.scenario.lang == HelpLang::ru;
    // The session picks which landmark the tip stands for and returns its number, so the user
    // places them in the session's order. No number means that none is left to place.
    const std::optional<int> sequence = recall->placeLandmark(*s_.map.tip);
    if (!sequence) {
        toast(pick(ru, "All landmarks already placed", "Все ориентиры уже указаны"));
        return;
    }
    changed();
    toast(pick(ru, "Landmark L#", "Ориентир L#") + std::to_string(*sequence));
}

void FieldController::onMemoryPeek() {
    if (MemoryRecallSession* recall = s_.modes.memoryRecall.get()) {
        recall->setPeeking(true);
        changed();
        toast(pick(s_.scenario.lang == HelpLang::ru, "Peek", "Подсмотр"));
    }
}

void FieldController::onMemoryContinue() {
    // Ends what onMemoryPeek began: the placing handlers accept taps again once peeking is off.
    // The timing of the continued recall starts here and not at the peek, so this call belongs to
    // the same step.
    if (MemoryRecallSession* recall = s_.modes.memoryRecall.get()) {
        recall->setPeeking(false);
        recall->startContinueTiming();
        changed();
        toast(pick(s_.scenario.lang == HelpLang::ru, "Continue", "Продолжить"));
    }
}

// The wording follows what the reference holds, so the user is asked only for marks that can be
// placed. A reference with a Start and landmarks names both, one with a Start alone names S/F/KP,
// and one without a Start asks for landmarks. Before a session exists, the cube's own title is
// used, or a fixed text when no copy is loaded.
std::string FieldController::cp09DisplayTitle() const {
    const bool ru = s_.scenario.lang == HelpLang::ru;
    const MemoryRecallSession* recall = s_.modes.memoryRecall.get();
    if (recall == nullptr) {
        if (s_.scenario.copy) {
            return s_.scenario.copy->cubeTitle("cube.CP09");
        }
        return pick(ru, "Place S/F/KP / landmarks", "Укажи S/F/KP / ориентиры");
    }
    const bool hasStart = recall->referenceCourse().start.has_value();
    if (hasStart && !recall->referenceLandmarks().empty()) {
        return pick(ru, "Place S/F/KP and landmarks", "Укажи S/F/KP и ориентиры");
    }
    if (!hasStart) {
        return pick(ru, "Place landmarks", "Укажи ориентиры");
    }
    return pick(ru, "Place S/F/KP", "Укажи S/F/KP");
}

// ---- CP10 support features --------------------------------------------------------------------

std::string FieldController::cp10DisplayTitle() const {
    std::string base = s_.scenario.copy
                           ? s_.scenario.copy->cubeTitle("cube.CP10")
                           : pick(s_.scenario.lang == HelpLang::ru, "Place your approach features",
                                  "Укажи свои опорные ориентиры");
    // The suffix names the target whose features are being placed, for example " · KP2". It is
    // read from the session at each call, so callers must move to the new target before they ask
    // for the title.
    if (const SupportFeaturesSession* support = s_.modes.supportFeatures.get()) {
        base += " · " + supportTargetLabel(support->currentTarget());
    }
    return base;
}

// Works in up to three steps: the tap, the loading of the symbol catalogue and the choice of a
// symbol. The session holds a pending mark between them, and each ending reached for the same
// session either assigns a code to that mark or cancels it.
void FieldController::onCp10PlaceAtTip() {
    SupportFeaturesSession* support = s_.modes.supportFeatures.get();
    const bool ru = s_.scenario.lang == HelpLang::ru;
    if (support == nullptr || !s_.map.tip) {
        toast(pick(ru, "Need tip on map", "Нужен tip на карте"));
        return;
    }
    // Selecting a target or removing a cross is complete at once and returns. Only a pending
    // result goes on below the switch, where the new mark still needs its symbol.
    switch (support->tapAt(*s_.map.tip)) {
        case SupportFeatureTapResult::selected:
            changed();
            toast(cp10DisplayTitle());
            return;
        case SupportFeatureTapResult::removed:
            changed();
            toast(pick(ru, "Cross removed", "Крест удалён"));
            return;
        case SupportFeatureTapResult::pending:
            break;
    }
    changed();
    // Both waits may outlive the session: the continuations act only on the one begun here.
    const int generation = s_.modes.supportFeaturesGeneration;
    auto same = [this, generation] {
        return shown() && s_.modes.supportFeatures &&
               s_.modes.supportFeaturesGeneration == generation;
    };
    ensureIsomCatalog([this, same] {
        if (!same()) {
            return;
        }
        SupportFeaturesSession& support = *s_.modes.supportFeatures;
        // With no symbols there is nothing to choose from, so the pending mark is withdrawn
        // instead of waiting for an answer that can't come.
        if (s_.cognitive.isomSymbols.empty()) {
            support.cancelPending();
            changed();
            return;
        }
        IsomPaletteRequest request;
        request.categories = s_.cognitive.isomCategories;
        request.symbols = s_.cognitive.isomSymbols;
        request.categoryFilter = support.categoryFilter();
        request.typeFilter = support.typeFilter();
        request.selectedOnly = support.selectedOnly();
        request.russian = s_.scenario.lang == HelpLang::ru;
        // The set is held in a local so that begin and end belong to the same object. It also
        // hands the codes over sorted and without duplicates.
        const std::set<std::string> used = support.usedIsomCodes();
        request.usedCodes.assign(used.begin(), used.end());
        ports_.pickIsomSymbol(std::move(request),
                              guarded([this, same](std::optional<std::string> code) {
                                  if (!same()) {
                                      return;
                                  }
                                  SupportFeaturesSession& support = *s_.modes.supportFeatures;
                                  // A closed picker, an empty code and a code the session refuses
                                  // all take the same way out below: the mark is cancelled and the
                                  // user is told that a symbol is required. The test for a value
                                  // must come first, since the later two read it.
                                  if (code && !code->empty() && support.assignPendingIsom(*code)) {
                                      changed();
                                      toast(*code);
                                      return;
                                  }
                                  support.cancelPending();
                                  changed();
                                  toast(pick(s_.scenario.lang == HelpLang::ru,
                                             "Symbol pick required", "Нужно выбрать знак"));
                              }));
    });
}

void FieldController::onCp10Type() {
    const SupportFeaturesSession* support = s_.modes.supportFeatures.get();
    if (support == nullptr) {
        return;
    }
    ModeChoiceSheet sheet;
    sheet.name = "symbolTypeSheet";
    sheet.title = pick(s_.scenario.lang == HelpLang::ru, "Type", "Тип");
    sheet.keys = {"P", "L", "A", "T"};
    // The keys serve as their own labels, so what the user sees is exactly what toggleType
    // receives.
    sheet.labels = sheet.keys;
    sheet.selectedKey = support->typeFilter();
    const int generation = s_.modes.supportFeaturesGeneration;
    ports_.pickModeChoice(std::move(sheet),
                          guarded([this, generation](std::optional<std::string> type) {
                              // The session is fetched again, since the one seen when the sheet
                              // opened may be gone by now. The generation then tells whether the
                              // one found is still the same.
                              SupportFeaturesSession* support = s_.modes.supportFeatures.get();
                              if (!type || !shown() || support == nullptr ||
                                  s_.modes.supportFeaturesGeneration != generation) {
                                  return;
                              }
                              // The call may leave a filter set or none at all, so the toast is
                              // chosen from the state after it and not from the key that was
                              // picked.
                              support->toggleType(*type);
                              changed();
                              const bool ru = s_.scenario.lang == HelpLang::ru;
                              if (const auto& filter = support->typeFilter()) {
                                  toast(pick(ru, "Type ", "Тип ") + *filter);
                              } else {
                                  toast(pick(ru, "Type cleared", "Тип сброшен"));
                              }
                          }));
}

void FieldController::onCp10Category() {
    if (!s_.modes.supportFeatures) {
        return;
    }
    const int generation = s_.modes.supportFeaturesGeneration;
    // This test runs twice, after the catalogue has arrived and again after the choice, because
    // the session can end or be replaced during either wait.
    auto same = [this, generation] {
        return shown() && s_.modes.supportFeatures &&
               s_.modes.supportFeaturesGeneration == generation;
    };
    ensureIsomCatalog([this, same] {
        if (!same() || s_.cognitive.isomCategories.empty()) {
            return;
        }
        ModeChoiceSheet sheet;
        sheet.name = "isomCategorySheet";
        sheet.title = pick(s_.scenario.lang == HelpLang::ru, "Category", "Категория");
        // Keys and labels are filled side by side and must stay in step. The user reads the label,
        // such as "K  Name" for key "K", but the answer is treated as a key.
        for (const IsomCategoryInfo& c : s_.cognitive.isomCategories) {
            sheet.keys.push_back(c.key);
            sheet.labels.push_back(c.key + "  " + c.title);
        }
        sheet.selectedKey = s_.modes.supportFeatures->categoryFilter();
        ports_.pickModeChoice(std::move(sheet),
                              guarded([this, same](std::optional<std::string> key) {
                                  if (!key || !same()) {
                                      return;
                                  }
                                  SupportFeaturesSession& support = *s_.modes.supportFeatures;
                                  support.toggleCategory(*key);
                                  changed();
                                  const bool ru = s_.scenario.lang == HelpLang::ru;
                                  if (const auto& filter = support.categoryFilter()) {
                                      toast(pick(ru, "Category ", "Категория ") + *filter);
                                  } else {
                                      toast(pick(ru, "Category cleared", "Категория сброшена"));
                                  }
                              }));
    });
}

void FieldController::onCp10NextPoint() {
    if (SupportFeaturesSession* support = s_.modes.supportFeatures.get()) {
        // The move comes before the title is built, so the toast names the target just reached.
        support->goNext();
        changed();
        toast(cp10DisplayTitle());
    }
}

// ---- CP11 map north align ---------------------------------------------------------------------

std::optional<double> FieldController::northArrowBeforeAlign() const {
    const auto& g = s_.georef;
    // Returns no angle without a transform or with fewer than two active anchors, since one point
    // alone can't fix a direction.
    if (!g.transform || !g.activeSet || g.activeSet->activeKeys.size() < 2) {
        return std::nullopt;
    }
    const double theta = g.transform->rotation;
    // Gives the opposite of the transform's rotation, with whole turns taken out. A rotation of 90
    // degrees comes out as -90, and the last line lifts it to 270; a rotation of -30 gives 30. The
    // result runs from 0 up to 360.
    double deg = std::atan2(-std::sin(theta), std::cos(theta)) * 180.0 / std::numbers::pi;
    deg = std::fmod(deg, 360.0);
    return deg < 0 ? deg + 360.0 : deg;
}

void FieldController::onCp11Pivot() {
    MapNorthAlignSession* align = s_.modes.mapNorthAlign.get();
    // A pivot taken from an anchor can't be moved or cleared by a tap.
    if (align == nullptr || !s_.map.tip || align->pivotFromAnchor()) {
        return;
    }
    const bool ru = s_.scenario.lang == HelpLang::ru;
    switch (align->placeOrClearPivot(*s_.map.tip)) {
        case PivotTapResult::set:
            // The pivot is also kept beside the session's own, because analysisPaint draws the
            // turned map around this stored one first.
            s_.modes.mapRotationPivot = *s_.map.tip;
            changed();
            toast(pick(ru, "Pivot set", "Точка вращения"));
            break;
        case PivotTapResult::cleared:
            changed();
            toast(pick(ru, "Pivot cleared", "Точка снята"));
            break;
        case PivotTapResult::ignored:
            break;
    }
}

void FieldController::onCp11Angle() {
    const MapNorthAlignSession* align = s_.modes.mapNorthAlign.get();
    if (align == nullptr) {
        return;
    }
    ports_.askMapStepAngle(
        align->stepDeg(), s_.scenario.lang == HelpLang::ru,
        guarded([this, asked = align](std::optional<int> step) {
            // Only the session the dialog was opened for takes its answer.
            MapNorthAlignSession* align = s_.modes.mapNorthAlign.get();
            if (!step || !shown() || align == nullptr || align != asked) {
                return;
            }
            // The answer is forced into the allowed range, so a step typed too small or too large
            // becomes the nearest limit instead of being refused.
            align->setStepDeg(std::clamp(*step, MapNorthAlignSession::kMinStepDeg,
                                         MapNorthAlignSession::kMaxStepDeg));
            changed();
        }));
}

void FieldController::onCp11Rotate() {
    const MapNorthAlignSession* align = s_.modes.mapNorthAlign.get();
    if (align == nullptr) {
        return;
    }
    // This is a copy, and it has to be one: the tip and the marks are turned below, while the
    // centre must stay where it is until the last of them is done.
    const std::optional<Pixel> pivot = align->pivot() ? align->pivot() : s_.modes.mapRotationPivot;
    if (!pivot) {
        return;
    }
    // The step is asked for once, and the same value turns the positions, goes into the total and
    // appears in the toast, so the three can't drift apart.
    const double step = align->nextMapStepDeg();
    applyMapRotationAround(*pivot, step);
    // The image itself isn't altered; the painter receives this total and turns it. Two steps of
    // 15 make a total of 30, while the stored positions get 15 each time, as they already hold the
    // earlier turn.
    s_.modes.mapRotationDeg += step;
    s_.modes.mapRotationPivot = *pivot;
    changed();
    toast(pick(s_.scenario.lang == HelpLang::ru, "Rotated ", "Поворот ") + formatFixed(step, 0) +
          "°");
    persistLocalSession();
}

// Positions are rewritten in place, so each must be turned exactly once per step. A new kind of
// stored map pixel has to be added here, or it will stay behind while the map turns. The pivot
// must not refer to a value that is turned below.
void FieldController::applyMapRotationAround(const Pixel& pivot, double degrees) {
    auto turn = [&pivot, degrees](const Pixel& p) { return rotatePixelCw(p, pivot, degrees); };
    AnalysisCourse& analysis = s_.course.analysisCourse;
    if (analysis.start) {
        analysis.start = turn(*analysis.start);
    }
    for (AnalysisControl& c : analysis.controls) {
        c.pixel = turn(c.pixel);
    }
    CourseState& course = s_.course.course;
    // A mark may exist without a pixel; it has no place on the map to turn and is passed over. The
    // same holds for the controls below.
    for (std::optional<MapEntity>* end : {&course.start, &course.finish}) {
        if (*end && (*end)->pixel) {
            (*end)->pixel = turn(*(*end)->pixel);
        }
    }
    for (ControlEntity& c : course.controls) {
        if (c.pixel) {
            c.pixel = turn(*c.pixel);
        }
    }
    // These pixels must be turned before the transform is rebuilt from the anchors further down.
    for (LandmarkAnchor& l : s_.georef.landmarks) {
        l.pixel = turn(l.pixel);
    }
    for (WorkMode mode : {WorkMode::mapPlan, WorkMode::gpsFact}) {
        auto& track = s_.tracks.modeTracks[mode];
        if (!track || track->points.empty()) {
            continue;
        }
        // Only the coordinates change. The times stay, so a replay reaches each turned point at
        // the same second as before.
        for (PixelTrackPoint& p : track->points) {
            const Pixel q = turn({p.x, p.y});
            p.x = q.x;
            p.y = q.y;
        }
    }
    if (s_.map.tip) {
        s_.map.tip = turn(*s_.map.tip);
    }
    if (SupportFeaturesSession* support = s_.modes.supportFeatures.get()) {
        support->rotateMarksAround(pivot, degrees);
    }
    // The GPS fixes stay: the rebuilt transform takes up the turn.
    rebuildTransformFromAnchors(false);
    // Comes last, when the pixels and the transform both describe the turned map.
    recomputeMetrics();
}

}  // namespace korvalt
