/*
 * Reads the document straight into parallel columns, going from root to tracks to points. A point
 * is handled in two stages: its texts are gathered while its elements pass by, then, once its time
 * is accepted, one entry goes to each of the time and coordinate columns and at most one to each
 * value column. Position i therefore means the same point in every filled column. Two exceptions
 * end the reading early, and the entry function turns each into a fresh result that carries none
 * of the partly filled columns.
 */
#include "activity_files/parse/gpx_timed_track.h"

#include <algorithm>
#include <utility>

#include "activity_files/parse/gpx_pull.h"
#include "activity_files/parse/message_text.h"
#include "activity_files/parse/timestamp_utils.h"
#include "activity_files/parse/xml_pull_reader.h"
#include "base/memory_reuse.h"
#include "base/text.h"

namespace korvalt {

namespace {

using TimedNode = XmlPullReader::Node;

// The least text a timed track point takes, `<trkpt lat="1" lon="1"><time>` and a date and time
// of at least fourteen characters and `</time></trkpt>`: the columns are reserved for as many
// points as the text can hold, and only the pages they fill are ever touched.
constexpr std::size_t kLeastTimedPointBytes = 48;

// Thrown when the columns cannot answer for the activity.
struct NeedsFullRead {};

// Reserves a column for `capacity` values, taken in huge pages as they are written.
template <typename T>
void reserveColumn(std::vector<T>& column, std::size_t capacity) {
    column.reserve(capacity);
    // The reservation has to come first, because the advice applies to the buffer that data()
    // points at then.
    adviseHugePages(column.data(), column.capacity() * sizeof(T));
}

// Bit i lives in word i / 64 at position i % 64, so point 70 is bit 6 of word 1. The bitmap grows
// only when a bit is set and may end before the last point's word; points beyond its end are not
// missing.
void setBit(std::vector<std::uint64_t>& bits, std::size_t i) {
    if (bits.size() <= i / 64) {
        bits.resize(i / 64 + 1, 0);
    }
    bits[i / 64] |= std::uint64_t{1} << (i % 64);
}

// Holds the state of a single pass over one document. The reader, the asked channels and the
// output are referenced, not copied, and must outlive it. The text buffers are members so that
// their storage is reused from point to point.
class TimedTrackReading {
  public:
    TimedTrackReading(XmlPullReader& xml, std::span<const Channel> channels, std::size_t capacity,
                      GpxTimedTrack& out)
        : pull_(xml), asked_(channels), capacity_(capacity), out_(out) {
        // Column c of the output belongs to asked channel c; `seen_` and `values_` use the same
        // index.
        out_.channels.resize(channels.size());
        pending_.reserve(channels.size());
        seen_.resize(channels.size());
        values_.resize(channels.size());
    }

    void read();

  private:
    void readRoot();
    void readTrack(bool first, Sport& sport);
    void readTrackPoint();
    int askedIndex(std::string_view elementName);
    void append(GpxTimedTrack::Column& column, std::size_t index, std::optional<double> value);

