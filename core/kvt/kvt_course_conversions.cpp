// Conversions between the stored course records and the working objects of the course model.

#include "core/kvt/kvt_entity.h"
#include "core/kvt/kvt_mode_data.h"
#include "core/models/course_params.h"
#include "core/models/course_state.h"

namespace korvalt {

MapEntity KvtEntity::toMapEntity() const {
    MapEntity out;
    out.gps = gps;
    out.pixel = pixel;
    out.gpsFixedFromGpsMode = gpsFixedFromGpsMode;
    out.gpsTrustLevel = gpsTrustLevel;
    out.accuracyM = accuracyM;
    return out;
}

KvtEntity KvtEntity::fromMapEntity(const MapEntity& entity) {
    KvtEntity out;
    out.gps = entity.gps;
    out.pixel = entity.pixel;
    out.gpsFixedFromGpsMode = entity.gpsFixedFromGpsMode;
    out.gpsTrustLevel = entity.gpsTrustLevel;
    out.accuracyM = entity.accuracyM;
    return out;
}

ControlEntity KvtControl::toEntity() const {
    // The constructor is handed a Pixel value even for a control on no map. The assignment below
    // then puts the optional itself in place, so a missing pixel stays missing instead of becoming
    // the default one.
    ControlEntity out(seq, pixel.value_or(Pixel{}));
    out.pixel = pixel;
    out.gps = gps;
    out.kpNumber = kpNumber;
    out.punchAt = punchAt;
    out.labelAngleRad = labelAngleRad;
    return out;
}

KvtParams KvtParams::fromState(const CourseParamsState& state) {
    KvtParams out;
    out.distanceKm = state.distanceKm;
    out.startClock = state.startClock;
    out.finishAt = state.finishAt;
    out.finishLp = state.finishLp;
    out.controls.reserve(state.slots.size());
    for (const KpParamSlot& slot : state.slots) {
        // Slots are stored in their own order, which applyTo depends on: it pairs them by index,
        // not by number.
        out.controls.push_back({slot.number, slot.at, slot.lpPercent});
    }
    return out;
}

void KvtParams::applyTo(CourseParamsState& state) const {
    state.distanceKm = distanceKm;
    state.startClock = startClock;
    state.finishAt = finishAt;
    state.finishLp = finishLp;
    // Must come before the loop, which indexes state.slots unchecked and so relies on this call to
    // leave a slot for each stored control. With three controls it is called with 3 and the loop
    // fills slots 0 to 2.
    state.syncControlCount(static_cast<int>(controls.size()));
    for (std::size_t i = 0; i < controls.size(); ++i) {
        KpParamSlot& slot = state.slots[i];
        slot.number = controls[i].number;
        slot.at = controls[i].at;
        slot.lpPercent = controls[i].lpPercent;
    }
}

}  // namespace korvalt
