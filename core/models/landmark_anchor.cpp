/*
 * Creates landmarks, makes changed copies of them and converts them to and from JSON, and maps GPS
 * trust to the use made of a landmark. The position supplies the plan kind and find status
 * wherever these are not given, both in the constructor and in the reader. The writer relies on
 * the same two default rules to decide what may be left out, so a change to them also changes how
 * stored landmarks without those keys are read.
 */
#include "core/models/landmark_anchor.h"

#include "base/iso8601.h"
#include "core/models/track_point.h"

namespace korvalt {

namespace {

LandmarkPlanKind defaultPlanKind(const GpsPoint& gps) {
    return gps.isPlausible() ? LandmarkPlanKind::gpsStamped : LandmarkPlanKind::ownPlanned;
}

LandmarkFindStatus defaultFindStatus(const GpsPoint& gps) {
    return gps.isPlausible() ? LandmarkFindStatus::found : LandmarkFindStatus::pending;
}

// Gives nothing both for a value that is not text and for an unknown name, so each caller can
// apply its own default instead of failing.
template <class E>
std::optional<E> enumFromJsonName(const Json& value) {
    if (!value.is_string()) {
        return std::nullopt;
    }
    return enumFromStoredName<E>(value.get_ref<const std::string&>());
}

const Json& valueOrNull(const Json& object, std::string_view key) {
    // Static, so the returned reference stays valid. A missing key and an explicit null then look
    // the same to the callers.
    static const Json null;
    const Json* v = json::find(object, key);
    return v != nullptr ? *v : null;
}

}  // namespace

// The defaults are worked out once, from the position given here. A landmark made at (0, 0)
// without options is ownPlanned and pending; one made at a plausible position is gpsStamped and
// found.
LandmarkAnchor::LandmarkAnchor(int id, GpsPoint gps, Pixel pixel, Instant createdAtUtc,
                               LandmarkUsage usage, LandmarkAnchorOptions options)
    : id(id),
      gps(gps),
      pixel(pixel),
      createdAtUtc(createdAtUtc),
      accuracyM(options.accuracyM),
      trustLevel(options.trustLevel),
      usage(usage),
      enabled(options.enabled),
      residualM(options.residualM),
      planKind(options.planKind.value_or(defaultPlanKind(gps))),
      findStatus(options.findStatus.value_or(defaultFindStatus(gps))),
      sequence(options.sequence),
      foundAtUtc(options.foundAtUtc),
      hintText(std::move(options.hintText)) {}

// Georeference events recognise landmarks by this prefix, so the two must change together.
std::string LandmarkAnchor::key() const {
    return "L" + std::to_string(id);
}

// A field not set in the changes keeps its value, so an accuracy, trust level, residual or find
// time can be replaced but not removed. A new position does not update the plan kind or find
// status: a pending landmark stays pending unless findStatus is given too.
LandmarkAnchor LandmarkAnchor::copyWith(const LandmarkAnchorChanges& changes) const {
    LandmarkAnchor out = *this;
    if (changes.gps) {
        out.gps = *changes.gps;
    }
    if (changes.accuracyM) {
        out.accuracyM = changes.accuracyM;
    }
    if (changes.trustLevel) {
        out.trustLevel = changes.trustLevel;
    }
    if (changes.usage) {
        out.usage = *changes.usage;
    }
    if (changes.residualM) {
        out.residualM = changes.residualM;
    }
    if (changes.findStatus) {
        out.findStatus = *changes.findStatus;
    }
    if (changes.foundAtUtc) {
        out.foundAtUtc = changes.foundAtUtc;
    }
    // Clearing wins when a new hint is given as well.
    if (changes.clearHintText) {
        out.hintText.reset();
    } else if (changes.hintText) {
        out.hintText = changes.hintText;
    }
    return out;
}

Json LandmarkAnchor::toJson() const {
    // An empty hint counts as none, here and in the reader.
    const bool hasHint = hintText.has_value() && !hintText->empty();
    // Any one of these signs is enough to have the plan kind written, even where the position
    // alone would imply it.
    const bool carriesHuntData = planKind != LandmarkPlanKind::gpsStamped ||
                                 findStatus != LandmarkFindStatus::found || sequence != 0 ||
                                 foundAtUtc.has_value() || hasHint;
    Json j = Json::object();
    j["id"] = id;
    j["gps"] = gps.toJson();
    j["pixel"] = pixel.toJson();
    j["createdAtUtc"] = formatIsoUtc(createdAtUtc);
    if (accuracyM) {
        j["accuracyM"] = *accuracyM;
    }
    if (trustLevel) {
        j["trustLevel"] = enumStoredName(*trustLevel);
    }
    j["usage"] = enumStoredName(usage);
    j["enabled"] = enabled;
    if (residualM) {
        j["residualM"] = *residualM;
    }
    // The reader derives a missing plan kind and find status from "gps". Whenever the stored
    // values differ from what the position implies (a hunt target found at (0, 0), a stamped
    // landmark whose position was cleared), they are written so the landmark reads back as it
    // was.
    if (carriesHuntData || planKind != defaultPlanKind(gps)) {
        j["planKind"] = enumStoredName(planKind);
    }
    // Left out only for a found landmark at a plausible position. A pending one is written even at
    // (0, 0), where the reader would derive the same status.
    if (findStatus != LandmarkFindStatus::found || findStatus != defaultFindStatus(gps)) {
        j["findStatus"] = enumStoredName(findStatus);
    }
    if (sequence != 0) {
        j["sequence"] = sequence;
    }
    if (foundAtUtc) {
        j["foundAtUtc"] = formatIsoUtc(*foundAtUtc);
    }
    if (hasHint) {
        j["hintText"] = *hintText;
    }
    return j;
}

LandmarkAnchor LandmarkAnchor::fromJson(const Json& json, const LocalZone& zone) {
    json::requireObject(json, "a landmark");
    const GpsPoint gps = GpsPoint::fromJson(json::require(json, "gps"));
    const Pixel pixel = Pixel::fromJson(json::require(json, "pixel"));
    // Landmarks stored without an id all get 0 and therefore share the key "L0".
    const int id = json::optionalTruncated<int>(json, "id").value_or(0);
    const Instant createdAtUtc = json::requireInstant(json, "createdAtUtc", zone);

    LandmarkAnchorOptions options;
    options.accuracyM = json::optionalDouble(json, "accuracyM");
    options.trustLevel = gpsTrustLevelFromJson(valueOrNull(json, "trustLevel"));
    options.enabled = json::optionalBool(json, "enabled").value_or(true);
    options.residualM = json::optionalDouble(json, "residualM");
    // The position must already be read, since it decides the result for a missing or unknown
    // name. The options leave here with both values set, so the constructor's defaults do not come
    // into play.
    options.planKind = landmarkPlanKindFromJson(valueOrNull(json, "planKind"), gps);
    options.findStatus = landmarkFindStatusFromJson(valueOrNull(json, "findStatus"), gps);
    options.sequence = json::optionalTruncated<int>(json, "sequence").value_or(0);
    const Json& found = valueOrNull(json, "foundAtUtc");
    // A value that is not text is ignored rather than rejected, unlike the required creation time.
    if (found.is_string()) {
        options.foundAtUtc = json::instantOf(found, found.get_ref<const std::string&>(), zone);
    }
    const Json& hint = valueOrNull(json, "hintText");
    if (hint.is_string() && !hint.get_ref<const std::string&>().empty()) {
        options.hintText = hint.get<std::string>();
    }
    return LandmarkAnchor(id, gps, pixel, createdAtUtc,
                          landmarkUsageFromJson(valueOrNull(json, "usage")), std::move(options));
}

LandmarkUsage landmarkUsageFromJson(const Json& value) {
    // An unreadable usage keeps the landmark out of the transform without marking it rejected.
    return enumFromJsonName<LandmarkUsage>(value).value_or(LandmarkUsage::validation);
}

LandmarkPlanKind landmarkPlanKindFromJson(const Json& value, const GpsPoint& gps) {
    return enumFromJsonName<LandmarkPlanKind>(value).value_or(defaultPlanKind(gps));
}

LandmarkFindStatus landmarkFindStatusFromJson(const Json& value, const GpsPoint& gps) {
    return enumFromJsonName<LandmarkFindStatus>(value).value_or(defaultFindStatus(gps));
}

// Leniency moves each level below ok up one step: weak goes from validation to inTransform, bad
// and lost from rejected to validation. A missing trust level is rejected even when lenient.
LandmarkUsage landmarkUsageForTrust(std::optional<GpsTrustLevel> trust, bool lenient) {
    if (!trust) {
        return LandmarkUsage::rejected;
    }
    switch (*trust) {
        case GpsTrustLevel::ok:
            return LandmarkUsage::inTransform;
        case GpsTrustLevel::weak:
            return lenient ? LandmarkUsage::inTransform : LandmarkUsage::validation;
        case GpsTrustLevel::bad:
        case GpsTrustLevel::lost:
            break;
    }
    return lenient ? LandmarkUsage::validation : LandmarkUsage::rejected;
}

}  // namespace korvalt
