#pragma once

#include <QWidget>

#include <functional>

#include "app/scenario/map_click_session.h"

class QLabel;
class QPushButton;

namespace korvalt {

namespace cognitive_stage {
class StagePage;
class SquareGrid;
}  // namespace cognitive_stage

struct Cq07MapClickStageInputs {
    const MapClickSession* session = nullptr;
    bool isRussian = false;
    // The field screen's cell tap: the cell index and the grid point it stands for.
    std::function<void(int index, double x, double y)> onTapCell;
    std::function<void()> onSeal;
    std::function<void()> onStartRun;
    std::function<void()> onUndo;
    // Shown last when given; the stage takes ownership.
    QWidget* footer = nullptr;
    int gridSize = 6;
};

// The map-click stage (cube CQ07): the status line, the authoring buttons and the grid on which
// targets are placed and later found. It keeps no state; the field screen changes the session
// through the actions and calls `rebuild`, which updates everything in place. Actions run once
// the click has been handled.
class Cq07MapClickStage : public QWidget {
  public:
    explicit Cq07MapClickStage(Cq07MapClickStageInputs inputs, QWidget* parent = nullptr);
    ~Cq07MapClickStage() override;
    void rebuild();

  private:
    Cq07MapClickStageInputs inputs_;
    cognitive_stage::StagePage* page_;
    QLabel* status_;
    QWidget* buttons_;
    QPushButton* undo_;
    QPushButton* seal_;
    QPushButton* run_;
    cognitive_stage::SquareGrid* grid_;
};

}  // namespace korvalt
