#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/scenario/corridor_memory_lite_session.h"
#include "app/scenario/fragment_match_lite_session.h"
#include "app/scenario/odd_zoom_lite_session.h"

namespace korvalt {

// What fills a lite stage (CQ04, CQ05, CQ06) under its status line.
enum class LiteStageBody {
    hint,  // no run: the Start hint
    done,  // the run is over: the green closing text
    play,  // the 4 × 4 grid
};

inline constexpr int kLiteGridN = 4;
inline constexpr int kLiteCellCount = kLiteGridN * kLiteGridN;

inline constexpr std::uint32_t kLiteCellBlue = 0xFF1E88E5;
inline constexpr std::uint32_t kLiteCellClear = 0x1FFFFFFF;      // white at 12 %
inline constexpr std::uint32_t kLiteCellGround = 0x1AFFFFFF;     // white at 10 %
inline constexpr std::uint32_t kLiteMiniMapTile = 0xFF66BB6A;    // the odd-zoom tile
inline constexpr std::uint32_t kLiteMiniMapBorder = 0x8AFFFFFF;  // white at 54 %
inline constexpr std::uint32_t kLiteMiniMapLine = 0x3DFFFFFF;    // white at 24 %
inline constexpr std::uint32_t kLiteMarkedOutline = 0xFFFFC107;  // amber
inline constexpr std::uint32_t kLiteDoneColor = 0xFF81C784;

inline constexpr double kOddZoomScale = 1.55;
inline constexpr int kOddZoomTileSide = 28;
inline constexpr int kMatchSampleSide = 64;
inline constexpr double kMatchSampleMinScale = 1.0;
inline constexpr double kMatchSampleMaxScale = 1.6;

// A colour of the fragment tests: `hue` in degrees (any whole number, taken modulo 360) at
// saturation 0.55 and lightness 0.45, opaque ARGB.
std::uint32_t liteHueColor(int hue);

// The mini map of an odd-zoom cell: four lines, each from (top × width, 0) to (bottom × width,
// height) of its box, drawn in this order. The same seed always gives the same lines, on every
// standard library.
struct MiniMapLine {
    double top = 0;
    double bottom = 0;

    bool operator==(const MiniMapLine&) const = default;
};
std::array<MiniMapLine, 4> miniMapLines(int seed);
// Every cell keeps its own pattern: the seed is its index × 17.
inline int miniMapSeed(int cellIndex) {
    return cellIndex * 17;
}

// One cell of a lite grid. `label` is the number drawn on a CQ04 cell; `zoom`, `marked` and
// `miniMapSeed` belong to CQ05.
struct LiteCell {
    std::uint32_t color = kLiteCellClear;
    std::optional<std::string> label;
    bool tappable = false;
    double zoom = 1.0;
    bool marked = false;
    int miniMapSeed = 0;

    bool operator==(const LiteCell&) const = default;
};

// CQ04: memorise a corridor of cells, then tap it in order. `remainingMs` is the stage's
// countdown. The session is only read.
class Cq04StageModel {
  public:
    Cq04StageModel(const CorridorMemoryLiteSession* session, bool isRussian, int remainingMs);

    // Whether the countdown should run: the path is on show.
    static bool memorising(const CorridorMemoryLiteSession* session);
    // Tells one leg's memorise phase from the next.
    static int legKey(const CorridorMemoryLiteSession* session);
    // 2200 + 350 ms per path cell.
    static int memoriseMs(const CorridorMemoryLiteSession* session);

    std::string title() const;
    // "Memorize path · 4 s · leg 1/3" or "Reproduce in order · Check".
    std::optional<std::string> statusLine() const;
    LiteStageBody body() const { return body_; }
    // The hint or the closing text.
    std::string bodyText() const;
    std::vector<LiteCell> cells() const;
    // Check comes only while reproducing.
    bool showCheck() const;
    std::string checkLabel() const;

  private:
    const CorridorMemoryLiteSession* session_;
    bool isRussian_;
    int remainingMs_;
    LiteStageBody body_ = LiteStageBody::hint;
};

// CQ05: mark the cells drawn enlarged.
class Cq05StageModel {
  public:
    Cq05StageModel(const OddZoomLiteSession* session, bool isRussian);

    std::string title() const;
    // "Mark zoomed cells · round 1/3".
    std::optional<std::string> statusLine() const;
    LiteStageBody body() const { return body_; }
    std::string bodyText() const;
    std::vector<LiteCell> cells() const;
    std::string checkLabel() const;

  private:
    const OddZoomLiteSession* session_;
    bool isRussian_;
    LiteStageBody body_ = LiteStageBody::hint;
};

// The CQ06 sample: the answer cell's colour, turned and enlarged. `scale` is already held to
// 1.0 … 1.6 so it never outgrows its row.
struct MatchSample {
    std::uint32_t color = 0;
    double scale = 1.0;
    int rotationDeg = 0;

    bool operator==(const MatchSample&) const = default;
};

// The sample's enlargement on screen: within 1.0 … 1.6, 1.0 for a value that is not a number.
double matchSampleScale(double scale);

// CQ06: tap the cell the sample was cut from.
class Cq06StageModel {
  public:
    Cq06StageModel(const FragmentMatchLiteSession* session, bool isRussian);

    std::string title() const;
    // "Tap source cell · 1/6 · errors 0".
    std::optional<std::string> statusLine() const;
    LiteStageBody body() const { return body_; }
    std::string bodyText() const;
    std::string sampleLabel() const;
    // None when the session names no cell of the grid.
    std::optional<MatchSample> sample() const;
    std::vector<LiteCell> cells() const;

  private:
    const FragmentMatchLiteSession* session_;
    bool isRussian_;
    LiteStageBody body_ = LiteStageBody::hint;
};

}  // namespace korvalt
