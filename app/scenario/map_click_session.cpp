#include "app/scenario/map_click_session.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace korvalt {

namespace {

template <class T>
double mean(const std::vector<T>& values) {
    if (values.empty()) {
        return 0.0;
    }
    const double sum = std::accumulate(values.begin(), values.end(), 0.0);
    return sum / static_cast<double>(values.size());
}

}  // namespace

Json MapClickItem::toJson() const {
    Json out = Json::object();
    out["id"] = id;
    out["pixel"] = Json{{"x", x}, {"y", y}};
    if (!prompt.empty()) {
        out["prompt"] = prompt;
    }
    return out;
}

MapClickItem MapClickItem::fromJson(const Json& value) {
    json::requireObject(value, "map click item");
    MapClickItem item;
    item.id = json::requireString(value, "id");
    const Json* pixel = json::optionalObject(value, "pixel");
    if (pixel == nullptr) {
        json::throwTypeError("pixel", "an object");
    }
    item.x = json::requireDouble(*pixel, "x");
    item.y = json::requireDouble(*pixel, "y");
    item.prompt = json::optionalString(value, "prompt").value_or("");
    return item;
}

Json MapClickPack::toJson() const {
    Json itemList = Json::array();
    for (const MapClickItem& item : items) {
        itemList.push_back(item.toJson());
    }
    Json out = Json::object();
    out["schema"] = schema;
    out["radiusPx"] = radiusPx;
    out["items"] = std::move(itemList);
    return out;
}

MapClickPack MapClickPack::fromJson(const Json& value) {
    json::requireObject(value, "map click pack");
    MapClickPack pack;
    pack.schema = json::requireString(value, "schema");
    pack.radiusPx = json::optionalDouble(value, "radiusPx").value_or(kDefaultRadiusPx);
    if (const Json* items = json::optionalArray(value, "items")) {
        if (!items->is_array()) {
            json::throwTypeError("items", "a list");
        }
        for (const Json& item : *items) {
            pack.items.push_back(MapClickItem::fromJson(item));
        }
    }
    return pack;
}

void MapClickSession::beginAuthor() {
    phase_ = MapClickPhase::author;
    authored_.clear();
    pack_.reset();
    runStarted_ = false;
    finished_ = false;
    index_ = 0;
    missesCurrent_ = 0;
    missesTotal_ = 0;
    itemMisses_.clear();
    itemSeconds_.clear();
    itemStartedAt_.reset();
}

bool MapClickSession::authorAdd(std::string_view prompt, double x, double y) {
    if (phase_ != MapClickPhase::author ||
        authored_.size() >= static_cast<std::size_t>(maxItems_)) {
        return false;
    }
    authored_.push_back({std::to_string(authored_.size() + 1), x, y, std::string(prompt)});
    return true;
}

bool MapClickSession::authorRemoveLast() {
    if (phase_ != MapClickPhase::author || authored_.empty()) {
        return false;
    }
    authored_.pop_back();
    return true;
}

bool MapClickSession::sealPack() {
    if (authored_.size() < kMinItems) {
        return false;
    }
    MapClickPack pack;
    pack.radiusPx = kRadiusPx;
    pack.items = authored_;
    pack_ = std::move(pack);
    phase_ = MapClickPhase::ready;
    return true;
}

void MapClickSession::startRun() {
    if (!pack_ || pack_->items.empty()) {
        return;
    }
    runStarted_ = true;
    finished_ = false;
    phase_ = MapClickPhase::running;
    index_ = 0;
    missesCurrent_ = 0;
    missesTotal_ = 0;
    itemMisses_.clear();
    itemSeconds_.clear();
    itemStartedAt_ = clock_->monotonicNow();
}

const MapClickItem* MapClickSession::currentItem() const {
    if (phase_ != MapClickPhase::running || !pack_ || index_ < 0 ||
        static_cast<std::size_t>(index_) >= pack_->items.size()) {
        return nullptr;
    }
    return &pack_->items[static_cast<std::size_t>(index_)];
}

bool MapClickSession::tap(double x, double y) {
    if (phase_ != MapClickPhase::running || finished_) {
        return false;
    }
    const MapClickItem* target = currentItem();
    if (target == nullptr) {
        return false;
    }
    if (std::hypot(x - target->x, y - target->y) > radiusPx_) {
        ++missesCurrent_;
        ++missesTotal_;
        return false;
    }
    const Duration now = clock_->monotonicNow();
    itemSeconds_.push_back(itemStartedAt_ ? toSeconds(now - *itemStartedAt_) : 0.0);
    itemMisses_.push_back(missesCurrent_);
    ++index_;
    missesCurrent_ = 0;
    if (static_cast<std::size_t>(index_) >= pack_->items.size()) {
        finished_ = true;
        phase_ = MapClickPhase::done;
        return true;
    }
    itemStartedAt_ = now;
    return false;
}

void MapClickSession::stop() {
    if (runStarted_) {
        finished_ = true;
    }
    phase_ = MapClickPhase::done;
}

double MapClickSession::avgSecPerItem() const {
    return mean(itemSeconds_);
}

double MapClickSession::avgErrorsPerItem() const {
    return mean(itemMisses_);
}

double MapClickSession::score() const {
    if (itemSeconds_.empty()) {
        return 0.0;
    }
    const double speed =
        std::clamp(1.0 - std::clamp(avgSecPerItem() - 3.0, 0.0, 20.0) / 20.0, 0.0, 1.0);
    const double errors = std::clamp(avgErrorsPerItem() / 3.0, 0.0, 1.0);
    return (0.55 * speed + 0.45 * (1.0 - errors)) * 100.0;
}

}  // namespace korvalt
