#pragma once

#include <cstdint>
#include <string>

namespace korvalt {

// The icon a symbol placeholder shows.
enum class IsomPlaceholderIcon {
    map,          // no picture exists
    brokenImage,  // the server's picture could not be loaded
};

// Painter input of the placeholder of a symbol picture: a light square of `size` with the icon
// centred and, when `showCode`, the code under it.
struct IsomSymbolPlaceholderInput {
    double size = 72;
    IsomPlaceholderIcon icon = IsomPlaceholderIcon::map;
    std::string code;
    bool showCode = false;
};

inline constexpr std::uint32_t kIsomPlaceholderPanelColor = 0xFFF5F5F5;
inline constexpr std::uint32_t kIsomPlaceholderInkColor = 0xFF616161;
inline constexpr std::uint32_t kIsomPlaceholderCodeColor = 0xFF000000;
// The progress circle shown while the server's picture loads.
inline constexpr double kIsomLoadingCircleSize = 22;

// The icon's side: 0.28 of the picture, within 18..36.
double isomPlaceholderIconSize(double size);
// The code's font size in pixels: 0.18 of the picture, within 12..28.
double isomPlaceholderCodeSize(double size);

}  // namespace korvalt
