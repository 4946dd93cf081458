/*
 * Builds, stores and searches named GPS places. Reading takes the clock once and hands both
 * instants to the constructor, which then has no need of the clock itself. Writing uses the same
 * keys that reading expects, while the server form shares the key rules but carries no instants.
 * The name search works on copies and leaves the given list as it was.
 */
#include "core/models/memorial_place.h"

#include <utility>

#include "base/iso8601.h"
#include "base/text.h"

namespace korvalt {

namespace {

// A stored place instant: text must be a date; anything else stands for "unknown", which the
// catalogue has always read as the moment of reading.
Instant placeInstant(const Json& json, std::string_view key, const LocalZone& zone, Instant now) {
    const Json* value = json::find(json, key);
    if (value != nullptr && value->is_string()) {
        return json::instantOf(*value, value->get_ref<const std::string&>(), zone);
    }
    return now;
}

}  // namespace

MemorialPlace::MemorialPlace(std::string id, std::string name, GpsPoint position,
                             std::optional<double> accuracyM, bool hasPhoto, const Clock& clock,
                             std::optional<Instant> createdAtUtc,
                             std::optional<Instant> updatedAtUtc)
    : id(std::move(id)),
      name(std::move(name)),
      position(position),
      accuracyM(accuracyM),
      hasPhoto(hasPhoto) {
    // One reading of the clock, so a new place is created and updated at the same instant.
    const Instant now = (createdAtUtc && updatedAtUtc) ? Instant{} : clock.nowUtc();
    // The parameters hide the members of the same name, hence this->. When both instants are
    // given, now is only a placeholder that neither line uses.
    this->createdAtUtc = createdAtUtc.value_or(now);
    this->updatedAtUtc = updatedAtUtc.value_or(now);
}

Json MemorialPlace::toJson() const {
    Json out = Json::object();
    out["id"] = id;
    out["name"] = name;
    out["lat"] = position.lat;
    out["lon"] = position.lon;
    // An empty accuracy writes no key at all, and a missing key reads back as empty.
    if (accuracyM) {
        out["accuracyM"] = *accuracyM;
    }
    out["hasPhoto"] = hasPhoto;
    out["createdAt"] = formatIsoUtc(createdAtUtc);
    out["updatedAt"] = formatIsoUtc(updatedAtUtc);
    return out;
}

MemorialPlace MemorialPlace::fromJson(const Json& json, const Clock& clock) {
    json::requireObject(json, "a memorial place");
    std::string id = json::requireString(json, "id");
    std::string name = json::optionalString(json, "name").value_or("");
    const GpsPoint position{json::requireDouble(json, "lat"), json::requireDouble(json, "lon")};
    const auto accuracyM = json::optionalDouble(json, "accuracyM");
    const bool hasPhoto = json::optionalBool(json, "hasPhoto").value_or(false);
    // Shared by both instants, so a place stored without either gets two equal ones.
    const Instant now = clock.nowUtc();
    const Instant createdAt = placeInstant(json, "createdAt", clock.localZone(), now);
    const Instant updatedAt = placeInstant(json, "updatedAt", clock.localZone(), now);
    return MemorialPlace(std::move(id), std::move(name), position, accuracyM, hasPhoto, clock,
                         createdAt, updatedAt);
}

MemorialPlaceDto MemorialPlaceDto::fromJson(const Json& json) {
    json::requireObject(json, "a memorial place");
    MemorialPlaceDto out;
    out.id = json::requireString(json, "id");
    out.name = json::optionalString(json, "name").value_or("");
    out.lat = json::requireDouble(json, "lat");
    out.lon = json::requireDouble(json, "lon");
    out.accuracyM = json::optionalDouble(json, "accuracyM");
    out.hasPhoto = json::optionalBool(json, "hasPhoto").value_or(false);
    return out;
}

std::vector<MemorialPlace> filterMemorialsByNameQuery(const std::vector<MemorialPlace>& places,
                                                      std::string_view query) {
    // Query and names are lowered by the same function, so " Oak " finds "Old OAK". Only the query
    // is trimmed; blanks inside it must match.
    const std::string needle = toLowerUtf8(trimBlanks(query));
    if (needle.empty()) {
        return places;
    }
    std::vector<MemorialPlace> out;
    for (const MemorialPlace& place : places) {
        // The match may start at any position in the name, not just at the start of a word.
        if (toLowerUtf8(place.name).find(needle) != std::string::npos) {
            out.push_back(place);
        }
    }
    return out;
}

}  // namespace korvalt
