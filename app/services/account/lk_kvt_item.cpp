#include "app/services/account/lk_kvt_item.h"

#include "app/services/account/api_response.h"
#include "base/text.h"

namespace korvalt {

namespace {

std::vector<std::string> textList(const Json& json, std::string_view key) {
    std::vector<std::string> out;
    if (const Json* list = json::optionalArray(json, key)) {
        if (!list->is_array()) {
            json::throwTypeError(key, "a list");
        }
        for (const auto& element : *list) {
            out.push_back(api_response::jsonAsText(element));
        }
    }
    return out;
}

}  // namespace

LkKvtItem LkKvtItem::fromJson(const Json& json, const LocalZone& zone) {
    json::requireObject(json, "package");
    LkKvtItem item;
    item.id = json::requireString(json, "id");
    item.title = json::optionalString(json, "title");
    item.originalName = json::optionalString(json, "originalName");
    item.sizeBytes = json::optionalTruncated<std::int64_t>(json, "sizeBytes").value_or(0);
    item.workMode = json::optionalString(json, "workMode");
    item.scenarioId = json::optionalString(json, "scenarioId");
    item.osId = json::optionalString(json, "osId");
    item.selectedCubeId = json::optionalString(json, "selectedCubeId");
    item.completedCubes = textList(json, "completedCubes");
    item.scenarioCompleted = json::optionalBool(json, "scenarioCompleted").value_or(false);
    item.packageKind = json::optionalString(json, "packageKind").value_or("full_run");
    item.layersIncluded = textList(json, "layersIncluded");
    item.hasGps = json::optionalBool(json, "hasGps").value_or(false);
    item.hasGeoref = json::optionalBool(json, "hasGeoref").value_or(false);
    item.createdAt = json::requireInstant(json, "createdAt", zone);
    // Accepted but not kept; a wrong type still makes the item unreadable.
    for (const char* key : {"sessionLogId", "exportedAt", "sessionKind", "note"}) {
        (void)json::optionalString(json, key);
    }
    return item;
}

std::string LkKvtItem::displayTitle() const {
    if (title) {
        if (const std::string_view t = trimBlanks(*title); !t.empty()) {
            return std::string(t);
        }
    }
    if (scenarioId && !scenarioId->empty()) {
        return osId ? *scenarioId + " · " + *osId : *scenarioId;
    }
    if (originalName && !originalName->empty()) {
        return *originalName;
    }
    return id;
}

}  // namespace korvalt
