#pragma once

#include <QFrame>
#include <QPointer>

#include <array>
#include <string>

#include "app/hub/hub_controller.h"
#include "base/local_zone.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace korvalt {

class HubEntryButton;
class Screen;

// The working part of the hub: the solo/coach and data buttons, the seven intents, the locked
// note, and the scenario chains or cubes with the details panel beside them (from 560 px) or
// after them. It shows what the hub controller holds and forwards every tap to it.
class HubMiddleSection : public QFrame {
    Q_OBJECT

  public:
    // Below this width the details panel follows the list instead of standing beside it.
    static constexpr int kWideFrom = 560;

    // `zone` writes the packages' times; it outlives the section.
    HubMiddleSection(HubController& controller, Screen& screen, const LocalZone& zone,
                     QWidget* parent = nullptr);

    // Rebuilds after the current event, once however often it is asked.
    void scheduleRebuild();
    // Rebuilds the rows and the list at once.
    void rebuildNow();
    // The rows and the list have been built at least once.
    bool isBuilt() const { return body_ != nullptr; }
    bool isWide() const { return wide_; }

    // The data buttons' actions.
    void openCurrentData();
    void openExchange();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void buildRows();
    QWidget* buildList();
    QWidget* buildPanel();
    // What the wide panel shows; the panel is rebuilt only when this changes.
    std::string panelKey() const;

    HubController& c_;
    Screen& screen_;
    const LocalZone& zone_;
    std::array<HubEntryButton*, 4> modeButtons_{};
    std::array<HubEntryButton*, 7> intentButtons_{};
    QLabel* locked_;
    QVBoxLayout* bodyLayout_;
    QWidget* body_ = nullptr;
    QPointer<QWidget> panel_;
    std::string panelKey_;
    bool wide_ = true;
    bool rebuildQueued_ = false;
};

}  // namespace korvalt
