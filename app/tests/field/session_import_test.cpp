/*
 * Checks how a field session is captured, packed, restored and replaced: by a snapshot, a package,
 * an activity file or a new map. Data goes in through the controller's import calls or the fake
 * dialogs, and the outcome is read from the session, the last toast and the saved files. Refusals
 * are checked by comparing the captured snapshot, and in several tests the files too, before and
 * after. Saving goes on behind the calls, so settleWrites() must come before files are read, and
 * endTheScreen() before another controller opens on the same folders.
 */
#include <thread>
#include <tuple>

#include "activity_files/api/activity_files_facade.h"
#include "app/field/field_map_loading.h"
#include "app/scenario/scenario_prefs.h"
#include "app/scenario/scenario_progress_kvt.h"
#include "app/services/local_session_store.h"
#include "app/services/track_store.h"
#include "app/tests/field/field_fixture.h"
#include "base/atomic_file_writer.h"
#include "base/pending_files.h"
#include "core/kvt/kvt_exchange.h"
#include "core/kvt/kvt_session_limits.h"
#include "core/kvt/kvt_session_measure.h"
#include "core/kvt/zip_archive.h"

namespace korvalt::field_test {
namespace {

using namespace std::chrono_literals;

// The one transform that the anchors, the landmark and the run of fixes are computed from. As
// their pixels and GPS positions agree exactly, a transform fitted to them before a restore and
// one fitted after it can be compared closely.
const SimilarityTransform kImportTruth{{60.0, 30.0}, {320, 240}, 0.5, 0.3, {60.0, 30.0}};

// Derives the GPS position from the pixel, so the mark lies exactly on kImportTruth and is marked
// as a trusted anchor.
MapEntity anchored(Pixel pixel) {
    MapEntity m;
    m.pixel = pixel;
    m.gps = kImportTruth.pixelToGps(pixel);
    m.gpsFixedFromGpsMode = true;
    m.gpsTrustLevel = GpsTrustLevel::ok;
    return m;
}

// An empty ZIP archive: only its end-of-directory record.
std::string emptyZip() {
    // The 4-byte signature and 18 zero bytes make the shortest end record, 22 bytes, with the
    // entry counts and the comment length at zero. The archive therefore opens as a ZIP, and what
    // fails is the search for session.json.
    return std::string("PK\x05\x06", 4) + std::string(18, '\0');
}

class SessionImportTest : public FieldFixture {
  protected:
    SessionImportTest() {
        runAsTheWindow();
        // S02 is there as a scenario that is known but not the one running, so that a package can
        // switch the run to it.
        putCatalogue(standardCubes(), {scenario("S01", sequence({cube("CP01"), cube("CP02")})),
                                       scenario("S02", sequence({cube("CP01")}))});
    }

    // Settles twice: first the writes of the opening itself, so that they cannot land after the
    // map's, then those of the new map, so that a test starts from files at rest.
    FieldController& openWithMap() {
        FieldController& c = open({.scenarioId = "S01"});
        settleWrites();
        c.setBackgroundFile(writeImageFile());
        settleWrites();
        return c;
    }

    // A session with something of every kind the snapshot carries.
    void fillSession(FieldController& c) {
        auto& s = c.session();
        c.applyWorkModeLocally(WorkMode::mapPlan);
        s.course.course.start = anchored({100, 100});
        s.course.course.finish = anchored({500, 400});
        s.course.analysisCourse.start = Pixel{100, 100};
        AnalysisControl kp;
        kp.pixel = {300, 200};
        kp.label = 1;
        AnalysisControl finish;
        finish.pixel = {500, 400};
        finish.isFinish = true;
        s.course.analysisCourse.controls = {kp, finish};
        s.tracks.modeTracks[WorkMode::mapPlan] =
            PixelTrack{PixelTrackSource::manualB, {{100, 100, 0}, {300, 200, 60}}};
        // The first fit rests on the start and the finish alone; the landmark is added after it
        // and joins in the rebuild below.
        c.rebuildTransformFromAnchors();
        // Numbered 4 rather than 1, so that a restore has to set the next number past the
        // landmarks it brings and cannot pass by starting its count afresh.
        s.georef.landmarks = {LandmarkAnchor(4, kImportTruth.pixelToGps({400, 100}), {400, 100},
                                             fake.clock.nowUtc(), LandmarkUsage::inTransform,
                                             {.trustLevel = GpsTrustLevel::ok, .sequence = 1})};
        c.noteSfSwitch("L4");
        // Settled as a restore rebuilds it: without the pin of the newly added landmark.
        c.rebuildTransformFromAnchors(false);
        // A run past the start, so the GPS-fact track is derived from it on both sides.
        for (int i = 0; i <= 20; ++i) {
            // The x runs from 255 down to 105 at i = 5, five pixels from the start mark at 100,
            // and then out to 555 at i = 20. The run thus approaches the start, turns beside it
            // and leaves again.
            const GpsPoint g = kImportTruth.pixelToGps({105.0 + 30.0 * std::abs(i - 5), 100});
            TrackPoint p;
            p.lat = g.lat;
            p.lon = g.lon;
            p.t = fake.clock.nowUtc() + std::chrono::seconds(i);
            s.tracks.rawGps.push_back(p);
        }
        // Derives the GPS-fact pixel track from the fixes just added, so it has to follow both the
        // transform and the loop.
        c.syncGpsToPixelTrack();
        s.course.legComments = {{0, "steep"}, {1, "marsh"}};
        s.modes.mapRotationDeg = 12.5;
        s.modes.mapRotationPivot = Pixel{320, 240};
        s.course.competitionId = "comp-7";
        s.course.scattering = true;
    }

