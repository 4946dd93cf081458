#pragma once

#include <QFont>
#include <QFrame>
#include <QPointer>

#include <array>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/hub/hub_controller.h"
#include "base/local_zone.h"

class QBoxLayout;
class QLabel;
class QPushButton;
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
    // Brings the rows and the list up to date at once. Widgets whose rows are unchanged are
    // kept, so a change that leaves the list as it was (a filter in highlight mode, a second
    // rebuild) touches no widget and repaints nothing.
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
    // One row widget of the list and the row it was made from.
    struct ListTile {
        std::variant<HubScenarioRow, HubCubeRow> row;
        QWidget* widget = nullptr;
    };

    void buildRows();
    // Makes the body afresh: the list (scrolled to the top) and the wide panel.
    void buildBody();
    // Brings the list's widgets up to date with the controller, making only the rows that
    // changed and laying the list out again only when its sequence of widgets changed.
    void updateList();
    void updateWidePanel();
    QWidget* makeTile(const ListTile& tile);
    QWidget* buildPanel();
    // What the wide panel shows; the panel is rebuilt only when this changes.
    std::string panelKey() const;
    // Which list the body shows (the catalogue, texts, intent, coach mode and width); a change
    // starts a new list at its top, anything else keeps the list and its scroll position.
    std::string listKey() const;

    HubController& c_;
    Screen& screen_;
    const LocalZone& zone_;
    std::array<HubEntryButton*, 4> modeButtons_{};
    std::array<HubEntryButton*, 7> intentButtons_{};
    // The text and font each intent button's minimum width was last measured with.
    struct IntentWidth {
        QString label;
        QFont font;
    };
    std::array<IntentWidth, 7> intentWidths_{};
    QLabel* locked_;
    QVBoxLayout* bodyLayout_;
    QWidget* body_ = nullptr;
    QBoxLayout* bodyBox_ = nullptr;
    QPointer<QWidget> panel_;
    std::string panelKey_;
    std::string listKey_;
    // The list's content, in the order it is laid out.
    QVBoxLayout* listLayout_ = nullptr;
    QWidget* listInner_ = nullptr;
    QPushButton* continueCard_ = nullptr;
    std::optional<std::string> continueText_;
    std::vector<ListTile> tiles_;
    // The narrow layout's panel, inside the list after the rows.
    QWidget* listPanel_ = nullptr;
    std::string listPanelKey_;
    // The widgets the list's layout holds, in order, as last laid out.
    std::vector<QWidget*> laidOut_;
    bool wide_ = true;
    bool rebuildQueued_ = false;
};

}  // namespace korvalt
