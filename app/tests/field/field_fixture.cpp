/*
 * Builds a field controller over fake services and a fake window, and gives tests the means to
 * feed it and to read back what it stored. The small JSON helpers nest into scenario routes, which
 * go with the cube specs into the fake assets as a catalogue; opening then constructs the
 * controller on those services, starts it and runs the scheduled frames. The controller works
 * through the fixture's `fake` and `ports`, so it has to end before they do. When the test's
 * thread stands in for the window's, flushes finish elsewhere and their outcome comes back as
 * posted work, so writes are settled before the disk is read.
 */
#include "app/tests/field/field_fixture.h"

#include <exception>
#include <fstream>
#include <thread>

#include "app/scenario/scenario_analytics_catalog.h"
#include "app/scenario/scenario_copy.h"
#include "app/scenario/scenario_registry.h"
#include "app/services/local_session_store.h"
#include "base/atomic_file_writer.h"

namespace korvalt::field_test {

namespace {

// Starts from an explicit array, so no items still give an empty array.
Json list(const std::vector<Json>& items) {
    Json out = Json::array();
    for (const Json& item : items) {
        out.push_back(item);
    }
    return out;
}

// Only the first two letters decide: "CF43" gives "gpsFact", while "CP01" and any unknown prefix
// fall through to "mapPlan".
std::string familyOf(const std::string& id) {
    if (id.starts_with("CF")) {
        return "gpsFact";
    }
    if (id.starts_with("CQ")) {
        return "cognitiveTest";
    }
    if (id.starts_with("CE")) {
        return "playExport";
    }
    return "mapPlan";
}

}  // namespace

Json cube(const std::string& id, bool required) {
    Json node = {{"type", "cube"}, {"cube", id}};
    // The key is written only when it departs from the default, so a plain cube node carries no
    // "required" at all.
    if (!required) {
        node["required"] = false;
    }
    return node;
}

Json sequence(const std::vector<Json>& steps) {
    return {{"type", "sequence"}, {"steps", list(steps)}};
}

Json parallel(const std::vector<Json>& options, bool fork) {
    Json node = {{"type", "parallel"}, {"options", list(options)}};
    if (fork) {
        node["pick"] = "allRemaining";
    }
    return node;
}

Json optional(const Json& child) {
    return {{"type", "optional"}, {"child", child}};
}

// `entryCube` need not occur in `route`: the standard "S04" enters at CP05 while its route offers
// CQ01 and CQ02.
Json scenario(const std::string& id, const Json& route, const std::string& entryCube) {
    return {
        {"id", id},       {"i18nKey", "scenario." + id}, {"os", {"windows"}},
        {"route", route}, {"entryModes", {"mapPlan"}},   {"entryCubes", {{"mapPlan", entryCube}}}};
}

std::vector<CubeSpec> standardCubes() {
    return {
        {.id = "CP01", .stage = "map", .output = "mapImage"},
        {.id = "CP02", .stage = "course", .output = "coursePlan"},
        {.id = "CP05", .stage = "course"},
        {.id = "CP12", .stage = "course", .output = "homeRunSession"},
        {.id = "CF04", .stage = "course", .output = "georefAnchors"},
        {.id = "CF43",
         .stage = "track",
         .output = "screenMapSession",
         .requiresOutputForNext = false},
        {.id = "CQ01", .stage = "quiz", .output = "isomQuiz"},
        {.id = "CQ02", .stage = "grid", .output = "visualMemory"},
        {.id = "CE01", .stage = "play", .os = {"android"}},
        {.id = "CE02", .stage = "play"},
        {.id = "CE04", .stage = "play"},
    };
}

// Becomes part of the gtest test name, which allows no spaces or punctuation; the readable wording
// is left to PrintTo.
std::string testThreadName(const ::testing::TestParamInfo<TestThread>& info) {
    return info.param == TestThread::window ? "OnTheWindowsThread" : "FlushingItsOwn";
}

void PrintTo(TestThread thread, std::ostream* os) {
    *os << (thread == TestThread::window ? "the window's thread" : "a thread flushing its own");
}

FieldFixture::FieldFixture() = default;

FieldFixture::~FieldFixture() {
    // Reset by hand because members are destroyed only after this body: whatever the controller
    // writes or posts as it ends must exist before settleWrites waits for it.
    controller.reset();
    settleWrites();
}

void FieldFixture::runAsTheWindow() {
    // Holding a value here is also the flag that runsAsTheWindow reads, so it is never set without
    // the two port settings below.
    keptOff_.emplace();
    ports.workOnItsOwnThread = true;
    ports.hearsTheLine = true;
}

void FieldFixture::settleWrites() {
    // Delivered work may itself hand over new writes, so waiting and delivering repeat until a
    // round delivers nothing. The wait comes first because finished writes are what post the work.
    do {
        waitForFileWrites();
    } while (ports.deliverPosted() > 0);
}

void FieldFixture::renewPorts() {
    // Assigned in place, so references to `ports` stay valid, but recorded calls, waiting answers
    // and held work are all dropped. The two thread settings fall back to false with the rest and
    // are restored from `keptOff_`.
    ports = FakeFieldPorts{};
    ports.workOnItsOwnThread = runsAsTheWindow();
    ports.hearsTheLine = runsAsTheWindow();
}

void FieldFixture::elsewhere(const std::function<void()>& work) {
    // An exception leaving a std::thread would terminate the whole test program, so it is carried
    // over and rethrown on the caller's thread. `failed` is read only after the join, which makes
    // the unguarded sharing sound.
    std::exception_ptr failed;
    std::thread([&] {
        try {
            work();
        } catch (...) {
            failed = std::current_exception();
        }
    }).join();
    if (failed) {
        std::rethrow_exception(failed);
    }
}

void FieldFixture::putCatalogue(const std::vector<CubeSpec>& cubes,
                                const std::vector<Json>& scenarios) {
    Json cubeList = Json::array();
    Json texts = Json::object();
    for (const CubeSpec& spec : cubes) {
        Json c = {{"id", spec.id}, {"family", familyOf(spec.id)}, {"actions", Json::array()},
                  {"os", spec.os}, {"stage", spec.stage},         {"i18nKey", "cube." + spec.id}};
        // Optional fields are left out rather than written as null.
        if (spec.mode) {
            c["mode"] = *spec.mode;
        }
        if (spec.output) {
            c["output"] = *spec.output;
        }
        if (!spec.requiresOutputForNext) {
            c["requiresOutputForNext"] = false;
        }
        cubeList.push_back(std::move(c));
        // CP01 gets "Title CP01" and "Then CP01", so a test can tell from a shown text which cube
        // it came from.
        texts["cube." + spec.id + ".title"] = "Title " + spec.id;
        texts["cube." + spec.id + ".help.next"] = "Then " + spec.id;
    }
    texts["status.scenarioComplete"] = "Scenario complete";
    texts["log.viewAfterComplete"] = "View log";
    texts["pick.browser.root"] = "First cube";
    texts["pick.browser.next"] = "Next cube";
    texts["pick.parallel.open"] = "Open branches";
    fake.assets.put(std::string(ScenarioRegistry::kCubesAsset), Json{{"cubes", cubeList}}.dump());
    fake.assets.put(std::string(ScenarioRegistry::kScenariosAsset),
                    Json{{"scenarios", list(scenarios)}}.dump());
    fake.assets.put(std::string(ScenarioCopy::assetName(HelpLang::en)), texts.dump());
    // Russian gets the same English texts, so expected strings don't change with the language.
    fake.assets.put(std::string(ScenarioCopy::assetName(HelpLang::ru)), texts.dump());
    // Fixed whatever `scenarios` holds: S01 has a difficulty, S04 has an entry without one, and
    // other ids such as S05 have no entry.
    const Json analytics = {{"scenarios", {{{"id", "S01"}, {"difficulty", 3}}, {{"id", "S04"}}}}};
    fake.assets.put(std::string(ScenarioAnalyticsCatalog::kAsset), analytics.dump());
}

void FieldFixture::putStandardCatalogue() {
    putCatalogue(standardCubes(),
                 {scenario("S01", sequence({cube("CP01"), cube("CP02")})),
                  scenario("S04", parallel({cube("CQ01"), cube("CQ02")}), "CP05"),
                  scenario("S05", parallel({cube("CP02"), cube("CQ01")}, true), "CP02")});
}

FieldController& FieldFixture::open(FieldLaunch launch, std::string_view language) {
    // On a second call the new controller is constructed before the old one is destroyed, so both
    // briefly share `fake` and `ports`. Call endTheScreen first when the old one must be gone.
    controller = std::make_unique<FieldController>(fake.services(), ports, std::move(launch));
    controller->start(language);
    runFrames();
    return *controller;
}

void FieldFixture::runFrames(int rounds) {
    for (int i = 0; i < rounds; ++i) {
        fake.timers.runFrame();
    }
}

FieldController& FieldFixture::openOnTheTrackStage(int fixes, std::string scenarioId,
                                                   std::string_view language) {
    FieldController& c = open({.scenarioId = std::move(scenarioId)}, language);
    for (int i = 0; i < fixes; ++i) {
        TrackPoint fix;
        // Steps of 1e-4 degrees north are about 11 m each: three fixes lie at 60.0, 60.0001 and
        // 60.0002.
        fix.lat = 60.0 + i * 1e-4;
        fix.lon = 30.0;
        fix.t = fake.clock.nowUtc() + std::chrono::seconds(i);
        c.session().tracks.rawGps.push_back(fix);
    }
    // Stage and mode are set straight in the session after start-up, so the route's earlier cubes
    // need not be played.
    c.session().scenario.stage = FieldStage::track;
    c.session().scenario.workMode = WorkMode::gpsFact;
    return c;
}

void FieldFixture::appendFixes(std::vector<TrackPoint>& track, std::size_t count) {
    // Numbering goes on from the present length, so repeated calls make one continuous track:
    // adding 3 fixes to 2 made here gives indexes 2 to 4, at seconds 1'700'000'002 to
    // 1'700'000'004. A step of 1e-6 degrees is about 11 cm.
    const std::size_t from = track.size();
    track.reserve(from + count);
    for (std::size_t i = from; i < from + count; ++i) {
        TrackPoint fix;
        fix.lat = 59.9 + 1e-6 * double(i);
        fix.lon = 30.3;
        fix.t = Instant{} + std::chrono::seconds(1'700'000'000 + i);
        track.push_back(fix);
    }
}

std::filesystem::path FieldFixture::writeImageFile(const std::string& bytes) {
    const std::filesystem::path file = fake.folders.root() / "picked" / "map.png";
    // The picture is another program's file: on disk before the user picks it.
    elsewhere([&] { writeFileAtomically(file, bytes); });
    return file;
}

std::filesystem::path FieldFixture::sessionFile() const {
    return LocalSessionStore(fake.folders).sessionFile();
}

std::optional<std::string> FieldFixture::sessionText() const {
    return readFileBytes(sessionFile());
}

std::vector<ScenarioSessionLog> FieldFixture::archivedLogs() const {
    return fake.sessionLogStore.loadRecent();
}

std::optional<ScenarioSessionLog> FieldFixture::activeLog() const {
    return fake.sessionLogStore.loadActive();
}

// Two fixes from the defaults lie at 60.000000, 30.000000 at 10:00:00 and 60.000100, 30.000100 at
// 10:00:01. The index is written straight into the seconds field, so keep `count` to 60 at most;
// zero gives an empty segment.
std::string gpxOf(int count, double lat0, double lon0) {
    std::string gpx = "<?xml version=\"1.0\"?><gpx version=\"1.1\" creator=\"test\"><trk><trkseg>";
    for (int i = 0; i < count; ++i) {
        char line[200];
        std::snprintf(
            line, sizeof line,
            "<trkpt lat=\"%.6f\" lon=\"%.6f\"><time>2024-05-01T10:00:%02dZ</time></trkpt>",
            lat0 + i * 0.0001, lon0 + i * 0.0001, i);
        gpx += line;
    }
    gpx += "</trkseg></trk></gpx>";
    return gpx;
}

}  // namespace korvalt::field_test
