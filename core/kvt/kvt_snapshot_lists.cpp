#include "core/kvt/kvt_snapshot_lists.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "base/errors.h"
#include "core/kvt/kvt_json_read.h"
#include "core/kvt/kvt_mode_data.h"

namespace korvalt {

namespace {

// Which long list an array is.
enum class LongList { none, fixes, mapPlanTrack, gpsFactTrack };

// An object's members are looked up by a table of their positions once it holds this many:
// below it a look along them is cheaper than the table, above it the look would grow with every
// member and make an object of many members cost their square.
constexpr std::size_t kMembersBeforeTable = 16;

// One open object or array of the text being parsed, filled in place in the parsed value.
struct OpenValue {
    Json* value = nullptr;
    bool array = false;
    LongList list = LongList::none;
    // The key last read in an object, and where its value goes.
    std::string key;
    Json* slot = nullptr;
    // Positions of an object's members by name, once it holds many.
    std::unique_ptr<std::unordered_map<std::string, std::size_t>> members;
    // A long list's elements met so far; the next one's index.
    std::size_t elements = 0;
};

// Builds the parsed value from the parser's events with a stack of its own, as the library's
// own reader does, and takes each element of a long list out when it ends: the list's array never
// holds more than the element being parsed. (The library's reader with a callback walks the
// enclosing list after every object to find one it dropped, which costs every long list it does
// not drop the square of its length.)
class ListTaker : public nlohmann::json_sax<Json> {
  public:
    ListTaker(const LocalZone& zone, KvtSnapshotLists& lists) : zone_(zone), lists_(lists) {}

    Json root;
    bool failed = false;

