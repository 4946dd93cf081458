#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "app/scenario/isom_find_by_desc_session.h"
#include "app/scenario/isom_legend_find_session.h"
#include "app/scenario/isom_set_reproduce_session.h"
#include "app/view_models/isom_symbol_pictures.h"
#include "base/seams/timers.h"

class QLabel;
class QVBoxLayout;

namespace korvalt {

class MemoriseCountdown;

namespace isom_grid_detail {
class StageFrame;
}

struct Cq08LegendFindStageInputs {
    const IsomLegendFindSession* session = nullptr;
    bool isRussian = false;
    std::function<void(const std::string& code)> onTapCode;
    // Shown last when given; the stage takes ownership.
    QWidget* footer = nullptr;
};

struct Cq09SetReproduceStageInputs {
    const IsomSetReproduceSession* session = nullptr;
    bool isRussian = false;
    std::function<void(const std::string& code)> onSelectTray;
    std::function<void(int index)> onTapCell;
    std::function<void()> onCheck;
    QWidget* footer = nullptr;
};

struct Cq10FindByDescStageInputs {
    const IsomFindByDescSession* session = nullptr;
    bool isRussian = false;
    std::function<void(int index)> onTapCell;
    QWidget* footer = nullptr;
};

// The ISOM grid stages (cubes CQ08, CQ09 and CQ10). Each draws its session and forwards taps to
// the field screen's actions, which change the session and call `rebuild`; a rebuild updates
// the texts and the cells in place and replaces the body only when its kind or the grid's side
// changes. Actions run once the tap has been handled, so a rebuild from within one never deletes
// the widget being clicked.
class Cq08LegendFindStage : public QWidget {
  public:
    Cq08LegendFindStage(Cq08LegendFindStageInputs inputs, IsomSymbolPictures& pictures,
                        QWidget* parent = nullptr);
    ~Cq08LegendFindStage() override;
    void rebuild();

  private:
    Cq08LegendFindStageInputs inputs_;
    IsomSymbolPictures& pictures_;
    isom_grid_detail::StageFrame* frame_;
};

// Also counts down the memorise phase on its own 100 ms timer; the countdown only informs.
class Cq09SetReproduceStage : public QWidget {
  public:
    Cq09SetReproduceStage(Cq09SetReproduceStageInputs inputs, IsomSymbolPictures& pictures,
                          Timers& timers, QWidget* parent = nullptr);
    ~Cq09SetReproduceStage() override;
    void rebuild();
    int remainingMs() const;

  private:
    void redraw();

    Cq09SetReproduceStageInputs inputs_;
    IsomSymbolPictures& pictures_;
    std::unique_ptr<MemoriseCountdown> countdown_;
    isom_grid_detail::StageFrame* frame_;
};

class Cq10FindByDescStage : public QWidget {
  public:
    Cq10FindByDescStage(Cq10FindByDescStageInputs inputs, IsomSymbolPictures& pictures,
                        QWidget* parent = nullptr);
    ~Cq10FindByDescStage() override;
    void rebuild();

  private:
    Cq10FindByDescStageInputs inputs_;
    IsomSymbolPictures& pictures_;
    isom_grid_detail::StageFrame* frame_;
};

}  // namespace korvalt
