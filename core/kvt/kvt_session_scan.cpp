#include "core/kvt/kvt_session_scan.h"

#include <cmath>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/json.h"
#include "base/text.h"

namespace korvalt {

namespace {

struct ListKind {
    const char* what;
    std::size_t limit;
};

constexpr ListKind kControls{"controls", KvtSessionLimits::kMaxControls};
constexpr ListKind kLegs{"legs", KvtSessionLimits::kMaxLegs};
constexpr ListKind kLandmarks{"landmarks", KvtSessionLimits::kMaxLandmarks};
constexpr ListKind kAnchors{"anchors", KvtSessionLimits::kMaxAnchors};
constexpr ListKind kTrackPoints{"track points", KvtSessionLimits::kMaxTrackPoints};
constexpr ListKind kOtherItems{"items", KvtSessionLimits::kMaxOtherItems};

// The lists of controls that the reader joins into one course list: the controls known by their
// GPS positions alone join the flat list and the GPS side's list.
enum class CourseList { none, flat, gpsSide, gpsOnly };

// Where a list sits, as the keys leading to it; "*" stands for any key and "[]" for an element of
// a list.
struct ListRule {
    std::vector<std::string_view> path;
    const ListKind* kind;
    CourseList courseList = CourseList::none;
};

const std::vector<ListRule>& listRules() {
    static const std::vector<ListRule> rules{
        {{"controls"}, &kControls, CourseList::flat},
        {{"course", "gps", "controls"}, &kControls, CourseList::gpsSide},
        {{"course", "pixel", "controls"}, &kControls},
        {{"gpsOnlyControls"}, &kControls, CourseList::gpsOnly},
        {{"modes", "*", "params", "controls"}, &kLegs},
        {{"legComments"}, &kLegs},
        {{"landmarks"}, &kLandmarks},
        {{"georeference", "activeKeys"}, &kAnchors},
        {{"georefEvents", "[]", "activeKeys"}, &kAnchors},
        {{"rawGpsPoints"}, &kTrackPoints},
        {{"modes", "*", "track", "points"}, &kTrackPoints},
        {{"metricSeries", "tSec"}, &kTrackPoints},
        {{"metricSeries", "series", "*"}, &kTrackPoints},
        {{"compassDeviation", "events"}, &kTrackPoints},
    };
    return rules;
}

class SessionScanner : public nlohmann::json_sax<Json> {
  public:
    explicit SessionScanner(std::string_view entryName) : entryName_(entryName) {}

    KvtSessionScan result;

    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t v) override { return number(static_cast<double>(v)); }
    bool number_unsigned(number_unsigned_t v) override { return number(static_cast<double>(v)); }
    bool number_float(number_float_t v, const string_t&) override { return number(v); }
    bool string(string_t& text) override { return textValue(text); }
    bool binary(binary_t&) override { return value(); }

