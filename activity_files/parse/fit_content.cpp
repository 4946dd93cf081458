/*
 * Turns decoded FIT messages into one activity: points, sample channels, laps, sessions, swim
 * lengths, sets, events, device data and diagnostics. A caller passes messages one at a time to
 * decode, which picks a decoder by global message number, and the decoders gather results in the
 * builder's members. Order matters, because field descriptions shape the records after them and
 * laps lean on earlier laps and points. When columns_ is set, positioned records go there instead
 * of into the point and sample lists, and finishColumns closes the read; otherwise finish filters
 * the points, merges the channels and moves everything out.
 */
#include "activity_files/parse/fit_content.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "activity_files/fit/fit_epoch.h"
#include "activity_files/fit/fit_sport.h"
#include "activity_files/geo_math.h"
#include "base/memory_reuse.h"
#include "base/text.h"

namespace korvalt::fit {

namespace {

// Inclusive upper bound for a raw timestamp, in seconds since the FIT epoch. It equals 22,280
// days, which ends at 2050-12-31, so the 32-bit invalid marker 4294967295 falls outside it.
constexpr std::int64_t kLatestRawTimestamp = 1'924'992'000;
// The instants a raw timestamp may recover into: ±100,000,000 days around the Unix epoch.
constexpr std::int64_t kInstantRangeSeconds = 100'000'000LL * 86'400;
// The FIT epoch, 1989-12-31 00:00 UTC, in Unix seconds. decodeRecord subtracts it from the instant
// range, so a raw value can be checked before any epoch is added to it.
constexpr std::int64_t kFitEpochUnixSeconds = 631'065'600;

// scaled, semicircles and altitude run for most fields of every record: inlined, like asNumber,
// so their optional results stay in registers.
[[gnu::always_inline]] inline std::optional<double> scaled(const FitValue* value, double scale) {
    // An absent value stays absent instead of turning into zero. With scale 100, a raw 12345 gives
    // 123.45.
    const auto v = asNumber(value);
    if (!v) {
        return std::nullopt;
    }
    return *v / scale;
}

// Takes raw milliseconds, rounds them to a whole number and multiplies by 1000 for Duration. The
// 9.0e15 limit also keeps that product inside int64: 9.0e18 is below the maximum of about 9.22e18.
std::optional<Duration> fitDuration(const FitValue* value) {
    const auto v = asNumber(value);
    if (!v) {
        return std::nullopt;
    }
    const double ms = std::round(*v);
    // Beyond about 290,000 years no instant can take the duration: treat it as absent.
    if (std::fabs(ms) > 9.0e15) {
        return std::nullopt;
    }
    return Duration{static_cast<std::int64_t>(ms) * 1000};
}

// Drops the fraction toward zero, so 2.9 gives 2 and -2.9 gives -2. The step through int64 gives
// an unsigned 32-bit value room before it is narrowed to int.
std::optional<int> validInt(const FitValue* value) {
    const auto v = asNumber(value);
    if (!v) {
        return std::nullopt;
    }
    return static_cast<int>(static_cast<std::int64_t>(std::trunc(*v)));
}

// Converts a position to degrees, where 2^31 semicircles are 180 degrees: 1073741824 gives 90.0.
[[gnu::always_inline]] inline std::optional<double> semicircles(const FitValue* value) {
    const auto whole = integerPart(value);
    // Both markers need their own test, because the range check below would accept them:
    // 2147483647 comes out just under 180 degrees and 2147483648 at exactly 180.
    if (!whole || *whole == 2147483647LL || *whole == 2147483648LL) {
        return std::nullopt;
    }
    const double degrees = static_cast<double>(*whole) * 180.0 / 2147483648.0;
    // Catches wider integers that are not coordinates, for example 4294967295, which would come
    // out near 360 degrees.
    if (degrees < -180.0 || degrees > 180.0) {
        return std::nullopt;
    }
    return degrees;
}

// Raw altitude counts fifths of a metre from 500 metres below zero, so 3000 gives 3000 / 5 - 500 =
// 100 metres. One function serves both the 16-bit field and the 32-bit one, hence the two invalid
// markers 65535 and 4294967295.
[[gnu::always_inline]] inline std::optional<double> altitude(const FitValue* value) {
    const auto whole = integerPart(value);
    if (!whole || *whole == 65535 || *whole == 4294967295LL) {
        return std::nullopt;
    }
    return static_cast<double>(*whole) / 5.0 - 500.0;
}

// The raw number holds hundredths, and trailing zeros are cut from the text: 1234 gives "12.34",
// 1230 gives "12.3" and 1200 gives "12". Zero and negative versions count as absent.
std::optional<std::string> softwareVersion(const FitValue* value) {
    const auto raw = asNumber(value);
    if (!raw) {
        return std::nullopt;
    }
    const double v = *raw / 100.0;
    if (!std::isfinite(v) || v <= 0) {
        return std::nullopt;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", v);
    std::string out = text;
    // The double zero has to be tested first, since "12.00" also ends in a single zero and would
    // otherwise become "12.0".
    if (out.ends_with("00")) {
        std::snprintf(text, sizeof text, "%.0f", v);
        out = text;
    } else if (out.ends_with("0")) {
        std::snprintf(text, sizeof text, "%.1f", v);
        out = text;
    }
    return out;
}

// Gives the trimmed text, or nothing when the field is missing, is not a string or holds only
// blanks. Callers can therefore assign the result without replacing a real name by an empty one.
std::optional<std::string> nonBlankText(const FitValue* value) {
    if (value == nullptr) {
        return std::nullopt;
    }
    const auto* text = std::get_if<std::string>(value);
    if (text == nullptr) {
        return std::nullopt;
    }
    const auto trimmed = trimBlanks(*text);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return std::string(trimmed);
}

// Collects numeric fields that the caller has not already read into a member of its own. The
// excluded list must name the fields the caller reads, or a value would show up twice. Developer
// fields are left out.
std::map<int, double> extraFields(const FitValues& values, std::initializer_list<int> excluded) {
    std::map<int, double> out;
    for (const auto& [key, value] : values.entries()) {
        if (isDeveloperKey(key) ||
            std::find(excluded.begin(), excluded.end(), key) != excluded.end()) {
            continue;
        }
        if (const auto v = asNumber(&value)) {
            out.emplace(key, *v);
        }
    }
    return out;
}

// The counterpart of extraFields for fields holding several values. Callers pass both functions
// the same excluded list, so a field read by name stays out of both maps.
std::map<int, std::vector<double>> extraArrays(const FitValues& values,
                                               std::initializer_list<int> excluded) {
    std::map<int, std::vector<double>> out;
    for (const auto& [key, value] : values.entries()) {
        if (isDeveloperKey(key) ||
            std::find(excluded.begin(), excluded.end(), key) != excluded.end()) {
            continue;
        }
        if (const auto* list = std::get_if<std::vector<double>>(&value)) {
            out.emplace(key, *list);
        } else if (const auto* raw = std::get_if<ByteArray>(&value)) {
            // Raw bytes are widened one by one, so the bytes 1 and 255 become 1.0 and 255.0 and
            // share a map with the real number lists.
            out.emplace(key, std::vector<double>(raw->begin(), raw->end()));
        }
    }
    return out;
}

// Does no range check of its own. decodeTimestamp and decodeRecord each bound the raw value before
// calling it.
Instant fromRaw(std::int64_t raw) {
    return fitEpoch() + std::chrono::seconds{raw};
}

}  // namespace

ParseDiagnostic fitDiagnostic(ParseSeverity severity, std::string code, std::string message,
                              std::string path, std::optional<std::string> description,
                              std::optional<std::string> hint, std::optional<int> hintKind) {
    ParseDiagnostic d;
    d.severity = severity;
    d.code = std::move(code);
    d.message = std::move(message);
    d.node = ParseNodeReference{std::move(path), std::nullopt, std::move(description)};
    d.hint = std::move(hint);
    d.hintKind = hintKind;
    return d;
}

// Accepts raw values from 1 to kLatestRawTimestamp, both included. Zero and out-of-range values
// come back as absent, which lets the decoders fall back to another time source instead of placing
// data at a false instant.
std::optional<Instant> decodeTimestamp(const FitValue* value) {
    const auto whole = integerPart(value);
    if (!whole || *whole < 1 || *whole > kLatestRawTimestamp) {
        return std::nullopt;
    }
    return fromRaw(*whole);
}

// The last three arguments matter to record messages alone: localType labels their diagnostics,
// while reference and ts stand in for a missing timestamp.
void FitContentBuilder::decode(int globalNumber, const FitValues& values, int localType,
                               std::optional<std::int64_t> reference,
                               std::optional<std::int64_t> ts) {
    switch (globalNumber) {
        case 0:
            return decodeFileId(values);
        case 18:
            return decodeSession(values);
        case 19:
            return decodeLap(values);
        case 20:
            return decodeRecord(values, localType, reference, ts);
        case 21:
            return decodeEvent(values);
        case 23:
            return decodeDeviceInfo(values);
        case 34:
            return decodeActivity(values);
        case 49:
            return decodeFileCreator(values);
        case 101:
            return decodeLength(values);
        case 206:
            return decodeFieldDescription(values);
        case 225:
            return decodeSet(values);
        default:
            // Remembered so that finish can name the undecoded message numbers in a single
            // diagnostic instead of one per message.
            skipped_.insert(globalNumber);
    }
}

// Reserves room from the first record layout, looking at which field numbers it defines. This
// affects memory use and not results, so a wrong count does no harm to the decoded data.
void FitContentBuilder::expectRecords(const FitMessageDefinition& recordDefinition,
                                      std::size_t count) {
    // Once the point list owns memory there is nothing left to prepare, so later record
    // definitions return here.
    if (points_.capacity() > 0) {
        return;
    }
    // A guess from the file size; past this bound the lists simply grow.
    count = std::min<std::size_t>(count, 1U << 18);
    const auto has = [&](int number) {
        return std::any_of(recordDefinition.fields.begin(), recordDefinition.fields.end(),
                           [&](const FitFieldDefinition& f) { return f.number == number; });
    };
    if (columns_ != nullptr) {
        // The six flags stand in the order decodeRecord uses for append: heart rate, cadence,
        // power, temperature, speed, distance. Speed may come from field 6, 73 or 8 and distance
        // from 5 or 8. Change both places together.
        if (has(0) && has(1)) {
            columns_->expect(
                count, has(78) || has(2),
                {has(3), has(4), has(7), has(13), has(6) || has(73) || has(8), has(5) || has(8)});
        }
        return;
    }
    if (has(0) && has(1)) {
        points_.reserve(count);
        prepareForWriting(points_.data(), points_.capacity() * sizeof(GeoPoint));
    }
    // These four lists get room up front when their field is defined; power and temperature simply
    // grow. The capacity test below leaves alone a list that already has memory.
    const std::pair<int, std::vector<Sample>*> lists[] = {
        {3, &heartRate_}, {4, &cadence_}, {5, &distance_}, {6, &speed_}};
    for (const auto& [number, list] : lists) {
        if (has(number) && list->capacity() == 0) {
            list->reserve(count);
            prepareForWriting(list->data(), list->capacity() * sizeof(Sample));
        }
    }
}

void FitContentBuilder::addSample(const Channel& channel, std::optional<double> value, Instant t) {
    if (value) {
        extra_.append(channel, Sample{t, *value});
    }
}

// A name from a field description wins. Otherwise the name is built from the key, with the
// developer index in bits 8 to 15 and the field number in the low 8 bits: low bits 0x0203 give
// "fit_dev_2_3". Index 0 with field 0 is named "running_power" instead.
std::string FitContentBuilder::developerChannelName(int key) const {
    if (const auto named = developerNames_.find(key); named != developerNames_.end()) {
        return named->second;
    }
    const int index = (key >> 8) & 0xFF;
    const int field = key & 0xFF;
    if (index == 0 && field == 0) {
        return "running_power";
    }
    return "fit_dev_" + std::to_string(index) + "_" + std::to_string(field);
}

// Settles the record's time first, then reads the known fields, stores them as columns or lists,
// and last turns the remaining numeric fields into extra channels. Samples carry the record's
// time, so nothing can be stored without one.
void FitContentBuilder::decodeRecord(const FitValues& values, int localType,
                                     std::optional<std::int64_t> reference,
                                     std::optional<std::int64_t> ts) {
    // A lambda, so the text is built only for records that raise a diagnostic.
    const auto where = [localType] { return "localType=" + std::to_string(localType); };
    std::optional<Instant> t = decodeTimestamp(values.find(253));
    if (!t) {
        // The reference time is preferred, and ts is used only when there is none.
        const auto r = reference ? reference : ts;
        // A recovered value so far out that it names no representable instant is no timestamp.
        if (r && *r > -kInstantRangeSeconds - kFitEpochUnixSeconds &&
            *r < kInstantRangeSeconds - kFitEpochUnixSeconds) {
            t = fromRaw(*r);
            ++recoveredTimestamps_;
            // The counter keeps running, but only the first five recovered records add a
            // diagnostic, so a file with no timestamps at all does not flood the list.
            if (recoveredTimestamps_ <= 5) {
                diagnostics_.push_back(fitDiagnostic(
                    ParseSeverity::warning, "fit.record.recovered_timestamp",
                    "Record timestamp missing; reused recent timestamp context for best-effort "
                    "extraction.",
                    "fit.record", where(),
                    "Timestamps were inferred from context. Re-exporting the activity from the "
                    "device will produce a file with explicit timestamps.",
                    3));
            }
        }
    }
    // Leaving here happens before field 8 is read, so a skipped record does not move the
    // compressed distance state either.
    if (!t) {
        diagnostics_.push_back(fitDiagnostic(
            ParseSeverity::warning, "fit.record.missing_timestamp",
            "Record without timestamp skipped.", "fit.record", where(),
            "This record cannot be placed on the timeline. Re-export the activity from the device "
            "to obtain a complete timestamped stream.",
            2));
        return;
    }
    const Instant time = *t;

    const auto lat = semicircles(values.find(0));
    const auto lon = semicircles(values.find(1));
    // Field 78 is the wider altitude and goes first; field 2 fills in when 78 is absent or holds
    // an invalid marker.
    auto elevation = altitude(values.find(78));
    if (!elevation) {
        elevation = altitude(values.find(2));
    }
    const auto heartRate = asNumber(values.find(3));
    const auto cadence = asNumber(values.find(4));
    // Distance arrives in centimetres and speed in millimetres per second, so the divisors give
    // metres and metres per second.
    auto distance = scaled(values.find(5), 100.0);
    auto speed = scaled(values.find(6), 1000.0);
    if (!speed) {
        // enhanced_speed stands in for a missing speed field.
        speed = scaled(values.find(73), 1000.0);
    }
    // Field 8 packs speed and distance into three bytes, lowest byte first: the low 12 bits are
    // speed in 1/100 m/s, the high 12 bits distance in 1/16 m. Bytes 0x2C, 0x01, 0x10 join to
    // 0x10012C, so speed is 0x12C = 300, or 3.00 m/s, and the distance counter reads 0x100 = 256,
    // or 16 m.
    if (const auto* packed = values.find(8)) {
        const auto* raw = std::get_if<ByteArray>(packed);
        // Three bytes of 255 are the invalid marker. Accepting them would push a false counter
        // value into the running distance.
        if (raw != nullptr && raw->size() >= 3 &&
            !((*raw)[0] == 255 && (*raw)[1] == 255 && (*raw)[2] == 255)) {
            const int joined = (*raw)[0] + (*raw)[1] * 256 + (*raw)[2] * 65536;
            const int speed12 = joined & 0xFFF;
            const int dist12 = (joined >> 12) & 0xFFF;
            // The 12-bit counter wraps at 4096, so the mask turns the difference into a forward
            // step: from 4090 to 10 is -4080, masked to 16, or 1 metre. The first reading only
            // sets the starting point. Steps are known modulo 256 metres.
            if (compressedSeen_) {
                accumulatedDistance_ += (dist12 - lastCompressedDistance_) & 0xFFF;
            }
            if (!speed && speed12 != 0xFFF) {
                speed = speed12 / 100.0;
            }
            // The running total above is updated even when field 5 supplied the distance, so it is
            // ready for a later record that has only the packed form.
            if (!distance) {
                distance = static_cast<double>(accumulatedDistance_) / 16.0;
            }
            compressedSeen_ = true;
            lastCompressedDistance_ = dist12;
        }
    }
    const auto power = asNumber(values.find(7));
    const auto temperature = asNumber(values.find(13));

    // A latitude beyond the poles is no position, though the record's samples still count.
    const bool positioned = lat && lon && std::fabs(*lat) <= 90.0;
    // Column storage takes positioned records alone. A record with samples but no position cannot
    // be held there, so it asks for a full read instead of losing its samples.
    if (columns_ != nullptr) {
        if (positioned) {
            // The values in braces must keep the order of the flags given to expect in
            // expectRecords.
            columns_->append(time, *lat, *lon, elevation,
                             {heartRate, cadence, power, temperature, speed, distance});
        } else if (heartRate || cadence || power || temperature || speed || distance) {
            // The whole read gives the points near this time this record's samples.
            columns_->needsFullRead = true;
        }
    } else {
        if (positioned) {
            points_.push_back(
                GeoPoint{.lat = *lat, .lon = *lon, .elevation = elevation, .time = time});
        }
        // An absent value adds no sample rather than a zero, so the lists may differ in length and
        // must be matched by time, not by index.
        const auto push = [&](std::vector<Sample>& list, std::optional<double> v) {
            if (v) {
                list.push_back(Sample{time, *v});
            }
        };
        push(heartRate_, heartRate);
        push(cadence_, cadence);
        push(distance_, distance);
        push(speed_, speed);
        push(power_, power);
        push(temperature_, temperature);
    }

    // Static, so these channel names are built once and not for each record. The three channels go
    // to extra_ in both storage modes.
    static const Channel kGrade("grade");
    static const Channel kBalance("left_right_balance");
    static const Channel kAssist("ebike_assist_level_percent");
    addSample(kGrade, scaled(values.find(9), 100.0), time);
    addSample(kBalance, asNumber(values.find(30)), time);
    addSample(kAssist, asNumber(values.find(120)), time);

    // The fields read above; every other numeric field becomes a channel of its own.
    static constexpr auto kTaken = [] {
        // Built at compile time and indexed by field number. A field newly read above must be
        // added here as well, or it would also appear as a "fit_field_" channel.
        std::array<bool, 256> taken{};
        for (int key : {253, 0, 1, 2, 78, 3, 4, 5, 6, 7, 13, 8, 9, 30, 120, 73}) {
            taken[static_cast<std::size_t>(key)] = true;
        }
        return taken;
    }();
    for (const auto& [key, value] : values.entries()) {
        const bool developer = isDeveloperKey(key);
        // Developer keys skip the table, as their numbering is separate from that of the standard
        // fields it lists.
        if (!developer && key >= 0 && key < 256 && kTaken[static_cast<std::size_t>(key)]) {
            continue;
        }
        auto v = asNumber(&value);
        if (!v) {
            continue;
        }
        // Scale is applied before offset: a raw 350 with scale 10 and offset 5 gives 350 / 10 - 5
        // = 30. Both come from field descriptions, so a description affects just the records
        // decoded after it.
        if (developer) {
            if (const auto s = developerScales_.find(key); s != developerScales_.end()) {
                *v /= s->second;
            }
            if (const auto o = developerOffsets_.find(key); o != developerOffsets_.end()) {
                *v -= o->second;
            }
        }
        extra_.samplesAt(extraIndex(key)).push_back(Sample{time, *v});
    }
}

// The cached number is used directly on extra_, so channels there must not be removed or reordered
// while the cache holds their positions.
std::size_t FitContentBuilder::extraIndex(int key) {
    // Channel names are built and matched once per field, not once per record.
    if (const auto known = extraIndexByKey_.find(key); known != extraIndexByKey_.end()) {
        return known->second;
    }
    const std::size_t index = extra_.indexOf(Channel(
        isDeveloperKey(key) ? developerChannelName(key) : "fit_field_" + std::to_string(key)));
    extraIndexByKey_.emplace(key, index);
    return index;
}

// Stores what a developer field is called and how it is scaled, keyed by developer index and field
// number. Without both numbers there is no key and the message is ignored.
void FitContentBuilder::decodeFieldDescription(const FitValues& values) {
    const auto index = validInt(values.find(0));
    const auto field = validInt(values.find(1));
    if (!index || !field) {
        return;
    }
    const int key = developerKey(*index, *field);
    // A new description may rename the key's channel for the records that follow.
    extraIndexByKey_.erase(key);
    if (const auto baseType = validInt(values.find(2))) {
        developerBaseTypes_[key] = *baseType;
    }
    if (const auto* name = values.find(3)) {
        if (const auto* text = std::get_if<std::string>(name)) {
            // When no usable identifier comes out, nothing is stored, and developerChannelName
            // falls back to an earlier name or a numbered one.
            if (auto sanitized = sanitizeIdentifier(*text)) {
                developerNames_[key] = std::move(*sanitized);
            }
        }
    }
    // Only a positive scale is stored, which keeps decodeRecord from dividing by zero. A scale of
    // 1 or an offset of 0 would not change a value, so neither needs an entry.
    if (const auto scale = asNumber(values.find(6)); scale && *scale > 0 && *scale != 1) {
        developerScales_[key] = *scale;
    }
    if (const auto offset = asNumber(values.find(7)); offset && *offset != 0) {
        developerOffsets_[key] = *offset;
    }
}

// The first session becomes the activity's summary and sets its sport; later ones are kept whole
// in additionalSessions_.
void FitContentBuilder::decodeSession(const FitValues& values) {
    std::optional<Sport> sport;
    if (const auto* raw = values.find(5)) {
        if (const auto* id = std::get_if<std::int64_t>(raw)) {
            sport = sportFromFitId(*id);
        }
    }
    ActivitySummary s;
    s.totalElapsedTime = fitDuration(values.find(7));
    s.totalTimerTime = fitDuration(values.find(8));
    s.totalDistanceMeters = scaled(values.find(9), 100.0);
    s.totalCalories = asNumber(values.find(11));
    s.avgSpeed = scaled(values.find(14), 1000.0);
    s.maxSpeed = scaled(values.find(15), 1000.0);
    s.avgHeartRate = asNumber(values.find(16));
    s.maxHeartRate = asNumber(values.find(17));
    s.avgCadence = asNumber(values.find(18));
    s.maxCadence = asNumber(values.find(19));
    s.avgPower = asNumber(values.find(20));
    s.maxPower = asNumber(values.find(21));
    s.poolLengthMeters = scaled(values.find(44), 100.0);
    s.numActiveLengths = validInt(values.find(47));
    if (const auto stroke = validInt(values.find(43))) {
        s.swimStroke = swimStrokeFromFitId(*stroke);
    }
    s.avgStrokeCount = scaled(values.find(41), 10.0);
    // Sub-sport 0 is left unset, so a reader sees absence and not a zero id.
    if (const auto sub = validInt(values.find(6)); sub && *sub != 0) {
        s.subSport = sub;
    }
    s.totalCycles = validInt(values.find(10));
    s.sport = sport;
    // Lists the fields read above plus 253 and 254. When a field gains a member of its own, add
    // its number both here and in the extraArrays call below.
    s.extraFields = extraFields(
        values, {253, 254, 5, 6, 7, 8, 9, 10, 11, 14, 15, 16, 17, 18, 19, 20, 21, 41, 43, 44, 47});
    s.extraArrays = extraArrays(
        values, {253, 254, 5, 6, 7, 8, 9, 10, 11, 14, 15, 16, 17, 18, 19, 20, 21, 41, 43, 44, 47});
    // Tests sessionSeen_ and not summary_, because an activity message that came first may already
    // have created summary_.
    if (sessionSeen_) {
        additionalSessions_.push_back(std::move(s));
        return;
    }
    // Keeps the timer time from an earlier activity message, which the assignment below would
    // otherwise wipe out.
    if (!s.totalTimerTime && summary_ && summary_->totalTimerTime) {
        s.totalTimerTime = summary_->totalTimerTime;
    }
    summary_ = std::move(s);
    if (sport) {
        sport_ = *sport;
    }
    sessionSeen_ = true;
}

// The activity's timer time is only a fallback. Coming after a session it fills a gap and never
// replaces a value; coming before, it waits in summary_ for decodeSession to pick up.
void FitContentBuilder::decodeActivity(const FitValues& values) {
    const auto d = fitDuration(values.find(0));
    if (!d) {
        return;
    }
    ActivitySummary s = summary_.value_or(ActivitySummary{});
    if (!s.totalTimerTime) {
        s.totalTimerTime = d;
    }
    summary_ = std::move(s);
}

// A lap needs both a start and an end. The end is start plus elapsed time when both are present,
// otherwise the message timestamp in field 253.
void FitContentBuilder::decodeLap(const FitValues& values) {
    auto start = decodeTimestamp(values.find(2));
    const auto elapsed = fitDuration(values.find(7));
    const auto distance = scaled(values.find(9), 100.0);
    std::optional<Instant> end;
    if (start && elapsed) {
        end = *start + *elapsed;
    } else {
        end = decodeTimestamp(values.find(253));
    }
    // Laps are taken to follow one another, so a missing start is the previous lap's end, or the
    // first point's time when no lap is stored yet.
    if (!start) {
        if (!laps_.empty()) {
            start = laps_.back().endTime;
        } else if (!points_.empty()) {
            start = points_.front().time;
        }
        if (start) {
            ++inferredLaps_;
        }
    }
    // Keeps the rule that a stored lap never starts after it ends: with start 1000 and end 990,
    // both become 990.
    if (start && end && *start > *end) {
        start = end;
        ++clampedLaps_;
    }
    if (!start || !end) {
        return;
    }
    Lap lap;
    // Numbered by the laps already stored, so a dropped lap leaves no gap in the labels.
    lap.label = "Lap " + std::to_string(laps_.size() + 1);
    lap.startTime = *start;
    lap.endTime = *end;
    lap.distanceMeters = distance;
    // These numbers must match the lap fields read in this method, with 253 and 254 added, and
    // must be the same in both calls.
    lap.extraFields =
        extraFields(values, {253, 254, 0, 1, 2, 7, 9, 11, 13, 14, 15, 16, 17, 18, 19, 20, 38, 40});
    lap.extraArrays =
        extraArrays(values, {253, 254, 0, 1, 2, 7, 9, 11, 13, 14, 15, 16, 17, 18, 19, 20, 38, 40});
    lap.totalCalories = asNumber(values.find(11));
    // From here to maximum power, lap field numbers run one below the session's: average speed is
    // 13 here but 14 in decodeSession. The two blocks cannot be copied across unchanged.
    lap.avgSpeed = scaled(values.find(13), 1000.0);
    lap.maxSpeed = scaled(values.find(14), 1000.0);
    lap.avgHeartRate = asNumber(values.find(15));
    lap.maxHeartRate = asNumber(values.find(16));
    lap.avgCadence = asNumber(values.find(17));
    lap.maxCadence = asNumber(values.find(18));
    lap.avgPower = asNumber(values.find(19));
    lap.maxPower = asNumber(values.find(20));
    lap.event = validInt(values.find(0));
    lap.eventType = validInt(values.find(1));
    lap.numActiveLengths = validInt(values.find(40));
    if (const auto stroke = validInt(values.find(38))) {
        lap.swimStroke = swimStrokeFromFitId(*stroke);
    }
    laps_.push_back(std::move(lap));
}

// An event without a time, an event number or a type is dropped; field 3 is optional and may stay
// empty.
void FitContentBuilder::decodeEvent(const FitValues& values) {
    const auto time = decodeTimestamp(values.find(253));
    const auto event = validInt(values.find(0));
    const auto type = validInt(values.find(1));
    if (time && event && type) {
        events_.push_back(ActivityEvent{*time, *event, *type, validInt(values.find(3))});
    }
}

// Unlike a lap, a length prefers the message timestamp as its end and uses start plus elapsed time
// only without one. A missing start is not inferred, so such a length is dropped.
void FitContentBuilder::decodeLength(const FitValues& values) {
    const auto start = decodeTimestamp(values.find(2));
    const auto elapsed = fitDuration(values.find(3));
    auto end = decodeTimestamp(values.find(253));
    if (!end && start && elapsed) {
        end = *start + *elapsed;
    }
    if (start && end) {
        lengths_.push_back(SwimLength{*start, *end, validInt(values.find(12)),
                                      validInt(values.find(5)), scaled(values.find(6), 1000.0),
                                      validInt(values.find(7))});
    }
}

// The end comes from field 254 here, not 253, and a set without it is dropped.
void FitContentBuilder::decodeSet(const FitValues& values) {
    const auto end = decodeTimestamp(values.find(254));
    if (!end) {
        return;
    }
    auto start = decodeTimestamp(values.find(6));
    if (!start) {
        const auto duration = fitDuration(values.find(0));
        // Counts back from the end when a duration is known: end 1000 s with 40 s gives start 960
        // s. With no duration either, the set has zero length.
        start = duration ? *end - *duration : *end;
    }
    sets_.push_back(WorkoutSet{*start, *end, validInt(values.find(5)), validInt(values.find(7)),
                               validInt(values.find(3)), asNumber(values.find(4))});
}

// Replaces device_ and creator_ outright, while decodeDeviceInfo and decodeFileCreator merge into
// what is there. Values they stored before this message are therefore not kept.
void FitContentBuilder::decodeFileId(const FitValues& values) {
    const auto m = integerPart(values.find(1));
    const auto p = integerPart(values.find(2));
    const auto s = integerPart(values.find(3));
    ActivityDeviceMetadata device;
    if (m) {
        device.manufacturer = fitManufacturerName(*m);
        device.manufacturerId = static_cast<int>(*m);
    }
    device.productName = nonBlankText(values.find(8));
    if (p) {
        device.product = std::to_string(*p);
        device.productId = static_cast<int>(*p);
    }
    if (s) {
        device.serialNumber = std::to_string(*s);
    }
    // Parts are added only when present, so product 7 and serial 42 without a manufacturer give
    // "FIT Device p7 s42". This runs before device is moved away, as it reads the manufacturer
    // name from it.
    std::string creator = "FIT Device";
    if (m) {
        creator += " " + *device.manufacturer;
    }
    if (p) {
        creator += " p" + std::to_string(*p);
    }
    if (s) {
        creator += " s" + std::to_string(*s);
    }
    device_ = std::move(device);
    creator_ = std::move(creator);
}

// Describes the recording device alone: an entry with a non-zero index is ignored, and one without
// an index is accepted. Only fields that are present overwrite the stored metadata, so a sparse
// message does not erase earlier details.
void FitContentBuilder::decodeDeviceInfo(const FitValues& values) {
    if (const auto index = validInt(values.find(0)); index && *index != 0) {
        return;
    }
    const auto m = validInt(values.find(2));
    const auto s = asNumber(values.find(3));
    const auto p = validInt(values.find(4));
    const auto version = softwareVersion(values.find(5));
    const auto name = nonBlankText(values.find(27));
    ActivityDeviceMetadata device = device_.value_or(ActivityDeviceMetadata{});
    if (m) {
        device.manufacturer = fitManufacturerName(*m);
        device.manufacturerId = m;
    }
    if (name) {
        device.productName = name;
    }
    if (p) {
        device.product = std::to_string(*p);
        device.productId = p;
    }
    if (s) {
        // Goes through an integer so the text has no decimal part: 42.0 is written as "42".
        device.serialNumber = std::to_string(static_cast<std::int64_t>(std::trunc(*s)));
    }
    if (version) {
        device.softwareVersion = version;
    }
    device_ = std::move(device);
}

// The software version is stored in any case, but the creator text is set only if none exists yet.
// Version 12.3 with hardware 4 gives "FIT FileCreator sw12.3 hw4".
void FitContentBuilder::decodeFileCreator(const FitValues& values) {
    const auto version = softwareVersion(values.find(0));
    if (version) {
        ActivityDeviceMetadata device = device_.value_or(ActivityDeviceMetadata{});
        device.softwareVersion = version;
        device_ = std::move(device);
    }
    if (creator_ && !trimBlanks(*creator_).empty()) {
        return;
    }
    std::string text = "FIT FileCreator";
    if (version) {
        text += " sw" + *version;
    }
    if (const auto hardware = validInt(values.find(1))) {
        text += " hw" + std::to_string(*hardware);
    }
    creator_ = std::move(text);
}

// Drops stray points in two steps: it splits the track at long time gaps and keeps the larger
// pieces, then checks both ends for jumps in distance. The result is in time order, except that
// fewer than 11 points are returned exactly as given.
std::vector<GeoPoint> filterContiguousPoints(std::vector<GeoPoint> points,
                                             std::vector<ParseDiagnostic>& diagnostics) {
    if (points.size() < 11) {
        return points;
    }
    // Saved now because points is moved from on the next line, and the count of removed points is
    // needed at the end.
    const std::size_t inputSize = points.size();
    std::vector<GeoPoint> sorted = std::move(points);
    const auto earlier = [](const GeoPoint& a, const GeoPoint& b) { return a.time < b.time; };
    // Most files are already in time order; sorting them would only move every point twice.
    if (!std::is_sorted(sorted.begin(), sorted.end(), earlier)) {
        std::stable_sort(sorted.begin(), sorted.end(), earlier);
    }
    std::vector<std::pair<std::size_t, std::size_t>> segments;  // [begin, end)
    std::size_t begin = 0;
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        const auto hours =
            std::chrono::floor<std::chrono::hours>(sorted[i].time - sorted[i - 1].time).count();
        // Gaps are floored to whole hours, so 24 h 59 min counts as 24 and stays joined, while 25
        // h starts a new segment.
        if (hours >= 25) {
            segments.emplace_back(begin, i);
            begin = i;
        }
    }
    segments.emplace_back(begin, sorted.size());
    std::vector<GeoPoint> joined;
    if (segments.size() == 1) {
        joined = std::move(sorted);
    } else {
        std::vector<std::pair<std::size_t, std::size_t>> kept;
        for (const auto& segment : segments) {
            // More than 10 points are needed to survive, so several long segments can be kept
            // together, for example the days of one tour.
            if (segment.second - segment.first > 10) {
                kept.push_back(segment);
            }
        }
        // When all segments are short, the largest is kept so the track does not vanish. A tie
        // goes to the later one: sizes 5, 9 and 9 keep the third.
        if (kept.empty()) {
            auto best = segments.front();
            for (const auto& segment : segments) {
                if (segment.second - segment.first >= best.second - best.first) {
                    best = segment;
                }
            }
            kept.push_back(best);
        }
        for (const auto& [from, to] : kept) {
            joined.insert(joined.end(), sorted.begin() + static_cast<std::ptrdiff_t>(from),
                          sorted.begin() + static_cast<std::ptrdiff_t>(to));
        }
    }
    if (joined.size() >= 3) {
        // Both ends are measured before either is removed, so one removal cannot affect the other
        // test. An end point goes when it lies over 100 km from its neighbour; jumps in the middle
        // are not examined.
        const bool dropFirst = haversineMeters(joined[0], joined[1]) > 100000.0;
        const bool dropLast =
            haversineMeters(joined[joined.size() - 1], joined[joined.size() - 2]) > 100000.0;
        if (dropLast) {
            joined.pop_back();
        }
        if (dropFirst) {
            joined.erase(joined.begin());
        }
    }
    if (joined.size() < inputSize) {
        diagnostics.push_back(
            fitDiagnostic(ParseSeverity::warning, "fit.points.filtered_outliers",
                          "Removed " + std::to_string(inputSize - joined.size()) +
                              " outlier point(s) with invalid timestamps or coordinates.",
                          "fit.points"));
    }
    return joined;
}

// Empties the builder by moving its members into the result, so it is meant to be called once,
// after the last message.
ActivityParseResult FitContentBuilder::finish(bool dataSeen, int unknownDefinitionCount) {
    RawActivity activity;
    // Runs first because the check for usable data below must see the points that remain after
    // filtering, and the filter may add a diagnostic of its own.
    activity.points = filterContiguousPoints(std::move(points_), diagnostics_);
    if (inferredLaps_ > 0) {
        diagnostics_.push_back(fitDiagnostic(
            ParseSeverity::info, "fit.lap.start_time_inferred",
            std::to_string(inferredLaps_) +
                " lap(s) had no start_time or total_elapsed_time field; start was inferred from "
                "the previous lap or the activity's first point.",
            "fit.lap"));
    }
    if (clampedLaps_ > 0) {
        diagnostics_.push_back(fitDiagnostic(
            ParseSeverity::warning, "fit.lap.negative_duration_clamped",
            std::to_string(clampedLaps_) +
                " lap(s) had a start time after their end time (corrupted or reordered lap "
                "message); clamped to a zero-length lap.",
            "fit.lap"));
    }
    if (!skipped_.empty()) {
        std::string list;
        for (int number : skipped_) {
            list += (list.empty() ? "" : ", ") + std::to_string(number);
        }
        diagnostics_.push_back(fitDiagnostic(ParseSeverity::info, "fit.message.vendor_skipped",
                                             "Message global ID(s) [" + list +
                                                 "] have no generic representation in this "
                                                 "library and were not decoded.",
                                             "fit.message"));
    }
    ChannelMap channels;
    const std::pair<Channel, std::vector<Sample>*> standard[] = {
        {Channel::heartRate(), &heartRate_}, {Channel::cadence(), &cadence_},
        {Channel::power(), &power_},         {Channel::temperature(), &temperature_},
        {Channel::speed(), &speed_},         {Channel::distance(), &distance_}};
    for (const auto& [channel, samples] : standard) {
        // Channels without samples are not created, which lets channels.empty() below mean that no
        // samples exist.
        if (!samples->empty()) {
            channels.samplesAt(channels.indexOf(channel)) = std::move(*samples);
        }
    }
    for (const auto& entry : extra_) {
        if (!entry.samples.empty()) {
            // A same-named extra channel replaces a standard one in its place.
            channels.samplesAt(channels.indexOf(entry.channel)) = entry.samples;
        }
    }
    // Points, channels and laps are what count as usable here; a file with just sessions, sets or
    // lengths still gets this error. With dataSeen false, it is not added.
    if (activity.points.empty() && channels.empty() && laps_.empty() && dataSeen) {
        diagnostics_.push_back(fitDiagnostic(
            ParseSeverity::error, "fit.no_usable_data",
            "FIT file did not yield any usable activity data; the file may be corrupt or "
            "unsupported.",
            "fit.file", std::nullopt,
            "Verify the file is a valid activity FIT file (not a course or workout file). "
            "Re-export from the device, or inspect with Garmin FIT SDK tools.",
            0));
    }
    // The summary covers those beyond the first five: a count of 8 reports 3 additional messages.
    if (unknownDefinitionCount > 5) {
        diagnostics_.push_back(fitDiagnostic(
            ParseSeverity::warning, "fit.data.unknown_definition.summary",
            "Encountered " + std::to_string(unknownDefinitionCount - 5) +
                " additional unknown-definition messages while resynchronizing FIT stream.",
            "fit.file", std::nullopt,
            "The file uses non-standard message ordering. Parsed data may be incomplete; "
            "re-export the activity from the device for a clean file.",
            2));
    }
    // The added 1 is the first session, which is held in summary_ and not in this list.
    if (!additionalSessions_.empty()) {
        diagnostics_.push_back(fitDiagnostic(
            ParseSeverity::info, "fit.multi_session",
            "Multi-session FIT file (" + std::to_string(additionalSessions_.size() + 1) +
                " sessions); additional sessions preserved in RawActivity.additionalSessions.",
            "fit.session"));
    }
    // decodeFileId stores a device even when the message named nothing, so an empty one is turned
    // back into no device.
    if (device_ && device_->isEmpty()) {
        device_.reset();
    }
    activity.channels = std::move(channels);
    activity.laps = std::move(laps_);
    activity.sets = std::move(sets_);
    activity.sport = sport_;
    activity.creator = std::move(creator_);
    activity.device = std::move(device_);
    activity.summary = std::move(summary_);
    activity.additionalSessions = std::move(additionalSessions_);
    activity.events = std::move(events_);
    activity.lengths = std::move(lengths_);
    return ActivityParseResult{std::move(activity), std::move(diagnostics_)};
}

// Closes a column read in place of finish and needs columns_ to be set.
void FitContentBuilder::finishColumns() {
    columns_->sport = sport_;
    const Channel standard[] = {Channel::heartRate(),   Channel::cadence(), Channel::power(),
                                Channel::temperature(), Channel::speed(),   Channel::distance()};
    // An extra channel may carry a standard name, for instance from a developer field. In finish
    // it would replace the standard channel, which the columns do not do, so a full read is
    // requested.
    for (const auto& entry : extra_) {
        if (!entry.samples.empty() && std::find(std::begin(standard), std::end(standard),
                                                entry.channel) != std::end(standard)) {
            columns_->needsFullRead = true;
        }
    }
    columns_->settle();
}

}  // namespace korvalt::fit
