#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvalt {

// One region of the outside map catalogue: one script file of maps.
struct SkarboRegion {
    std::string key;
    std::string labelRu;
    std::string labelEn;
    std::string scriptFile;
};

// The 11 regions, in the order the browser shows them.
const std::vector<SkarboRegion>& skarboRegions();

// One map of the catalogue.
struct SkarboMapEntry {
    std::string regionKey;
    std::string name;  // never empty
    std::optional<std::int64_t> year;
    std::optional<std::string> url;
    // Preferably a raster image.
    std::optional<std::string> link;
    std::vector<std::string> types;

    // "Name (2019)"; the name alone when the year is missing or not above 1.
    std::string label() const;

    bool operator==(const SkarboMapEntry&) const = default;
};

// How far the scanner may walk. Each unclosed brace is walked to the end of the script, which
// on garbled input is quadratic; past this many steps the scan stops with what it found.
struct SkarboScanLimits {
    std::uint64_t maxSteps = 64'000'000;
};

// The maps of one region's script, in the order found. The scripts are made for browsers, not
// programs, so the scan is loose: object literals by brace matching, a few fields by pattern.
std::vector<SkarboMapEntry> parseSkarboJs(std::string_view script, std::string_view regionKey,
                                          SkarboScanLimits limits = {});

}  // namespace korvalt
