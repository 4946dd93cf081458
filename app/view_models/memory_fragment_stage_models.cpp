#include "app/view_models/memory_fragment_stage_models.h"

#include <algorithm>
#include <cmath>

#include "app/texts/language_pick.h"

namespace korvalt {

namespace {

MemoryFragmentBody fragmentBodyOf(bool present, bool running, bool done) {
    if (!present || !running) {
        return MemoryFragmentBody::hint;
    }
    return done ? MemoryFragmentBody::done : MemoryFragmentBody::play;
}

constexpr std::uint32_t kFragmentCellSelected = 0xFF37474F;
constexpr std::uint32_t kFragmentCellPlain = 0x1AFFFFFF;
constexpr std::uint32_t kAmber = 0xFFFFC107;
constexpr std::uint32_t kFragmentBorderPlain = 0x3DFFFFFF;

}  // namespace

// CQ02 ------------------------------------------------------------------------------------

Cq02StageModel::Cq02StageModel(const VisualMemorySession* session, bool isRussian, int remainingMs)
    : session_(session),
      isRussian_(isRussian),
      remainingMs_(std::max(0, remainingMs)),
      body_(fragmentBodyOf(session != nullptr, session != nullptr && session->running(),
                           session != nullptr && session->done())) {}

bool Cq02StageModel::memorising(const VisualMemorySession* session) {
    return session != nullptr && session->running() && session->showing() && !session->done();
}

std::string Cq02StageModel::title() const {
    return pickLanguage(isRussian_, "Visual memory", "Зрительная память");
}

std::optional<std::string> Cq02StageModel::statusLine() const {
    if (body_ != MemoryFragmentBody::play) {
        return std::nullopt;
    }
    if (session_->showing()) {
        // Whole seconds rounded up, so the line reads 3 s until only 2 s are left.
        const int seconds = (remainingMs_ + 999) / 1000;
        return std::string(pickLanguage(isRussian_, "Memorize · N=", "Запомните · N=")) +
               std::to_string(n()) + " · " + std::to_string(seconds) +
               pickLanguage(isRussian_, " s", " с");
    }
    return pickLanguage(isRussian_, "Reproduce pattern · then Check",
                        "Воспроизведите узор · затем Проверить");
}

std::optional<std::string> Cq02StageModel::scoreLine() const {
    if (session_ == nullptr || !session_->running()) {
        return std::nullopt;
    }
    return std::string(pickLanguage(isRussian_, "OK ", "Успехи ")) +
           std::to_string(session_->solved()) +
           pickLanguage(isRussian_, " · tries ", " · попытки ") +
           std::to_string(session_->checks());
}

std::string Cq02StageModel::bodyText() const {
    if (body_ == MemoryFragmentBody::done) {
        // A test stopped before any level was solved reports the level below the one it was
        // on, never less than the first; a completed test reports its largest grid, not the
        // size past it that the session counts on to.
        const int n = session_->solved() > 0 ? std::min(this->n(), VisualMemorySession::kLastN)
                                             : std::max(2, this->n() - 1);
        return std::string(
                   pickLanguage(isRussian_, "Done · achieved N=", "Готово · достигнуто N=")) +
               std::to_string(n) + "\nNext";
    }
    return pickLanguage(isRussian_, "Start — show pattern", "Start — показать узор");
}

int Cq02StageModel::n() const {
    return session_ == nullptr ? VisualMemorySession::kFirstN : session_->gridN();
}

std::vector<MemoryGridCell> Cq02StageModel::cells() const {
    std::vector<MemoryGridCell> out;
    if (body_ != MemoryFragmentBody::play) {
        return out;
    }
    const bool showing = session_->showing();
    const auto& shown = showing ? session_->pattern() : session_->answer();
    // Always N × N, whatever the session holds, so the grid never has holes or extra cells.
    const auto count = static_cast<std::size_t>(std::max(0, n() * n()));
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const bool set = i < shown.size() && shown[i];
        out.push_back({set ? kMemoryCellSet : kMemoryCellClear, !showing});
    }
    return out;
}

bool Cq02StageModel::showsCheck() const {
    return body_ == MemoryFragmentBody::play && !session_->showing();
}

std::string Cq02StageModel::checkLabel() const {
    return pickLanguage(isRussian_, "Check", "Проверить");
}

// Colours ---------------------------------------------------------------------------------

std::uint32_t hslColor(double hueDeg, double saturation, double lightness) {
    if (!std::isfinite(hueDeg)) {
        hueDeg = 0;
    }
    const double h = std::fmod(std::fmod(hueDeg, 360.0) + 360.0, 360.0);
    const double s = std::clamp(std::isfinite(saturation) ? saturation : 0.0, 0.0, 1.0);
    const double l = std::clamp(std::isfinite(lightness) ? lightness : 0.0, 0.0, 1.0);
    const double c = (1.0 - std::abs(2.0 * l - 1.0)) * s;
    const double x = c * (1.0 - std::abs(std::fmod(h / 60.0, 2.0) - 1.0));
    const double m = l - c / 2.0;
    double r = 0, g = 0, b = 0;
    switch (static_cast<int>(h / 60.0)) {
        case 0:
            r = c, g = x;
            break;
        case 1:
            r = x, g = c;
            break;
        case 2:
            g = c, b = x;
            break;
        case 3:
            g = x, b = c;
            break;
        case 4:
            r = x, b = c;
            break;
        default:
            r = c, b = x;
            break;
    }
    const auto channel = [m](double v) {
        return static_cast<std::uint32_t>(std::lround(std::clamp(v + m, 0.0, 1.0) * 255.0));
    };
    return 0xFF000000u | channel(r) << 16 | channel(g) << 8 | channel(b);
}

