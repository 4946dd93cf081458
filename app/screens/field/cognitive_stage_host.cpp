#include "app/screens/field/cognitive_stage_host.h"

#include <QVBoxLayout>

#include "app/field/field_controller.h"
#include "app/scenario/cognitive_stub_session.h"
#include "app/screens/field/field_frame_widgets.h"
#include "app/views/cq01_quiz_stage.h"
#include "app/views/cq07_map_click_stage.h"
#include "app/views/isom_grid_stages.h"
#include "app/views/lite_stages.h"
#include "app/views/memory_fragment_stages.h"
#include "base/seams/timer_scope.h"

namespace korvalt {

CognitiveStageHost::CognitiveStageHost(const AppServices& services, QWidget* parent)
    : QWidget(parent), timers_(services.timers) {
    setObjectName(QStringLiteral("cognitiveStageHost"));
    http_ = services.makeHttpTransport();
    client_ = std::make_unique<ApiClient>(*http_, services.preferences, services.secrets,
                                          services.random);
    source_ = std::make_unique<ApiClientPictureSource>(*client_);
    pictures_ = std::make_unique<IsomSymbolPictures>(services.assets, services.images, *source_);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
}

CognitiveStageHost::~CognitiveStageHost() {
    // The stages (also those still waiting for their deferred delete) go before the pictures
    // they draw from.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

namespace {

// The test object of cube `cubeId` the controller holds now, null when it holds none.
const void* currentTest(const FieldController& c, const std::string& cubeId) {
    const auto& cog = c.session().cognitive;
    if (cubeId == "CQ01") {
        return cog.cq01.get();
    }
    if (cubeId == "CQ02") {
        return cog.cq02.get();
    }
    if (cubeId == "CQ03") {
        return cog.cq03.get();
    }
    if (cubeId == "CQ04") {
        return cog.cq04.get();
    }
    if (cubeId == "CQ05") {
        return cog.cq05.get();
    }
    if (cubeId == "CQ06") {
        return cog.cq06.get();
    }
    if (cubeId == "CQ07") {
        return cog.cq07.get();
    }
    if (cubeId == "CQ08") {
        return cog.cq08.get();
    }
    if (cubeId == "CQ09") {
        return cog.cq09.get();
    }
    if (cubeId == "CQ10") {
        return cog.cq10.get();
    }
    return nullptr;
}

// The timers of one stage, a child of the stage: it goes after the stage's own members (a
// countdown cancels through it), and with the stage.
class StageTimers : public QObject {
  public:
    StageTimers(Timers& timers, std::function<bool()> live) : scope(timers, std::move(live)) {}
    TimerScope scope;
};

}  // namespace

void CognitiveStageHost::show(FieldController& c, const std::optional<QString>& footer) {
    const auto& cube = c.session().scenario.selectedCube;
    const std::string cubeId = cube ? cube->id : std::string();
    const void* test = currentTest(c, cubeId);
    const bool russian = c.isRussian();
    if (!stage_ || !rebuildStage_ || cubeId != cubeId_ || test != test_ || russian != russian_) {
        build(c, cubeId, test, russian);
    } else {
        rebuildStage_();
    }
    if (footer_) {
        footer_->setVisible(footer.has_value());
        footer_->setText(footer.value_or(QString()));
    }
}

void CognitiveStageHost::build(FieldController& controller, const std::string& cubeId,
                               const void* test, bool russian) {
    retire();
    cubeId_ = cubeId;
    test_ = test;
    russian_ = russian;

    auto* footer = new ScenarioFooterBar;
    footer->setObjectName(QStringLiteral("stageFooterBar"));
    footer_ = footer;
    FieldController* c = &controller;
    auto& cog = controller.session().cognitive;
    // The stage draws the controller's test object, which the controller frees or replaces
    // (Back, Stop, a new Start) before this host hears of it: from then on its timers do nothing.
    auto* stageTimers =
        new StageTimers(timers_, [c, cubeId, test] { return currentTest(*c, cubeId) == test; });
    stageTimers_ = stageTimers;
    Timers& timers = stageTimers->scope;
    QWidget* stage = nullptr;
    if (cubeId == "CQ01") {
        Cq01QuizStageInputs in;
        in.session = cog.cq01.get();
        in.preferredMode = cog.isomQuizMode;
        in.isRussian = russian;
        in.onPickName = [c](const std::string& name) { c->cq01PickName(name); };
        in.onDontKnow = [c] { c->cq01DontKnow(); };
        in.onPreferMode = [c](IsomQuizMode mode) { c->cq01PreferMode(mode); };
        in.onSelectMatch = [c](const std::string& code) { c->cq01SelectMatch(code); };
        in.onPairMatch = [c](const std::string& code, const std::string& name) {
            c->cq01PairMatch(code, name);
        };
        in.onSubmitMatch = [c] { c->cq01SubmitMatch(); };
        in.footer = footer;
        // The quiz view keeps nothing and is built anew at every change.
        stage = new Cq01QuizStage(std::move(in), *pictures_);
    } else if (cubeId == "CQ02") {
        Cq02MemoryStageInputs in{cog.cq02.get(), russian, [c](int i) { c->cq02Tap(i); },
                                 [c] { c->cq02Check(); }, footer};
        auto* view = new Cq02MemoryStage(std::move(in), timers);
        rebuildStage_ = [view] { view->rebuild(); };
        stage = view;
    } else if (cubeId == "CQ03") {
        Cq03FragmentsStageInputs in{cog.cq03.get(),
                                    russian,
                                    [c](int i) { c->cq03Tap(i); },
                                    [c] { c->cq03Rotate(); },
                                    [c] { c->cq03Check(); },
                                    footer};
        auto* view = new Cq03FragmentsStage(std::move(in));
        rebuildStage_ = [view] { view->rebuild(); };
        stage = view;
    } else if (cubeId == "CQ04") {
        Cq04CorridorStageInputs in{cog.cq04.get(), russian, [c](int i) { c->cq04Tap(i); },
                                   [c] { c->cq04Check(); }, footer};
        auto* view = new Cq04CorridorStage(std::move(in), timers);
        rebuildStage_ = [view] { view->rebuild(); };
        stage = view;
    } else if (cubeId == "CQ05") {
        Cq05OddZoomStageInputs in{cog.cq05.get(), russian, [c](int i) { c->cq05Tap(i); },
                                  [c] { c->cq05Check(); }, footer};
        auto* view = new Cq05OddZoomStage(std::move(in));
        rebuildStage_ = [view] { view->rebuild(); };
        stage = view;
    } else if (cubeId == "CQ06") {
        Cq06MatchStageInputs in{cog.cq06.get(), russian, [c](int i) { c->cq06Tap(i); }, footer};
        auto* view = new Cq06MatchStage(std::move(in));
        rebuildStage_ = [view] { view->rebuild(); };
        stage = view;
    } else if (cubeId == "CQ07") {
        Cq07MapClickStageInputs in;
        in.session = cog.cq07.get();
        in.isRussian = russian;
        in.onTapCell = [c](int i, double x, double y) { c->cq07Tap(i, x, y); };
        in.onSeal = [c] { c->cq07Seal(); };
        in.onStartRun = [c] { c->cq07StartRun(); };
        in.onUndo = [c] { c->cq07Undo(); };
        in.footer = footer;
        in.gridSize = 6;
        auto* view = new Cq07MapClickStage(std::move(in));
        rebuildStage_ = [view] { view->rebuild(); };
        stage = view;
    } else if (cubeId == "CQ08") {
        Cq08LegendFindStageInputs in{cog.cq08.get(), russian,
                                     [c](const std::string& code) { c->cq08Tap(code); }, footer};
        auto* view = new Cq08LegendFindStage(std::move(in), *pictures_);
        rebuildStage_ = [view] { view->rebuild(); };
        stage = view;
    } else if (cubeId == "CQ09") {
        Cq09SetReproduceStageInputs in{cog.cq09.get(),
                                       russian,
                                       [c](const std::string& code) { c->cq09SelectTray(code); },
                                       [c](int i) { c->cq09Tap(i); },
                                       [c] { c->cq09Check(); },
                                       footer};
        auto* view = new Cq09SetReproduceStage(std::move(in), *pictures_, timers);
        rebuildStage_ = [view] { view->rebuild(); };
        stage = view;
    } else if (cubeId == "CQ10") {
        Cq10FindByDescStageInputs in{cog.cq10.get(), russian, [c](int i) { c->cq10Tap(i); },
                                     footer};
        auto* view = new Cq10FindByDescStage(std::move(in), *pictures_);
        rebuildStage_ = [view] { view->rebuild(); };
        stage = view;
    } else {
        // No cognitive cube is current: an empty page with the footer.
        stage = new QWidget;
        auto* column = new QVBoxLayout(stage);
        column->setContentsMargins(0, 0, 0, 0);
        column->addStretch(1);
        footer->setParent(stage);
        column->addWidget(footer);
    }
    stageTimers->setParent(stage);
    stage->setParent(this);
    layout_->addWidget(stage);
    stage->show();
    stage_ = stage;
}

void CognitiveStageHost::retire() {
    if (stageTimers_) {
        static_cast<StageTimers*>(stageTimers_.data())->scope.close();
        stageTimers_ = nullptr;
    }
    if (stage_) {
        // Later: the click that led here may still be on its way through the old view.
        stage_->hide();
        stage_->deleteLater();
    }
    stage_ = nullptr;
    rebuildStage_ = {};
    test_ = nullptr;
}

}  // namespace korvalt