    bool start_object(std::size_t) override { return open(false); }
    bool key(string_t& key) override { return memberName(key); }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(true); }
    bool end_array() override { return close(); }

    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception&) override {
        result.syntaxErrorAt = position;
        return false;
    }

  private:
    struct Frame {
        bool array = false;
        std::string key;
        std::size_t count = 0;
        const ListKind* kind = &kOtherItems;
        CourseList courseList = CourseList::none;
    };

    bool textValue(const std::string& text) {
        enter();
        checkText(text, /*withLast=*/true);
        checkId(text);
        return true;
    }

    bool memberName(const std::string& name) {
        checkKey(name);
        Frame& frame = frames_.back();
        frame.key = name;
        ++frame.count;
        checkCount(frame);
        return true;
    }

    // A value begins: one more element when it sits in a list, and one more value in all.
    void enter() {
        if (!frames_.empty() && frames_.back().array) {
            ++frames_.back().count;
            checkCount(frames_.back());
            checkJoinedCount(frames_.back());
        }
        if (++values_ > KvtSessionLimits::kMaxValues) {
            throw FormatError(std::string(entryName_) + " holds too many values: more than " +
                              std::to_string(KvtSessionLimits::kMaxValues) + " at \"" +
                              where(/*withLast=*/true) + "\"");
        }
    }

    // A string value, with the path to it.
    void checkText(const std::string& text, bool withLast) const {
        if (text.size() > KvtSessionLimits::kMaxTextBytes) {
            throw FormatError(std::string(entryName_) + " holds too long a text: more than " +
                              describeByteCount(KvtSessionLimits::kMaxTextBytes) + " at \"" +
                              where(withLast) + "\"");
        }
    }

    // A member's name, with the object that holds it.
    void checkKey(const std::string& name) const {
        if (name.size() > KvtSessionLimits::kMaxTextBytes) {
            throw FormatError(std::string(entryName_) + " holds too long a key: more than " +
                              describeByteCount(KvtSessionLimits::kMaxTextBytes) + " in " +
                              objectNamed(where(/*withLast=*/false)));
        }
    }

    // An id names a record wherever it is shown, stored or looked up: a control character in one
    // cuts or garbles each of them (a NUL ends the text where the program hands it on).
    void checkId(const std::string& text) const {
        if (frames_.empty() || frames_.back().array || !isIdKey(frames_.back().key)) {
            return;
        }
        for (const char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20 || byte == 0x7f) {
                throw FormatError(std::string(entryName_) +
                                  " holds a control character in an id at \"" +
                                  where(/*withLast=*/true) + "\"");
            }
        }
    }

    // "id", or a name ending in "Id" ("scenarioId", "cubeId").
    static bool isIdKey(std::string_view key) {
        return key == "id" || (key.size() > 2 && key.substr(key.size() - 2) == "Id");
    }

    static std::string objectNamed(const std::string& path) {
        return path.empty() ? std::string("the top-level object")
                            : "the object at \"" + path + "\"";
    }

    bool value() {
        enter();
        return true;
    }

    bool number(double v) {
        enter();
        if (frames_.empty() || frames_.back().array) {
            return true;
        }
        const std::string& key = frames_.back().key;
        if (key == "lat" && !(std::abs(v) <= 90.0)) {
            refuseCoordinate("latitude", v, "\u00B190");
        } else if (key == "lon" && !(std::abs(v) <= 180.0)) {
            refuseCoordinate("longitude", v, "\u00B1180");
        }
        return true;
    }

    bool open(bool array) {
        enter();
        if (frames_.size() >= kMaxJsonNesting) {
            result.tooDeep = true;
            return false;
        }
        Frame frame;
        frame.array = array;
        const ListRule* rule = frames_.empty() || frames_.back().array ? nullptr : ruleOf();
        frame.kind = rule != nullptr ? rule->kind : &kOtherItems;
        frame.courseList = rule != nullptr && array ? rule->courseList : CourseList::none;
        frames_.push_back(std::move(frame));
        return true;
    }

    bool close() {
        frames_.pop_back();
        return true;
    }

    // Only lists and objects reached through object keys have a kind of their own (the rule
    // that names where they sit); anything deeper in a list is an element's part and bounded as
    // other items.
    const ListRule* ruleOf() const {
        for (const ListRule& rule : listRules()) {
            if (rule.path.size() != frames_.size()) {
                continue;
            }
            bool match = true;
            for (std::size_t i = 0; i < frames_.size() && match; ++i) {
                // Both arms as views: a std::string common type would leave `step` on a temporary.
                const std::string_view step =
                    frames_[i].array ? std::string_view("[]") : std::string_view(frames_[i].key);
                match = rule.path[i] == "*" ? !frames_[i].array : rule.path[i] == step;
            }
            if (match) {
                return &rule;
            }
        }
        return nullptr;
    }

    void checkCount(const Frame& frame) const {
        if (frame.count > frame.kind->limit) {
            throw FormatError(std::string(entryName_) + " holds too many " + frame.kind->what +
                              ": more than " + std::to_string(frame.kind->limit) + " at \"" +
                              where(/*withLast=*/false) + "\"");
        }
    }

    // The controls known by their GPS positions alone are read into the flat list and into the
    // GPS side's: together with either they are one course list, held to the bound of one.
    void checkJoinedCount(const Frame& frame) {
        if (frame.courseList == CourseList::none) {
            return;
        }
        const auto index = static_cast<std::size_t>(frame.courseList);
        courseCounts_[index] = frame.count;
        const std::size_t gpsOnly = courseCounts_[static_cast<std::size_t>(CourseList::gpsOnly)];
        for (const CourseList other : {CourseList::flat, CourseList::gpsSide}) {
            if (frame.courseList != CourseList::gpsOnly && frame.courseList != other) {
                continue;
            }
            const std::size_t joined = gpsOnly + courseCounts_[static_cast<std::size_t>(other)];
            if (joined > KvtSessionLimits::kMaxControls) {
                const CourseList with =
                    frame.courseList == CourseList::gpsOnly ? other : CourseList::gpsOnly;
                throw FormatError(std::string(entryName_) + " holds too many controls: more than " +
                                  std::to_string(KvtSessionLimits::kMaxControls) + " at \"" +
                                  where(/*withLast=*/false) + "\" with those at \"" +
                                  courseListPath(with) + "\"");
            }
        }
    }

    static const char* courseListPath(CourseList list) {
        switch (list) {
            case CourseList::flat:
                return "controls";
            case CourseList::gpsSide:
                return "course.gps.controls";
            case CourseList::gpsOnly:
                return "gpsOnlyControls";
            case CourseList::none:
                break;
        }
        return "";
    }

    [[noreturn]] void refuseCoordinate(const char* what, double v, const char* range) const {
        throw FormatError(std::string(entryName_) + ": " + what + " " + dumpJsonLine(Json(v)) +
                          " at \"" + where(/*withLast=*/true) + "\" is outside " + range);
    }

    // The path to the value being read, for messages: "controls[3].gps.lat"; without the last
    // step, the path to the list or object that holds it.
    std::string where(bool withLast) const {
        std::string out;
        const std::size_t steps = withLast ? frames_.size() : frames_.size() - 1;
        for (std::size_t i = 0; i < steps; ++i) {
            const Frame& frame = frames_[i];
            if (frame.array) {
                out += "[" + std::to_string(frame.count == 0 ? 0 : frame.count - 1) + "]";
            } else {
                if (!out.empty()) {
                    out += '.';
                }
                out += frame.key;
            }
        }
        return out;
    }

    std::string_view entryName_;
    std::vector<Frame> frames_;
    std::size_t values_ = 0;
    // The elements counted in each course list (the last one met under its key).
    std::size_t courseCounts_[4] = {};
};

}  // namespace

KvtSessionScan scanKvtSessionText(std::istream& text, std::string_view entryName) {
    SessionScanner scanner(entryName);
    Json::sax_parse(text, &scanner);
    return scanner.result;
}

std::string textPositionOf(std::string_view text, std::size_t offset) {
    std::size_t line = 1;
    std::size_t column = 1;
    const std::size_t end = std::min(text.size(), offset == 0 ? 0 : offset - 1);
    for (std::size_t i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace korvalt