    // The session file must exist by now: the result of the read is dereferenced without a check.
    std::string sessionJson() const { return *readFileBytes(sessionFile()); }

    // The bytes and modification times of the session's three files.
    struct FilesState {
        // Both lists are filled in the same order of files, so comparing two states compares each
        // file with itself. The times are kept beside the bytes because a rewrite with equal
        // content shows only there.
        std::vector<std::optional<std::string>> bytes;
        std::vector<std::filesystem::file_time_type> times;
        bool operator==(const FilesState&) const = default;
    };
    FilesState filesState() const {
        const LocalSessionStore store(fake.folders);
        FilesState state;
        for (const auto& f :
             {store.sessionFile(), store.mapImageFile(), TrackStore(fake.folders).currentFile()}) {
            state.bytes.push_back(readFileBytes(f));
            // With an error code a missing file gives a fixed time instead of throwing, so a file
            // absent both before and after compares equal.
            std::error_code ec;
            state.times.push_back(std::filesystem::last_write_time(f, ec));
        }
        return state;
    }
};

// Takes a filled session through a snapshot, its JSON text and back into a new screen, then
// compares the parts one by one. The transform is judged by where it puts a probe point.
TEST_F(SessionImportTest, CaptureAndApplyCarryTheWholeSession) {
    FieldController& c = openWithMap();
    fillSession(c);
    const auto& s = c.session();
    ASSERT_TRUE(s.georef.transform);
    // Counted here so that the same number after the restore shows that the rebuild added no event
    // of its own.
    ASSERT_EQ(s.georef.events.size(), 2u);
    const TrackPoint probe = [] {
        TrackPoint p;
        // The pixel (250, 333) is none of the anchors, so its position after the restore tests the
        // fitted transform and not a stored pair.
        const GpsPoint g = kImportTruth.pixelToGps({250, 333});
        p.lat = g.lat;
        p.lon = g.lon;
        return p;
    }();
    const Pixel before = s.georef.transform->gpsToPixel(probe.gps());
    ASSERT_TRUE(s.tracks.modeTracks[WorkMode::gpsFact]);
    const auto factPoints = s.tracks.modeTracks[WorkMode::gpsFact]->points.size();
    const auto analysisControls = s.course.analysisCourse.controls.size();

    // Goes through text and not only through the objects, so a value lost in writing or in parsing
    // shows up below.
    const Json json = c.captureKvtSnapshot().toJson();
    const KvtSnapshot back = KvtSnapshot::fromJson(Json::parse(json.dump()));
    endTheScreen();

    // Opened without resume, so what the session holds afterwards came from the snapshot and not
    // from the saved files.
    FieldController& fresh = open({.scenarioId = "S01"});
    fresh.applySessionFromSnapshot(back, fake.images.decode("x"),
                                   LocalSessionStore(fake.folders).mapImageFile());
    // Applied in its turn, once the fresh start's clearing of the saved set is heard.
    settleWrites();
    const auto& r = fresh.session();
    ASSERT_TRUE(r.georef.transform);
    const Pixel after = r.georef.transform->gpsToPixel(probe.gps());
    EXPECT_NEAR(after.x, before.x, 1e-6);
    EXPECT_NEAR(after.y, before.y, 1e-6);
    EXPECT_EQ(r.georef.events.size(), 2u);  // the rebuild on restore logs nothing
    EXPECT_EQ(r.course.legComments, (std::map<int, std::string>{{0, "steep"}, {1, "marsh"}}));
    EXPECT_EQ(r.modes.mapRotationDeg, 12.5);
    EXPECT_EQ(r.modes.mapRotationPivot, (Pixel{320, 240}));
    EXPECT_EQ(r.course.competitionId, "comp-7");
    EXPECT_TRUE(r.course.scattering);
    ASSERT_EQ(r.georef.landmarks.size(), 1u);
    // The restored landmark is number 4, so the next one must be 5; a lower count could give a
    // later landmark a number already in use.
    EXPECT_EQ(r.georef.nextLandmarkId, 5);
    ASSERT_TRUE(r.tracks.modeTracks[WorkMode::mapPlan]);
    ASSERT_TRUE(r.tracks.modeTracks[WorkMode::gpsFact]);
    // Compared by the number of points: the track derived from the fixes on this side must be as
    // long as the one derived before the capture.
    EXPECT_EQ(r.tracks.modeTracks[WorkMode::gpsFact]->points.size(), factPoints);
    EXPECT_EQ(r.course.analysisCourse.controls.size(), analysisControls);
}

// The three steps build on each other. S01 without an assignment is solo, S31 turns it into a race
// review, and the assignment then wins although the scenario is still S31.
TEST_F(SessionImportTest, SessionKindFollowsAssignmentThenScenario) {
    FieldController& c = openWithMap();
    auto& sc = c.session().scenario;
    const ScenarioDef s01 = *sc.scenario;
    const auto kindOf = [&] { return c.captureKvtSnapshot().session.sessionKind; };
    EXPECT_EQ(kindOf(), SessionKind::solo);
    ScenarioDef s31 = s01;
    s31.id = "S31";
    // Put straight into the session, since the fixture's catalogue has no S31; the capture reads
    // the kind from the scenario the session holds.
    sc.scenario = s31;
    EXPECT_EQ(kindOf(), SessionKind::raceReview);
    fake.assignmentContext.setFromCopy("as-1", std::nullopt, "pkg", "task");
    EXPECT_EQ(kindOf(), SessionKind::coachTask);
}

// Asks for a stage and checks what is granted as the session gains a course, a mode and a
// distance. With no stage asked for, the answer is map at first and course once the start and the
// finish stand.
TEST_F(SessionImportTest, RestoredStageIsClampedToWhatMayBeEntered) {
    FieldController& c = openWithMap();
    auto& s = c.session();
    c.applyWorkModeLocally(WorkMode::mapPlan);
    EXPECT_EQ(c.clampRestoredStage(std::nullopt, WorkMode::mapPlan), FieldStage::map);
    s.course.course.start = anchored({1, 1});
    s.course.course.finish = anchored({2, 2});
    EXPECT_EQ(c.clampRestoredStage(std::nullopt, WorkMode::mapPlan), FieldStage::course);
    EXPECT_EQ(c.clampRestoredStage(FieldStage::params, WorkMode::mapPlan), FieldStage::course);

    // play without a ready map-plan course: track is refused too, course is allowed.
    EXPECT_EQ(c.clampRestoredStage(FieldStage::play, WorkMode::mapPlan), FieldStage::course);
    s.scenario.workMode = WorkMode::gpsFact;  // ready by the placed marks
    // The distance is the only difference between the next two answers: at 0 a request for play
    // falls back to track, at 5 it is granted.
    s.course.distanceKm = 0;
    EXPECT_EQ(c.clampRestoredStage(FieldStage::play, WorkMode::gpsFact), FieldStage::track);
    s.course.distanceKm = 5;
    EXPECT_EQ(c.clampRestoredStage(FieldStage::play, WorkMode::gpsFact), FieldStage::play);
    // Without a work mode the answer is the mode stage, although the course and the distance are
    // still there.
    s.scenario.workMode.reset();
    EXPECT_EQ(c.clampRestoredStage(FieldStage::track, std::nullopt), FieldStage::mode);
}

TEST_F(SessionImportTest, AnUnfinishedGpsSessionRecordedOnThePhoneIsClosedOnRestore) {
    FieldController& c = openWithMap();
    c.applyWorkModeLocally(WorkMode::gpsFact);
    c.importFromBytes(gpxOf(30), "run.gpx");
    ASSERT_EQ(c.session().tracks.rawGps.size(), 30u);
    KvtSnapshot snapshot = c.captureKvtSnapshot();
    ASSERT_FALSE(snapshot.session.gpsTrackFrozen);
    // The only change made to the snapshot: it now names a phone system, while its track is still
    // unfrozen. Both are needed for the restore to close the track.
    snapshot.osId = "android";
    endTheScreen();

    // New ports drop the toasts of the first screen, so the one searched for below must come from
    // the restore.
    renewPorts();
    FieldController& fresh = open({.scenarioId = "S01"});
    fresh.applySessionFromSnapshot(snapshot, fake.images.decode("x"),
                                   LocalSessionStore(fake.folders).mapImageFile());
    settleWrites();
    EXPECT_TRUE(fresh.session().tracks.gpsTrackFrozen);
    bool seen = false;
    // Searches all the toasts rather than the last, because the restore may tell other things
    // after this one.
    for (const std::string& t : ports.toasts) {
        seen = seen || t.starts_with("Desktop: GPS track closed; finish = last point. ");
    }
    EXPECT_TRUE(seen);
}

TEST_F(SessionImportTest, FailedImportsChangeNeitherSessionNorFiles) {
    const std::string fit = *readFileBytes(std::filesystem::path(KORVALT_TESTDATA_DIR) /
                                           "activity/fit/independent_run.fit");
    // A track point with a time but no coordinates: it parses as GPX, and the refusal comes from
    // having no positions.
    const std::string noPositions =
        "<?xml version=\"1.0\"?><gpx version=\"1.1\"><trk><trkseg>"
        "<trkpt><time>2024-05-01T10:00:00Z</time></trkpt></trkseg></trk></gpx>";
    // The file name chooses the reader for .kvt, which is why a good GPX fails under that name.
    // For the other rows the content decides, as the FIT file under a .gpx name shows at the end.
    const struct {
        const char* name;
        std::string bytes;
        std::string fileName;
        bool cancel;
        std::string message;  // a prefix for the unpack error
    } rows[] = {
        {"GPX named .kvt", gpxOf(5), "x.kvt", false,
         "Import: Not a readable ZIP archive: Not a zip archive"},
        {"ZIP without session", emptyZip(), "x.kvt", false, "Import: Missing session.json in .kvt"},
        {"neither GPX nor FIT", "hello", "x.gpx", false,
         "ActivityImportException: Cannot detect GPX or FIT (need .FIT signature or <gpx> root)"},
        {"GPX read error", "<gpx><trk><trkseg><trkpt lat=", "x.gpx", false,
         "Failed to parse GPX: "},
        {"sheet closed", gpxOf(5), "x.gpx", true, "Import cancelled"},
        {"no positions", noPositions, "x.gpx", false,
         "ActivityImportException: Activity has no track points"},
        {"PK and junk", "PK\x03\x04junkjunkjunk", "x.kvt", false, "Import: "},
    };
    // The session starts with 12 fixes already saved, so a failed import that cleared or replaced
    // anything would differ from the state taken before each row.
    FieldController& c = openWithMap();
    c.importFromBytes(gpxOf(12), "first.gpx");
    c.persistLocalSession();
    settleWrites();
    ASSERT_TRUE(std::filesystem::exists(sessionFile()));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // For the cancelled row the sheet is left waiting, so that the test can answer it with
        // nothing, as closing it does.
        ports.keepOfferedChannels = !row.cancel;
        const FilesState files = filesState();
        const std::string session = c.captureKvtSnapshot().toJson().dump();
        const int sheets = ports.metricSheets;
        std::this_thread::sleep_for(2ms);  // so that a rewrite shows in the times
        c.importFromBytes(row.bytes, row.fileName);
        if (row.cancel) {
            ASSERT_EQ(ports.metricAnswers.size(), 1u);
            ports.metricAnswers.back()(std::nullopt);
            // Cleared after use, so an answer already given is not left standing for the rows that
            // follow.
            ports.metricAnswers.clear();
        }
        settleWrites();
        EXPECT_TRUE(ports.lastToast().starts_with(row.message)) << ports.lastToast();
        if (std::string(row.name) == "no positions") {
            // The file is refused before the user is asked which channels to keep, so the count of
            // sheets does not move.
            EXPECT_EQ(ports.metricSheets, sheets);
        }
        EXPECT_EQ(c.captureKvtSnapshot().toJson().dump(), session);
        EXPECT_TRUE(filesState() == files);
    }
    ports.keepOfferedChannels = true;

