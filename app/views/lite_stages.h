#pragma once

#include <QWidget>

#include <functional>
#include <memory>

#include "app/scenario/corridor_memory_lite_session.h"
#include "app/scenario/fragment_match_lite_session.h"
#include "app/scenario/odd_zoom_lite_session.h"
#include "base/seams/timers.h"

namespace korvalt {

class MemoriseCountdown;

namespace lite_stage_detail {
class LiteFrame;
}

struct Cq04CorridorStageInputs {
    const CorridorMemoryLiteSession* session = nullptr;
    bool isRussian = false;
    std::function<void(int index)> onTapCell;
    std::function<void()> onCheck;
    // Shown last when given; the stage takes ownership.
    QWidget* footer = nullptr;
};

struct Cq05OddZoomStageInputs {
    const OddZoomLiteSession* session = nullptr;
    bool isRussian = false;
    std::function<void(int index)> onTapCell;
    std::function<void()> onCheck;
    QWidget* footer = nullptr;
};

struct Cq06MatchStageInputs {
    const FragmentMatchLiteSession* session = nullptr;
    bool isRussian = false;
    std::function<void(int index)> onTapCell;
    QWidget* footer = nullptr;
};

// The lite cognitive stages (cubes CQ04, CQ05 and CQ06) on their 4 × 4 grid. Each draws its
// session and forwards taps to the field screen's actions, which change the session and call
// `rebuild`; a rebuild updates the texts and cells in place and replaces the body only when its
// kind changes. Actions run once the click has been handled, so a rebuild from within one never
// deletes the widget being clicked.
//
// CQ04 also counts down its memorise phase on its own 100 ms timer; the countdown only informs.
class Cq04CorridorStage : public QWidget {
  public:
    Cq04CorridorStage(Cq04CorridorStageInputs inputs, Timers& timers, QWidget* parent = nullptr);
    ~Cq04CorridorStage() override;
    void rebuild();
    int remainingMs() const;

  private:
    void redraw();

    Cq04CorridorStageInputs inputs_;
    std::unique_ptr<MemoriseCountdown> countdown_;
    lite_stage_detail::LiteFrame* frame_;
};

class Cq05OddZoomStage : public QWidget {
  public:
    explicit Cq05OddZoomStage(Cq05OddZoomStageInputs inputs, QWidget* parent = nullptr);
    ~Cq05OddZoomStage() override;
    void rebuild();

  private:
    Cq05OddZoomStageInputs inputs_;
    lite_stage_detail::LiteFrame* frame_;
};

class Cq06MatchStage : public QWidget {
  public:
    explicit Cq06MatchStage(Cq06MatchStageInputs inputs, QWidget* parent = nullptr);
    ~Cq06MatchStage() override;
    void rebuild();

  private:
    Cq06MatchStageInputs inputs_;
    lite_stage_detail::LiteFrame* frame_;
};

}  // namespace korvalt
