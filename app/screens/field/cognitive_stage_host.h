#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "app/services/account/api_client.h"
#include "app/services/app_services.h"
#include "app/view_models/isom_symbol_pictures.h"

class QVBoxLayout;

namespace korvalt {

class FieldController;
class ScenarioFooterBar;

// The body of the field screen while a cognitive cube is current: that cube's stage view over
// its test object (none before the first Start), in the screen's language, with the scenario's
// footer line last. The view forwards every answer to the controller. A view is built again only
// when the cube, its test object or the language changes; otherwise it updates in place, so a
// memorise countdown keeps running across the rebuilds of an answer.
class CognitiveStageHost : public QWidget {
    Q_OBJECT

  public:
    explicit CognitiveStageHost(const AppServices& services, QWidget* parent = nullptr);
    ~CognitiveStageHost() override;

    // `footer`: the scenario's footer line, none to hide it.
    void show(FieldController& controller, const std::optional<QString>& footer);
    QWidget* stage() const { return stage_; }
    // Takes the stage down, its timers at once and the widget later: the test it drew is gone
    // or no longer shown.
    void retire();

  private:
    void build(FieldController& controller, const std::string& cubeId, const void* test,
               bool russian);

    Timers& timers_;
    // The symbol pictures of the screen: shipped ones first, else the server's.
    std::unique_ptr<HttpTransport> http_;
    std::unique_ptr<ApiClient> client_;
    std::unique_ptr<ApiClientPictureSource> source_;
    std::unique_ptr<IsomSymbolPictures> pictures_;

    QVBoxLayout* layout_;
    QPointer<QWidget> stage_;
    // The current stage's timers (a child of the stage); null once retired.
    QPointer<QObject> stageTimers_;
    QPointer<ScenarioFooterBar> footer_;
    std::function<void()> rebuildStage_;
    std::string cubeId_;
    const void* test_ = nullptr;
    bool russian_ = false;
};

}  // namespace korvalt