int fragmentTileHue(int piece) {
    // In 64 bits so no piece number can overflow the product.
    const long long hue = static_cast<long long>(piece) * 47 % 360;
    return static_cast<int>(hue < 0 ? hue + 360 : hue);
}

std::uint32_t fragmentTileColor(int piece) {
    return hslColor(fragmentTileHue(piece), 0.55, 0.45);
}

// CQ03 ------------------------------------------------------------------------------------

Cq03StageModel::Cq03StageModel(const MapFragmentSession* session, bool isRussian)
    : session_(session),
      isRussian_(isRussian),
      body_(fragmentBodyOf(session != nullptr, session != nullptr && session->running(),
                           session != nullptr && session->done())) {}

std::string Cq03StageModel::title() const {
    return pickLanguage(isRussian_, "Map fragment assembly", "Сборка карты из фрагментов");
}

std::optional<std::string> Cq03StageModel::levelLine() const {
    if (body_ != MemoryFragmentBody::play) {
        return std::nullopt;
    }
    const std::string g = std::to_string(gridN());
    return std::string(pickLanguage(isRussian_, "Level ", "Уровень ")) +
           std::to_string(session_->level()) + pickLanguage(isRussian_, " · grid ", " · сетка ") +
           g + "×" + g;
}

std::optional<std::string> Cq03StageModel::goalLine() const {
    if (body_ != MemoryFragmentBody::play) {
        return std::nullopt;
    }
    return pickLanguage(isRussian_, "Goal: numbers in order 1…N, white stripe on top",
                        "Цель: номера по порядку 1…N, белая полоска сверху");
}

bool Cq03StageModel::hasSelection() const {
    return body_ == MemoryFragmentBody::play && session_->selected() >= 0;
}

std::optional<FragmentStatusBox> Cq03StageModel::statusBox() const {
    if (body_ != MemoryFragmentBody::play) {
        return std::nullopt;
    }
    if (hasSelection()) {
        const std::string cell = std::to_string(session_->selected() + 1);
        return FragmentStatusBox{
            isRussian_ ? "Выбран фрагмент " + cell +
                             "-й ячейки · кликните другой для обмена · или «Поворот»"
                       : "Selected cell " + cell + " · click another to swap · or Rotate",
            0x731B5E20, kMemoryFragmentDoneColor, 0xFFC8E6C9};
    }
    return FragmentStatusBox{pickLanguage(isRussian_, "Click a fragment on the grid to select it",
                                          "Кликните фрагмент на сетке, чтобы выбрать его"),
                             0x0FFFFFFF, 0xB3FFC107, 0xFFFFE082};
}

std::string Cq03StageModel::bodyText() const {
    if (body_ == MemoryFragmentBody::done) {
        return std::string(pickLanguage(isRussian_, "Done · level ", "Готово · уровень ")) +
               std::to_string(session_->level() - 1) + "\nNext";
    }
    return pickLanguage(
        isRussian_, "Start — shuffle fragments\nThen click cells on the grid (no Tap button)",
        "Start — перемешать фрагменты\nЗатем кликайте клетки на сетке (не кнопку Tap)");
}

int Cq03StageModel::gridN() const {
    return session_ == nullptr ? 2 : session_->gridN();
}

std::vector<FragmentCell> Cq03StageModel::cells() const {
    std::vector<FragmentCell> out;
    if (body_ != MemoryFragmentBody::play) {
        return out;
    }
    const auto& order = session_->order();
    const auto& rotations = session_->rotations();
    out.reserve(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        FragmentCell cell;
        cell.piece = order[i];
        // A cell without a turn stands upright.
        cell.rotationDeg = i < rotations.size() ? rotations[i] : 0;
        cell.label = std::to_string(static_cast<long long>(order[i]) + 1);
        cell.tileColor = fragmentTileColor(order[i]);
        cell.selected = static_cast<int>(i) == session_->selected();
        cell.background = cell.selected ? kFragmentCellSelected : kFragmentCellPlain;
        cell.border = cell.selected ? kAmber : kFragmentBorderPlain;
        cell.borderWidth = cell.selected ? 3 : 1;
        out.push_back(std::move(cell));
    }
    return out;
}

bool Cq03StageModel::rotateEnabled() const {
    return hasSelection();
}

std::string Cq03StageModel::rotateLabel() const {
    return hasSelection()
               ? pickLanguage(isRussian_, "Rotate selected", "Поворот выбранного")
               : pickLanguage(isRussian_, "Select a cell first", "Сначала выберите клетку");
}

std::string Cq03StageModel::checkLabel() const {
    return pickLanguage(isRussian_, "Check", "Проверить");
}

}  // namespace korvalt
