#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvalt::bench {

// A 1 Hz FIT activity of `records` records (timestamp, position, altitude, heart rate, cadence,
// distance, speed) from 2024-05-01, with a file id and a running session: about 23 bytes a
// record, as a watch writes it.
std::vector<std::uint8_t> makeBenchFit(int records);

// A GPX 1.1 track of `points` points one second apart with elevation and TrackPointExtension
// heart rate and cadence, indented as devices and sites write it: about 230 bytes a point.
std::string makeBenchGpx(int points);

// A GPX track of `points` bare points one second apart, each `<trkpt lat="6" lon="2"><time>...Z
// </time></trkpt>` on a line of its own with one-digit coordinates: 65 bytes a point, the least a
// timed point takes, so that a million points stay under the reader's 64 MiB limit.
std::string makeDenseGpx(int points);

// A GPX track of `points` points with positions and no time: 39 bytes a point.
std::string makeUntimedGpx(int points);

// A FIT file header and CRC trailer around `data`.
std::vector<std::uint8_t> frameFit(const std::vector<std::uint8_t>& data);

}  // namespace korvalt::bench
