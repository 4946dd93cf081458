#include "app/view_models/lite_stage_models.h"

#include <algorithm>
#include <cmath>

#include "app/texts/language_pick.h"
#include "base/seams/random_generator.h"

namespace korvalt {

namespace {

template <class Session>
LiteStageBody liteBodyOf(const Session* session) {
    if (session != nullptr && session->done()) {
        return LiteStageBody::done;
    }
    return session != nullptr && session->running() ? LiteStageBody::play : LiteStageBody::hint;
}

// The flag of `cell`, false where the session's list is shorter (before its first round).
bool flagAt(const std::vector<bool>& flags, int cell) {
    return cell >= 0 && static_cast<std::size_t>(cell) < flags.size() &&
           flags[static_cast<std::size_t>(cell)];
}

std::string doneLine(std::string text) {
    return text + "\nNext";
}

}  // namespace

std::uint32_t liteHueColor(int hue) {
    constexpr double kSaturation = 0.55;
    constexpr double kLightness = 0.45;
    const double h = static_cast<double>(((hue % 360) + 360) % 360) / 60.0;
    const double chroma = (1.0 - std::abs(2.0 * kLightness - 1.0)) * kSaturation;
    const double x = chroma * (1.0 - std::abs(std::fmod(h, 2.0) - 1.0));
    double r = 0, g = 0, b = 0;
    switch (static_cast<int>(h)) {
        case 0:
            r = chroma, g = x;
            break;
        case 1:
            r = x, g = chroma;
            break;
        case 2:
            g = chroma, b = x;
            break;
        case 3:
            g = x, b = chroma;
            break;
        case 4:
            r = x, b = chroma;
            break;
        default:
            r = chroma, b = x;
            break;
    }
    const double m = kLightness - chroma / 2.0;
    const auto channel = [m](double v) {
        return static_cast<std::uint32_t>(std::clamp(std::lround((v + m) * 255.0), 0L, 255L));
    };
    return 0xFF000000u | channel(r) << 16 | channel(g) << 8 | channel(b);
}

std::array<MiniMapLine, 4> miniMapLines(int seed) {
    // uniformReal of the seeded generator has its own 53-bit conversion, so the lines are the
    // same with every standard library; a distribution object would not promise that.
    SeededRandomGenerator random(static_cast<std::uint64_t>(static_cast<std::int64_t>(seed)));
    std::array<MiniMapLine, 4> lines;
    for (auto& line : lines) {
        line.top = random.uniformReal();
        line.bottom = random.uniformReal();
    }
    return lines;
}

// CQ04 ------------------------------------------------------------------------------------

Cq04StageModel::Cq04StageModel(const CorridorMemoryLiteSession* session, bool isRussian,
                               int remainingMs)
    : session_(session),
      isRussian_(isRussian),
      remainingMs_(std::max(0, remainingMs)),
      body_(liteBodyOf(session)) {}

bool Cq04StageModel::memorising(const CorridorMemoryLiteSession* session) {
    return session != nullptr && session->running() && session->showing() && !session->done();
}

int Cq04StageModel::legKey(const CorridorMemoryLiteSession* session) {
    return session == nullptr ? 0 : session->legsOk() + session->errors();
}

int Cq04StageModel::memoriseMs(const CorridorMemoryLiteSession* session) {
    return 2200 + 350 * (session == nullptr ? 0 : static_cast<int>(session->path().size()));
}

std::string Cq04StageModel::title() const {
    return pickLanguage(isRussian_, "Corridor memory", "Коридор по памяти");
}

std::optional<std::string> Cq04StageModel::statusLine() const {
    if (body_ != LiteStageBody::play) {
        return std::nullopt;
    }
    if (session_->showing()) {
        const int seconds = (remainingMs_ + 999) / 1000;
        const std::string leg = std::to_string(session_->legsOk() + 1) + "/" +
                                std::to_string(CorridorMemoryLiteSession::kLegsToFinish);
        return isRussian_ ? "Запомните путь · " + std::to_string(seconds) + " с · перегон " + leg
                          : "Memorize path · " + std::to_string(seconds) + " s · leg " + leg;
    }
    return pickLanguage(isRussian_, "Reproduce in order · Check",
                        "Воспроизведите по порядку · Проверить");
}

std::string Cq04StageModel::bodyText() const {
    if (body_ == LiteStageBody::done) {
        const std::string legs = std::to_string(session_->legsOk());
        const std::string errors = std::to_string(session_->errors());
        return doneLine(isRussian_ ? "Готово · перегонов " + legs + " · ошибки " + errors
                                   : "Done · legs " + legs + " · errors " + errors);
    }
    return pickLanguage(isRussian_, "Start — show corridor (map-free practice)",
                        "Start — показать коридор (без карты, тренировка)");
}

std::vector<LiteCell> Cq04StageModel::cells() const {
    std::vector<LiteCell> out(kLiteCellCount);
    if (body_ != LiteStageBody::play) {
        return out;
    }
    const bool showing = session_->showing();
    // While memorising the path is numbered; while reproducing the taps are, in their order.
    // A cell listed twice keeps its first number.
    const auto& numbered = showing ? session_->path() : session_->taps();
    for (std::size_t i = 0; i < numbered.size(); ++i) {
        const int cell = numbered[i];
        if (cell < 0 || cell >= kLiteCellCount) {
            continue;
        }
        auto& c = out[static_cast<std::size_t>(cell)];
        if (!c.label) {
            c.color = kLiteCellBlue;
            c.label = std::to_string(i + 1);
        }
    }
    for (auto& c : out) {
        c.tappable = !showing;
    }
    return out;
}

bool Cq04StageModel::showCheck() const {
    return body_ == LiteStageBody::play && !session_->showing();
}

std::string Cq04StageModel::checkLabel() const {
    return pickLanguage(isRussian_, "Check", "Проверить");
}

// CQ05 ------------------------------------------------------------------------------------

Cq05StageModel::Cq05StageModel(const OddZoomLiteSession* session, bool isRussian)
    : session_(session), isRussian_(isRussian), body_(liteBodyOf(session)) {}

std::string Cq05StageModel::title() const {
    return pickLanguage(isRussian_, "Find odd zoom cells", "Найди «лишний» фрагмент");
}

std::optional<std::string> Cq05StageModel::statusLine() const {
    if (body_ != LiteStageBody::play) {
        return std::nullopt;
    }
    const std::string round = std::to_string(session_->roundsOk() + 1) + "/" +
                              std::to_string(OddZoomLiteSession::kRoundsToFinish);
    return isRussian_ ? "Отметьте клетки с увеличением · раунд " + round
                      : "Mark zoomed cells · round " + round;
}

std::string Cq05StageModel::bodyText() const {
    if (body_ == LiteStageBody::done) {
        const std::string errors = std::to_string(session_->errors());
        return doneLine(isRussian_ ? "Готово · ошибки " + errors : "Done · errors " + errors);
    }
    return pickLanguage(isRussian_, "Start — grid with zoomed cells",
                        "Start — сетка с «zoom»-клетками");
}

std::vector<LiteCell> Cq05StageModel::cells() const {
    std::vector<LiteCell> out(kLiteCellCount);
    for (int i = 0; i < kLiteCellCount; ++i) {
        auto& c = out[static_cast<std::size_t>(i)];
        c.color = kLiteCellGround;
        c.miniMapSeed = miniMapSeed(i);
        if (body_ == LiteStageBody::play) {
            c.zoom = flagAt(session_->odd(), i) ? kOddZoomScale : 1.0;
            c.marked = flagAt(session_->marked(), i);
            c.tappable = true;
        }
    }
    return out;
}

std::string Cq05StageModel::checkLabel() const {
    return pickLanguage(isRussian_, "Check", "Проверить");
}

// CQ06 ------------------------------------------------------------------------------------

double matchSampleScale(double scale) {
    if (std::isnan(scale)) {
        return kMatchSampleMinScale;
    }
    return std::clamp(scale, kMatchSampleMinScale, kMatchSampleMaxScale);
}

Cq06StageModel::Cq06StageModel(const FragmentMatchLiteSession* session, bool isRussian)
    : session_(session), isRussian_(isRussian), body_(liteBodyOf(session)) {}

std::string Cq06StageModel::title() const {
    return pickLanguage(isRussian_, "Match the fragment", "Сопоставь фрагмент");
}

std::optional<std::string> Cq06StageModel::statusLine() const {
    if (body_ != LiteStageBody::play) {
        return std::nullopt;
    }
    const std::string tail =
        std::to_string(session_->correct() + 1) + "/" + std::to_string(session_->target()) + " · " +
        pickLanguage(isRussian_, "errors ", "ошибки ") + std::to_string(session_->errors());
    return pickLanguage(isRussian_, "Tap source cell · ", "Укажите клетку-источник · ") + tail;
}

std::string Cq06StageModel::bodyText() const {
    if (body_ == LiteStageBody::done) {
        return doneLine(
            pickLanguage(isRussian_, "Done · ", "Готово · ") + std::to_string(session_->correct()) +
            "/" + std::to_string(session_->target()) + " · " +
            pickLanguage(isRussian_, "errors ", "ошибки ") + std::to_string(session_->errors()));
    }
    return pickLanguage(isRussian_, "Start — match series", "Start — серия сопоставлений");
}

std::string Cq06StageModel::sampleLabel() const {
    return pickLanguage(isRussian_, "Sample: ", "Образец: ");
}

std::optional<MatchSample> Cq06StageModel::sample() const {
    if (body_ != LiteStageBody::play) {
        return std::nullopt;
    }
    const auto& hues = session_->hues();
    const int cell = session_->answerCell();
    if (cell < 0 || static_cast<std::size_t>(cell) >= hues.size()) {
        return std::nullopt;
    }
    return MatchSample{liteHueColor(hues[static_cast<std::size_t>(cell)]),
                       matchSampleScale(session_->scale()), session_->rotationDeg()};
}

std::vector<LiteCell> Cq06StageModel::cells() const {
    std::vector<LiteCell> out(kLiteCellCount);
    if (body_ != LiteStageBody::play) {
        return out;
    }
    const auto& hues = session_->hues();
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i].color = liteHueColor(i < hues.size() ? hues[i] : 0);
        out[i].tappable = true;
    }
    return out;
}

}  // namespace korvalt
