#pragma once

#include <QWidget>

#include <memory>
#include <optional>

#include "app/scenario/scenario_copy.h"
#include "app/services/app_services.h"
#include "base/json.h"

class QLabel;

namespace korvalt {

class ApiClient;
class Screen;

// The one-line strip under the hub's title: the active sprint's progress, which opens the
// homework sheet, or, with no active sprint, the retest link a completed sprint allows. It loads
// once when it is made and shows nothing until then, and nothing after any failure; a new
// language changes its texts only.
class HubSprintCard : public QWidget {
  public:
    HubSprintCard(Screen& screen, AppServices& services, std::shared_ptr<const ScenarioCopy> copy,
                  QWidget* parent = nullptr);
    ~HubSprintCard() override;

    bool loaded() const { return loaded_; }

    // Shows the card in the texts of `copy` (a new language) with what it has loaded: the card
    // neither loads again nor goes blank.
    void setCopy(std::shared_ptr<const ScenarioCopy> copy);

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void load();
    void finish(std::optional<Json> sprint, std::optional<Json> progress,
                std::optional<Json> lastCompleted, bool retestAllowed);
    void rebuild();
    void openRetest();

    Screen& screen_;
    AppServices& services_;
    std::shared_ptr<const ScenarioCopy> copy_;
    std::unique_ptr<HttpTransport> http_;
    std::unique_ptr<ApiClient> api_;
    std::optional<Json> sprint_;
    std::optional<Json> progress_;
    std::optional<Json> lastCompleted_;
    bool retestAllowed_ = false;
    bool loaded_ = false;
    QLabel* line_ = nullptr;
};

}  // namespace korvalt
