/*
 * Drives export, upload on request and the autosave through a controller, and judges them by the
 * toasts, by the file or request that leaves and by the archived session log. Nothing finishes by
 * itself: a save dialog waits for answerPath, and a request waits for deliverAll, so a scripted
 * answer is queued first, then the action is run, then the answer delivered. Uploads on request go
 * through the screen's own transport, while the autosave goes through runHttp, which outlives the
 * controller. Destroying the controller is therefore a step of its own, standing for the screen
 * being closed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <vector>

#include "app/services/account/auth_session_store.h"
#include "app/services/account/lk_autosave_prefs.h"
#include "app/services/account/lk_autosave_queue.h"
#include "app/tests/field/field_fixture.h"
#include "base/atomic_file_writer.h"
#include "base/iso8601.h"
#include "core/import/metric_series.h"
#include "core/import/metric_series_bundle.h"
#include "core/kvt/kvt_exchange.h"
#include "core/kvt/kvt_session_limits.h"
#include "core/kvt/zip_archive.h"

namespace korvalt::field_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const FixedOffsetZone kUtc(0s);

// Gives the names in the archive's own order and leaves the entries' contents alone.
std::vector<std::string> zipNames(const std::string& bytes) {
    ZipReader zip(bytes);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < zip.entryCount(); ++i) {
        names.push_back(zip.entry(i).name);
    }
    return names;
}

bool contains(const std::vector<std::string>& list, std::string_view item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Export, the autosave and the log close over a controller whose server client answers from a
// script; the clock stands at 2026-03-05 07:08:09 UTC.
class FieldExportTest : public FieldFixture {
  protected:
    FieldExportTest() {
        putStandardCatalogue();
        fake.clock.setNow(parseIsoInstant("2026-03-05T07:08:09Z", kUtc));
    }

    // The account is stored in both cases; the flag decides the autosave alone. A test with false
    // is thus still signed in and can upload on request.
    void signIn(bool autosave) {
        AuthSessionStore(fake.preferences, fake.secrets).save("dev-1", "a@b.c", "r1", "t1");
        LkAutosavePrefs::setEnabled(fake.preferences, autosave);
    }
    // The newest screen's transport, so it has to be asked for after the controller is opened.
    // Where a test opens one controller after another, each gets its own count of requests.
    FakeHttpTransport& server() { return *fake.screenTransports.back(); }
    fs::path target(const std::string& name) const {
        return fake.folders.documents() / "exports" / name;
    }
    std::vector<const ScenarioLogEvent*> events(ScenarioLogEventKind kind,
                                                std::string_view cube) const {
        std::vector<const ScenarioLogEvent*> out;
        if (const auto log = activeLog()) {
            for (const ScenarioLogEvent& e : log->events) {
                if (e.kind == kind && e.cubeId == cube) {
                    out.push_back(&e);
                }
            }
        }
        return out;
    }
    // A request with no file part and a file part without a name both give an empty string.
    static std::string uploadedName(const HttpRequest& request) {
        for (const HttpFormPart& part : request.parts) {
            if (part.name == "file") {
                return part.fileName.value_or("");
            }
        }
        return {};
    }
    // Absence is nullopt, distinct from a part sent with an empty body; the checks that a field
    // was not sent rely on this.
    static std::optional<std::string> field(const HttpRequest& request, std::string_view name) {
        for (const HttpFormPart& part : request.parts) {
            if (part.name == name) {
                return part.body;
            }
        }
        return std::nullopt;
    }
};

// Each case breaks one condition and meets the other: the first has a map but the wrong stage, the
// second the right stage but a single fix and no map. The two messages differ, so a toast left
// from the first round cannot satisfy the second.
TEST_F(FieldExportTest, ExportIsRefusedOffTheTrackStageAndWithoutData) {
    struct Case {
        const char* name;
        FieldStage stage;
        int fixes;
        bool map;
        const char* message;
    };
    for (const Case& k : {
             Case{"map stage with a map", FieldStage::map, 0, true,
                  "Export only on Track (GPS or Demo)"},
             Case{"track stage, one fix", FieldStage::track, 1, false,
                  "Load a map or record GPS before export"},
         }) {
        SCOPED_TRACE(k.name);
        FieldController& c = openOnTheTrackStage(k.fixes);
        if (k.map) {
            c.setBackgroundFile(writeImageFile());
        }
        // Set after the map is loaded, so the stage of the case is the one in force at the export.
        c.session().scenario.stage = k.stage;
        c.onExportKvt(false);
        EXPECT_EQ(ports.lastToast(), k.message);
        EXPECT_TRUE(fake.fileDialogs.requests().empty());
        controller.reset();
    }
}

TEST_F(FieldExportTest, AGpsOnlySessionIsSavedWithoutAMapImage) {
    // Three fixes are enough to pass the data check without a map, where one fix was refused
    // above.
    FieldController& c = openOnTheTrackStage(3);
    c.onExportKvt(false);
    ASSERT_EQ(fake.fileDialogs.requests().size(), 1u);
    // The name is built from the fixture's clock, with hyphens for the colons of the time:
    // 07:08:09 becomes 07-08-09. The names given to uploads keep the colons.
    EXPECT_EQ(fake.fileDialogs.requests()[0].suggestedName, "korvalt_2026-03-05T07-08-09.kvt");
    // A folder that does not exist yet is made.
    const fs::path to = target("run.kvt");
    ASSERT_TRUE(fake.fileDialogs.answerPath(to));

    const auto bytes = readFileBytes(to);
    ASSERT_TRUE(bytes);
    const auto names = zipNames(*bytes);
    EXPECT_TRUE(contains(names, "session.json"));
    EXPECT_FALSE(contains(names, "map_image.jpg"));
    EXPECT_EQ(ports.lastToast(), "Exported " + to.string());
    // Looked up in the whole list because this toast is not the last one; the "Exported" toast is.
    EXPECT_TRUE(contains(ports.toasts, "Saved " + to.string()));
}

// The account, the autosave and a selected cube are all in place, so what stays empty below is due
// to the cancel and not to a missing condition. The cancel itself is still told by a toast; it is
// the cube that is not reported as complete.
TEST_F(FieldExportTest, CancellingTheDialogReportsNothingAndUploadsNothing) {
    signIn(true);
    FieldController& c = openOnTheTrackStage(3);
    CubeDef ce04;
    ce04.id = "CE04";
    c.session().scenario.selectedCube = ce04;
    c.onExportKvt(true);
    fake.fileDialogs.answerPath(std::nullopt);
    // Run before the counts are read, so that an upload started in spite of the cancel would have
    // had its turn.
    fake.runHttp.deliverAll();
    EXPECT_EQ(ports.lastToast(), "Export cancelled");
    EXPECT_TRUE(events(ScenarioLogEventKind::cubeComplete, "CE04").empty());
    EXPECT_TRUE(fake.runHttp.requests().empty());
    EXPECT_TRUE(ports.sprintOffers.empty());
}

TEST_F(FieldExportTest, TheExportCubeUnderTheHandOffGateIsReportedOnceAndOffersTheFileName) {
    std::vector<CubeSpec> cubes = standardCubes();
    // CA01 is listed for android alone and follows CE04 in a scenario listed for both systems. The
    // gate asserted below rests on this layout.
    cubes.push_back({.id = "CA01", .stage = "map", .os = {"android"}});
    Json handoff = scenario("S09", sequence({cube("CP01"), cube("CE04"), cube("CA01")}));
    handoff["os"] = {"windows", "android"};
    putCatalogue(cubes, {handoff});
    FieldController& c = openOnTheTrackStage(3, "S09");
    const CubeDef* ce04 = c.session().scenario.registry->cube("CE04");
    ASSERT_NE(ce04, nullptr);
    // The cube is taken from the open scenario's registry, so it carries the catalogue's full
    // definition and not just an id.
    c.session().scenario.selectedCube = *ce04;
    // A precondition: should the catalogue stop producing the gate, the test fails here and not at
    // the offer, where the cause would be harder to see.
    ASSERT_TRUE(c.session().scenario.engine->windowsHandoffGateActive(
        *c.session().scenario.scenario, c.buildScenarioContext(), "CE04"));

    c.onExportKvt(true);
    ASSERT_TRUE(fake.fileDialogs.answerPath(target("korvalt_2026-03-05T07-08-09.kvt")));
    EXPECT_EQ(events(ScenarioLogEventKind::cubeComplete, "CE04").size(), 1u);
    ASSERT_EQ(ports.sprintOffers.size(), 1u);
    // The offer refers to the package by its bare file name, without the folder it was saved in.
    EXPECT_EQ(ports.sprintOffers[0].sessionRef, "korvalt_2026-03-05T07-08-09.kvt");
    ASSERT_TRUE(ports.sprintOffers[0].cubeIds);
    EXPECT_EQ(ports.sprintOffers[0].cubeIds->front(), "CE04");
}

TEST_F(FieldExportTest, AnUnwritableTargetLeavesTheOlderFileAsItWas) {
    FieldController& c = openOnTheTrackStage(3);
    const fs::path older = target("old.kvt");
    fs::create_directories(older.parent_path());
    writeFileAtomically(older, "older bytes");
    c.onExportKvt(false);
    // A path through the older file: no folder can be made there, and nothing may touch it.
    fake.fileDialogs.answerPath(older / "new.kvt");
    // Just the prefix is checked; the text after it is printed on failure, so the reason can be
    // read there.
    EXPECT_TRUE(ports.lastToast().starts_with("Export: ")) << ports.lastToast();
    EXPECT_EQ(readFileBytes(older), "older bytes");
    EXPECT_TRUE(ports.sprintOffers.empty());
}

// A session beyond what a package may carry leaves by none of the three ways, each saying why:
// Export and the upload in their own words, the autosave of Exit in the log, with the session
// log closed without a package and nothing sent or queued. At the bound it goes.
TEST_F(FieldExportTest, ASessionBeyondTheLimitsIsNeitherExportedUploadedNorAutosaved) {
    signIn(false);
    FieldController& c = openOnTheTrackStage(3);
    const LandmarkAnchor landmark(1, GpsPoint{60.0, 30.0}, Pixel{10.0, 20.0}, fake.clock.nowUtc(),
                                  LandmarkUsage::validation);
    // The bound is inclusive: a list of exactly kMaxLandmarks is exported, and the single
    // push_back further down is what tips the same session into refusal.
    c.session().georef.landmarks.assign(KvtSessionLimits::kMaxLandmarks, landmark);
    c.onExportKvt(false);
    ASSERT_TRUE(fake.fileDialogs.answerPath(target("at_the_bound.kvt")));
    EXPECT_EQ(ports.lastToast(), "Exported " + target("at_the_bound.kvt").string());

    // The autosave is switched on only now, so that the empty runHttp after Exit comes from the
    // limit and not from the setting.
    signIn(true);
    c.session().georef.landmarks.push_back(landmark);
    // The reason is the same text for the export and the upload; each puts its own prefix before
    // it.
    const std::string why = "session.json for .kvt holds too many landmarks: more than " +
                            std::to_string(KvtSessionLimits::kMaxLandmarks) + " at \"landmarks\"";
    c.onExportKvt(false);
    EXPECT_EQ(ports.lastToast(), "Export: " + why);
    // Still the one request answered above: the refused export opened no second dialog.
    EXPECT_EQ(fake.fileDialogs.requests().size(), 1u);

    c.uploadKvtToLk();
    EXPECT_EQ(ports.lastToast(), "LK upload: " + why);

    c.onExitField();
    fake.runHttp.deliverAll();
    EXPECT_TRUE(server().requests().empty());
    EXPECT_TRUE(fake.runHttp.requests().empty());
    // A queue built afresh over the same folders lists what was stored there, so the controller's
    // own queue need not be reached.
    EXPECT_TRUE(LkAutosaveQueue(fake.folders, fake.clock, fake.random).list().empty());
    const auto archived = archivedLogs();
    ASSERT_EQ(archived.size(), 1u);
    EXPECT_FALSE(archived[0].lkPackageId);
    EXPECT_FALSE(archived[0].lkPending);
}

// A session too large for a package: the upload is refused in the screen's language with the
// sizes in megabytes, and nothing is sent; a download too large for a package is refused so too.
TEST_F(FieldExportTest, SizeRefusalsOfTheServerWaysAreToldInTheScreensLanguage) {
    signIn(false);
    FieldController& c = openOnTheTrackStage(3);
    {
        // As many fixes as a track may hold, at full precision, and a heart-rate channel: each
        // within its bound, together past the bound of the session's text.
        auto& fixes = c.session().tracks.rawGps;
        // A copy, because assign below replaces the elements and a reference to the front one
        // would not survive it.
        const TrackPoint first = fixes.front();
        const std::size_t n = KvtSessionLimits::kMaxTrackPoints;
        fixes.assign(n, first);
        std::vector<double> seconds(n);
        std::vector<double> rate(n);
        for (std::size_t i = 0; i < n; ++i) {
            // Makes each value slightly different and long when written as text: a rate of 120
            // becomes about 120.000000148 at i = 1. Round numbers would take far fewer characters,
            // and the session might then fit.
            const double f = 1.0 + double(i) * 1.234567e-9;
            fixes[i].lat = 59.93 * f;
            fixes[i].lon = 30.31 * f;
            fixes[i].t = first.t + std::chrono::seconds(i);
            fixes[i].trustLevel = GpsTrustLevel::weak;
            fixes[i].accuracyM = 4.5 * f;
            // Seconds from first.t, the bundle's origin, so sample i falls at the time of fix i.
            seconds[i] = double(i);
            rate[i] = 120.0 * f;
        }
        MetricSeriesMap series;
        series.set(MetricChannelId::hr, MetricSeries(std::move(rate), {}));
        c.session().tracks.metricSeries =
            MetricSeriesBundle(first.t, std::move(seconds), std::move(series));
    }
    std::string session = "{}";
    // Spaces after "{}" keep the text valid JSON, so the size, one byte over the bound, is the
    // only ground for refusal.
    session.resize(KvtSessionLimits::kMaxSessionBytes + 1, ' ');
    const ZipEntryToWrite entries[] = {{"session.json", session, 1}};
    const std::string package = writeZipArchive(entries);
    // Swapping with an empty temporary gives the large buffer back, which clear() need not do. The
    // archive is already written by then, and entries is not read again.
    std::string().swap(session);
    // Patterns, because the size depends on how the generated session is written out. Each
    // language has its own decimal mark, a point in English and a comma in Russian.
    const std::regex upload[] = {
        std::regex("Upload refused: the session would take [0-9]+\\.[0-9] MB, more than the 64 MB "
                   "a package can carry\\."),
        std::regex("Отправка отклонена: сессия заняла бы [0-9]+,[0-9] МБ, а пакет вмещает сессию "
                   "не больше 64 МБ\\.")};
    // Exact texts, as the size is known here: one byte over the bound is told as 64.1 MB, so the
    // figure is rounded up and does not read as the limit itself.
    const char* const download[] = {
        "Import refused: the session in the package takes 64.1 MB, more than the 64 MB a package "
        "can carry.",
        "Импорт отклонён: сессия в пакете занимает 64,1 МБ, а пакет вмещает сессию не больше "
        "64 МБ."};
    const HelpLang langs[] = {HelpLang::en, HelpLang::ru};
    // The sheet is opened once, before the language is switched. Its callback must therefore use
    // the language in force when the download arrives, not the one at opening.
    c.onServer();
    ASSERT_EQ(ports.serverSheets.size(), 1u);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        c.session().scenario.lang = langs[i];
        c.uploadKvtToLk();
        server().deliverAll();
        EXPECT_TRUE(std::regex_match(ports.lastToast(), upload[i])) << ports.lastToast();
        EXPECT_TRUE(server().requests().empty());

        ports.serverSheets[0].onDownloaded(package);
        EXPECT_EQ(ports.lastToast(), download[i]);
        // A refused download leaves the oversized track in place, which the second round also
        // needs for its own upload to be refused.
        EXPECT_EQ(c.session().tracks.rawGps.size(), KvtSessionLimits::kMaxTrackPoints);
    }
}

// ---- The log's close -------------------------------------------------------------------------

TEST_F(FieldExportTest, ExitUploadsOnceEndsTheLogWithThePackageAndDisposeAddsNothing) {
    signIn(true);
    FieldController& c = openOnTheTrackStage(3);
    // Read before Exit, while the log is still the active one; afterwards it is found among the
    // archived logs.
    const std::string logId = activeLog().value().id();
    fake.runHttp.enqueueJson(
        201, R"({"id": "pkg-1", "title": "S01", "createdAt": "2026-03-05T07:08:10Z"})");
    c.onExitField();
    fake.runHttp.deliverAll();

    ASSERT_EQ(fake.runHttp.requests().size(), 1u);
    // The autosave's file name starts with the scenario's id, while an upload on request starts
    // with "korvalt".
    EXPECT_EQ(uploadedName(fake.runHttp.requests()[0]), "S01_2026-03-05T07:08:09.kvt");
    EXPECT_EQ(field(fake.runHttp.requests()[0], "sessionLogId"), logId);
    EXPECT_TRUE(contains(ports.toasts, "LK: session saved"));
    EXPECT_EQ(ports.pops, 1);
    auto archived = archivedLogs();
    ASSERT_EQ(archived.size(), 1u);
    EXPECT_EQ(archived[0].lkPackageId, "pkg-1");

    // Closing the screen after a finished Exit must find the log already ended: the counts below
    // stay at one.
    controller.reset();
    EXPECT_EQ(archivedLogs().size(), 1u);
    EXPECT_EQ(fake.runHttp.requests().size(), 1u);
}

TEST_F(FieldExportTest, ExitWithTheAutosaveOffEndsTheLogWithoutAPackage) {
    signIn(false);
    FieldController& c = openOnTheTrackStage(3);
    c.onExitField();
    fake.runHttp.deliverAll();
    EXPECT_TRUE(fake.runHttp.requests().empty());
    auto archived = archivedLogs();
    ASSERT_EQ(archived.size(), 1u);
    EXPECT_FALSE(archived[0].lkPackageId);
    // With the autosave off, Exit says nothing about the server, neither success nor failure.
    for (const std::string& t : ports.toasts) {
        EXPECT_FALSE(t.starts_with("LK")) << t;
    }
}

TEST_F(FieldExportTest, AnOfflineServerQueuesThePackageAndMarksTheLog) {
    signIn(true);
    FieldController& c = openOnTheTrackStage(3);
    // A 503 counts as being offline: the package is kept for later and not reported as refused.
    fake.runHttp.enqueueJson(503, R"({"detail": "down"})");
    c.onExitField();
    fake.runHttp.deliverAll();
    EXPECT_EQ(ports.lastToast(), "LK: offline \u2014 upload queued");
    auto archived = archivedLogs();
    ASSERT_EQ(archived.size(), 1u);
    // The log is archived with a pending mark in place of a package id.
    EXPECT_TRUE(archived[0].lkPending);
    EXPECT_EQ(LkAutosaveQueue(fake.folders, fake.clock, fake.random).list().size(), 1u);
}

TEST_F(FieldExportTest, DisposeWithoutExitEndsTheLogOnceAndUploadsAfterTheScreenHasGone) {
    signIn(true);
    openOnTheTrackStage(3);
    const std::string logId = activeLog().value().id();
    fake.runHttp.enqueueJson(201, R"({"id": "pkg-9", "createdAt": "2026-03-05T07:08:10Z"})");
    // No Exit came first, so the destructor's path has to end the log and start the upload by
    // itself.
    controller.reset();

    // Ended at once, before the server answered.
    auto archived = archivedLogs();
    ASSERT_EQ(archived.size(), 1u);
    EXPECT_FALSE(archived[0].lkPackageId);
    // The upload is held by the background work, not by the controller, which is already gone
    // here.
    EXPECT_EQ(fake.backgroundWork.running(), 1u);

    fake.runHttp.deliverAll();
    EXPECT_EQ(fake.backgroundWork.running(), 0u);
    ASSERT_EQ(fake.runHttp.requests().size(), 1u);
    EXPECT_EQ(field(fake.runHttp.requests()[0], "sessionLogId"), logId);
    // Read again, because the answer changes the stored log and not the list fetched before it.
    archived = archivedLogs();
    ASSERT_EQ(archived.size(), 1u);
    EXPECT_EQ(archived[0].lkPackageId, "pkg-9");
}

// Exit's upload runs on without the screen: closing the window while it waits ends the log at
// once, sends nothing twice, and the answer still marks the archived log.
TEST_F(FieldExportTest, ClosingTheScreenWhileExitWaitsLetsItsUploadFinish) {
    signIn(true);
    FieldController& c = openOnTheTrackStage(3);
    fake.runHttp.enqueueJson(201, R"({"id": "pkg-2", "createdAt": "2026-03-05T07:08:10Z"})");
    c.onExitField();
    // The close has to fall between the send and the answer; delivering earlier would turn this
    // into the finished Exit tested above.
    controller.reset();
    auto archived = archivedLogs();
    ASSERT_EQ(archived.size(), 1u);
    EXPECT_FALSE(archived[0].lkPackageId);
    EXPECT_EQ(fake.backgroundWork.running(), 1u);
    fake.runHttp.deliverAll();
    // One request in total, Exit's own: the close did not start a second upload of the same
    // session.
    EXPECT_EQ(fake.runHttp.requests().size(), 1u);
    EXPECT_EQ(fake.backgroundWork.running(), 0u);
    archived = archivedLogs();
    ASSERT_EQ(archived.size(), 1u);
    EXPECT_EQ(archived[0].lkPackageId, "pkg-2");
}

// ---- Upload and download on request ------------------------------------------------------------

TEST_F(FieldExportTest, TheUploadNamesItsKindByTheLayersAndSendsTheAssignment) {
    signIn(false);
    // Set before the screen opens; the upload below is expected to carry the assignment's id from
    // it.
    fake.assignmentContext.setFromCopy("as-7", std::nullopt, "pkg-0", "task-1");
    FieldController& c = openOnTheTrackStage(3);
    server().enqueueJson(
        201, R"({"id": "p1", "title": "Night run", "createdAt": "2026-03-05T07:08:10Z"})");
    c.uploadKvtToLk();
    server().deliverAll();
    ASSERT_EQ(server().requests().size(), 1u);
    const HttpRequest& sent = server().requests()[0];
    EXPECT_EQ(field(sent, "packageKind"), "semi");
    EXPECT_EQ(field(sent, "assignmentId"), "as-7");
    // An upload on request is not tied to the session log, unlike the autosave, which sends the
    // log's id.
    EXPECT_FALSE(field(sent, "sessionLogId"));
    EXPECT_EQ(uploadedName(sent), "korvalt_2026-03-05T07:08:09.kvt");
    // The title in the toast is the one in the server's answer, not the scenario's name.
    EXPECT_EQ(ports.lastToast(), "Uploaded to LK (semi): Night run");

    // The second upload, on the same screen, meets an expired sign-in and must end in an upload
    // error instead of repeating the earlier success.
    server().enqueueJson(401, R"({"detail": "expired"})");
    c.uploadKvtToLk();
    server().deliverAll();
    EXPECT_TRUE(ports.lastToast().starts_with("LK upload: ")) << ports.lastToast();
}

// A run with every layer (a map, GPS, drawn content and an active georeference) goes up as a
// full run, and says so; a map without them is a semi package (as a GPS-only run is, above).
TEST_F(FieldExportTest, AFullRunIsUploadedAndAnnouncedAsOne) {
    struct Case {
        const char* name;
        bool fullRun;
        std::string kind;
    };
    // The kind is checked twice in each round, in the form field sent and in the toast, so the two
    // cannot drift apart.
    for (const Case& k :
         {Case{"a full run", true, "full_run"}, Case{"a map alone", false, "semi"}}) {
        SCOPED_TRACE(k.name);
        signIn(false);
        FieldController& c = open({.scenarioId = "S01"});
        if (k.fullRun) {
            Json json = Json::parse(
                readFileBytes(fs::path(KORVALT_TESTDATA_DIR) / "kvt" / "session_snapshot_full.json")
                    .value());
            // The stored snapshot is moved to the scenario opened here before it is packed.
            json["scenario"]["id"] = "S01";
            // Set before the import, which loads the package's picture.
            fake.images.setSize(1024, 768);
            c.importFromBytes(KvtExchange::pack("\x89PNG map", KvtSnapshot::fromJson(json)),
                              "run.kvt");
        } else {
            c.setBackgroundFile(writeImageFile());
        }
        // Stops a failed import here; without this it would show up later as a wrong package kind.
        ASSERT_TRUE(c.mapLoaded());
        server().enqueueJson(
            201, R"({"id": "p1", "title": "Night run", "createdAt": "2026-03-05T07:08:10Z"})");
        c.uploadKvtToLk();
        server().deliverAll();
        ASSERT_EQ(server().requests().size(), 1u);
        EXPECT_EQ(field(server().requests()[0], "packageKind"), k.kind);
        EXPECT_EQ(ports.lastToast(), "Uploaded to LK (" + k.kind + "): Night run");
        controller.reset();
    }
}

TEST_F(FieldExportTest, DamagedDownloadLeavesTheSessionAndTheSheetKnowsOfTheMap) {
    FieldController& c = openOnTheTrackStage(3);
    c.setBackgroundFile(writeImageFile());
    c.onServer();
    ASSERT_EQ(ports.serverSheets.size(), 1u);
    ASSERT_TRUE(ports.serverSheets[0].replaceQuestion.has_value());
    // It names the open session: its map at least.
    const std::string& asked = ports.serverSheets[0].replaceQuestion->message;
    EXPECT_TRUE(asked.starts_with("The saved session will be replaced:\n")) << asked;
    // The leading newline requires the map to start a line of its own in the list, so the word
    // elsewhere in the question would not do.
    EXPECT_NE(asked.find("\nMap "), std::string::npos) << asked;
    const auto file = c.session().map.file;
    // Bytes that are no archive are reported under the "LK download: " prefix, while the size
    // refusal above has its own wording. The map's file is compared with the copy taken just
    // before.
    ports.serverSheets[0].onDownloaded("not a zip");
    EXPECT_TRUE(ports.lastToast().starts_with("LK download: ")) << ports.lastToast();
    EXPECT_EQ(c.session().map.file, file);
}

}  // namespace
}  // namespace korvalt::field_test
