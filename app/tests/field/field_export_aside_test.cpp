#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "app/services/account/auth_session_store.h"
#include "app/services/account/lk_autosave_prefs.h"
#include "app/tests/field/field_fixture.h"
#include "base/atomic_file_writer.h"
#include "base/iso8601.h"
#include "base/json.h"
#include "core/kvt/kvt_exchange.h"
#include "core/kvt/kvt_session_limits.h"

// A package of the session is made away from the window's thread behind the busy cover: the
// export, the server sheet's upload and the autosave. The session's long lists are copied a
// slice a covered turn first, so a change meanwhile is taken whole, and the package is made by
// the last work aside; only then does the Save dialog open or the upload start.

namespace korvalt::field_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const FixedOffsetZone kAsideUtc(0s);

class FieldExportAsideTest : public FieldFixture {
  protected:
    FieldExportAsideTest() {
        putStandardCatalogue();
        fake.clock.setNow(parseIsoInstant("2026-03-05T07:08:09Z", kAsideUtc));
    }

    // A map and `fixes` fixes on the GPS-fact track stage: more than one slice of the copy.
    FieldController& openLong(std::size_t fixes = 150'000) {
        FieldController& c = open({.scenarioId = "S01"});
        c.setBackgroundFile(writeImageFile());
        runFrames();
        std::vector<TrackPoint>& track = c.session().tracks.rawGps;
        for (std::size_t i = 0; i < fixes; ++i) {
            TrackPoint fix;
            fix.lat = 59.9 + 1e-6 * double(i);
            fix.lon = 30.3;
            fix.t = fake.clock.nowUtc() + std::chrono::seconds(i);
            track.push_back(fix);
        }
        c.session().scenario.stage = FieldStage::track;
        c.session().scenario.workMode = WorkMode::gpsFact;
        return c;
    }

    void signIn(bool autosave) {
        AuthSessionStore(fake.preferences, fake.secrets).save("dev-1", "a@b.c", "r1", "t1");
        LkAutosavePrefs::setEnabled(fake.preferences, autosave);
    }

    // Runs the held works one at a time; each must hold the input. Returns how many ran.
    int runCovered() {
        int ran = 0;
        while (!ports.held.empty()) {
            FakeFieldPorts::HeldWork w = std::move(ports.held.front());
            ports.held.pop_front();
            EXPECT_TRUE(w.covered) << "work " << ran << " of the package left the input live";
            ports.runOne(std::move(w));
            ++ran;
        }
        return ran;
    }

    static KvtSnapshot unpackFile(const fs::path& file) {
        return KvtExchange::unpack(readFileBytes(file).value_or(""), kAsideUtc).snapshot;
    }
};

