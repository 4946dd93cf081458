#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/scenario/map_fragment_session.h"
#include "app/scenario/visual_memory_session.h"

namespace korvalt {

// What fills the CQ02 or CQ03 stage under its status lines.
enum class MemoryFragmentBody {
    hint,  // no run: the Start hint
    done,  // the run is over: the green closing text
    play,  // the grid
};

inline constexpr std::uint32_t kMemoryCellSet = 0xFF43A047;
inline constexpr std::uint32_t kMemoryCellClear = 0x1FFFFFFF;
inline constexpr std::uint32_t kMemoryFragmentDoneColor = 0xFF81C784;

// One cell of the CQ02 grid.
struct MemoryGridCell {
    std::uint32_t color = kMemoryCellClear;
    bool tappable = false;

    bool operator==(const MemoryGridCell&) const = default;
};

// CQ02, visual memory. The session is only read; `remainingMs` is the stage's countdown.
class Cq02StageModel {
  public:
    Cq02StageModel(const VisualMemorySession* session, bool isRussian, int remainingMs);

    // Whether the countdown should run: the pattern is on show.
    static bool memorising(const VisualMemorySession* session);

    std::string title() const;
    // "Memorize · N=3 · 3 s" or "Reproduce pattern · then Check", while a level is on.
    std::optional<std::string> statusLine() const;
    // "OK 1 · tries 2", while the session runs.
    std::optional<std::string> scoreLine() const;
    MemoryFragmentBody body() const { return body_; }
    // The hint or the closing text ("Done · achieved N=3\nNext").
    std::string bodyText() const;
    // The grid side: the session's, 2 without one.
    int n() const;
    // N × N cells, the pattern while it is shown and the answer after; empty outside play.
    std::vector<MemoryGridCell> cells() const;
    // Check comes only outside the memorise phase.
    bool showsCheck() const;
    std::string checkLabel() const;

  private:
    const VisualMemorySession* session_;
    bool isRussian_;
    int remainingMs_;
    MemoryFragmentBody body_ = MemoryFragmentBody::hint;
};

// An ARGB colour from hue (degrees, any value), saturation and lightness (0..1).
std::uint32_t hslColor(double hueDeg, double saturation, double lightness);
// The colour of a fragment tile: hue (piece × 47) mod 360, saturation 0.55, lightness 0.45.
std::uint32_t fragmentTileColor(int piece);
int fragmentTileHue(int piece);

// One cell of the CQ03 grid: the piece it shows, turned by `rotationDeg` clockwise.
struct FragmentCell {
    int piece = 0;
    int rotationDeg = 0;
    // The piece's number, piece + 1.
    std::string label;
    std::uint32_t tileColor = 0;
    bool selected = false;
    std::uint32_t background = 0;
    std::uint32_t border = 0;
    int borderWidth = 1;

    bool operator==(const FragmentCell&) const = default;
};

// The status box over the CQ03 grid, green with a selection and amber without.
struct FragmentStatusBox {
    std::string text;
    std::uint32_t fill = 0;
    std::uint32_t border = 0;
    std::uint32_t textColor = 0;

    bool operator==(const FragmentStatusBox&) const = default;
};

// CQ03, map fragment assembly. The session is only read.
class Cq03StageModel {
  public:
    Cq03StageModel(const MapFragmentSession* session, bool isRussian);

    std::string title() const;
    // "Level 2 · grid 3×3", while a level is on.
    std::optional<std::string> levelLine() const;
    std::optional<std::string> goalLine() const;
    std::optional<FragmentStatusBox> statusBox() const;
    MemoryFragmentBody body() const { return body_; }
    // The two-line hint or the closing text ("Done · level 5\nNext").
    std::string bodyText() const;
    int gridN() const;
    // One per entry of the session's order; empty outside play.
    std::vector<FragmentCell> cells() const;
    bool rotateEnabled() const;
    // "Rotate selected", or "Select a cell first" while nothing is selected.
    std::string rotateLabel() const;
    std::string checkLabel() const;

  private:
    bool hasSelection() const;

    const MapFragmentSession* session_;
    bool isRussian_;
    MemoryFragmentBody body_ = MemoryFragmentBody::hint;
};

}  // namespace korvalt
