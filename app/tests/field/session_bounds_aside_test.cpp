// An import held to the bounds of one session measures the session it leaves away from the
// window's thread once that session is long: the ports run the work aside on a thread of their
// own, and the elements of long lists counted on each thread tell where the measure ran.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/services/track_store.h"
#include "app/tests/field/allocation_meter.h"
#include "app/tests/field/field_fixture.h"
#include "base/atomic_file_writer.h"
#include "base/work_meter.h"
#include "core/import/imported_activity.h"
#include "core/kvt/kvt_exchange.h"
#include "core/kvt/kvt_session_limits.h"
#include "core/kvt/kvt_session_measure.h"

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

// The threads that wrote the current track ("current.jsonl", staged or in place), heard at each
// piece of it written while `noteTrackWriters` is the write hook.
std::mutex trackWritersLock;
std::vector<std::thread::id> trackWriters;

void noteTrackWriters(AtomicWriteStep step, const std::filesystem::path& target) {
    if (step == AtomicWriteStep::wrote &&
        target.filename().string().find("current.jsonl") != std::string::npos) {
        const std::lock_guard lock(trackWritersLock);
        trackWriters.push_back(std::this_thread::get_id());
    }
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
        trackWriters.clear();
        setAtomicWriteStepHook(&noteTrackWriters);
        const std::uint64_t onWindow = work_meter::counted();
        way.import(c);
        setAtomicWriteStepHook(nullptr);
        EXPECT_EQ(work_meter::counted() - onWindow, 0u) << "measured on the window's thread";
        // The track is written aside too: from the copy the measure handed back, or with the
        // session taken a slice a turn.
        EXPECT_FALSE(trackWriters.empty()) << "the track was not written";
        EXPECT_EQ(std::count(trackWriters.begin(), trackWriters.end(), std::this_thread::get_id()),
                  0)
            << "the track was written on the window's thread";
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

// An activity the session has no room for is refused and the session stays as it was; the
// import's turn in the save line ends with it, so the saves asked after it, Exit's too, are
// written. The session has few fixes and is measured here; a long one's answer settles the refusal
// the same way.
TEST_F(SessionBoundsAsideTest, AnActivityRefusedAtTheBoundsEndsItsTurnInTheSaveLine) {
    FieldController& c = open({.scenarioId = "S01"});
    // The comment of the course's one leg fills the session's text to a few kilobytes under its
    // bound. Control characters take six bytes each in the text, so the comment holds a sixth
    // of it.
    CourseState& course = c.session().course.course;
    course.start.emplace().pixel = Pixel{100, 100};
    course.finish.emplace().pixel = Pixel{300, 100};
    constexpr std::uint64_t kRoom = 4 * 1024;
    std::string& comment = c.session().course.legComments[0];
    comment = "x";
    const std::uint64_t shell = measureKvtSessionText(c.captureKvtSnapshot()).bytes;
    const std::uint64_t fill = KvtSessionLimits::kMaxSessionBytes - kRoom - shell;
    comment = std::string(fill / 6, '\x01') + std::string(1 + fill % 6, 'x');
    ASSERT_EQ(measureKvtSessionText(c.captureKvtSnapshot()).bytes,
              KvtSessionLimits::kMaxSessionBytes - kRoom);

    // A few hundred fixes take more than the room left.
    const auto activity = longActivity(300, fake.clock.nowUtc());
    bool importEnded = false;
    c.applyGpxFitImport(activity, activity->channels, [&] { importEnded = true; });
    EXPECT_TRUE(c.session().tracks.rawGps.empty()) << "an activity over the bound was kept";
    EXPECT_FALSE(c.session().tracks.metricSeries.has_value());
    EXPECT_EQ(ports.lastToast(),
              "Import refused: the session would take 64.1 MB, and one session holds at most "
              "64 MB. Take a shorter recording or fewer channels.");
    EXPECT_TRUE(importEnded) << "the refused import never told its caller it ended";

    std::optional<SaveOutcome> saved;
    c.saveWriter().save({}, [&](SaveOutcome outcome) { saved = outcome; });
    EXPECT_TRUE(saved.has_value()) << "a save asked after the refused import waits behind it";
    if (saved) {
        EXPECT_TRUE(saved->ok());
    }
    bool exited = false;
    c.onExitField(false, [&] { exited = true; });
    EXPECT_TRUE(exited) << "Exit waits behind the refused import";
}

// The screen goes while a long activity's track and series are still being made aside: the
// screen waits for that work, and its end takes what it made as the answer would, holds it to the
// bounds there and saves it (without a map, the track alone).
TEST_F(SessionBoundsAsideTest, TheScreensEndWhileALongTrackIsMadeKeepsAndSavesIt) {
    constexpr std::size_t kLong = FieldController::kSaveAsidePoints + 10'000;
    for (const bool map : {false, true}) {
        SCOPED_TRACE(map ? "with a map" : "without a map");
        controller.reset();
        ports = FakeFieldPorts{};
        std::filesystem::remove(TrackStore(fake.folders).currentFile());
        FieldController& c = open({.scenarioId = "S01"});
        if (map) {
            c.setBackgroundFile(writeImageFile());
        }
        ports.holdAside = true;
        const auto activity = longActivity(kLong, fake.clock.nowUtc());
        c.applyGpxFitImport(activity, activity->channels);
        ASSERT_EQ(ports.held.size(), 1u) << "the track is not made aside";
        ASSERT_TRUE(c.session().tracks.rawGps.empty());
        // The screen goes while it is made: the work ends first, its answer never comes.
        ports.held.front().work();
        controller.reset();

        const std::optional<std::string> track =
            readFileBytes(TrackStore(fake.folders).currentFile());
        EXPECT_TRUE(track) << "no track saved at the screen's end";
        if (track) {
            EXPECT_EQ(std::count(track->begin(), track->end(), '\n'), std::ptrdiff_t(kLong));
        }
        if (map) {
            const std::optional<std::string> text = sessionText();
            ASSERT_TRUE(text);
            EXPECT_EQ(Json::parse(*text)["rawGpsPoints"].size(), kLong)
                << "the session saved at the screen's end lacks the track";
        }
    }
}

// A long session is copied for its measure a slice a turn; the turn that hands the measure aside
// takes those slices rather than copying the long lists itself, which would allocate the whole
// track in that one turn of the window.
TEST_F(SessionBoundsAsideTest, TheTurnThatHandsTheMeasureAsideTakesTheSlicesAlreadyCopied) {
    constexpr std::size_t kLong = FieldController::kSaveAsidePoints + 10'000;
    FieldController& c = open({.scenarioId = "S01"});
    ports.holdAside = true;
    const auto activity = longActivity(kLong, fake.clock.nowUtc());
    c.applyGpxFitImport(activity, activity->channels);
    // Each turn of the window (a held work's answer) with what it allocated. Each turn hands the
    // next work aside, so the turn before the work that measures is the one that handed the
    // measure.
    std::vector<std::uint64_t> allocatedInTurn;
    std::optional<std::size_t> handingTurn;
    while (!ports.held.empty()) {
        ASSERT_EQ(ports.held.size(), 1u);
        FakeFieldPorts::HeldWork w = std::move(ports.held.front());
        ports.held.pop_front();
        const std::uint64_t counted = work_meter::counted();
        w.work();
        if (work_meter::counted() > counted && !allocatedInTurn.empty()) {
            handingTurn = allocatedInTurn.size() - 1;
        }
        const std::uint64_t before = bytesAllocatedOnThisThread();
        w.done();
        allocatedInTurn.push_back(bytesAllocatedOnThisThread() - before);
    }
    ASSERT_EQ(c.session().tracks.rawGps.size(), kLong) << "not taken";
    ASSERT_TRUE(handingTurn.has_value()) << "not measured aside";
    const std::uint64_t fixesBytes = kLong * sizeof(TrackPoint);
    EXPECT_LT(allocatedInTurn[*handingTurn], fixesBytes)
        << "the turn that handed the measure aside copied the fixes itself ("
        << allocatedInTurn[*handingTurn] << " bytes allocated; the fixes take " << fixesBytes
        << ")";
}

}  // namespace
}  // namespace korvalt::field_test
