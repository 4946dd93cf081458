#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "base/enum_names.h"
#include "base/json.h"

namespace korvalt {

// The kinds of content a saved session can carry. A session holds a layer when it carries that
// content; `pixel` needs `map`, and `georef` needs `map` and `gps`.
enum class KvtLayerId { gps, map, pixel, courseMetrics, georef, cognitive };

template <>
struct EnumTraits<KvtLayerId> {
    static constexpr std::string_view typeName = "KvtLayerId";
    static constexpr std::array<std::string_view, 6> names{"gps",           "map",    "pixel",
                                                           "courseMetrics", "georef", "cognitive"};
    static constexpr std::array<std::string_view, 6> storedNames{
        "gps", "map", "pixel", "course_metrics", "georef", "cognitive"};
};

struct KvtLayerIdX {
    // The layer whose stored name or own name is the text ("course_metrics" and "courseMetrics"
    // both name courseMetrics); none for the empty text and for anything else.
    static std::optional<KvtLayerId> tryParse(std::string_view text);
};

// An immutable set of layers. Only membership counts: every written form lists the layers in
// declaration order, whatever order they were added in.
class LayerManifest {
  public:
    LayerManifest() = default;
    LayerManifest(std::initializer_list<KvtLayerId> layers);
    explicit LayerManifest(const std::vector<KvtLayerId>& layers);

    static LayerManifest allLayers();

    bool has(KvtLayerId layer) const { return bits_[index(layer)]; }
    bool hasGps() const { return has(KvtLayerId::gps); }
    bool hasMap() const { return has(KvtLayerId::map); }
    bool hasPixel() const { return has(KvtLayerId::pixel); }
    bool hasCourseMetrics() const { return has(KvtLayerId::courseMetrics); }
    bool hasGeoref() const { return has(KvtLayerId::georef); }
    bool hasCognitive() const { return has(KvtLayerId::cognitive); }

    bool isEmpty() const;
    std::size_t size() const;
    // The layers held, in declaration order.
    std::vector<KvtLayerId> layers() const;

    // A copy without the layers whose prerequisites are missing: no `map` drops `pixel` and
    // `georef`, no `gps` drops `georef`.
    LayerManifest normalized() const;
    // A copy without `layer`, then normalised.
    LayerManifest without(KvtLayerId layer) const;

    bool operator==(const LayerManifest&) const = default;

    // {"included": [stored names in declaration order]}
    Json toJson() const;
    // Never fails: anything but an object whose "included" is a list gives all layers. List
    // elements that name no layer are skipped; the result is not normalised.
    static LayerManifest fromJson(const Json& json);

  private:
    static constexpr std::size_t index(KvtLayerId layer) { return static_cast<std::size_t>(layer); }

    std::array<bool, enumCount<KvtLayerId>()> bits_{};
};

// What a captured session carries, as seen by the code that captures it.
struct LayerPayload {
    int cognitiveTestCount = 0;
    bool hasCourse = false;
    bool hasActiveGeoreference = false;
    bool hasGps = false;
    bool hasMapImage = false;
    bool hasPixelContent = false;
};

// The layer set of a captured session; never holds a layer without its prerequisites.
LayerManifest inferLayersFromPayload(const LayerPayload& payload);

}  // namespace korvalt
