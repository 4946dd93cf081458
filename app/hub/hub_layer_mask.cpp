/*
 * Switching a layer on appends it and its prerequisites to a copy of the current list: georef
 * brings map and gps, pixel brings map; the mask itself stays unchanged.
 */
#include "app/hub/hub_layer_mask.h"

#include <vector>

namespace korvalt {

HubLayerMask HubLayerMask::toggle(KvtLayerId layer, bool on) const {
    if (!on) {
        return HubLayerMask(layers_.without(layer));
    }
    std::vector<KvtLayerId> next = layers_.layers();
    next.push_back(layer);
    if (layer == KvtLayerId::pixel || layer == KvtLayerId::georef) {
        next.push_back(KvtLayerId::map);
    }
    if (layer == KvtLayerId::georef) {
        next.push_back(KvtLayerId::gps);
    }
    return HubLayerMask(LayerManifest(next));
}

}  // namespace korvalt
