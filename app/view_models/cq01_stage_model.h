#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/scenario/isom_quiz_session.h"

namespace korvalt {

// What fills the CQ01 stage under its status line.
enum class Cq01Body {
    chooser,   // no run in progress: the mode chooser, nothing below it
    done,      // the run is over
    mcq,       // multiple choice with a current symbol
    empty,     // multiple choice without a current symbol
    matching,  // the matching batch
};

struct Cq01ModeChip {
    IsomQuizMode mode = IsomQuizMode::mcq;
    std::string label;
    bool selected = false;

    bool operator==(const Cq01ModeChip&) const = default;
};

// The multiple-choice body's arrangement for the room it has.
enum class Cq01McqArrangement { sideBySide, stacked };

struct Cq01McqLayout {
    Cq01McqArrangement arrangement = Cq01McqArrangement::stacked;
    double pictureSize = 0;

    bool operator==(const Cq01McqLayout&) const = default;
};

// From 560 px of width the picture card stands left of the choices, sized by the height
// (0.55 ×, within 120..220); narrower it stands above them, sized by the width (0.42 ×, within
// 100..180).
inline constexpr double kCq01SideBySideWidth = 560;
Cq01McqLayout cq01McqLayout(double availableWidth, double availableHeight);

// Columns of the matching grid: two from four symbols on, else one per symbol (at least one).
int cq01BatchColumns(std::size_t batchSize);

inline constexpr std::uint32_t kCq01TileSelected = 0xFF2E7D32;
inline constexpr std::uint32_t kCq01TilePaired = 0xFF37474F;
inline constexpr std::uint32_t kCq01TileUnpaired = 0xFF1E1E1E;
inline constexpr std::uint32_t kCq01DoneColor = 0xFF66BB6A;
inline constexpr std::uint32_t kCq01DontKnowColor = 0xFFFFA726;
inline constexpr double kCq01TileAspect = 0.85;  // width / height
inline constexpr double kCq01TilePicture = 72;

// One symbol tile of the matching grid.
struct Cq01MatchTile {
    std::string code;
    // The name paired with the symbol, or "—".
    std::string name;
    std::uint32_t color = kCq01TileUnpaired;
    bool paired = false;
    bool selected = false;
};

// The texts and states of the CQ01 stage for a session (or none), the preferred mode and the
// language. The session is only read.
class Cq01StageModel {
  public:
    Cq01StageModel(const IsomQuizSession* session, IsomQuizMode preferredMode, bool isRussian);

    std::string title() const;
    Cq01Body body() const { return body_; }

    // Chooser.
    std::string chooserLine() const;
    std::vector<Cq01ModeChip> chips() const;
    std::string chooserHint() const;

    // While a run is in progress: "MCQ · Filled 12 of 40 · Wrong: 3".
    std::optional<std::string> statusLine() const;
    // "Done · error 0.0%\nPress Next".
    std::string doneText() const;

    // Multiple choice.
    std::string choicesHeading() const;
    std::string dontKnowLabel() const;
    // The current symbol's category, for the picture card.
    std::string currentCategory() const;
    std::string currentCode() const;

    // Matching.
    std::string matchingHint() const;
    std::vector<Cq01MatchTile> tiles() const;
    // The name rows take taps only while a symbol is selected.
    bool nameRowsEnabled() const;
    // Check: a batch, and every batch symbol paired.
    bool checkEnabled() const;
    std::string checkLabel() const;

  private:
    const IsomQuizSession* session_;
    IsomQuizMode preferredMode_;
    bool isRussian_;
    Cq01Body body_ = Cq01Body::chooser;
};

}  // namespace korvalt
