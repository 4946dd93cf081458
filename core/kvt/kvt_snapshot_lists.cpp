#include "core/kvt/kvt_snapshot_lists.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "base/errors.h"
#include "base/work_meter.h"
#include "core/kvt/kvt_json_read.h"
#include "core/kvt/kvt_mode_data.h"
#include "core/kvt/kvt_read_schema.h"
#include "core/kvt/kvt_taken_lists.h"

namespace korvalt {

namespace {

// One open object or array of the text being parsed, filled in place in the parsed value.
struct OpenValue {
    Json* value = nullptr;
    bool array = false;
    // This and every value around it are objects: only there do long lists stand.
    bool objectPath = false;
    // Which of its members or elements a reader looks at; nullptr when it is kept whole.
    const KvtReadSchema::Node* rules = nullptr;
    // The rules of the value of `key`.
    const KvtReadSchema::Node* slotRules = nullptr;
    KvtTakenListId list;
    // The key last read in an object, and where its value goes.
    std::string key;
    Json* slot = nullptr;
    // A long list's elements met so far; the next one's index.
    std::size_t elements = 0;
    // Values the parsed value held before the element being parsed began.
    std::size_t heldBeforeElement = 0;
};

// Builds the parsed value from the parser's events with a stack of its own, as the library's
// own reader does, and takes each element of a long list out when it ends: the list's array never
// holds more than the element being parsed. A value nothing reads is dropped unbuilt. (The
// library's reader with a callback walks the enclosing list after every object to find one it
// dropped, which costs every long list it does not drop the square of its length.)
class ListTaker : public nlohmann::json_sax<Json> {
  public:
    ListTaker(const LocalZone& zone, KvtSnapshotLists& lists)
        : taken_(zone, lists), lists_(lists) {}

    Json root;
    bool failed = false;

    bool null() override { return dropsValue(false, false) || scalar(Json()); }
    bool boolean(bool v) override { return dropsValue(false, false) || scalar(Json(v)); }
    bool number_integer(number_integer_t v) override {
        return dropsValue(false, false) || scalar(Json(v));
    }
    bool number_unsigned(number_unsigned_t v) override {
        return dropsValue(false, false) || scalar(Json(v));
    }
    bool number_float(number_float_t v, const string_t&) override {
        return dropsValue(false, false) || scalar(Json(v));
    }
    bool string(string_t& v) override {
        return dropsValue(false, false) || scalar(Json(std::move(v)));
    }
    bool binary(binary_t& v) override {
        return dropsValue(false, false) || scalar(Json::binary(std::move(v)));
    }

    bool start_object(std::size_t) override {
        if (dropsValue(true, true)) {
            return true;
        }
        ++lists_.parseSteps;
        OpenValue frame;
        frame.objectPath = frames_.empty() || frames_.back().objectPath;
        frame.rules = nextRules_;
        frame.value = place(Json::object());
        frames_.push_back(std::move(frame));
        return true;
    }

    bool key(string_t& name) override {
        if (dropDepth_ > 0) {
            ++lists_.parseSteps;
            return true;
        }
        OpenValue& frame = frames_.back();
        const KvtReadSchema::Step step = frame.rules != nullptr
                                             ? KvtReadSchema::member(*frame.rules, name)
                                             : KvtReadSchema::Step{true, nullptr};
        if (!step.reads) {
            // Never placed: a key given again elsewhere in the text is dropped there too.
            ++lists_.parseSteps;
            frame.slot = nullptr;
            dropNext_ = true;
            return true;
        }
        frame.slot = &member(frame, name);
        frame.slotRules = step.node;
        frame.key = std::move(name);
        forgetListsUnder();
        return true;
    }

    bool end_object() override {
        if (dropsEnd()) {
            return true;
        }
        frames_.pop_back();
        elementEnded();
        return true;
    }

