#include "app/scenario/cognitive_stub_session.h"

#include <algorithm>
#include <array>

namespace korvalt {

bool CognitiveStubSession::isCognitiveCube(std::optional<std::string_view> cubeId) {
    static constexpr std::array<std::string_view, 10> kCubes{
        "CQ01", "CQ02", "CQ03", "CQ04", "CQ05", "CQ06", "CQ07", "CQ08", "CQ09", "CQ10"};
    return cubeId && std::find(kCubes.begin(), kCubes.end(), *cubeId) != kCubes.end();
}

}  // namespace korvalt
