#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/services/rg_viz_prefs.h"
#include "app/services/track_color_prefs.h"

namespace korvalt {

// What the play/show settings sheet hands back: the replay length and the display settings.
struct PlayShowSettingsRecord {
    std::chrono::seconds duration{0};  // above zero
    RgVizPrefs viz;

    bool operator==(const PlayShowSettingsRecord&) const = default;
};

// The play/show settings sheet's fields. They are read only at OK; until then they are just
// the texts the user typed.
struct PlayShowSettingsDraft {
    std::string minutes;
    std::string seconds;
    std::string greenPace;
    std::string redPace;
    std::string tickSec;
    bool speedColors = true;
    bool runnerDisks = true;

    static PlayShowSettingsDraft from(std::chrono::seconds duration, const RgVizPrefs& viz);
    // OK: none when the duration comes to zero or less (the sheet then closes like Cancel).
    // Unreadable minutes or seconds count as 0; unreadable paces and tick take their fixed
    // defaults, and all three are clamped.
    std::optional<PlayShowSettingsRecord> read() const;
};

// The replay display's bounds.
inline constexpr double kGreenPaceMin = 1;
inline constexpr double kGreenPaceMax = 30;
inline constexpr double kRedPaceMin = 1;
inline constexpr double kRedPaceMax = 40;
inline constexpr double kTickSecMin = 0;
inline constexpr double kTickSecMax = 120;

// The eight colours a work mode's track may take, in the order the sheet shows them.
inline constexpr std::array<std::uint32_t, 8> kTrackColorPalette{
    0xFF1565C0,  // blue
    0xFF6A1B9A,  // purple
    0xFFEF6C00,  // orange
    0xFF00897B,  // teal
    0xFFC62828,  // red
    0xFFF9A825,  // yellow
    0xFF4527A0,  // deep purple
    0xFF37474F,  // blue grey
};

// The palette entry equal to `argb`; none for a colour the palette does not hold.
std::optional<std::size_t> trackColorSwatch(std::uint32_t argb);

// The track colours sheet's texts: the same English in both languages.
inline constexpr std::string_view kTrackColorsTitle = "Track colors";
inline constexpr std::string_view kTrackColorsMapPlan = "Map-plan";
inline constexpr std::string_view kTrackColorsGpsFact = "GPS-fact";

}  // namespace korvalt
