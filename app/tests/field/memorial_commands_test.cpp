/*
 * Drives the memorial commands of a field controller from the user's side and checks what they
 * show, store and send. A test queues server replies, calls a command, lets the transport deliver,
 * and then answers the prompt through the callback that the fake ports recorded. Results are read
 * from the toasts, the session and the files in the fake folders. The order matters: a picker that
 * needs the merged catalogue exists only after delivery, and the latest prompt or answer is the
 * last in its list. The second fixture adds a course with a start and a control whose marks can be
 * bound to places.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "app/services/account/auth_session_store.h"
#include "app/services/memorial_store.h"
#include "app/tests/field/field_fixture.h"
#include "base/atomic_file_writer.h"
#include "base/errors.h"
#include "base/iso8601.h"
#include "core/kvt/zip_archive.h"

namespace korvalt::field_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const FixedOffsetZone kMemorialUtc(0s);

Json place(const std::string& id, const std::string& name, double lat = 60.0, double lon = 30.0) {
    return {{"id", id}, {"name", name}, {"lat", lat}, {"lon", lon}};
}

// The memorial commands over a signed-in controller whose server answers from a script, with a
// 640 × 480 map loaded and the clock at 2026-03-05 07:08:09 UTC.
class MemorialCommandsTest : public FieldFixture {
  protected:
    // The standard catalogue, the clock and the saved sign-in are in place before `open`, so the
    // controller starts with them. The transport is taken last, when the controller's own is at
    // the end of the list.
    MemorialCommandsTest() {
        putStandardCatalogue();
        fake.clock.setNow(parseIsoInstant("2026-03-05T07:08:09Z", kMemorialUtc));
        AuthSessionStore(fake.preferences, fake.secrets).save("dev-1", "a@b.c", "r1", "t1");
        c = &open({.scenarioId = "S01"});
        c->setBackgroundFile(writeImageFile());
        c->setStageSize({640, 480});
        server = fake.screenTransports.back();
    }

    // Writes the whole catalogue file, so a second call replaces the places of the first.
    void putLocalPlaces(const std::vector<Json>& items) {
        Json list = Json::array();
        for (const Json& item : items) {
            list.push_back(item);
        }
        const fs::path folder = fake.folders.documents() / "korvalt" / "memorials";
        fs::create_directories(folder);
        writeFileAtomically(folder / "catalog.json",
                            Json({{"version", 1}, {"items", list}}).dump());
    }
    // Queues one reply and sends nothing; a later catalogue request takes it when the transport
    // delivers.
    void serverLists(const std::vector<Json>& items) {
        Json list = Json::array();
        for (const Json& item : items) {
            list.push_back(item);
        }
        server->enqueueJson(200, Json({{"items", list}}).dump());
    }
    // The caller queues the server's reply first. The callback writes to a local by reference, so
    // delivery has to happen before this returns. If the callback never runs, the check fails but
    // the names are simply empty, and the test goes on without reading an absent value.
    std::vector<std::string> mergedNames() {
        std::optional<std::vector<MemorialPlace>> got;
        c->loadMemorialCatalogMerged([&](std::vector<MemorialPlace> places) { got = places; });
        server->deliverAll();
        EXPECT_TRUE(got);
        std::vector<std::string> names;
        for (const MemorialPlace& p : got.value_or(std::vector<MemorialPlace>{})) {
            names.push_back(p.name);
        }
        return names;
    }
    static std::optional<std::string> field(const HttpRequest& request, std::string_view name) {
        for (const HttpFormPart& part : request.parts) {
            if (part.name == name) {
                return part.body;
            }
        }
        return std::nullopt;
    }
    MemorialPlace placeOf(const Json& json) { return MemorialPlace::fromJson(json, fake.clock); }

    FieldController* c = nullptr;
    FakeHttpTransport* server = nullptr;
};

TEST_F(MemorialCommandsTest, TheCatalogueTakesTheServersOrderAndTheLocalData) {
    // "b" is on both sides: it keeps the place the server gave it but shows the local name. "c" is
    // known only locally and goes to the end.
    putLocalPlaces({place("b", "B local"), place("c", "C")});
    serverLists({place("a", "A"), place("b", "B server")});
    EXPECT_EQ(mergedNames(), (std::vector<std::string>{"A", "B local", "C"}));

    const std::size_t messages = ports.toasts.size();
    // A failed request falls back to the local places and raises no toast.
    server->enqueueJson(500, R"({"detail": "boom"})");
    EXPECT_EQ(mergedNames(), (std::vector<std::string>{"B local", "C"}));
    EXPECT_EQ(ports.toasts.size(), messages);
}

TEST_F(MemorialCommandsTest, AnOverlapAsksBeforeOverwriting) {
    putLocalPlaces({place("h1", "Hill")});
    // The server answers 409 with the place already there. Its id, h0, differs from the h1 being
    // saved, so the clash is one of position and not of identity.
    const Json overlap = {{"detail", {{"overlap", place("h0", "Hill")}}}};
    struct Case {
        const char* name;
        bool overwrite;
        std::optional<int> secondStatus;
        std::size_t requests;
        std::optional<std::string> message;
    };
    for (const Case& k : {
             Case{"cancel", false, std::nullopt, 1, std::nullopt},
             Case{"overwrite", true, 200, 2, "Overwritten on server"},
             Case{"overwrite fails", true, 500, 2, "500: server down"},
         }) {
        SCOPED_TRACE(k.name);
        ports.toasts.clear();
        ports.confirms.clear();
        // The transport keeps the requests of earlier rows, so each row counts from here. A cancel
        // makes one request in all, which also shows that this picker opens without asking the
        // server for its list.
        const std::size_t before = server->requests().size();
        c->onCf41SaveServer();
        ASSERT_EQ(ports.memorialPickers.back().title, "Save to server");
        // The reply is queued before the picker is answered, because the answer is what sends the
        // save.
        server->enqueueJson(409, overlap.dump());
        ports.memorialAnswers.back()(placeOf(place("h1", "Hill")));
        server->deliverAll();
        ASSERT_EQ(ports.confirms.size(), 1u);
        EXPECT_EQ(ports.confirms[0].title, "GPS overlap");
        EXPECT_EQ(ports.confirms[0].text, "Already have \u00ABHill\u00BB. Overwrite?");
        if (k.secondStatus == 200) {
            server->enqueueJson(200, place("h1", "Hill").dump());
        } else if (k.secondStatus) {
            server->enqueueJson(*k.secondStatus, "server down");
        }
        ports.confirmAnswers.back()(k.overwrite);
        server->deliverAll();
        ASSERT_EQ(server->requests().size() - before, k.requests);
        if (k.requests == 2) {
            // Consent is carried by this form field on the second request; without it the server
            // would have no sign that the overlap was accepted.
            EXPECT_EQ(field(server->requests().back(), "overwriteIfOverlap"), "true");
        }
        EXPECT_EQ(k.message ? ports.lastToast() : std::string(), k.message.value_or(""));
    }
}

TEST_F(MemorialCommandsTest, AnEmptyCatalogueExportsAnEmptyPackIntoDownloads) {
    c->onCf41Export();
    // The name holds the clock's time in UTC, with the colons of the time written as dashes.
    const std::string name = "memorials_2026-03-05T07-08-09.000Z.kvt";
    fs::path written;
    // The whole fake root is searched by file name, so the test does not depend on where the
    // downloads folder lies. The toast must then give the full path of the file found.
    for (const auto& entry : fs::recursive_directory_iterator(fake.folders.root())) {
        if (entry.path().filename() == name) {
            written = entry.path();
        }
    }
    ASSERT_FALSE(written.empty()) << ports.lastToast();
    EXPECT_EQ(ports.lastToast(), "Exported: " + written.string());
    const auto bytes = readFileBytes(written);
    ASSERT_TRUE(bytes);
    ZipReader zip(*bytes);
    EXPECT_GE(zip.entryCount(), 1u);
}

TEST_F(MemorialCommandsTest, RadiusTakesPlainDecimalsWithinItsLimits) {
    struct Case {
        std::optional<std::string> typed;
        double radius;
        std::optional<std::string> message;
    };
    const double start = c->session().memorials.radiusM;
    // The value is held between 50 and 50000, and the toast rounds it to whole metres while the
    // session keeps the fraction: 1234.6 is shown as 1235. A comma, an exponent, a word such as
    // "nan", empty text and a cancel all leave the radius alone without a toast.
    for (const Case& k : {
             Case{"750", 750, "Radius 750 m"},
             Case{"20", 50, "Radius 50 m"},
             Case{"60000", 50000, "Radius 50000 m"},
             Case{"1234.6", 1234.6, "Radius 1235 m"},
             Case{"1,5", start, std::nullopt},
             Case{"", start, std::nullopt},
             Case{"nan", start, std::nullopt},
             Case{"inf", start, std::nullopt},
             Case{"1e3", start, std::nullopt},
             Case{std::nullopt, start, std::nullopt},
         }) {
        SCOPED_TRACE(k.typed.value_or("(cancel)"));
        // Only the session is reset, not the preferences. The prompt still offers 3000 in the
        // second row, when the preferences hold 750, so its initial text comes from the session.
        c->session().memorials.radiusM = start;
        ports.toasts.clear();
        c->onCf41Radius();
        EXPECT_EQ(ports.numberPrompts.back().title, "Others radius (m)");
        EXPECT_EQ(ports.numberPrompts.back().initial, "3000");
        ports.numberAnswers.back()(k.typed);
        EXPECT_DOUBLE_EQ(c->session().memorials.radiusM, k.radius);
        EXPECT_EQ(ports.lastToast(), k.message.value_or(""));
        if (k.message) {
            EXPECT_DOUBLE_EQ(loadMemorialRadiusM(fake.preferences), k.radius);
        }
    }
}

TEST_F(MemorialCommandsTest, APhotoFromTheCameraBecomesTheDraftsPhoto) {
    c->onCf41Photo();
    ASSERT_EQ(fake.fileDialogs.requests().back().source, ImageSource::camera);
    fake.fileDialogs.answerPick(FilePick::failed("Image too large"));
    EXPECT_EQ(ports.lastToast(), "Image too large");

    c->onCf41Photo();
    // No draft has to exist beforehand: the picked photo's bytes end up in one that the command
    // provides.
    fake.fileDialogs.answerPick(FilePick::picked({"/tmp/p.jpg", "p.jpg", "jpeg bytes"}));
    ASSERT_TRUE(c->session().memorials.draft);
    EXPECT_EQ(c->session().memorials.draft->photoBytes, "jpeg bytes");
    EXPECT_EQ(ports.lastToast(), "Photo attached");
}

// A photo over the bound of a picked file is told in the screen's language and in megabytes,
// and the draft gets no photo.
TEST_F(MemorialCommandsTest, APhotoTooLargeToOpenIsRefusedInTheScreensLanguage) {
    const struct {
        HelpLang lang;
        const char* message;
    } rows[] = {
        {HelpLang::en,
         "File not opened: photo.jpg takes 600 MB, more than the 512 MB a file may take."},
        {HelpLang::ru,
         "Файл не открыт: photo.jpg занимает 600 МБ, а открыть можно не больше 512 МБ."},
    };
    for (const auto& row : rows) {
        c->session().scenario.lang = row.lang;
        c->onCf41Photo();
        // The error's own text is English and worded differently from both toasts, so the message
        // has to be built from the file name and the two sizes. 600 << 20 bytes is shown as 600
        // MB.
        fake.fileDialogs.answerPick(FilePick::refusedForSize(
            {"/tmp/photo.jpg", "photo.jpg", {}},
            SizeBoundError("photo.jpg is larger than 512 MB and cannot be opened", kPickedFilePart,
                           std::uint64_t{600} << 20, kMaxPickedFileBytes)));
        EXPECT_EQ(ports.lastToast(), row.message);
        // Either no draft or a draft without a photo is accepted here.
        EXPECT_FALSE(c->session().memorials.draft && c->session().memorials.draft->photoBytes);
    }
}

// ---- CF42 and CP17 -----------------------------------------------------------------------------

TEST_F(MemorialCommandsTest, TheSamePlacePickedTwiceIsAppendedTwice) {
    putLocalPlaces({place("h", "Hill")});
    // The waypoint id is "mem-" and the place's id, so two picks of one place give equal ids. An
    // id therefore does not single out a waypoint within a track, and binding has to tell copies
    // apart by index.
    for (int i = 0; i < 2; ++i) {
        c->cf42PickMemorialWaypoint();
        server->deliverAll();
        ports.memorialAnswers.back()(placeOf(place("h", "Hill")));
    }
    const auto& waypoints = c->session().memorials.trackWaypoints;
    ASSERT_EQ(waypoints.size(), 2u);
    EXPECT_EQ(waypoints[0].id, "mem-h");
    EXPECT_EQ(waypoints[1].id, "mem-h");
    EXPECT_EQ(waypoints[1].name, "Hill");
}

TEST_F(MemorialCommandsTest, TrackSavesAreCheckedAndTheirFailuresShown) {
    auto& s = c->session();
    TrackPoint fix;
    fix.lat = 60;
    fix.lon = 30;
    // Two waypoints are enough, but a single recorded fix makes no line, so the save is refused
    // with a reason code in the toast.
    s.tracks.rawGps = {fix};
    s.memorials.trackWaypoints = {
        MemorialTrackStore::waypointFromMemorialCopy({60, 30}, "mem-a", "A", "a"),
        MemorialTrackStore::waypointFromMemorialCopy({60.01, 30}, "mem-b", "B", "b")};
    c->cf42Save();
    EXPECT_EQ(ports.lastToast(), "Save: track_too_short");

    // A second fix 0.01 degrees further north, about 1.1 km, makes the track long enough. The next
    // failure then comes from the server and not from the check.
    fix.lat = 60.01;
    s.tracks.rawGps.push_back(fix);
    server->enqueueJson(500, R"({"message": "down"})");
    c->cf42SaveServer();
    server->deliverAll();
    EXPECT_TRUE(ports.lastToast().starts_with("Server: ")) << ports.lastToast();

    c->cf42Export();
    ASSERT_EQ(fake.fileDialogs.requests().back().suggestedName, "Memorial_track.kvt");
    const fs::path to = fake.folders.documents() / "Memorial_track.kvt";
    // Answering the dialog with a path is what writes the file, so it can be read straight
    // afterwards.
    fake.fileDialogs.answerPath(to);
    const auto bytes = readFileBytes(to);
    ASSERT_TRUE(bytes);
    ZipReader zip(*bytes);
    ASSERT_EQ(zip.entryCount(), 1u);
    EXPECT_EQ(zip.entry(0).name, "track.json");
}

TEST_F(MemorialCommandsTest, Cp17BindsWaypointsAndProjectsTheTrack) {
    MemorialTrackStore store(fake.folders, fake.clock, fake.random);
    MemorialTrack loop = store.newDraft(
        {{{60.0, 30.0}, std::nullopt, std::nullopt},
         {{60.001, 30.0}, std::nullopt, std::nullopt},
         {{60.002, 30.0}, std::nullopt, std::nullopt}},
        {MemorialTrackStore::waypointFromMemorialCopy({60.0, 30.0}, "w1", "One", "a"),
         MemorialTrackStore::waypointFromMemorialCopy({60.001, 30.0}, "w2", "Two", "b"),
         MemorialTrackStore::waypointFromMemorialCopy({60.002, 30.0}, "w3", "Three", "c")});
    loop.title = "Loop";
    // The saved track is taken back, so that the server's copy below has the same content and
    // identity as the one on disk.
    loop = store.save(loop);
    // The server's copy of the same track is not offered twice; an unreadable entry is passed.
    server->enqueueJson(200, Json({{"items", {{{"payload", loop.toJson()}}, {{"id", 5}}}}}).dump());
    c->cp17PickTrack();
    server->deliverAll();
    ASSERT_EQ(ports.optionLists.size(), 1u);
    EXPECT_EQ(ports.optionLists[0].title, "Memorial track");
    EXPECT_EQ(ports.optionLists[0].options, std::vector<std::string>{"Loop \u00B7 3 wp"});
    ports.optionAnswers.back()(0);
    auto& m = c->session().memorials;
    // The choice of a track selects its first waypoint, so the first bind needs no WP step.
    EXPECT_EQ(m.cp17Waypoint, 0u);

    // WP goes round to the first.
    for (std::size_t expected : {1u, 2u, 0u}) {
        c->cp17SelectNextWp();
        EXPECT_EQ(m.cp17Waypoint, expected);
    }

    c->session().map.tip = Pixel{100, 400};
    c->cp17BindAtTip();
    // One bind fixes a position but neither scale nor direction, so there is no overlay yet.
    EXPECT_FALSE(m.overlay);
    EXPECT_EQ(ports.lastToast(), "Bind 1/3");

    c->cp17SelectNextWp();
    c->session().map.tip = Pixel{100, 300};
    c->cp17BindAtTip();
    ASSERT_TRUE(m.overlay);
    ASSERT_EQ(m.overlay->size(), 3u);
    // The two binds put 0.001 degrees of latitude at 100 pixels, with north upwards: 60.0 lies at
    // y 400 and 60.001 at y 300. The track's points are projected through that fit, also the
    // third, which has no bind.
    EXPECT_NEAR((*m.overlay)[0].y, 400, 1e-6);
    EXPECT_NEAR((*m.overlay)[1].y, 300, 1e-6);

    // Binding w2 again keeps one bind for it, at the newer pixel.
    c->session().map.tip = Pixel{100, 200};
    // Binding does not move the selection, so w2 is still the current waypoint here. The count in
    // the toast stays at 2.
    c->cp17BindAtTip();
    ASSERT_EQ(m.binds.size(), 2u);
    EXPECT_EQ(m.binds.back().waypointId, "w2");
    EXPECT_EQ(m.binds.back().pixel, (Pixel{100, 200}));
    EXPECT_EQ(ports.lastToast(), "Bind 2/3");

    // Picking a track again starts its binding afresh, at its first waypoint.
    server->enqueueJson(200, R"({"items": []})");
    c->cp17PickTrack();
    server->deliverAll();
    ASSERT_EQ(ports.optionLists.size(), 2u);
    ports.optionAnswers.back()(0);
    EXPECT_TRUE(m.binds.empty());
    EXPECT_FALSE(m.overlay);
    EXPECT_EQ(m.cp17Waypoint, 0u);
}

// A track built in CF42 with one place picked twice holds two waypoints with one id. WP steps on
// by place to the waypoints after them, each copy takes a bind of its own, and the copies bound
// to the same map point leave the track to the next place bound.
TEST_F(MemorialCommandsTest, Cp17BindsATrackThatPassesAPlaceTwice) {
    MemorialTrackStore store(fake.folders, fake.clock, fake.random);
    // The track has four points but three waypoints, and the first two waypoints share id, name
    // and position. Point and waypoint indices therefore do not match from the third on.
    MemorialTrack loop = store.newDraft(
        {{{60.0, 30.0}, std::nullopt, std::nullopt},
         {{60.001, 30.0}, std::nullopt, std::nullopt},
         {{60.0, 30.0}, std::nullopt, std::nullopt},
         {{60.002, 30.0}, std::nullopt, std::nullopt}},
        {MemorialTrackStore::waypointFromMemorialCopy({60.0, 30.0}, "mem-a", "Oak", "a"),
         MemorialTrackStore::waypointFromMemorialCopy({60.0, 30.0}, "mem-a", "Oak", "a"),
         MemorialTrackStore::waypointFromMemorialCopy({60.002, 30.0}, "mem-b", "Spring", "b")});
    store.save(loop);
    server->enqueueJson(200, R"({"items": []})");
    c->cp17PickTrack();
    server->deliverAll();
    ports.optionAnswers.back()(0);
    auto& m = c->session().memorials;

    for (std::size_t expected : {1u, 2u, 0u}) {
        c->cp17SelectNextWp();
        EXPECT_EQ(m.cp17Waypoint, expected);
    }
    c->session().map.tip = Pixel{100, 400};
    c->cp17BindAtTip();
    c->cp17SelectNextWp();
    // The tip has not moved, so both copies are bound at (100, 400). They count as two binds but
    // give the fit a single place, and no scale can be drawn from that.
    c->cp17BindAtTip();
    EXPECT_EQ(ports.lastToast(), "Bind 2/3");
    EXPECT_FALSE(m.overlay) << "both binds lie on one place";
    // Binding the second copy again replaces its own bind, not the first copy's.
    c->cp17BindAtTip();
    ASSERT_EQ(m.binds.size(), 2u);
    EXPECT_EQ(m.binds[0].waypointIndex, 0u);
    EXPECT_EQ(m.binds[1].waypointIndex, 1u);

    c->cp17SelectNextWp();
    c->session().map.tip = Pixel{100, 200};
    c->cp17BindAtTip();
    EXPECT_EQ(ports.lastToast(), "Bind 3/3");
    // The third bind adds a second distinct place: 60.0 at y 400 and 60.002 at y 200. The point at
    // 60.001 has no waypoint and falls halfway between, at y 300.
    ASSERT_TRUE(m.overlay);
    ASSERT_EQ(m.overlay->size(), 4u);
    EXPECT_NEAR((*m.overlay)[0].y, 400, 1e-6);
    EXPECT_NEAR((*m.overlay)[1].y, 300, 1e-6);
    EXPECT_NEAR((*m.overlay)[3].y, 200, 1e-6);
}

// ---- CP13 and the fit mode ---------------------------------------------------------------------

class Cp13BindTest : public MemorialCommandsTest {
  protected:
    // The start and the control are first placed through CP02 in the map plan mode. Only then is
    // the cube switched to CP13, under which the same commands bind the mark at the tip instead of
    // placing one. With the switch made first there would be no marks to bind.
    Cp13BindTest() {
        c->session().scenario.workMode = WorkMode::mapPlan;
        c->session().scenario.selectedCube = *c->session().scenario.registry->cube("CP02");
        c->session().map.tip = Pixel{100, 100};
        c->onStart();
        c->session().map.tip = Pixel{500, 100};
        c->onControl();
        CubeDef cp13;
        cp13.id = "CP13";
        c->session().scenario.selectedCube = cp13;
    }
    // Binds the mark under `tip` to "Hill".
    void bind(const std::function<void(FieldController&)>& command, Pixel tip) {
        c->session().map.tip = tip;
        command(*c);
        serverLists({});
        server->deliverAll();
        ASSERT_FALSE(ports.memorialAnswers.empty());
        ports.memorialAnswers.back()(placeOf(place("hill", "Hill", 61.5, 31.5)));
        ports.memorialAnswers.clear();
    }
    // Searches from the newest event back, so after several binds it gives the latest one. The
    // result is empty when there is no log or no such event with a detail.
    std::optional<Json> lastAnchorDetail() const {
        const auto log = activeLog();
        if (!log) {
            return std::nullopt;
        }
        for (auto e = log->events.rbegin(); e != log->events.rend(); ++e) {
            if (e->actionKey == "deferredGpsAnchor" && e->detail) {
                return Json::parse(*e->detail);
            }
        }
        return std::nullopt;
    }
};

TEST_F(Cp13BindTest, TheStartTakesThePlacesPositionAsATrustedAnchor) {
    putLocalPlaces({place("hill", "Hill", 61.5, 31.5)});
    bind([](FieldController& f) { f.onStart(); }, Pixel{100, 100});
    EXPECT_EQ(ports.memorialPickers.back().title, "Anchor for S");
    const auto& start = c->session().course.course.start;
    ASSERT_TRUE(start);
    EXPECT_EQ(start->gps, (GpsPoint{61.5, 31.5}));
    EXPECT_TRUE(start->gpsFixedFromGpsMode);
    EXPECT_EQ(start->gpsTrustLevel, GpsTrustLevel::ok);
    EXPECT_EQ(ports.lastToast(), "GPS S \u2190 Hill");
    const auto detail = lastAnchorDetail();
    ASSERT_TRUE(detail);
    std::vector<std::string> keys;
    // The keys are compared in the order they were written, which is not alphabetical, so the
    // order of the fields in the log is part of what is checked.
    for (const auto& [key, value] : detail->items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"memorialId", "kind", "pixel", "gps", "name"}));

    bind([](FieldController& f) { f.onControl(); }, Pixel{500, 100});
    const auto control = lastAnchorDetail();
    ASSERT_TRUE(control);
    // The log counts controls from 0 while the toast counts from 1, so index 0 is shown as KP1.
    // The default of -1 makes a missing key fail.
    EXPECT_EQ(control->value("controlIndex", -1), 0);
    EXPECT_EQ(ports.lastToast(), "GPS KP1 \u2190 Hill");
}

TEST_F(Cp13BindTest, BindingTheFinishAddsTheMissingFinishControl) {
    putLocalPlaces({place("hill", "Hill", 61.5, 31.5)});
    // The finish is put into the course alone, leaving the analysis course without a finish
    // control. The bind has to add that control, at the end and marked as the finish.
    MapEntity finish;
    finish.pixel = Pixel{300, 300};
    c->session().course.course.finish = finish;
    const std::size_t before = c->session().course.analysisCourse.controls.size();
    bind([](FieldController& f) { f.onFinish(); }, Pixel{300, 300});
    const auto& controls = c->session().course.analysisCourse.controls;
    ASSERT_EQ(controls.size(), before + 1);
    EXPECT_TRUE(controls.back().isFinish);
    EXPECT_EQ(controls.back().lpPercent, 0);
}

TEST_F(Cp13BindTest, MissingTipOrCatalogueEndsTheCommand) {
    // The tip is checked before the catalogue is asked for: this part queues no reply and delivers
    // nothing, yet the toast is already there.
    c->session().map.tip.reset();
    c->onStart();
    EXPECT_EQ(ports.lastToast(), "Need map with arrow");

    c->session().map.tip = Pixel{100, 100};
    c->onStart();
    serverLists({});
    server->deliverAll();
    EXPECT_EQ(ports.lastToast(), "No memorials (create via CF41)");
    EXPECT_TRUE(ports.memorialPickers.empty());
}

TEST_F(Cp13BindTest, FitModeChoices) {
    auto& show = c->session().show;
    c->onGpsFitAction();
    EXPECT_TRUE(show.gpsFitMode);
    ports.fitAnswers.back()(GpsFitChoice::autofit);
    EXPECT_TRUE(show.gpsFitMode);
    // Autofit locks each point of the ordered course, and the mode stays on for further changes.
    EXPECT_EQ(show.gpsFitOverlay.locks.size(),
              c->session().course.analysisCourse.orderedPixels().size());

    c->onGpsFitAction();  // on → off at once, no sheet
    EXPECT_FALSE(show.gpsFitMode);
    c->onGpsFitAction();
    // Leaving through the sheet turns the mode off but keeps the overlay that autofit made.
    ports.fitAnswers.back()(GpsFitChoice::exitFit);
    EXPECT_FALSE(show.gpsFitMode);
    EXPECT_FALSE(show.gpsFitOverlay.isIdentity());

    c->onGpsFitAction();
    // Closing the sheet without a choice leaves the mode on, since it was already entered when the
    // sheet opened.
    ports.fitAnswers.back()(std::nullopt);
    EXPECT_TRUE(show.gpsFitMode);
    // The mode is on here, so the first press only turns it off; the second enters it again and
    // opens the sheet that the reset answers.
    c->onGpsFitAction();
    c->onGpsFitAction();
    ports.fitAnswers.back()(GpsFitChoice::reset);
    EXPECT_FALSE(show.gpsFitMode);
    EXPECT_TRUE(show.gpsFitOverlay.isIdentity());
}

}  // namespace
}  // namespace korvalt::field_test
