/*
 * Presents a map click session as a square grid stage: a status line, three button flags, and a
 * list of coloured cells. The session's phase decides nearly all of it, and a null session counts
 * as the author phase. Nothing is cached, so a call shows the session as it stands at that moment.
 * Cell indices run row by row; cq07CellAt turns a point into an index and cells() turns an index
 * into its centre point, so the two must keep the same order and cell size.
 */
#include "app/view_models/cq07_stage_model.h"

#include <algorithm>
#include <cmath>

#include "app/texts/language_pick.h"
#include "app/texts/number_text.h"

namespace korvalt {

namespace {

// A grid line or column of a point, clamped in floating point first so a far-off or
// non-finite coordinate can never overflow the conversion.
int axisCell(double v, int gridSize) {
    // NaN has to leave here: it compares false with both bounds, so std::clamp would return it
    // unchanged, and converting it to int is undefined. Infinities need no check, as the clamp
    // brings them to an edge.
    if (std::isnan(v)) {
        return 0;
    }
    // In a grid of 6, 250 gives cell 2, -30 gives -1 and then 0, and 600 gives 6 and then 5.
    const double cell = std::floor(v / kCq07CellPx);
    return static_cast<int>(std::clamp(cell, 0.0, static_cast<double>(gridSize - 1)));
}

}  // namespace

int cq07CellAt(double x, double y, int gridSize) {
    // A size below 1 would put the clamp's upper bound below its lower one, which std::clamp does
    // not allow.
    gridSize = std::max(1, gridSize);
    // The point (250, 130) in a grid of 6 is column 2, row 1, so index 2 + 6 * 1 = 8.
    return axisCell(x, gridSize) + gridSize * axisCell(y, gridSize);
}

// Only the pointer is kept, so a non-null session must outlive the model.
Cq07StageModel::Cq07StageModel(const MapClickSession* session, bool isRussian, int gridSize)
    // A grid is at least one cell and at most what fits a phone-sized stage; a wrong size
    // falls back to the usual 6.
    : session_(session),
      isRussian_(isRussian),
      gridSize_(gridSize >= 1 && gridSize <= 12 ? gridSize : kCq07GridSize) {}

MapClickPhase Cq07StageModel::phase() const {
    return session_ == nullptr ? MapClickPhase::author : session_->phase();
}

std::string Cq07StageModel::title() const {
    return pickLanguage(isRussian_, "Point on map", "Укажи на карте");
}

std::string Cq07StageModel::statusLine() const {
    // Checked apart from the phase, because phase() reports author here too and the line would
    // otherwise count authored cells.
    if (session_ == nullptr) {
        return pickLanguage(isRussian_, "Tap Start", "Нажмите Start");
    }
    switch (session_->phase()) {
        case MapClickPhase::author: {
            const std::string count = std::to_string(session_->authored().size());
            return isRussian_
                       ? "Автор: тапните " + count + "/" + std::to_string(gridSize_ * gridSize_) +
                             " клеток (мин. 3), затем «Пакет»"
                       : "Author: tap " + count + " cells (min 3), then Seal";
        }
        case MapClickPhase::ready: {
            const std::size_t sealed = session_->pack() ? session_->pack()->items.size() : 0;
            return std::string(pickLanguage(isRussian_, "Pack ", "Пакет ")) +
                   std::to_string(sealed) + pickLanguage(isRussian_, " pts — Run", " точек — Run");
        }
        case MapClickPhase::running: {
            // Without a current item the prompt becomes "?". The index counts from 0, so index 0
            // of 5 reads "1/5".
            const MapClickItem* item = session_->currentItem();
            const std::size_t total = session_->pack() ? session_->pack()->items.size() : 0;
            return std::string(pickLanguage(isRussian_, "Find: ", "Найдите: ")) +
                   (item != nullptr ? item->prompt : std::string("?")) + " · " +
                   std::to_string(session_->index() + 1) + "/" + std::to_string(total);
        }
        case MapClickPhase::done:
            return std::string(pickLanguage(isRussian_, "Done · score ", "Готово · score ")) +
                   formatFixed(session_->score(), 0);
    }
    return {};
}

bool Cq07StageModel::showsUndo() const {
    return phase() == MapClickPhase::author;
}

bool Cq07StageModel::showsSeal() const {
    return phase() == MapClickPhase::author;
}

bool Cq07StageModel::showsRun() const {
    return phase() == MapClickPhase::ready;
}

std::string Cq07StageModel::undoLabel() const {
    return "Undo";
}

std::string Cq07StageModel::sealLabel() const {
    return pickLanguage(isRussian_, "Seal", "Пакет");
}

std::string Cq07StageModel::runLabel() const {
    return "Run";
}

// Two items in the same cell give one entry, so the set can be smaller than the count in the
// status line.
std::set<int> Cq07StageModel::authoredCells() const {
    std::set<int> cells;
    if (session_ == nullptr || session_->phase() != MapClickPhase::author) {
        return cells;
    }
    for (const auto& item : session_->authored()) {
        cells.insert(cq07CellAt(item.x, item.y, gridSize_));
    }
    return cells;
}

std::vector<Cq07Cell> Cq07StageModel::cells() const {
    const auto authored = authoredCells();
    const MapClickPhase p = phase();
    std::vector<Cq07Cell> out;
    out.reserve(static_cast<std::size_t>(gridSize_ * gridSize_));
    for (int i = 0; i < gridSize_ * gridSize_; ++i) {
        Cq07Cell cell;
        // Done and running colour the whole grid alike. In the ready phase the authored set is
        // empty, so the cells keep their plain default.
        if (p == MapClickPhase::done) {
            cell.color = kCq07CellDone;
        } else if (p == MapClickPhase::running) {
            cell.color = kCq07CellRunning;
        } else if (authored.count(i) > 0) {
            cell.color = kCq07CellAuthored;
        }
        cell.label = std::to_string(i + 1);
        // Index 8 in a grid of 6 gives (250, 150), which cq07CellAt maps back to 8.
        cell.x = (i % gridSize_) * kCq07CellPx + kCq07CellPx / 2;
        cell.y = (i / gridSize_) * kCq07CellPx + kCq07CellPx / 2;
        out.push_back(std::move(cell));
    }
    return out;
}

}  // namespace korvalt
