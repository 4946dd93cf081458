/*
 * Turns the settings into the texts the sheet's fields show, turns the edited texts back into
 * settings, and finds a track colour in the palette. PlayShowSettingsDraft::from() fills a draft
 * and read() parses it at OK, so the texts may be nonsense in between. read() gives a whole record
 * with its numbers in range, or none.
 */
#include "app/view_models/play_show_settings_model.h"

#include <algorithm>
#include <cstdint>

#include "app/texts/number_text.h"

namespace korvalt {

namespace {

double decimalOr(const std::string& text, double fallback) {
    return readDecimalText(text).value_or(fallback);
}

}  // namespace

PlayShowSettingsDraft PlayShowSettingsDraft::from(std::chrono::seconds duration,
                                                  const RgVizPrefs& viz) {
    PlayShowSettingsDraft d;
    const long long total = duration.count();
    d.minutes = std::to_string(total / 60);
    // 125 seconds become "2" and "5", which read() adds up to 125 again.
    d.seconds = std::to_string(total % 60);
    // Paces keep one decimal and the tick none, so an unedited draft reads back with just that
    // precision.
    d.greenPace = formatFixed(viz.greenPace, 1);
    d.redPace = formatFixed(viz.redPace, 1);
    d.tickSec = formatFixed(viz.tickSec, 0);
    d.speedColors = viz.speedColors;
    d.runnerDisks = viz.runnerDisks;
    return d;
}

std::optional<PlayShowSettingsRecord> PlayShowSettingsDraft::read() const {
    // 32-bit minutes times 60 plus 32-bit seconds cannot overflow 64 bits.
    const std::int64_t mins = readIntegerText(minutes).value_or(0);
    const std::int64_t secs = readIntegerText(seconds).value_or(0);
    const std::int64_t total = mins * 60 + secs;
    // Only the sum is tested: 1 minute with 75 seconds is accepted as 135.
    if (total <= 0) {
        return std::nullopt;
    }
    PlayShowSettingsRecord r;
    r.duration = std::chrono::seconds(total);
    r.viz.speedColors = speedColors;
    // The default comes before the clamp: unreadable text gives 4, a typed 50 gives 30.
    r.viz.greenPace = std::clamp(decimalOr(greenPace, 4), kGreenPaceMin, kGreenPaceMax);
    r.viz.redPace = std::clamp(decimalOr(redPace, 8), kRedPaceMin, kRedPaceMax);
    r.viz.tickSec = std::clamp(decimalOr(tickSec, 10), kTickSecMin, kTickSecMax);
    r.viz.runnerDisks = runnerDisks;
    return r;
}

std::optional<std::size_t> trackColorSwatch(std::uint32_t argb) {
    const auto it = std::find(kTrackColorPalette.begin(), kTrackColorPalette.end(), argb);
    if (it == kTrackColorPalette.end()) {
        return std::nullopt;
    }
    // Index 0 is a match too, so test the optional, not the number.
    return static_cast<std::size_t>(it - kTrackColorPalette.begin());
}

}  // namespace korvalt
