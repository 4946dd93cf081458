#pragma once

#include <QWidget>

#include <functional>
#include <memory>

#include "app/scenario/map_fragment_session.h"
#include "app/scenario/visual_memory_session.h"
#include "base/seams/timers.h"

class QLabel;
class QPushButton;

namespace korvalt {

class MemoriseCountdown;

namespace cognitive_stage {
class StagePage;
}

struct Cq02MemoryStageInputs {
    const VisualMemorySession* session = nullptr;
    bool isRussian = false;
    std::function<void(int index)> onTapCell;
    std::function<void()> onCheck;
    // Shown last when given; the stage takes ownership.
    QWidget* footer = nullptr;
};

struct Cq03FragmentsStageInputs {
    const MapFragmentSession* session = nullptr;
    bool isRussian = false;
    std::function<void(int index)> onTapCell;
    std::function<void()> onRotate;
    std::function<void()> onCheck;
    QWidget* footer = nullptr;
};

// The visual memory stage (cube CQ02). It draws its session and forwards taps to the field
// screen's actions, which change the session and call `rebuild`; a rebuild updates the texts
// and cells in place. Actions run once the tap has been handled, so a rebuild from within one
// never deletes the widget being clicked. It counts down the memorise phase on its own 100 ms
// timer; the countdown only informs.
class Cq02MemoryStage : public QWidget {
  public:
    Cq02MemoryStage(Cq02MemoryStageInputs inputs, Timers& timers, QWidget* parent = nullptr);
    ~Cq02MemoryStage() override;
    void rebuild();
    int remainingMs() const;

  private:
    void redraw();

    Cq02MemoryStageInputs inputs_;
    std::unique_ptr<MemoriseCountdown> countdown_;
    cognitive_stage::StagePage* page_;
    QLabel* status_;
    QLabel* score_;
};

// The map fragment stage (cube CQ03). Keeps no state of its own.
class Cq03FragmentsStage : public QWidget {
  public:
    explicit Cq03FragmentsStage(Cq03FragmentsStageInputs inputs, QWidget* parent = nullptr);
    ~Cq03FragmentsStage() override;
    void rebuild();

  private:
    Cq03FragmentsStageInputs inputs_;
    cognitive_stage::StagePage* page_;
    QLabel* level_;
    QLabel* goal_;
    QLabel* statusBox_;
    QWidget* buttons_;
    QPushButton* rotate_;
    QPushButton* check_;
};

}  // namespace korvalt
