#include "core/kvt/kvt_snapshot_lists.h"

#include <string>

#include "core/kvt/kvt_mode_data.h"

namespace korvalt {

namespace {

// Which long list an array is.
enum class LongList { none, fixes, mapPlanTrack, gpsFactTrack };

// One open object or array of the text being parsed, with the key last read in it.
struct OpenValue {
    bool array = false;
    LongList list = LongList::none;
    // The list's elements stopped reading: this one and all after stay in the value.
    bool stopped = false;
    std::string key;
};

class ListTaker {
  public:
    ListTaker(const LocalZone& zone, KvtSnapshotLists& lists) : zone_(zone), lists_(lists) {}

    bool operator()(int /*depth*/, Json::parse_event_t event, Json& parsed) {
        switch (event) {
            case Json::parse_event_t::object_start:
                frames_.push_back(OpenValue{});
                return true;
            case Json::parse_event_t::array_start:
                frames_.push_back(OpenValue{true, listOpening(), false, {}});
                return true;
            case Json::parse_event_t::key:
                if (!frames_.empty()) {
                    frames_.back().key = parsed.get<std::string>();
                    forgetListsUnder();
                }
                return true;
            case Json::parse_event_t::object_end: {
                frames_.pop_back();
                return !take(parsed);
            }
            case Json::parse_event_t::array_end:
                putBackTaken(frames_.back(), parsed);
                frames_.pop_back();
                return true;
            case Json::parse_event_t::value:
                // A value that is no object stops its list where it stands.
                if (OpenValue* list = openList()) {
                    list->stopped = true;
                }
                return true;
        }
        return true;
    }

  private:
    // The list whose element is being parsed: the innermost frame, when it is a long list that
    // still reads.
    OpenValue* openList() {
        if (frames_.empty() || frames_.back().list == LongList::none || frames_.back().stopped) {
            return nullptr;
        }
        return &frames_.back();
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
        if (pathIs({"rawGpsPoints"})) {
            return LongList::fixes;
        }
        if (pathIs({"modes", "mapPlan", "track", "points"})) {
            return LongList::mapPlanTrack;
        }
        if (pathIs({"modes", "gpsFact", "track", "points"})) {
            return LongList::gpsFactTrack;
        }
        return LongList::none;
    }

    // A key read again replaces its earlier value: the points taken under it go too.
    void forgetListsUnder() {
        if (pathIs({"rawGpsPoints"})) {
            lists_.rawGpsPoints.clear();
        }
        const bool modes = pathIs({"modes"});
        if (modes || pathIs({"modes", "mapPlan"}) || pathIs({"modes", "mapPlan", "track"}) ||
            pathIs({"modes", "mapPlan", "track", "points"})) {
            lists_.mapPlanTrack.clear();
        }
        if (modes || pathIs({"modes", "gpsFact"}) || pathIs({"modes", "gpsFact", "track"}) ||
            pathIs({"modes", "gpsFact", "track", "points"})) {
            lists_.gpsFactTrack.clear();
        }
    }

    // Takes a finished object out of the value when it is an element of a long list that
    // reads; true when taken.
    bool take(const Json& element) {
        OpenValue* list = openList();
        if (list == nullptr) {
            return false;
        }
        try {
            if (list->list == LongList::fixes) {
                lists_.rawGpsPoints.push_back(TrackPoint::fromJson(element, zone_));
            } else {
                (list->list == LongList::mapPlanTrack ? lists_.mapPlanTrack : lists_.gpsFactTrack)
                    .push_back(KvtTrack::pointFromJson(element));
            }
            return true;
        } catch (const std::exception&) {
            list->stopped = true;
            return false;
        }
    }

    // A long list that stopped reading is read from the value, whole, so that its fault is met
    // where it stands and named by its own index: the elements taken before it go back in front.
    void putBackTaken(const OpenValue& frame, Json& array) {
        if (!frame.stopped || frame.list == LongList::none) {
            return;
        }
        Json whole = Json::array();
        if (frame.list == LongList::fixes) {
            for (const TrackPoint& p : lists_.rawGpsPoints) {
                whole.push_back(p.toJson());
            }
            lists_.rawGpsPoints.clear();
        } else {
            std::vector<PixelTrackPoint>& points =
                frame.list == LongList::mapPlanTrack ? lists_.mapPlanTrack : lists_.gpsFactTrack;
            whole = KvtTrack{PixelTrackSource::manualB, std::move(points)}.toJson()["points"];
            points.clear();
        }
        for (Json& element : array) {
            whole.push_back(std::move(element));
        }
        array = std::move(whole);
    }

    const LocalZone& zone_;
    KvtSnapshotLists& lists_;
    std::vector<OpenValue> frames_;
};

}  // namespace

Json parseKvtSnapshotJson(std::string_view text, const LocalZone& zone, KvtSnapshotLists& lists) {
    ensureJsonNestingWithinLimit(text);
    lists = {};
    Json out = Json::parse(text.begin(), text.end(), ListTaker(zone, lists), false);
    if (out.is_discarded()) {
        lists = {};
        throw FormatError("Invalid JSON");
    }
    return out;
}

}  // namespace korvalt