    bool null() override { return scalar(Json()); }
    bool boolean(bool v) override { return scalar(Json(v)); }
    bool number_integer(number_integer_t v) override { return scalar(Json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return scalar(Json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return scalar(Json(v)); }
    bool string(string_t& v) override { return scalar(Json(std::move(v))); }
    bool binary(binary_t& v) override { return scalar(Json::binary(std::move(v))); }

    bool start_object(std::size_t) override {
        ++lists_.parseSteps;
        OpenValue frame;
        frame.value = place(Json::object());
        frames_.push_back(std::move(frame));
        return true;
    }

    bool key(string_t& name) override {
        OpenValue& frame = frames_.back();
        frame.slot = &member(frame, name);
        frame.key = std::move(name);
        forgetListsUnder();
        return true;
    }

    bool end_object() override {
        frames_.pop_back();
        elementEnded();
        return true;
    }

    bool start_array(std::size_t) override {
        ++lists_.parseSteps;
        OpenValue frame;
        frame.list = listOpening();
        frame.value = place(Json::array());
        frame.array = true;
        frames_.push_back(std::move(frame));
        return true;
    }

    bool end_array() override {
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
            return &root;
        }
        OpenValue& open = frames_.back();
        if (open.array) {
            auto& elements = open.value->get_ref<Json::array_t&>();
            elements.push_back(std::move(v));
            return &elements.back();
        }
        *open.slot = std::move(v);
        return open.slot;
    }

    // The value of member `name` of an open object, made null for the value about to be read: a
    // key given again keeps its first place and takes the last value, as the library's reader has
    // it.
    Json& member(OpenValue& frame, const std::string& name) {
        auto& object = frame.value->get_ref<Json::object_t&>();
        auto& entries = static_cast<Json::object_t::Container&>(object);
        if (frame.members == nullptr && entries.size() >= kMembersBeforeTable) {
            frame.members = std::make_unique<std::unordered_map<std::string, std::size_t>>();
            for (std::size_t i = 0; i < entries.size(); ++i) {
                ++lists_.parseSteps;
                frame.members->emplace(entries[i].first, i);
            }
        }
        if (frame.members != nullptr) {
            ++lists_.parseSteps;
            const auto [it, added] = frame.members->emplace(name, entries.size());
            if (!added) {
                entries[it->second].second = Json();
                return entries[it->second].second;
            }
        } else {
            for (auto& entry : entries) {
                ++lists_.parseSteps;
                if (entry.first == name) {
                    entry.second = Json();
                    return entry.second;
                }
            }
        }
        entries.emplace_back(name, Json());
        return entries.back().second;
    }

    // The frames hold objects only, down from the top level, with these keys.
    bool pathIs(std::initializer_list<std::string_view> keys) const {
        if (frames_.size() != keys.size()) {
            return false;
        }
        std::size_t i = 0;
        for (const std::string_view key : keys) {
            if (frames_[i].array || frames_[i].key != key) {
                return false;
            }
            ++i;
        }
        return true;
    }

    // Which list an array opened now is, by where it stands.
    LongList listOpening() const {
        if (frames_.size() == 1 && pathIs({"rawGpsPoints"})) {
            return LongList::fixes;
        }
        if (frames_.size() == 4) {
            if (pathIs({"modes", "mapPlan", "track", "points"})) {
                return LongList::mapPlanTrack;
            }
            if (pathIs({"modes", "gpsFact", "track", "points"})) {
                return LongList::gpsFactTrack;
            }
        }
        return LongList::none;
    }

    // A key read again replaces its earlier value: the points taken under it go too.
    void forgetListsUnder() {
        if (frames_.size() > 4) {
            return;
        }
        if (pathIs({"rawGpsPoints"})) {
            lists_.rawGpsPoints.clear();
            lists_.rawGpsFault.reset();
        }
        const bool modes = pathIs({"modes"});
        if (modes || pathIs({"modes", "mapPlan"}) || pathIs({"modes", "mapPlan", "track"}) ||
            pathIs({"modes", "mapPlan", "track", "points"})) {
            lists_.mapPlanTrack.clear();
            lists_.mapPlanFault.reset();
        }
        if (modes || pathIs({"modes", "gpsFact"}) || pathIs({"modes", "gpsFact", "track"}) ||
            pathIs({"modes", "gpsFact", "track", "points"})) {
            lists_.gpsFactTrack.clear();
            lists_.gpsFactFault.reset();
        }
    }

    std::optional<KvtListFault>& faultOf(LongList list) {
        switch (list) {
            case LongList::fixes:
                return lists_.rawGpsFault;
            case LongList::mapPlanTrack:
                return lists_.mapPlanFault;
            default:
                return lists_.gpsFactFault;
        }
    }

    // A value has ended; when it is an element of a long list, it is taken out of the list: read
    // into `lists_`, or kept as the list's fault, or dropped after one.
    void elementEnded() {
        if (frames_.empty() || frames_.back().list == LongList::none) {
            return;
        }
        OpenValue& open = frames_.back();
        auto& elements = open.value->get_ref<Json::array_t&>();
        Json& element = elements.back();
        const std::size_t index = open.elements++;
        ++lists_.parseSteps;
        std::optional<KvtListFault>& fault = faultOf(open.list);
        if (!fault) {
            if (!element.is_object() || !take(open.list, element)) {
                // What was taken of the list goes: the read fails at this list.
                clearTaken(open.list);
                fault = KvtListFault{index, std::move(element), std::nullopt};
                if (!fault->element.is_object()) {
                    fault->firstNonObject = index;
                }
            }
        } else if (!element.is_object() && !fault->firstNonObject) {
            fault->firstNonObject = index;
        }
        elements.pop_back();
    }

    bool take(LongList list, const Json& element) {
        try {
            if (list == LongList::fixes) {
                lists_.rawGpsPoints.push_back(TrackPoint::fromJson(element, zone_));
            } else {
                (list == LongList::mapPlanTrack ? lists_.mapPlanTrack : lists_.gpsFactTrack)
                    .push_back(KvtTrack::pointFromJson(element));
            }
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

    void clearTaken(LongList list) {
        switch (list) {
            case LongList::fixes:
                lists_.rawGpsPoints = {};
                break;
            case LongList::mapPlanTrack:
                lists_.mapPlanTrack = {};
                break;
            default:
                lists_.gpsFactTrack = {};
                break;
        }
    }

    const LocalZone& zone_;
    KvtSnapshotLists& lists_;
    std::vector<OpenValue> frames_;
};

}  // namespace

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
    const std::optional<KvtListFault>& fault = lists.rawGpsFault;
    if (!fault) {
        return;
    }
    // As a list of objects is read whole: an element that is no object is refused first.
    if (fault->firstNonObject) {
        static const Json kTop = Json::object();
        kvtjson::throwNotAnObjectInList(kTop, "rawGpsPoints", *fault->firstNonObject);
    }
    json::readPart(fault->element, "rawGpsPoints[" + std::to_string(fault->index) + "]",
                   [&] { return TrackPoint::fromJson(fault->element, zone); });
}

void throwKvtTrackFault(const std::optional<KvtListFault>& fault, std::string_view path) {
    if (!fault) {
        return;
    }
    json::readPart(fault->element, std::string(path) + "[" + std::to_string(fault->index) + "]",
                   [&] { return KvtTrack::pointFromJson(fault->element); });
}

}  // namespace korvalt