    // FIT content under a .gpx name is imported as FIT.
    c.importFromBytes(fit, "x.gpx");
    EXPECT_TRUE(ports.lastToast().starts_with("Imported FIT: ")) << ports.lastToast();
}

// A package or an activity file too large for what it holds is refused in the screen's
// language, with the sizes in megabytes, and changes neither the session nor its files.
TEST_F(SessionImportTest, SizeRefusalsAreToldInTheScreensLanguage) {
    std::string session = "{}";
    // Spaces after the empty object keep the JSON valid, so the size alone can be the reason for
    // the refusal. One byte over the bound is told as 64.1 MB: the size is rounded up, so the
    // message does not read as 64 against 64.
    session.resize(KvtSessionLimits::kMaxSessionBytes + 1, ' ');
    const ZipEntryToWrite entries[] = {{"session.json", session, 1}};
    const std::string package = writeZipArchive(entries);
    // Swapping with an empty string gives the memory back, which clear() need not do, before a
    // second text of about the same size is built.
    std::string().swap(session);
    std::string gpx = "<gpx version=\"1.1\">";
    gpx.resize(ActivityFiles::maxPayloadBytes + 1, ' ');
    const struct {
        const char* name;
        HelpLang lang;
        // Points at the texts above, so that the rows sharing one do not each hold a copy of many
        // megabytes.
        const std::string* bytes;
        const char* fileName;
        const char* message;
    } rows[] = {
        {"package en", HelpLang::en, &package, "big.kvt",
         "Import refused: the session in the package takes 64.1 MB, more than the 64 MB a package "
         "can carry."},
        {"package ru", HelpLang::ru, &package, "big.kvt",
         "Импорт отклонён: сессия в пакете занимает 64,1 МБ, а пакет вмещает сессию не больше "
         "64 МБ."},
        {"activity en", HelpLang::en, &gpx, "long.gpx",
         "Import refused: the file takes 64.1 MB, more than the 64 MB an activity file may take. "
         "Export a shorter part of the activity, or split the file, and load that instead."},
        {"activity ru", HelpLang::ru, &gpx, "long.gpx",
         "Импорт отклонён: файл занимает 64,1 МБ, а файл активности может занимать не больше "
         "64 МБ. Экспортируйте более короткую часть активности или разделите файл и загрузите "
         "эту часть."},
    };
    FieldController& c = openWithMap();
    c.importFromBytes(gpxOf(12), "first.gpx");
    c.persistLocalSession();
    settleWrites();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Set in the session before the import, as the refusal is worded at that moment. The
        // Russian text differs in its decimal comma too, 64,1 for 64.1.
        c.session().scenario.lang = row.lang;
        const FilesState files = filesState();
        const std::string before = c.captureKvtSnapshot().toJson().dump();
        c.importFromBytes(*row.bytes, row.fileName);
        settleWrites();
        EXPECT_EQ(ports.lastToast(), row.message);
        EXPECT_EQ(c.captureKvtSnapshot().toJson().dump(), before);
        EXPECT_TRUE(filesState() == files);
    }
}