    bool start_array(std::size_t) override {
        if (dropsValue(false, true)) {
            return true;
        }
        ++lists_.parseSteps;
        if (frames_.empty()) {
            // Every reader refuses a top level that is no object, whatever it holds.
            place(Json::array());
            dropDepth_ = 1;
            return true;
        }
        OpenValue frame;
        frame.list = listOpening();
        frame.rules = nextRules_;
        frame.value = place(Json::array());
        frame.array = true;
        frames_.push_back(std::move(frame));
        return true;
    }

    bool end_array() override {
        if (dropsEnd()) {
            return true;
        }
        frames_.pop_back();
        elementEnded();
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        failed = true;
        return false;
    }

  private:
    bool scalar(Json&& v) {
        ++lists_.parseSteps;
        place(std::move(v));
        elementEnded();
        return true;
    }

    // Puts a value where the text has it: the top, the end of the open list, or the slot of the
    // open object's key.
    Json* place(Json&& v) {
        if (frames_.empty()) {
            root = std::move(v);
            hold();
            return &root;
        }
        OpenValue& open = frames_.back();
        if (open.array) {
            if (open.list.kind != KvtTakenListKind::none) {
                open.heldBeforeElement = held_;
            }
            hold();
            auto& elements = open.value->get_ref<Json::array_t&>();
            elements.push_back(std::move(v));
            return &elements.back();
        }
        hold();
        *open.slot = std::move(v);
        return open.slot;
    }

    void hold() {
        ++held_;
        lists_.peakHeldValues = std::max(lists_.peakHeldValues, held_);
    }

    // Whether the value beginning now (an object, or one that `opens` a list or object) is
    // dropped unbuilt: a value within one being dropped, the value of a member nothing reads, an
    // element of a list where no reader reads one, an element of a long list after its fault.
    // A value that is built takes its rules into `nextRules_`.
    bool dropsValue(bool object, bool opens) {
        if (dropDepth_ > 0) {
            ++lists_.parseSteps;
            if (opens) {
                ++dropDepth_;
            }
            return true;
        }
        if (!dropNext_ && !elementAfterFault(object) && readsNextValue()) {
            return false;
        }
        ++lists_.parseSteps;
        dropNext_ = false;
        if (opens) {
            dropDepth_ = 1;
        } else {
            droppedValueEnded();
        }
        return true;
    }

    // Whether a reader looks at the value beginning now, where it stands; its rules go into
    // `nextRules_`.
    bool readsNextValue() {
        if (frames_.empty()) {
            nextRules_ = &KvtReadSchema::root();
            return true;
        }
        const OpenValue& open = frames_.back();
        if (!open.array) {
            nextRules_ = open.slotRules;
            return true;
        }
        if (open.rules == nullptr) {
            nextRules_ = nullptr;
            return true;
        }
        const KvtReadSchema::Step step = KvtReadSchema::element(*open.rules);
        nextRules_ = step.node;
        return step.reads;
    }

    // Whether the end of a list or object closes one being dropped.
    bool dropsEnd() {
        if (dropDepth_ == 0) {
            return false;
        }
        if (--dropDepth_ == 0) {
            droppedValueEnded();
        }
        return true;
    }

    void droppedValueEnded() {
        if (!frames_.empty() && frames_.back().list.kind != KvtTakenListKind::none) {
            ++frames_.back().elements;
        }
    }

    // An element begins in a long list that already has its fault: it is only counted, and
    // noted when it is the list's first that is no object.
    bool elementAfterFault(bool object) {
        if (frames_.empty() || frames_.back().list.kind == KvtTakenListKind::none ||
            !taken_.hasFault(frames_.back().list)) {
            return false;
        }
        OpenValue& open = frames_.back();
        if (std::optional<KvtListFault>* fault = taken_.faultOf(open.list);
            fault != nullptr && !object && !(*fault)->firstNonObject) {
            (*fault)->firstNonObject = open.elements;
        }
        return true;
    }

