// An import held to the bounds of one session measures the session it leaves away from the
// window's thread once that session is long: the ports run the work aside on a thread of their
// own, and the elements of long lists counted on each thread tell where the measure ran.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/tests/field/field_fixture.h"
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

// Both ways a long track comes in over a loaded map, each measured against the bounds: an
// activity, and a package without its map.
TEST_F(SessionBoundsAsideTest, ALongSessionIsMeasuredAwayFromTheWindowsThread) {
    const struct {
        const char* name;
        std::function<void(FieldController&)> import;
    } ways[] = {
        {"activity",
         [this](FieldController& c) {
             const auto activity = longActivity(kLongest, fake.clock.nowUtc());
             c.applyGpxFitImport(activity, activity->channels);
         }},
        {"package without its map",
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
        c.setBackgroundFile(writeImageFile());
        ports.workOnItsOwnThread = true;
        ports.countedAside = 0;
        const std::uint64_t onWindow = work_meter::counted();
        way.import(c);
        EXPECT_EQ(work_meter::counted() - onWindow, 0u) << "measured on the window's thread";
        EXPECT_GE(ports.countedAside, kLongest) << "not measured aside";
        EXPECT_EQ(c.session().tracks.rawGps.size(), kLongest) << "not taken";
        ports.workOnItsOwnThread = false;
    }
}

}  // namespace
}  // namespace korvalt::field_test
