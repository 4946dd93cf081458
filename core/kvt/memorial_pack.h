#pragma once

#include <string>
#include <vector>

#include "base/insertion_ordered_map.h"
#include "core/models/memorial_place.h"
#include "core/models/memorial_track.h"

namespace korvalt {

// Export of the memorial place catalogue: a ZIP with "catalog.json" and the photos under
// "photos/<place id>.jpg".
struct MemorialPack {
    // `photos` maps place ids to JPEG bytes, written in the map's order. A photo with no bytes is
    // left out, and so is one whose id could not stand safely as a file name (anything but 1 to
    // 128 letters, digits, "_" or "-"): ids come from the server too, and "../x" would escape
    // the folder the pack is extracted into. Such a place is still listed in the catalogue.
    static std::string pack(const InsertionOrderedMap<std::string, std::string>& photos,
                            const std::vector<MemorialPlace>& places);
};

// Export of one memorial track: a ZIP with "track.json".
struct MemorialTrackPack {
    static std::string pack(const MemorialTrack& track);
};

// True for 1 to 128 ASCII letters, digits, "_" or "-".
bool isSafeMemorialPhotoId(std::string_view id);

}  // namespace korvalt