// The tap only raises the cover; the copy goes a slice a covered turn and a fix changed between
// the slices is in the package, which the last work makes before the dialog opens. A change once
// the dialog is open does not reach the file.
TEST_F(FieldExportAsideTest, TheExportIsMadeAsideAndHoldsTheSessionAsTakenBeforeTheDialog) {
    FieldController& c = openLong();
    ports.holdAside = true;
    c.onExportKvt(false);
    ASSERT_EQ(ports.held.size(), 1u);
    EXPECT_TRUE(ports.held.front().covered);
    EXPECT_TRUE(fake.fileDialogs.requests().empty()) << "the dialog came before the package";

    // The cover's turn, then the first slice.
    for (int turn = 0; turn < 2; ++turn) {
        ASSERT_EQ(ports.held.size(), 1u);
        FakeFieldPorts::HeldWork w = std::move(ports.held.front());
        ports.held.pop_front();
        w.work();
        w.done();
    }
    c.session().tracks.rawGps.front().lat = 10.0;
    static_cast<MapPointerHost&>(c).changed();
    EXPECT_GE(runCovered(), 1);
    ASSERT_EQ(fake.fileDialogs.requests().size(), 1u);
    EXPECT_EQ(fake.fileDialogs.requests()[0].suggestedName, "korvalt_2026-03-05T07-08-09.kvt");

    c.session().tracks.rawGps.back().lat = 11.0;
    const fs::path out = fake.folders.documents() / "exports" / "aside.kvt";
    ASSERT_TRUE(fake.fileDialogs.answerPath(out));
    EXPECT_EQ(ports.lastToast(), "Exported " + out.string());
    const KvtSnapshot exported = unpackFile(out);
    ASSERT_EQ(exported.session.rawGpsPoints.size(), 150'000u);
    EXPECT_EQ(exported.session.rawGpsPoints.front().lat, 10.0);
    EXPECT_EQ(exported.session.rawGpsPoints.back().lat, 59.9 + 1e-6 * 149'999);
    EXPECT_TRUE(ports.held.empty());
}

// A package that cannot be made is told once the work aside is done, and nothing is asked.
TEST_F(FieldExportAsideTest, APackageRefusedAsideIsToldWithoutADialog) {
    FieldController& c = openLong(3);
    const LandmarkAnchor landmark(1, GpsPoint{60.0, 30.0}, Pixel{10.0, 20.0}, fake.clock.nowUtc(),
                                  LandmarkUsage::validation);
    c.session().georef.landmarks.assign(KvtSessionLimits::kMaxLandmarks + 1, landmark);
    ports.holdAside = true;
    c.onExportKvt(false);
    EXPECT_FALSE(ports.lastToast().starts_with("Export: ")) << "refused before the work aside";
    runCovered();
    EXPECT_EQ(ports.lastToast(),
              "Export: session.json for .kvt holds too many landmarks: more than " +
                  std::to_string(KvtSessionLimits::kMaxLandmarks) + " at \"landmarks\"");
    EXPECT_TRUE(fake.fileDialogs.requests().empty());
}

// The server sheet's upload waits for its package as the export does.
TEST_F(FieldExportAsideTest, TheUploadIsSentOnlyOnceItsPackageIsMadeAside) {
    signIn(false);
    FieldController& c = openLong(30'000);
    FakeHttpTransport& server = *fake.screenTransports.back();
    server.enqueueJson(201, R"({"id": "p1", "title": "S01", "createdAt": "2026-03-05T07:08:10Z"})");
    ports.holdAside = true;
    c.uploadKvtToLk();
    EXPECT_TRUE(server.requests().empty()) << "sent before the package was made";
    EXPECT_GE(runCovered(), 2);
    server.deliverAll();
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(ports.lastToast(), "Uploaded to LK (semi): S01");
}

// Exit's autosave makes its package aside; the screen closed before it is made still uploads
// the session and ends the log once, as a close without Exit does.
TEST_F(FieldExportAsideTest, ClosingTheScreenWhileExitsPackageIsMadeStillUploadsIt) {
    signIn(true);
    FieldController& c = openLong(3);
    fake.runHttp.enqueueJson(201, R"({"id": "pkg-5", "createdAt": "2026-03-05T07:08:10Z"})");
    ports.holdAside = true;
    c.onExitField();
    // Held: the autosave's package, after Exit's save.
    ASSERT_FALSE(ports.held.empty());
    controller.reset();
    ports.held.clear();
    fake.runHttp.deliverAll();
    ASSERT_EQ(fake.runHttp.requests().size(), 1u) << "the autosave was lost with the screen";
    const auto archived = archivedLogs();
    ASSERT_EQ(archived.size(), 1u);
    EXPECT_EQ(archived[0].lkPackageId, "pkg-5");
}

// How the user leaves while Export makes its package: Exit leaves for the hub; the window's
// close saves as Exit does and leaves the screen where it is, for the window to go.
struct LeaveDuringExport {
    const char* name;
    bool leave;
    int pops;
};

class ExportGivenUpTest : public FieldExportAsideTest,
                          public ::testing::WithParamInterface<LeaveDuringExport> {};

// Asked while the package is made, the leave gives the export up: the pack stops at its next
// step instead of making the whole package, no Save dialog comes, and the leave goes on as it
// was asked once the work has ended.
TEST_P(ExportGivenUpTest, ThePackStopsAtItsNextStepAndTheLeaveGoesOnAsAsked) {
    FieldController& c = openLong(30'000);
    ports.holdAside = true;
    c.onExportKvt(false);
    int finished = 0;
    std::optional<bool> settled;
    std::size_t stepsBefore = 0;
    ports.onStepAside = [&](int) {
        if (stepsBefore == 0) {
            stepsBefore = ports.stepsAside.size();
            // As the window's thread asks it while the pack runs aside.
            c.onExitField(
                GetParam().leave, [&] { ++finished; }, [&](bool leaving) { settled = leaving; });
            EXPECT_TRUE(c.closeHeld()) << "the window could go before the export's work ended";
        }
    };
    runCovered();
    ASSERT_GT(stepsBefore, 0u) << "the pack told no step";
    // Given up at its first step, it stops before its last (none ahead).
    EXPECT_GT(ports.stepsAside.back(), 0)
        << "the package was made whole after the export was given up: "
        << ports.stepsAside.size() - stepsBefore << " steps told after";
    EXPECT_TRUE(fake.fileDialogs.requests().empty()) << "a Save dialog came after the user left";
    EXPECT_NE(std::find(ports.toasts.begin(), ports.toasts.end(), "Export cancelled"),
              ports.toasts.end());
    EXPECT_EQ(settled, true);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(ports.pops, GetParam().pops)
        << (GetParam().leave ? "Exit did not leave" : "the close left the window that is closing");
    EXPECT_FALSE(c.closeHeld());
    const std::optional<std::string> saved = sessionText();
    ASSERT_TRUE(saved);
    EXPECT_EQ(Json::parse(*saved)["rawGpsPoints"].size(), 30'000u);
}

INSTANTIATE_TEST_SUITE_P(Ways, ExportGivenUpTest,
                         ::testing::Values(LeaveDuringExport{"exit", true, 1},
                                           LeaveDuringExport{"close", false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvalt::field_test
