#pragma once

#include "core/kvt/layer_manifest.h"

namespace korvalt {

// The layers picked in the hub's current-data sheet. An immutable value whose toggle keeps
// the dependent layers consistent: `pixel` only with `map`, `georef` only with `map` and `gps`.
class HubLayerMask {
  public:
    HubLayerMask() : layers_(LayerManifest::allLayers()) {}
    explicit HubLayerMask(LayerManifest layers) : layers_(layers) {}

    const LayerManifest& layers() const { return layers_; }
    bool has(KvtLayerId layer) const { return layers_.has(layer); }

    // On adds the layer with what it needs; off removes it with what needs it.
    HubLayerMask toggle(KvtLayerId layer, bool on) const;

    bool operator==(const HubLayerMask&) const = default;

  private:
    LayerManifest layers_;
};

}  // namespace korvalt
