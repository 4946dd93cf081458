#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/scenario/map_click_session.h"

namespace korvalt {

inline constexpr std::uint32_t kCq07CellDone = 0xFF455A64;
inline constexpr std::uint32_t kCq07CellRunning = 0xFF37474F;
inline constexpr std::uint32_t kCq07CellAuthored = 0xFF43A047;
inline constexpr std::uint32_t kCq07CellPlain = 0xFF2A3A32;

// Cells of the CQ07 grid stand 100 grid pixels apart; a cell's point is its centre.
inline constexpr int kCq07CellPx = 100;
inline constexpr int kCq07GridSize = 6;

// The cell of a grid of `gridSize` columns and rows that holds the grid point (x, y): column
// x div 100 and row y div 100, each clamped to the grid (a point that is not a number counts
// as 0).
int cq07CellAt(double x, double y, int gridSize = kCq07GridSize);

// One cell of the CQ07 grid: its colour, its label (index + 1) and the grid point it stands
// for, which a tap hands on.
struct Cq07Cell {
    std::uint32_t color = kCq07CellPlain;
    std::string label;
    double x = 0;
    double y = 0;

    bool operator==(const Cq07Cell&) const = default;
};

// CQ07, point on map. The session is only read; without one the stage is in the author phase
// with a "Tap Start" line.
class Cq07StageModel {
  public:
    Cq07StageModel(const MapClickSession* session, bool isRussian, int gridSize = kCq07GridSize);

    // The author phase without a session.
    MapClickPhase phase() const;
    std::string title() const;
    std::string statusLine() const;
    // Undo and Seal in the author phase, Run in the ready phase.
    bool showsUndo() const;
    bool showsSeal() const;
    bool showsRun() const;
    std::string undoLabel() const;
    std::string sealLabel() const;
    std::string runLabel() const;
    int gridSize() const { return gridSize_; }
    // gridSize² cells, row by row.
    std::vector<Cq07Cell> cells() const;
    // The cells that hold an authored target; only the author phase marks them.
    std::set<int> authoredCells() const;

  private:
    const MapClickSession* session_;
    bool isRussian_;
    int gridSize_;
};

}  // namespace korvalt