    gpx::GpxPull pull_;
    std::span<const Channel> asked_;
    std::size_t capacity_;
    GpxTimedTrack& out_;
    bool firstTrackRead_ = false;
    std::string timeText_;
    std::string eleText_;
    std::string valueText_;
    // Asked channel and its value text of the point being read.
    std::vector<std::pair<int, std::string>> pending_;
    // How many entries of `pending_` belong to the current point. The vector itself does not
    // shrink, so entries past this count hold stale text.
    std::size_t pendingCount_ = 0;
    std::vector<bool> seen_;
    std::vector<std::optional<double>> values_;
    // Element name -> asked channel index, or -1.
    std::vector<std::pair<std::string, int>> channelIndexes_;
};

void TimedTrackReading::read() {
    bool rootRead = false;
    while (true) {
        const TimedNode node = pull_.next();
        if (node == TimedNode::end) {
            break;
        }
        if (node != TimedNode::startElement) {
            continue;
        }
        // Only the first top-level element is read, whatever its name; later ones are skipped but
        // still parsed, so broken markup in them is noticed.
        if (rootRead) {
            pull_.skip();
        } else {
            rootRead = true;
            readRoot();
        }
    }
    // Reaching the end is not enough: any status other than ok takes the same path as a reader
    // error, so its partial columns are not returned.
    if (pull_.xml().outcome().status != XmlLoadStatus::ok) {
        throw gpx::XmlStopped{};
    }
}

void TimedTrackReading::readRoot() {
    XmlPullReader& xml = pull_.xml();
    pull_.children([&] {
        if (xml.localName() != "trk") {
            pull_.skip();
            return;
        }
        Sport sport = Sport::unknown;
        // Later tracks are still walked for their type. With "foo" on the first track and
        // "running" on the second, the sport becomes running while the track type stays "foo".
        readTrack(!firstTrackRead_, sport);
        firstTrackRead_ = true;
        if (out_.sport == Sport::unknown) {
            out_.sport = sport;
        }
    });
}

void TimedTrackReading::readTrack(bool first, Sport& sport) {
    XmlPullReader& xml = pull_.xml();
    std::optional<std::string> type;
    pull_.children([&] {
        const std::string_view name = xml.localName();
        if (name == "type") {
            pull_.textBelow(valueText_);
            // A later type element replaces an earlier one, and an empty one clears it.
            type = valueText_.empty() ? std::nullopt : std::optional<std::string>(valueText_);
        } else if (name == "trkseg" && first) {
            // The points of all segments go into the same columns in file order; the boundary
            // between segments is not recorded.
            pull_.children([&] {
                if (xml.localName() == "trkpt") {
                    readTrackPoint();
                } else {
                    pull_.skip();
                }
            });
        } else {
            pull_.skip();
        }
    });
    if (type && !trimBlanks(*type).empty()) {
        sport = gpx::sportFromString(*type);
    }
    if (first) {
        out_.trackType = std::move(type);
    }
}

// Looks the element name up once and remembers the answer, including -1 for a name nobody asked
// for, so repeated points do not build a Channel again. If a channel was asked for twice, the
// first index wins and the second column stays empty.
int TimedTrackReading::askedIndex(std::string_view elementName) {
    for (const auto& [name, index] : channelIndexes_) {
        if (name == elementName) {
            return index;
        }
    }
    const Channel channel(gpx::channelIdForExtension(elementName));
    int index = -1;
    for (std::size_t i = 0; i < asked_.size(); ++i) {
        if (asked_[i] == channel) {
            index = static_cast<int>(i);
            break;
        }
    }
    channelIndexes_.emplace_back(std::string(elementName), index);
    return index;
}

// Must be called once per stored point for each column, with `index` equal to the number of points
// stored before it. Values absent at points 0 and 1, then 150 at 2, give values {0, 0, 150} and
// missing bits 0 and 1; another absent value at 3 adds a 0 and bit 3.
void TimedTrackReading::append(GpxTimedTrack::Column& column, std::size_t index,
                               std::optional<double> value) {
    if (!value) {
        // A column without any value so far stays empty; the gap is filled in when its first value
        // arrives.
        if (!column.values.empty()) {
            column.values.push_back(0.0);
            setBit(column.missing, index);
        }
        return;
    }
    if (column.values.empty() && index > 0) {
        // The first value of the column: every point before it had none.
        reserveColumn(column.values, capacity_);
        column.values.assign(index, 0.0);
        column.missing.assign(index / 64 + 1, 0);
        for (std::size_t i = 0; i < index; ++i) {
            setBit(column.missing, i);
        }
    } else if (column.values.empty()) {
        reserveColumn(column.values, capacity_);
    }
    column.values.push_back(*value);
}

void TimedTrackReading::readTrackPoint() {
    XmlPullReader& xml = pull_.xml();
    // Read before the children, since the attributes are available only while the reader is on
    // this start tag.
    const auto coordinates = gpx::readCoordinates(xml);
    if (!coordinates) {
        pull_.skip();
        return;
    }
    // Counted before the time is known, so this can exceed the number of stored times.
    ++out_.pointCount;
    bool hasTime = false;
    bool hasEle = false;
    pendingCount_ = 0;
    pull_.children([&] {
        const std::string_view name = xml.localName();
        // The first time element decides, even if its text turns out unreadable; a repeated one
        // falls through to the skip. Elevation works the same way.
        if (name == "time" && !hasTime) {
            hasTime = true;
            pull_.textBelow(timeText_);
        } else if (name == "ele" && !hasEle) {
            hasEle = true;
            pull_.textBelow(eleText_);
        } else if (name == "extensions") {
            pull_.children([&] {
                if (xml.localName() != "TrackPointExtension") {
                    pull_.skip();
                    return;
                }
                pull_.children([&] {
                    const int index = askedIndex(xml.localName());
                    if (index < 0) {
                        pull_.skip();
                        return;
                    }
                    if (pendingCount_ == pending_.size()) {
                        pending_.emplace_back();
                    }
                    auto& [channel, text] = pending_[pendingCount_];
                    pull_.textBelow(text);
                    // An empty text does not advance the count, so the next element reuses the
                    // slot.
                    if (!text.empty()) {
                        channel = index;
                        ++pendingCount_;
                    }
                });
            });
        } else {
            pull_.skip();
        }
    });

    // A point without a readable time, or stamped at the epoch, stands for no time: the import
    // drops it, so it is never stored.
    if (!hasTime) {
        return;
    }
    const std::optional<Instant> time = tryParseTimestampAssumeUtc(timeText_);
    if (!time || *time == Instant{}) {
        return;
    }
    // Equal times are accepted; only a step back ends the reading. Points dropped above take no
    // part in the comparison.
    if (!out_.times.empty() && *time < out_.times.back()) {
        throw NeedsFullRead{};
    }
    const std::size_t index = out_.times.size();
    // Reserving at the first timed point keeps a document without any from reserving columns.
    if (index == 0) {
        reserveColumn(out_.times, capacity_);
        reserveColumn(out_.lats, capacity_);
        reserveColumn(out_.lons, capacity_);
    }
    out_.times.push_back(*time);
    out_.lats.push_back(coordinates->first);
    out_.lons.push_back(coordinates->second);
    // `hasEle` must be tested because `eleText_` still holds an earlier point's text when this one
    // has no elevation.
    append(out_.elevations, index, hasEle ? readDecimal(eleText_) : std::nullopt);

    std::fill(seen_.begin(), seen_.end(), false);
    std::fill(values_.begin(), values_.end(), std::nullopt);
    for (std::size_t i = 0; i < pendingCount_; ++i) {
        const auto& [channel, text] = pending_[i];
        const std::optional<double> value = readDecimal(text);
        if (!value) {
            continue;  // an unreadable value is no sample
        }
        // Only readable values count as samples: "abc" and "120" store 120, while "118" and "120"
        // end the reading, as would two equal values.
        if (seen_[static_cast<std::size_t>(channel)]) {
            throw NeedsFullRead{};
        }
        seen_[static_cast<std::size_t>(channel)] = true;
        values_[static_cast<std::size_t>(channel)] = value;
    }
    // Channels without a sample are passed too, as nullopt, because skipping them would shift
    // later values against the times.
    for (std::size_t c = 0; c < asked_.size(); ++c) {
        append(out_.channels[c], index, values_[c]);
    }
}

}  // namespace

GpxTimedTrack readGpxTimedTrack(std::string_view text, std::span<const Channel> channels) {
    GpxTimedTrack out;
    // Declared outside the try block so that the handler can still read its outcome.
    XmlPullReader xml(text);
    try {
        // The extra one keeps the capacity above zero for short texts; 4800 bytes reserve room for
        // 101 points.
        TimedTrackReading reading(xml, channels, text.size() / kLeastTimedPointBytes + 1, out);
        reading.read();
    } catch (const gpx::XmlStopped&) {
        const XmlLoadOutcome& outcome = xml.outcome();
        GpxTimedTrack failed;
        failed.errors.push_back((outcome.status == XmlLoadStatus::nestingError
                                     ? "Failed to parse GPX payload: "
                                     : "Malformed GPX XML: ") +
                                std::string(trimBlanks(outcome.message)));
        return failed;
    } catch (const NeedsFullRead&) {
        GpxTimedTrack whole;
        whole.needsFullRead = true;
        return whole;
    }
    return out;
}

}  // namespace korvalt