// Applies one packed session in three ways: under a known scenario, under an unknown one and
// without its image. Each starts from a fresh unpack of the same bytes, so a change made for one
// case does not reach the next.
TEST_F(SessionImportTest, PackagesApplyWholeOrAsGpsOnly) {
    FieldController& c = openWithMap();
    fillSession(c);
    c.importFromBytes(gpxOf(12), "run.gpx");
    const std::string full = c.packKvtBytes();

    // A package of S02 (known) and one of X9 (unknown: the running scenario stays, the package's
    // progress is taken and saved).
    KvtUnpackResult known = KvtExchange::unpack(full);
    ASSERT_TRUE(known.snapshot.session.scenario);
    endTheScreen();
    FieldController& c2 = openWithMap();
    known.snapshot.session.scenario->id = "S02";
    c2.applyKvtImport(known);
    EXPECT_EQ(ports.lastToast(), "Imported .kvt \u00B7 S02");

    // The toast still names S02: the previous package made it the running scenario, and X9 cannot
    // replace it.
    KvtUnpackResult unknown = KvtExchange::unpack(full);
    unknown.snapshot.session.scenario->id = "X9";
    unknown.snapshot.session.scenario->progress.completedCubes = {"CP01", "CP07"};
    c2.applyKvtImport(unknown);
    EXPECT_EQ(ports.lastToast(), "Imported .kvt \u00B7 S02");
    EXPECT_EQ(c2.session().scenario.scenario->id, "S02");
    // The session and the store differ on purpose. The session drops the package's selected cube,
    // as the running scenario goes on by its own cubes, while the preferences keep the progress
    // exactly as the package brought it.
    const ScenarioProgress taken =
        ScenarioProgressKvt::fromKvt(unknown.snapshot.session.scenario->progress)
            .copyWith({.clearSelectedCube = true});
    EXPECT_EQ(c2.session().scenario.progress, taken);
    EXPECT_EQ(ScenarioPrefs(fake.preferences).loadProgress(),
              ScenarioProgressKvt::fromKvt(unknown.snapshot.session.scenario->progress));

    // Without its image the package brings GPS only.
    KvtUnpackResult gpsOnly = KvtExchange::unpack(full);
    // With no image the pixels have nothing to refer to. What can be told by GPS stays, and the
    // analysis course and both pixel tracks go.
    gpsOnly.imageBytes.reset();
    c2.applyKvtImport(gpsOnly);
    const auto& s = c2.session();
    EXPECT_EQ(ports.lastToast(), "Imported gps-only .kvt (no pixel until georef)");
    EXPECT_EQ(s.scenario.workMode, WorkMode::gpsFact);
    EXPECT_EQ(s.scenario.stage, FieldStage::track);
    EXPECT_FALSE(s.course.course.start->pixel);
    EXPECT_TRUE(s.course.course.start->gps.isPlausible());
    EXPECT_FALSE(s.course.analysisCourse.start);
    EXPECT_FALSE(s.tracks.modeTracks[WorkMode::mapPlan]);
    EXPECT_FALSE(s.tracks.modeTracks[WorkMode::gpsFact]);
    // The map is the one loaded before this import; a package without an image does not take it
    // away.
    EXPECT_TRUE(c2.mapLoaded());
    // Twelve and not the 21 fixes of fillSession(): the GPX import before the packing replaced
    // those.
    EXPECT_EQ(s.tracks.rawGps.size(), 12u);
}

