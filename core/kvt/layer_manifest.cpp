/*
 * Keeps the layers a session carries as one flag per KvtLayerId and converts the set to and from
 * JSON. A set comes from a stored manifest through fromJson or from a captured session through
 * inferLayersFromPayload. fromJson takes the names as they stand, so a caller that relies on the
 * prerequisites has to call normalized() on the result, as the snapshot reader does.
 */
#include "core/kvt/layer_manifest.h"

#include <string>

namespace korvalt {

std::optional<KvtLayerId> KvtLayerIdX::tryParse(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    for (const KvtLayerId layer : enumValues<KvtLayerId>()) {
        if (enumStoredName(layer) == text || enumName(layer) == text) {
            return layer;
        }
    }
    return std::nullopt;
}

LayerManifest::LayerManifest(std::initializer_list<KvtLayerId> layers) {
    for (const KvtLayerId layer : layers) {
        bits_[index(layer)] = true;
    }
}

LayerManifest::LayerManifest(const std::vector<KvtLayerId>& layers) {
    for (const KvtLayerId layer : layers) {
        bits_[index(layer)] = true;
    }
}

LayerManifest LayerManifest::allLayers() {
    LayerManifest out;
    out.bits_.fill(true);
    return out;
}

bool LayerManifest::isEmpty() const {
    return size() == 0;
}

std::size_t LayerManifest::size() const {
    std::size_t n = 0;
    for (const bool held : bits_) {
        n += held ? 1 : 0;
    }
    return n;
}

std::vector<KvtLayerId> LayerManifest::layers() const {
    std::vector<KvtLayerId> out;
    for (const KvtLayerId layer : enumValues<KvtLayerId>()) {
        if (has(layer)) {
            out.push_back(layer);
        }
    }
    return out;
}

LayerManifest LayerManifest::normalized() const {
    LayerManifest out = *this;
    if (!hasMap()) {
        out.bits_[index(KvtLayerId::pixel)] = false;
        out.bits_[index(KvtLayerId::georef)] = false;
    }
    if (!hasGps()) {
        out.bits_[index(KvtLayerId::georef)] = false;
    }
    return out;
}

LayerManifest LayerManifest::without(KvtLayerId layer) const {
    LayerManifest out = *this;
    out.bits_[index(layer)] = false;
    // Removing one layer can take others along: all layers without `map` leaves gps, courseMetrics
    // and cognitive.
    return out.normalized();
}

Json LayerManifest::toJson() const {
    Json included = Json::array();
    for (const KvtLayerId layer : layers()) {
        included.push_back(std::string(enumStoredName(layer)));
    }
    Json out = Json::object();
    out["included"] = std::move(included);
    return out;
}

LayerManifest LayerManifest::fromJson(const Json& json) {
    if (!json.is_object()) {
        return allLayers();
    }
    const auto included = json.find("included");
    if (included == json.end() || !included->is_array()) {
        return allLayers();
    }
    // From here on the set starts empty, so a list that is empty or names no known layer gives no
    // layers, not all of them.
    LayerManifest out;
    for (const Json& item : *included) {
        // An element that is not text is compared by its JSON text: the number 5 becomes "5",
        // names no layer and is skipped.
        const std::string text = item.is_string() ? item.get<std::string>() : item.dump();
        if (const auto layer = KvtLayerIdX::tryParse(text)) {
            out.bits_[index(*layer)] = true;
        }
    }
    return out;
}

// The conditions repeat the prerequisites in normalized(), which is why the result needs no call
// to it: an active georeference with a map image but no GPS adds no georef. A change to the rules
// there has to be made here too.
LayerManifest inferLayersFromPayload(const LayerPayload& payload) {
    std::vector<KvtLayerId> layers;
    if (payload.hasGps) {
        layers.push_back(KvtLayerId::gps);
    }
    if (payload.hasMapImage) {
        layers.push_back(KvtLayerId::map);
    }
    if (payload.hasPixelContent && payload.hasMapImage) {
        layers.push_back(KvtLayerId::pixel);
    }
    if (payload.hasCourse) {
        layers.push_back(KvtLayerId::courseMetrics);
    }
    if (payload.hasActiveGeoreference && payload.hasMapImage && payload.hasGps) {
        layers.push_back(KvtLayerId::georef);
    }
    if (payload.cognitiveTestCount >= 1) {
        layers.push_back(KvtLayerId::cognitive);
    }
    return LayerManifest(layers);
}

}  // namespace korvalt
