/*
 * Pins how memorial places and tracks are read from JSON, written back, filtered by name and
 * checked before saving. Reading takes a clock, which supplies the present instant for missing
 * times and the local zone for texts without an offset. Keys of the wrong type raise a TypeError,
 * but unreadable time texts differ: a place raises a FormatError, a track falls back to now, and a
 * track point simply has no time.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/iso8601.h"
#include "base/local_zone.h"
#include "base/seams/clock.h"
#include "core/models/memorial_place.h"
#include "core/models/memorial_track.h"

namespace korvalt {
namespace {

using namespace std::chrono_literals;

// The text ends in "Z", so the zone passed to the parser does not shift it.
const Instant kNow = parseIsoInstant("2026-03-01T09:30:00Z", FixedOffsetZone(0s));

// A clock at kNow in UTC+3, so zone-less texts show whether local time was applied.
FakeClock moscowClock() {
    // The zone moves only the reading of texts without an offset; the present instant stays kNow.
    return FakeClock(kNow, std::make_shared<FixedOffsetZone>(3h));
}

TEST(MemorialPlaceTest, AMinimalObjectReadsWithDefaultsAndTheClocksNow) {
    const FakeClock clock = moscowClock();
    const auto place =
        MemorialPlace::fromJson(Json::parse(R"({"id": "p1", "lat": 55.75, "lon": 37.62})"), clock);
    EXPECT_EQ(place.id, "p1");
    EXPECT_EQ(place.name, "");
    EXPECT_EQ(place.position, (GpsPoint{55.75, 37.62}));
    EXPECT_EQ(place.accuracyM, std::nullopt);
    EXPECT_FALSE(place.hasPhoto);
    EXPECT_EQ(place.createdAtUtc, kNow);
    EXPECT_EQ(place.updatedAtUtc, kNow);
}

TEST(MemorialPlaceTest, InstantsReadFromTextOrFallBackToNow) {
    const FakeClock clock = moscowClock();
    // Takes the JSON source of the value, so a caller can pass a number or null as well as a
    // quoted text.
    const auto read = [&](const char* created) {
        Json j = Json::parse(R"({"id": "p1", "lat": 1, "lon": 2})");
        j["createdAt"] = Json::parse(created);
        return MemorialPlace::fromJson(j, clock).createdAtUtc;
    };
    // A number is not taken as an epoch time: like null, it yields the clock's now.
    EXPECT_EQ(read("1700000000"), kNow);
    EXPECT_EQ(read("null"), kNow);
    // An explicit offset wins over the clock's zone: 10:00 at +01:00 is 09:00 UTC.
    EXPECT_EQ(formatIsoUtc(read(R"("2026-01-02T10:00:00+01:00")")), "2026-01-02T09:00:00.000Z");
    // Zone-less text is the clock's local time (UTC+3).
    EXPECT_EQ(formatIsoUtc(read(R"("2026-01-02T10:00:00")")), "2026-01-02T07:00:00.000Z");
    // Text that is present but unreadable fails here, unlike a missing value.
    EXPECT_THROW(read(R"("yesterday")"), FormatError);
}

TEST(MemorialPlaceTest, MistypedOrMissingKeysAreTypeErrors) {
    const FakeClock clock = moscowClock();
    for (const char* text : {
             R"({"lat": 1, "lon": 2})",
             R"({"id": 7, "lat": 1, "lon": 2})",
             R"({"id": "a", "lon": 2})",
             R"({"id": "a", "lat": "1", "lon": 2})",
             R"({"id": "a", "lat": 1, "lon": 2, "name": 5})",
             R"({"id": "a", "lat": 1, "lon": 2, "accuracyM": "4"})",
             R"({"id": "a", "lat": 1, "lon": 2, "hasPhoto": 1})",
             R"([1, 2])",
         }) {
        EXPECT_THROW(MemorialPlace::fromJson(Json::parse(text), clock), TypeError) << text;
        // The server form is checked only on the objects with the text id "a". The cases with a
        // missing or numeric id and the list are left to the full record.
        if (std::string(text).find("\"id\": \"a\"") != std::string::npos) {
            EXPECT_THROW(MemorialPlaceDto::fromJson(Json::parse(text)), TypeError) << text;
        }
    }
}

TEST(MemorialPlaceTest, WritesEveryKeyInOrderAndReadsItBack) {
    const FakeClock clock = moscowClock();
    // The creation instant is given and the update instant is not, so the latter takes the clock's
    // now: 08:30 and 09:30 in the text below.
    const MemorialPlace place("p1", "Old Oak", {55.5, 37.25}, 4.5, true, clock, kNow - 1h,
                              std::nullopt);
    const Json j = place.toJson();
    EXPECT_EQ(j.dump(), R"({"id":"p1","name":"Old Oak","lat":55.5,"lon":37.25,"accuracyM":4.5,)"
                        R"("hasPhoto":true,"createdAt":"2026-03-01T08:30:00.000Z",)"
                        R"("updatedAt":"2026-03-01T09:30:00.000Z"})");
    // The second clock runs five hours later. Equal JSON proves that the stored instants are used
    // and not replaced by now.
    const auto back = MemorialPlace::fromJson(j, FakeClock(kNow + 5h));
    EXPECT_EQ(back.toJson(), j);

    const MemorialPlace plain("p2", "x", {1, 2}, std::nullopt, false, clock);
    // A missing accuracy leaves the key out instead of writing null.
    EXPECT_FALSE(plain.toJson().contains("accuracyM"));
}

TEST(MemorialPlaceTest, ServerFormReadsWithoutInstants) {
    // The numeric "createdAt" does no harm because this form holds no instants. Whole numbers are
    // accepted for the coordinates and the accuracy.
    const auto dto = MemorialPlaceDto::fromJson(
        Json::parse(R"({"id": "s1", "lat": 10, "lon": 20.5, "accuracyM": 3, "createdAt": 12})"));
    EXPECT_EQ(dto.id, "s1");
    EXPECT_EQ(dto.name, "");
    EXPECT_EQ(dto.lat, 10.0);
    EXPECT_EQ(dto.lon, 20.5);
    EXPECT_EQ(dto.accuracyM, 3.0);
    EXPECT_FALSE(dto.hasPhoto);
}

TEST(MemorialPlaceTest, NameFilterTrimsAndIgnoresCase) {
    const FakeClock clock = moscowClock();
    const std::vector<MemorialPlace> places{
        {"1", "Old Oak", {1, 1}, std::nullopt, false, clock},
        {"2", "Pine", {1, 1}, std::nullopt, false, clock},
        {"3", "oak tree", {1, 1}, std::nullopt, false, clock},
        {"4", "Старый ДУБ", {1, 1}, std::nullopt, false, clock},
    };
    // Reduces a result to its ids in order, so the checks also show that filtering keeps the input
    // order.
    const auto ids = [](const std::vector<MemorialPlace>& list) {
        std::vector<std::string> out;
        for (const auto& p : list) {
            out.push_back(p.id);
        }
        return out;
    };
    // The query is trimmed and matched anywhere in the name, so "OAK" finds both "Old Oak" and
    // "oak tree".
    EXPECT_EQ(ids(filterMemorialsByNameQuery(places, " OAK ")),
              (std::vector<std::string>{"1", "3"}));
    // A query of blanks only counts as no filter and returns the whole list.
    EXPECT_EQ(ids(filterMemorialsByNameQuery(places, "  \t")),
              (std::vector<std::string>{"1", "2", "3", "4"}));
    // Case folding must reach beyond ASCII: the lower-case query has to match the capitals in
    // "Старый ДУБ".
    EXPECT_EQ(ids(filterMemorialsByNameQuery(places, "дуб")), (std::vector<std::string>{"4"}));
    EXPECT_TRUE(filterMemorialsByNameQuery(places, "birch").empty());
}

TEST(MemorialTrackTest, AnIdOnlyObjectReadsEmptyAndCannotBeSaved) {
    const FakeClock clock = moscowClock();
    const auto track = MemorialTrack::fromJson(Json::parse(R"({"id": "t1"})"), clock);
    EXPECT_EQ(track.title, "");
    EXPECT_TRUE(track.track.empty());
    EXPECT_TRUE(track.waypoints.empty());
    EXPECT_EQ(track.createdAtUtc, kNow);
    EXPECT_EQ(track.updatedAtUtc, kNow);
    EXPECT_EQ(track.metrics, std::nullopt);
    EXPECT_EQ(track.serverId, std::nullopt);
    EXPECT_FALSE(track.dirty);
    // The empty track breaks the title, point and waypoint rules at once, and the title is the one
    // reported.
    EXPECT_EQ(memorialTrackSaveError(track), "title_required");
}

TEST(MemorialTrackTest, SaveRulesAreCheckedInOrder) {
    const MemorialTrackPoint point{{55, 37}, std::nullopt, std::nullopt};
    const MemorialTrackWaypoint mark{"w", "Point", {55, 37}, "stamp", std::nullopt};
    // Each failing row breaks one rule: a title of blanks counts as empty, one point is too few,
    // and so is one waypoint. Two points with two waypoints are just enough.
    const struct {
        std::string title;
        std::size_t points;
        std::size_t marks;
        std::optional<std::string> error;
    } cases[] = {
        {"  \t ", 3, 3, "title_required"},
        {"Run", 1, 3, "track_too_short"},
        {"Run", 2, 1, "waypoints_min_2"},
        {"Run", 2, 2, std::nullopt},
    };
    for (const auto& c : cases) {
        MemorialTrack track;
        track.id = "t";
        track.title = c.title;
        track.track.assign(c.points, point);
        track.waypoints.assign(c.marks, mark);
        EXPECT_EQ(memorialTrackSaveError(track), c.error) << c.title << c.points << c.marks;
    }
}

TEST(MemorialTrackTest, PointTimesReadLenientlyButOnlyFromText) {
    const FixedOffsetZone zone(3h);
    const auto readT = [&](const char* t) {
        Json j = Json::parse(R"({"lat": 1, "lon": 2})");
        j["t"] = Json::parse(t);
        return MemorialTrackPoint::fromJson(j, zone);
    };
    // Unreadable text and null both mean "no time", so one bad stamp does not lose the point. A
    // number is a type error.
    EXPECT_EQ(readT(R"("x")").t, std::nullopt);
    EXPECT_EQ(readT("null").t, std::nullopt);
    EXPECT_THROW(readT("5"), TypeError);
    // A zone-less time is local, and goes back out as UTC with "Z".
    const auto local = readT(R"("2026-05-01T12:00:00")");
    ASSERT_TRUE(local.t.has_value());
    // 12:00 in UTC+3 is 09:00 UTC.
    EXPECT_EQ(local.toJson()["t"], "2026-05-01T09:00:00.000Z");
    EXPECT_EQ(readT(R"("2026-05-01T12:00:00Z")").toJson()["t"], "2026-05-01T12:00:00.000Z");
}

TEST(MemorialTrackTest, WaypointDefaultsAndRoundTrip) {
    const auto w =
        MemorialTrackWaypoint::fromJson(Json::parse(R"({"id": "w1", "lat": 1, "lon": 2})"));
    EXPECT_EQ(w.name, "Point");
    EXPECT_EQ(w.source, "stamp");
    EXPECT_EQ(w.sourceMemorialId, std::nullopt);
    // Whole coordinates are written as 1.0 and 2.0, and the missing memorial id leaves no key.
    EXPECT_EQ(w.toJson().dump(),
              R"({"id":"w1","name":"Point","lat":1.0,"lon":2.0,"source":"stamp"})");

    const Json full = Json::parse(
        R"({"id": "w2", "name": "Gate", "lat": 1.5, "lon": 2.5, "source": "memorial", "sourceMemorialId": "p9"})");
    EXPECT_EQ(MemorialTrackWaypoint::fromJson(full).toJson(), full);
    EXPECT_THROW(MemorialTrackWaypoint::fromJson(
                     Json::parse(R"({"id": "w", "lat": 1, "lon": 2, "source": 3})")),
                 TypeError);
}

TEST(MemorialTrackTest, FullTrackRoundTripsAndMistypedKeysFail) {
    const FakeClock clock = moscowClock();
    // The instants are already in the written form, UTC with milliseconds, so the output can equal
    // the input. The second point has no time or elevation and must not gain those keys, and the
    // nested metrics must pass through unchanged.
    const Json j = Json::parse(R"({
        "id": "t1", "title": "Evening",
        "track": [{"lat": 1.0, "lon": 2.0, "t": "2026-05-01T09:00:00.000Z", "eleM": 150.5},
                  {"lat": 1.5, "lon": 2.5}],
        "waypoints": [{"id": "w1", "name": "A", "lat": 1.0, "lon": 2.0, "source": "stamp"}],
        "createdAt": "2026-05-01T08:00:00.000Z", "updatedAt": "2026-05-01T10:00:00.000Z",
        "metrics": {"distanceM": 1200, "nested": {"a": [1]}},
        "serverId": "srv-1", "dirty": true})");
    EXPECT_EQ(MemorialTrack::fromJson(j, clock).toJson(), j);

    // A wrong container type fails the whole track, and so does one bad element in a list: nothing
    // is skipped silently. Metrics may hold free content but must be an object.
    for (const char* bad : {R"({"id": "t", "title": 1})", R"({"id": "t", "track": {}})",
                            R"({"id": "t", "track": [1]})", R"({"id": "t", "waypoints": ["w"]})",
                            R"({"id": "t", "createdAt": 5})", R"({"id": "t", "metrics": [1]})",
                            R"({"id": "t", "serverId": 5})", R"({"id": "t", "dirty": "yes"})",
                            R"({"title": "no id"})"}) {
        EXPECT_THROW(MemorialTrack::fromJson(Json::parse(bad), clock), TypeError) << bad;
    }
    // An unreadable instant text is now, not a failure.
    EXPECT_EQ(MemorialTrack::fromJson(Json::parse(R"({"id": "t", "createdAt": "soon"})"), clock)
                  .createdAtUtc,
              kNow);
}

TEST(MemorialTrackTest, CopyWithChangesTheInstantAndMarksDirty) {
    MemorialTrack track;
    track.id = "t1";
    track.title = "Run";
    track.track = {{{1, 2}, std::nullopt, std::nullopt}};
    track.createdAtUtc = kNow;
    track.updatedAtUtc = kNow;
    // The argument becomes the update instant, and the copy is marked dirty without being asked.
    // The creation instant carries over, and the source object stays as it was.
    const auto copy = track.copyWith(kNow + 1h);
    EXPECT_TRUE(copy.dirty);
    EXPECT_EQ(copy.updatedAtUtc, kNow + 1h);
    EXPECT_EQ(copy.createdAtUtc, kNow);
    EXPECT_EQ(copy.title, "Run");
    EXPECT_EQ(copy.track.size(), 1u);
    EXPECT_FALSE(track.dirty);
}

}  // namespace
}  // namespace korvalt