// A package without its map, applied over a loaded map, joins the session on it (whose
// landmarks and the like stay): the two are held to the bounds of one session, as an
// activity import is, and undone whole past them, so that no import makes a session Export
// would refuse.
TEST_F(SessionImportTest, AGpsOnlyPackageOverALoadedMapIsHeldToTheSessionBounds) {
    FieldController& c = openWithMap();
    c.importFromBytes(gpxOf(12), "run.gpx");
    KvtUnpackResult gpsOnly = KvtExchange::unpack(c.packKvtBytes());
    gpsOnly.imageBytes.reset();
    // The longest track a session may hold, of fixes as a receiver reports them.
    std::vector<TrackPoint>& fixes = gpsOnly.snapshot.session.rawGpsPoints;
    ASSERT_FALSE(fixes.empty());
    // A copy and not a reference: the resize may move the list, and the loop overwrites its first
    // element at once.
    const TrackPoint first = fixes.front();
    fixes.resize(KvtSessionLimits::kMaxTrackPoints);
    for (std::size_t i = 0; i < fixes.size(); ++i) {
        // The small uneven step gives each coordinate many decimals, so the fixes take about as
        // much text as real ones. With round numbers the session could stay under the bound and
        // the test would prove nothing.
        const double step = static_cast<double>(i) * 1.234567e-7;
        fixes[i] = TrackPoint{first.lat + step, first.lon - step,
                              first.t + std::chrono::seconds(static_cast<long long>(i)),
                              GpsTrustLevel::ok, 3.0 + static_cast<double>(i % 97) / 8.0};
    }
    const std::uint64_t packageBytes = measureKvtSessionText(gpsOnly.snapshot).bytes;
    // The package has to fit by itself, or its own size would explain the refusal instead of the
    // sum with the landmarks on the map.
    ASSERT_LE(packageBytes, KvtSessionLimits::kMaxSessionBytes) << "the package alone fits";
    // The session on the map: as many landmarks as it may hold, each with the longest hint, which
    // a package without a map leaves in place.
    std::vector<LandmarkAnchor> landmarks;
    for (int id = 1; id <= static_cast<int>(KvtSessionLimits::kMaxLandmarks); ++id) {
        LandmarkAnchor l(id, kImportTruth.pixelToGps({400, 100}), {400, 100}, fake.clock.nowUtc(),
                         LandmarkUsage::inTransform,
                         {.trustLevel = GpsTrustLevel::ok, .sequence = id});
        // The hints supply the rest of the size: each is as long as a text may be, and they stay
        // in the session because the import leaves the landmarks in place.
        l.hintText = std::string(KvtSessionLimits::kMaxTextBytes, 'h');
        landmarks.push_back(std::move(l));
    }
    c.session().georef.landmarks = landmarks;
    // Saved before the state is taken, so the files already hold the landmarks and a write by the
    // refused import would show as a change.
    c.persistLocalSession();
    settleWrites();
    // Guards the fixture itself: if the limits change so that the package and the hints fit
    // together, the test stops here rather than failing at the refusal.
    ASSERT_GT(packageBytes + KvtSessionLimits::kMaxLandmarks * KvtSessionLimits::kMaxTextBytes,
              KvtSessionLimits::kMaxSessionBytes)
        << "the fixture no longer passes the bound";

    const FilesState files = filesState();
    const std::vector<TrackPoint> fixesBefore = c.session().tracks.rawGps;
    const FieldStage stageBefore = c.session().scenario.stage;
    // The refusal reaches the caller as an exception and the user as a toast, and both are
    // checked. The session is measured as joined, so the fixes already taken have to be put back.
    EXPECT_THROW(c.applyKvtImport(gpsOnly), ImportRefusedError);
    settleWrites();
    const std::string said = ports.lastToast();
    EXPECT_TRUE(said.starts_with("Import refused: the session would take ")) << said;
    EXPECT_TRUE(
        said.ends_with(", and one session holds at most 64 MB. Import the package at the "
                       "hub to open it as a session of its own."))
        << said;
    EXPECT_TRUE(c.session().tracks.rawGps == fixesBefore) << "the track was not put back";
    EXPECT_EQ(c.session().georef.landmarks.size(), landmarks.size());
    EXPECT_EQ(c.session().scenario.stage, stageBefore);
    EXPECT_TRUE(filesState() == files);

    // Without the landmarks the two fit, and the package is taken.
    c.session().georef.landmarks.clear();
    c.applyKvtImport(gpsOnly);
    EXPECT_EQ(ports.lastToast(), "Imported gps-only .kvt (no pixel until georef)");
    EXPECT_EQ(c.session().tracks.rawGps.size(), KvtSessionLimits::kMaxTrackPoints);
    EXPECT_TRUE(c.mapLoaded());
}

