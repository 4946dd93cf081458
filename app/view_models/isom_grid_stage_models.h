#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/scenario/isom_find_by_desc_session.h"
#include "app/scenario/isom_legend_find_session.h"
#include "app/scenario/isom_set_reproduce_session.h"

namespace korvalt {

// What fills an ISOM grid stage under its status lines.
enum class IsomGridBody {
    hint,  // no run: the Start hint
    done,  // the run is over: the green closing text
    play,  // the legend (CQ08) or the symbol grid (CQ09, CQ10)
};

inline constexpr std::uint32_t kIsomGridCellHighlighted = 0xFF1B5E20;
inline constexpr std::uint32_t kIsomGridCellPlain = 0xFF263238;
inline constexpr std::uint32_t kIsomTraySelected = 0xFF2E7D32;
inline constexpr std::uint32_t kIsomTrayPlain = 0xFFECEFF1;
inline constexpr std::uint32_t kIsomGridDoneColor = 0xFF81C784;

// One cell of the N × N symbol grid: its symbol (none for a blank cell), colour and whether a
// tap reaches the field screen.
struct IsomGridCell {
    std::optional<std::string> code;
    std::uint32_t color = kIsomGridCellPlain;
    bool tappable = false;

    bool operator==(const IsomGridCell&) const = default;
};

// Cell index of a grid of side `n`: row × n + column.
inline int isomGridIndex(int n, int row, int column) {
    return row * n + column;
}

// One column of the CQ08 legend: the category heading and one place per row of the tallest
// column; none marks an empty place at the bottom of a shorter column.
struct IsomLegendColumn {
    std::string heading;
    std::vector<std::optional<std::string>> codes;

    bool operator==(const IsomLegendColumn&) const = default;
};

// CQ08: find the named symbol on the legend. The session is only read.
class Cq08StageModel {
  public:
    Cq08StageModel(const IsomLegendFindSession* session, bool isRussian);

    std::string title() const;
    // While a run is on: "Find: Cliff · ✓3 ✗1".
    std::optional<std::string> promptLine() const;
    IsomGridBody body() const { return body_; }
    // The hint or the closing text.
    std::string bodyText() const;
    // Sorted categories, each column as tall as the largest.
    std::vector<IsomLegendColumn> legendColumns() const;

  private:
    const IsomLegendFindSession* session_;
    bool isRussian_;
    IsomGridBody body_ = IsomGridBody::hint;
};

// One tile of the CQ09 tray.
struct IsomTrayTile {
    std::string code;
    bool selected = false;
    std::uint32_t color = kIsomTrayPlain;

    bool operator==(const IsomTrayTile&) const = default;
};

// CQ09: memorise a set, then reproduce it. `remainingMs` is the stage's countdown.
class Cq09StageModel {
  public:
    Cq09StageModel(const IsomSetReproduceSession* session, bool isRussian, int remainingMs);

    // Whether the countdown should run: the set is on show.
    static bool memorising(const IsomSetReproduceSession* session);

    std::string title() const;
    // "Memorize · N=3 · 2.4s" or "Reproduce · tray → cell".
    std::optional<std::string> statusLine() const;
    IsomGridBody body() const { return body_; }
    std::string bodyText() const;
    int n() const;
    std::vector<IsomGridCell> cells() const;
    // Tray and Check come only in the reproduce phase.
    bool reproducing() const;
    std::vector<IsomTrayTile> tray() const;
    std::string checkLabel() const;

  private:
    const IsomSetReproduceSession* session_;
    bool isRussian_;
    int remainingMs_;
    IsomGridBody body_ = IsomGridBody::hint;
};

// CQ10: find the described symbol in the grid.
class Cq10StageModel {
  public:
    Cq10StageModel(const IsomFindByDescSession* session, bool isRussian);

    std::string title() const;
    // "Find “Cliff” in the grid", while a symbol is asked.
    std::optional<std::string> promptLine() const;
    // "N=3 · ✓1 · ✗0".
    std::optional<std::string> statusLine() const;
    IsomGridBody body() const { return body_; }
    std::string bodyText() const;
    int n() const;
    std::vector<IsomGridCell> cells() const;

  private:
    const IsomFindByDescSession* session_;
    bool isRussian_;
    IsomGridBody body_ = IsomGridBody::hint;
};

}  // namespace korvalt
