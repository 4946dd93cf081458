#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/seams/clock.h"
#include "base/time.h"
#include "core/geo/gps_point.h"

namespace korvalt {

// A named point on the ground fixed with GPS, optionally with a photo kept beside the catalogue.
struct MemorialPlace {
    // An instant left out is the clock's current time.
    MemorialPlace(std::string id, std::string name, GpsPoint position,
                  std::optional<double> accuracyM, bool hasPhoto, const Clock& clock,
                  std::optional<Instant> createdAtUtc = std::nullopt,
                  std::optional<Instant> updatedAtUtc = std::nullopt);

    std::string id;
    std::string name;
    GpsPoint position;
    std::optional<double> accuracyM;
    bool hasPhoto = false;
    Instant createdAtUtc;
    Instant updatedAtUtc;

    // {"id", "name", "lat", "lon", "accuracyM"?, "hasPhoto", "createdAt", "updatedAt"}.
    Json toJson() const;
    // TypeError for a missing "id", "lat" or "lon" and for a mistyped "id", "name", "lat", "lon",
    // "accuracyM" or "hasPhoto". An instant given as text must be a date (FormatError otherwise;
    // zone-less text is the clock's local time); any other value, or none, is the clock's now.
    static MemorialPlace fromJson(const Json& json, const Clock& clock);
};

// A memorial place as the personal-account server sends it: no instants.
struct MemorialPlaceDto {
    std::string id;
    std::string name;
    double lat = 0.0;
    double lon = 0.0;
    std::optional<double> accuracyM;
    bool hasPhoto = false;

    // The same keys and type rules as MemorialPlace::fromJson, without the instants.
    static MemorialPlaceDto fromJson(const Json& json);
};

// The places whose name contains the trimmed query, ignoring case, in their order; all places
// for a blank query.
std::vector<MemorialPlace> filterMemorialsByNameQuery(const std::vector<MemorialPlace>& places,
                                                      std::string_view query);

}  // namespace korvalt