// A package without its map over a loaded map takes the start, the finish and the controls off
// it: the anchors they were go, and the georeference is settled at the import as a reopen would
// settle it, its declination kept while the anchors that stay still make a transform. What is
// saved then reads back as the screen showed it, and a reopen changes nothing of it.
TEST_F(SessionImportTest, AGpsOnlyPackageOverALoadedMapIsSavedAsShownAndReopensUnchanged) {
    // The session as saved and as shown: what rests on the course and its anchors.
    struct Georeferenced {
        std::optional<GeoreferenceActiveSet> activeSet;
        std::optional<double> declination;
        std::vector<LandmarkAnchor> landmarks;
        std::vector<GeorefChangeEvent> events;
        Json course;
        bool operator==(const Georeferenced&) const = default;
    };
    // Used both for the snapshot captured from the screen and for the one read from the file, so
    // the two are reduced in the same way before they are compared.
    const auto ofSnapshot = [](const KvtSnapshot& k) {
        Json json = k.toJson();
        return Georeferenced{k.session.georeferenceActiveSet, k.session.magneticNorthDeltaDeg,
                             k.session.landmarks, k.session.georefEvents,
                             Json{json["start"], json["finish"], json["controls"], json["modes"]}};
    };
    // Reads the file anew at each call, so it must come after the screen has ended and its last
    // save is done.
    const auto savedNow = [&] {
        return ofSnapshot(KvtSnapshot::fromJson(parseJson(sessionJson())));
    };
    struct Case {
        const char* name;
        // Landmarks of the map's session beside L7 of the fixture.
        std::vector<LandmarkAnchor> more;
        std::vector<std::string> keysAfter;
        std::optional<double> declinationAfter;
        std::optional<int> anchorsAfter;
    };
    // Both cases begin with the active anchors S, F and L7. In the first only L7 is left, one
    // anchor makes no transform, and the declination goes with it. In the second L8 stands beside
    // L7, so two anchors still fit and -3.25 is kept.
    const Case cases[] = {
        {"one landmark stays: no transform", {}, {"L7"}, std::nullopt, std::nullopt},
        {"two landmarks stay: a transform of two",
         {LandmarkAnchor(8, GpsPoint{59.931, 30.312}, Pixel{150, 790}, fake.clock.nowUtc(),
                         LandmarkUsage::inTransform,
                         {.trustLevel = GpsTrustLevel::ok, .sequence = 2})},
         {"L7", "L8"},
         -3.25,
         2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        renewPorts();
        Json json = parseJson(*readFileBytes(std::filesystem::path(KORVALT_TESTDATA_DIR) / "kvt" /
                                             "session_snapshot_full.json"));
        // The fixture file is given a scenario this catalogue knows, so that the reopen below
        // finds the same one.
        json["scenario"]["id"] = "S01";
        for (const LandmarkAnchor& l : k.more) {
            json["landmarks"].push_back(l.toJson());
        }
        const KvtSnapshot full = KvtSnapshot::fromJson(json);
        FieldController& c = open({.scenarioId = "S01"});
        settleWrites();
        c.importFromBytes(KvtExchange::pack(std::string("\x89PNG map"), full), "a.kvt");
        settleWrites();
        ASSERT_TRUE(c.mapLoaded());
        ASSERT_TRUE(c.session().georef.activeSet);
        // L8 is not active here even in the second case: the set is the one the package carried.
        // It joins only when the next import settles the anchors anew.
        ASSERT_EQ(c.session().georef.activeSet->activeKeys,
                  (std::vector<std::string>{"S", "F", "L7"}));
        ASSERT_EQ(c.session().tracks.magneticNorthDeltaDeg, -3.25);
        ASSERT_EQ(c.georefFitAnchorCount(), 3);

        // The account's download of the same session without its map, over the loaded one.
        c.importFromBytes(KvtExchange::pack(std::nullopt, full), "b.kvt");
        settleWrites();
        ASSERT_EQ(ports.lastToast(), "Imported gps-only .kvt (no pixel until georef)");
        ASSERT_TRUE(c.mapLoaded());
        // The start itself is kept with its GPS position; only its place on the map is gone.
        ASSERT_FALSE(c.session().course.course.start->pixel);
        const FieldSession& s = c.session();
        ASSERT_TRUE(s.georef.activeSet);
        EXPECT_EQ(s.georef.activeSet->activeKeys, k.keysAfter)
            << "the start and the finish are no anchors without their pixels";
        EXPECT_EQ(s.tracks.magneticNorthDeltaDeg, k.declinationAfter);
        EXPECT_EQ(c.georefFitAnchorCount(), k.anchorsAfter);
        // Captured while the screen is still up, because the comparison is between what it showed
        // and what its end left in the file.
        const Georeferenced shown = ofSnapshot(c.captureKvtSnapshot());
        endTheScreen();
        const Georeferenced left = savedNow();
        EXPECT_TRUE(left == shown) << "what was saved is not what the screen showed";

        FieldController& reopened = open({.scenarioId = "S01", .resume = true});
        settleWrites();
        // The toast about the course comes after the one about the restore, so the latter is
        // looked for second from the end.
        ASSERT_GE(ports.toasts.size(), 2u);
        ASSERT_EQ(ports.toasts[ports.toasts.size() - 2], "Session restored");
        // The start and the finish, on no map now, are told as held by GPS.
        EXPECT_EQ(ports.lastToast(),
                  k.anchorsAfter ? "The course held by GPS (start, finish) is not shown on the map "
                                   "yet: Sync px places it on the map."
                                 : "The course held by GPS (start, finish) waits for the map's "
                                   "georeference and is not shown yet. Once the map is "
                                   "georeferenced, Sync px places it on the map.");
        EXPECT_TRUE(ofSnapshot(reopened.captureKvtSnapshot()) == shown)
            << "the reopen shows another session";
        EXPECT_EQ(reopened.georefFitAnchorCount(), k.anchorsAfter);
        endTheScreen();
        const Georeferenced again = savedNow();
        // The parts are compared singly before the whole, so a failure names what changed before
        // the last check reports that something did.
        EXPECT_EQ(again.activeSet, left.activeSet);
        EXPECT_EQ(again.declination, left.declination);
        EXPECT_TRUE(again == left) << "the reopen rewrote the saved session";
    }
}

// Loads one map after another over a filled session: first one that is accepted, then sides at and
// past the limit, then files too large to read. The refusals must leave the map of the last
// accepted load.
TEST_F(SessionImportTest, ANewMapClearsTheCourseButKeepsTheTrack) {
    FieldController& c = openWithMap();
    fillSession(c);
    c.importFromBytes(gpxOf(12), "run.gpx");
    // Moved away from 1 so that the check below shows the new map setting it back.
    c.session().map.zoom = 3;
    ports.toasts.clear();
    // The size the fake decoder will report for the next picture. The tip is then expected at its
    // middle, (400, 300).
    fake.images.setSize(800, 600);
    c.onFile();
    ASSERT_EQ(fake.fileDialogs.requests().back().source, ImageSource::gallery);
    fake.fileDialogs.answerPick(
        FilePick::picked({writeImageFile("new map"), "map.png", "new map"}));
    settleWrites();
    const auto& s = c.session();
    EXPECT_EQ(ports.lastToast(), "Map loaded from file");
    EXPECT_FALSE(s.course.course.start);
    EXPECT_FALSE(s.georef.transform);
    EXPECT_TRUE(s.georef.landmarks.empty());
    EXPECT_EQ(s.tracks.rawGps.size(), 12u);
    EXPECT_EQ(s.map.tip, (Pixel{400, 300}));
    EXPECT_EQ(s.map.zoom, 1.0);
    EXPECT_EQ(s.scenario.stage, FieldStage::map);
    ASSERT_TRUE(s.scenario.progress);
    EXPECT_TRUE(s.scenario.progress->completedCubes.contains("CP01"));

    // Too large a side: refused, nothing changes.
    const std::string session = c.captureKvtSnapshot().toJson().dump();
    // Only the width is too large, so the bound applies to each side and not to the area: 20000 by
    // 10 has fewer pixels than the 800 by 600 map just taken.
    fake.images.setSize(20000, 10);
    c.onFile();
    fake.fileDialogs.answerPick(FilePick::picked({writeImageFile("huge"), "huge.png", "huge"}));
    settleWrites();
    EXPECT_EQ(ports.lastToast(),
              std::string("Map not loaded: huge.png: ") + kMapImageTooLargeMessage);
    EXPECT_EQ(s.map.imageWidthPx, 800);
    EXPECT_EQ(c.captureKvtSnapshot().toJson().dump(), session);

    // 16384 px is the most a side may have.
    for (const auto& [width, height, loads] :
         {std::tuple{16385, 10, false}, std::tuple{10, 16385, false},
          std::tuple{16384, 16384, true}}) {
        SCOPED_TRACE(::testing::Message() << width << " x " << height);
        fake.images.setSize(width, height);
        c.onFile();
        fake.fileDialogs.answerPick(FilePick::picked({writeImageFile("edge"), "edge.png", "edge"}));
        settleWrites();
        EXPECT_EQ(ports.lastToast(),
                  loads ? std::string("Map loaded from file")
                        : std::string("Map not loaded: edge.png: ") + kMapImageTooLargeMessage);
        EXPECT_EQ(s.map.imageWidthPx, loads ? width : 800);
    }

    // A file over 512 MiB is refused by the dialog, and one over the 256 MiB a package carries as
    // its map by the map loading, by its size before a byte of it is read, in the screen's
    // language and in megabytes, each told with the bound of a map, never the dialog's: whether
    // the dialog hands over the file unread with its size or only its path, which the map
    // loading measures.
    const std::filesystem::path huge = writeImageFile("x").parent_path() / "huge map.png";
    elsewhere([&] { writeFileAtomically(huge, "x"); });
    std::filesystem::resize_file(huge, kMaxPickedFileBytes + 1);  // sparse: no disk is used
    // At 300 MiB it lies between the two bounds: the dialog takes it, being under 512, and the map
    // loading must refuse it, being over 256.
    const std::filesystem::path scan = huge.parent_path() / "scan.png";
    elsewhere([&] { writeFileAtomically(scan, "x"); });
    std::filesystem::resize_file(scan, std::uintmax_t{300} << 20);
    // Taken before the rows, so that an equal count afterwards shows that none of the refused
    // files reached the decoder.
    const int decodes = fake.images.calls();
    const struct {
        const char* name;
        HelpLang lang;
        // The picks cover the ways a file can come from the dialog: refused there, handed over
        // unread with its size, or given as a path with empty bytes that the loading has to
        // measure itself.
        FilePick pick;
        const char* message;
    } rows[] = {
        {"dialog en", HelpLang::en, readPickedFile(huge),
         "Map not loaded: huge map.png takes 512.1 MB, more than the 256 MB a map may take."},
        {"dialog ru", HelpLang::ru, statPickedFile(huge),
         "Карта не загружена: huge map.png занимает 512,1 МБ, а карта может занимать не больше "
         "256 МБ."},
        {"loading en", HelpLang::en, FilePick::picked({huge, "map.png", ""}),
         "Map not loaded: map.png takes 512.1 MB, more than the 256 MB a map may take."},
        {"loading ru", HelpLang::ru, FilePick::picked({huge, "map.png", ""}),
         "Карта не загружена: map.png занимает 512,1 МБ, а карта может занимать не больше 256 МБ."},
        {"picked unread en", HelpLang::en, statPickedFile(scan),
         "Map not loaded: scan.png takes 300 MB, more than the 256 MB a map may take."},
        {"picked unread ru", HelpLang::ru, statPickedFile(scan),
         "Карта не загружена: scan.png занимает 300 МБ, а карта может занимать не больше 256 МБ."},
        {"path only en", HelpLang::en, FilePick::picked({scan, "scan.png", ""}),
         "Map not loaded: scan.png takes 300 MB, more than the 256 MB a map may take."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        c.session().scenario.lang = row.lang;
        c.onFile();
        fake.fileDialogs.answerPick(row.pick);
        settleWrites();
        EXPECT_EQ(ports.lastToast(), row.message);
    }
    EXPECT_EQ(fake.images.calls(), decodes);
    // The width of the last map that loaded, the 16384 square, so the refusals left it in place.
    EXPECT_EQ(s.map.imageWidthPx, 16384);
    std::filesystem::remove(huge);
    std::filesystem::remove(scan);
}

TEST_F(SessionImportTest, CatalogueDownloadsLandInTheTemporaryFolderUnderAPlainName) {
    // Only the last part of the name is kept, with both kinds of slash taken as separators, and
    // awkward characters become underscores: a\b:c?.png gives b_c_.png. A name with nothing usable
    // in it falls back to a fixed one, so the file stays inside the temporary folder.
    const struct {
        const char* in;
        const char* out;
    } names[] = {{"../../evil map.jpg", "kvt_evil_map.jpg"},
                 {"", "kvt_skarbo_map.jpg"},
                 {"..", "kvt_skarbo_map.jpg"},
                 {"a\\b:c?.png", "kvt_b_c_.png"}};
    for (const auto& row : names) {
        EXPECT_EQ(skarboTempFileName(row.in), row.out) << row.in;
    }
    // The four characters are the "kvt_" prefix, which is added on top of the limit for the name
    // itself.
    EXPECT_EQ(skarboTempFileName(std::string(300, 'a')).size(), 4u + kMaxSkarboFileNameChars);

    FieldController& c = openWithMap();
    fillSession(c);
    // The screen's own server client already holds one transport; the catalogue opens its own.
    const std::size_t transportsBefore = fake.screenTransports.size();
    c.onSkarbo();
    EXPECT_EQ(ports.lastToast(), "skarbo: checking access\u2026");
    ASSERT_EQ(fake.screenTransports.size(), transportsBefore + 1);
    // Held by reference because the later calls of onSkarbo() go through this same transport.
    FakeHttpTransport& site = *fake.screenTransports.back();
    site.deliverAll();  // the home page answers
    ASSERT_EQ(ports.skarboAnswers.size(), 1u);
    // A download that is no picture: refused naming it, nothing written, the course kept.
    const std::string mapBefore = *readFileBytes(LocalSessionStore(fake.folders).mapImageFile());
    // The bytes are left unset, so the decoding refuses the picture; that must happen before the
    // temporary file is written or the course is cleared.
    SkarboDownload broken;
    broken.fileName = "broken.jpg";
    ports.skarboAnswers.back()(broken);
    settleWrites();
    EXPECT_EQ(ports.lastToast(), "skarbo: broken.jpg: The image is empty");
    EXPECT_FALSE(fileExists(fake.folders.temporary() / "kvt_broken.jpg"));
    EXPECT_TRUE(c.session().course.course.start);
    EXPECT_EQ(readFileBytes(LocalSessionStore(fake.folders).mapImageFile()), mapBefore);

    c.onSkarbo();
    site.deliverAll();
    ASSERT_EQ(ports.skarboAnswers.size(), 2u);
    SkarboDownload download;
    download.bytes = "downloaded map";
    download.fileName = "../../evil map.jpg";
    download.entry.name = "Park";
    ports.skarboAnswers.back()(download);
    settleWrites();
    const auto file = fake.folders.temporary() / "kvt_evil_map.jpg";
    EXPECT_EQ(readFileBytes(file), "downloaded map");
    EXPECT_EQ(ports.lastToast(), "Map from skarbo: Park");
    EXPECT_FALSE(c.session().course.course.start);

    // Two failures are queued, so a second request within the same check would fail as well. The
    // catalogue must then not open, which the unchanged count of two answers shows.
    const HttpTransportError down(HttpTransportError::Kind::network, "unreachable");
    site.enqueue(down);
    site.enqueue(down);
    c.onSkarbo();
    site.deliverAll();
    EXPECT_EQ(ports.lastToast(), "skarbo unavailable (no network or site down)");
    EXPECT_EQ(ports.skarboAnswers.size(), 2u);
}

}  // namespace
}  // namespace korvalt::field_test
