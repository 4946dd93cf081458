// An import held to the bounds of one session measures the session it leaves away from the
// window's thread once that session is long: the ports run the work aside on a thread of their
// own, and the elements of long lists counted on each thread tell where the measure ran.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/services/track_store.h"
#include "app/tests/field/field_fixture.h"
#include "base/atomic_file_writer.h"
#include "base/work_meter.h"
#include "core/import/imported_activity.h"
#include "core/kvt/kvt_exchange.h"
#include "core/kvt/kvt_session_limits.h"

namespace korvalt::field_test {
namespace {

constexpr std::size_t kLongest = KvtSessionLimits::kMaxTrackPoints;

class SessionBoundsAsideTest : public FieldFixture {
  protected:
    SessionBoundsAsideTest() {
        putCatalogue(standardCubes(), {scenario("S01", sequence({cube("CP01"), cube("CP02")}))});
    }
};

// An activity of `count` samples a second apart with heart rate, as a reader leaves it.
std::shared_ptr<const ImportedActivity> longActivity(std::size_t count, Instant start) {
    std::vector<Instant> times(count);
    std::vector<double> lats(count);
    std::vector<double> lons(count);
    std::array<ImportedSampleList::Column, kImportedSampleFieldCount> columns;
    auto& hr = columns[static_cast<std::size_t>(ImportedSampleField::hr)];
    hr.values.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        times[i] = start + std::chrono::seconds(static_cast<long long>(i));
        lats[i] = 60.0 + static_cast<double>(i) * 1e-7;
        lons[i] = 30.0 - static_cast<double>(i) * 1e-7;
        hr.values[i] = 120.0 + static_cast<double>(i % 40);
    }
    auto activity = std::make_shared<ImportedActivity>();
    activity->samples =
        ImportedSampleList(std::move(times), std::move(lats), std::move(lons), std::move(columns));
    activity->channels = {MetricChannelId::lat, MetricChannelId::lon, MetricChannelId::hr};
    return activity;
}

// Both ways a long track comes in held to the bounds: an activity (measured with or without a
// map), and a package without its map over a loaded one.
TEST_F(SessionBoundsAsideTest, ALongSessionIsMeasuredAwayFromTheWindowsThread) {
    const struct {
        const char* name;
        bool map;
        std::function<void(FieldController&)> import;
    } ways[] = {
        {"activity", false,
         [this](FieldController& c) {
             const auto activity = longActivity(kLongest, fake.clock.nowUtc());
             c.applyGpxFitImport(activity, activity->channels);
         }},
        {"package without its map", true,
         [this](FieldController& c) {
             KvtUnpackResult package{c.captureKvtSnapshot(), std::nullopt};
             package.snapshot.session.rawGpsPoints =
                 longActivity(kLongest, fake.clock.nowUtc())->trackPoints();
             c.applyKvtImport(package);
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        controller.reset();
        FieldController& c = open({.scenarioId = "S01"});
        if (way.map) {
            c.setBackgroundFile(writeImageFile());
        }
        ports.workOnItsOwnThread = true;
        ports.countedAside = 0;
        const std::uint64_t onWindow = work_meter::counted();
        way.import(c);
        EXPECT_EQ(work_meter::counted() - onWindow, 0u) << "measured on the window's thread";
        EXPECT_GE(ports.countedAside, kLongest) << "not measured aside";
        EXPECT_EQ(c.session().tracks.rawGps.size(), kLongest) << "not taken";
        // Saved with it, a line a fix (without a map, the track alone, written from a copy).
        const std::optional<std::string> track =
            readFileBytes(TrackStore(fake.folders).currentFile());
        ASSERT_TRUE(track);
        EXPECT_EQ(std::count(track->begin(), track->end(), '\n'), std::ptrdiff_t(kLongest));
        ports.workOnItsOwnThread = false;
    }
}

// While a long session is measured aside, no save takes it: a save asked meanwhile waits behind
// the import. The screen's end settles the measure as its answer would, and writes what it kept.
TEST_F(SessionBoundsAsideTest, ASaveWaitsForTheMeasureAndTheScreensEndSettlesIt) {
    constexpr std::size_t kLong = FieldController::kSaveAsidePoints + 10'000;
    FieldController& c = open({.scenarioId = "S01"});
    c.setBackgroundFile(writeImageFile());
    const std::optional<std::string> saved = sessionText();
    ASSERT_TRUE(saved);
    ports.holdAside = true;
    const std::uint64_t counted = work_meter::counted();
    const auto activity = longActivity(kLong, fake.clock.nowUtc());
    c.applyGpxFitImport(activity, activity->channels);
    // The track and series made aside; then the measure is handed aside, and held.
    ASSERT_EQ(ports.held.size(), 1u);
    FakeFieldPorts::HeldWork made = std::move(ports.held.front());
    ports.held.pop_front();
    made.work();
    made.done();
    ASSERT_EQ(c.session().tracks.rawGps.size(), kLong) << "not applied before its measure";
    ASSERT_EQ(work_meter::counted(), counted) << "measured at once";
    // A save asked now waits in line: it takes nothing of the session yet.
    const std::size_t held = ports.held.size();
    c.persistLocalSession();
    EXPECT_EQ(ports.held.size(), held) << "a save took the session before its measure";
    EXPECT_EQ(sessionText(), saved);

    controller.reset();
    EXPECT_GT(work_meter::counted(), counted) << "not measured at the screen's end";
    const std::optional<std::string> text = sessionText();
    ASSERT_TRUE(text);
    EXPECT_EQ(Json::parse(*text)["rawGpsPoints"].size(), kLong) << "not kept at the screen's end";
}

}  // namespace
}  // namespace korvalt::field_test