    // The value of member `name` of an open object, made null for the value about to be read: a
    // key given again keeps its first place and takes the last value, as the library's reader has
    // it. The object finds the key in a few steps however many members it holds and whatever
    // their names (JsonObjectMap); the steps it takes count as the parse's.
    Json& member(OpenValue& frame, const std::string& name) {
        auto& object = frame.value->get_ref<Json::object_t&>();
        const std::uint64_t before = work_meter::steps();
        const auto [it, added] = object.emplace(name, Json());
        lists_.parseSteps += std::max<std::uint64_t>(1, work_meter::steps() - before);
        if (!added) {
            it->second = Json();
        }
        return it->second;
    }

    // The frames hold objects only, down from the top level, with these keys ("*" any key).
    bool pathIs(std::initializer_list<std::string_view> keys) const {
        if (frames_.size() != keys.size()) {
            return false;
        }
        std::size_t i = 0;
        for (const std::string_view key : keys) {
            if (frames_[i].array || (key != "*" && frames_[i].key != key)) {
                return false;
            }
            ++i;
        }
        return true;
    }

    // Which list an array opened now is, by where it stands.
    KvtTakenListId listOpening() const {
        if (!frames_.back().objectPath) {
            return {};
        }
        switch (frames_.size()) {
            case 1:
                if (pathIs({"rawGpsPoints"})) {
                    return {KvtTakenListKind::fixes};
                }
                if (pathIs({"landmarkFindAttempts"})) {
                    return {KvtTakenListKind::findAttempts};
                }
                if (pathIs({"georefEvents"})) {
                    return {KvtTakenListKind::georefEvents};
                }
                break;
            case 2:
                if (pathIs({"compassDeviation", "events"})) {
                    return {KvtTakenListKind::compass};
                }
                if (pathIs({"metricSeries", "tSec"})) {
                    return {KvtTakenListKind::tSec};
                }
                break;
            case 3:
                if (pathIs({"metricSeries", "series", "*"})) {
                    if (const auto channel = KvtTakenLists::metricChannelIndex(frames_[2].key)) {
                        return {KvtTakenListKind::series, *channel};
                    }
                }
                break;
            case 4:
                if (pathIs({"modes", "*", "track", "points"})) {
                    if (const auto mode = KvtTakenLists::trackModeIndex(frames_[1].key)) {
                        return {KvtTakenListKind::track, *mode};
                    }
                }
                break;
            default:
                break;
        }
        return {};
    }

    // A key read again replaces its earlier value: the elements taken under it go too.
    void forgetListsUnder() {
        if (frames_.size() > 4 || !frames_.back().objectPath) {
            return;
        }
        const std::string& top = frames_[0].key;
        if (top != "rawGpsPoints" && top != "landmarkFindAttempts" && top != "georefEvents" &&
            top != "compassDeviation" && top != "metricSeries" && top != "modes") {
            return;
        }
        for (const KvtTakenListId id : KvtTakenLists::all()) {
            const KvtTakenListPath path = KvtTakenLists::pathOf(id);
            if (frames_.size() > path.length) {
                continue;
            }
            bool under = true;
            for (std::size_t i = 0; i < frames_.size() && under; ++i) {
                under = frames_[i].key == path.keys[i];
            }
            if (under) {
                taken_.clearTaken(id);
                taken_.clearFault(id);
            }
        }
    }

    // A value has ended; when it is an element of a long list, it is taken out of the list: read
    // into `lists_`, or kept as the list's fault.
    void elementEnded() {
        if (frames_.empty() || frames_.back().list.kind == KvtTakenListKind::none) {
            return;
        }
        OpenValue& open = frames_.back();
        auto& elements = open.value->get_ref<Json::array_t&>();
        Json& element = elements.back();
        const std::size_t index = open.elements++;
        ++lists_.parseSteps;
        if (!taken_.take(open.list, element)) {
            // What was taken of the list goes: the read fails at this list.
            taken_.clearTaken(open.list);
            taken_.setFault(open.list, index, std::move(element));
        }
        elements.pop_back();
        held_ = open.heldBeforeElement;
    }

    KvtTakenLists taken_;
    KvtSnapshotLists& lists_;
    std::vector<OpenValue> frames_;
    // Values the parsed value holds now.
    std::size_t held_ = 0;
    // The next value is a member nothing reads.
    bool dropNext_ = false;
    // The rules of the value beginning now.
    const KvtReadSchema::Node* nextRules_ = nullptr;
    // Lists and objects open within a value being dropped, itself counted.
    std::size_t dropDepth_ = 0;
};

// An element of a list of objects that did not read: as the list is read whole, an element that
// is no object is refused first.
template <class Read>
void throwObjectListFault(const std::optional<KvtListFault>& fault, std::string_view key,
                          Read read) {
    if (!fault) {
        return;
    }
    if (fault->firstNonObject) {
        static const Json kTop = Json::object();
        kvtjson::throwNotAnObjectInList(kTop, key, *fault->firstNonObject);
    }
    json::readPart(fault->element, std::string(key) + "[" + std::to_string(fault->index) + "]",
                   [&] { return read(fault->element); });
}

}  // namespace

std::vector<PixelTrackPoint>* KvtSnapshotLists::trackOf(std::string_view key) {
    if (key == "mapPlan") {
        return &mapPlanTrack;
    }
    if (key == "gpsFact") {
        return &gpsFactTrack;
    }
    if (key == "demo") {
        return &demoTrack;
    }
    if (key == "own") {
        return &ownTrack;
    }
    if (key == "gps") {
        return &gpsTrack;
    }
    return nullptr;
}

std::optional<KvtListFault>* KvtSnapshotLists::trackFaultOf(std::string_view key) {
    if (key == "mapPlan") {
        return &mapPlanFault;
    }
    if (key == "gpsFact") {
        return &gpsFactFault;
    }
    if (key == "demo") {
        return &demoFault;
    }
    if (key == "own") {
        return &ownFault;
    }
    if (key == "gps") {
        return &gpsFault;
    }
    return nullptr;
}

Json parseKvtSnapshotJson(std::string_view text, const LocalZone& zone, KvtSnapshotLists& lists) {
    ensureJsonNestingWithinLimit(text);
    lists = {};
    ListTaker taker(zone, lists);
    const bool parsed = Json::sax_parse(text.begin(), text.end(), &taker) && !taker.failed;
    if (!parsed) {
        lists = {};
        throw FormatError("Invalid JSON");
    }
    return std::move(taker.root);
}

void throwKvtFixesFault(const KvtSnapshotLists& lists, const LocalZone& zone) {
    throwObjectListFault(lists.rawGpsFault, "rawGpsPoints",
                         [&](const Json& element) { return TrackPoint::fromJson(element, zone); });
}

void throwKvtTrackFault(const std::optional<KvtListFault>& fault, std::string_view path) {
    if (!fault) {
        return;
    }
    json::readPart(fault->element, std::string(path) + "[" + std::to_string(fault->index) + "]",
                   [&] { return KvtTrack::pointFromJson(fault->element); });
}

void throwKvtCompassFault(const KvtSnapshotLists& lists, const LocalZone& zone) {
    const std::optional<KvtListFault>& fault = lists.compassFault;
    if (!fault) {
        return;
    }
    json::readPart(fault->element, "compassDeviation.events[" + std::to_string(fault->index) + "]",
                   [&] { return CompassDeviationEvent::fromJson(fault->element, zone); });
}

void throwKvtFindAttemptsFault(const KvtSnapshotLists& lists, const LocalZone& zone) {
    throwObjectListFault(
        lists.landmarkFindAttemptsFault, "landmarkFindAttempts",
        [&](const Json& element) { return LandmarkFindAttempt::fromJson(element, zone); });
}

void throwKvtGeorefEventsFault(const KvtSnapshotLists& lists, const LocalZone& zone) {
    throwObjectListFault(lists.georefEventsFault, "georefEvents", [&](const Json& element) {
        return GeorefChangeEvent::fromJson(element, zone);
    });
}

}  // namespace korvalt
