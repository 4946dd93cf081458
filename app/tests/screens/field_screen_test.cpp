#include "app/screens/field/field_screen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <QBuffer>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include "app/main/main_window.h"
#include "app/scenario/home_run_session.h"
#include "app/screens/field/field_frame_widgets.h"
#include "app/screens/field/map_stage_widget.h"
#include "app/services/fake_app_services.h"
#include "app/services/local_session_store.h"
#include "app/services/qt/qt_image_decoder.h"
#include "app/tests/screens/shipped_field_window.h"
#include "app/tests/support/aside_gates.h"
#include "app/tests/support/ui_test_harness.h"
#include "app/views/message_bar.h"
#include "app/views/overlay_host.h"
#include "base/atomic_file_set.h"
#include "base/atomic_file_writer.h"
#include "base/iso8601.h"
#include "base/json.h"
#include "core/geo/map_pan.h"
#include "core/kvt/kvt_exchange.h"

namespace korvalt {
namespace {

using namespace std::chrono_literals;

// The field screen in the real window, over the shipped catalogue and texts, fake time and
// temporary folders; images decode through Qt so a loaded map is drawn.
class FieldScreenTest : public ::testing::Test {
  protected:
    FieldScreenTest() {
        screen_test::putShippedScenarioFiles(fake_.assets);
        services_ = std::make_unique<AppServices>(
            screen_test::withImageDecoder(fake_.services(), decoder_));
        window_ = std::make_unique<MainWindow>(*services_);
        window_->resize(1280, 800);
        window_->show();
        ui_test::settle();
    }

    FieldScreen* push(FieldLaunch launch) {
        auto* screen = new FieldScreen(*services_, std::move(launch));
        window_->pushScreen(screen);
        frames();
        return screen;
    }

    // Lets the window paint and the frame callbacks of the fake timers run.
    void frames() {
        for (int i = 0; i < 4; ++i) {
            ui_test::settle();
            fake_.timers.runFrame();
        }
        ui_test::settle();
    }

    std::filesystem::path mapPicture() {
        QImage image(640, 400, QImage::Format_RGB32);
        image.fill(QColor(0xF4, 0xEE, 0xD8));
        QPainter p(&image);
        p.setPen(QPen(QColor(0x8B, 0x5A, 0x2B), 3));
        for (int i = 0; i < 8; ++i) {
            p.drawEllipse(QPointF(320, 200), 30.0 + 22 * i, 18.0 + 14 * i);
        }
        p.fillRect(QRect(40, 40, 120, 70), QColor(0xFF, 0xE0, 0x80));
        p.end();
        const std::filesystem::path file = fake_.folders.root() / "picked" / "map.png";
        std::filesystem::create_directories(file.parent_path());
        image.save(QString::fromStdString(file.string()));
        return file;
    }

    MessageBar& messages() { return window_->screens().messages(); }
    OverlayHost& overlays() { return window_->screens().overlays(); }

    FakeAppServices fake_;
    QtImageDecoder decoder_;
    std::unique_ptr<AppServices> services_;
    std::unique_ptr<MainWindow> window_;
};

TEST_F(FieldScreenTest, StartsOnTheStackWithTheHintAndTheFooter) {
    FieldScreen* screen = push({.scenarioId = "S01"});
    EXPECT_EQ(window_->currentScreen(), screen);
    FieldController& c = screen->controller();
    ASSERT_TRUE(c.session().scenario.selectedCube);
    EXPECT_EQ(c.session().scenario.selectedCube->id, "CP01");
    auto* hint = ui_test::findByName<QLabel>(screen, QStringLiteral("emptyStageHint"));
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->text(), QStringLiteral("Map \u2192 File or skarbo to load a map"));
    auto* footer =
        ui_test::findByName<ScenarioFooterBar>(screen, QStringLiteral("scenarioFooterBar"));
    ASSERT_NE(footer, nullptr);
    EXPECT_TRUE(footer->isVisible());
    EXPECT_TRUE(footer->text().startsWith(
        QString::fromStdString(c.session().scenario.copy->scenarioTitle("cube.CP01"))));
    ui_test::screenshot(window_.get(), QStringLiteral("field_frame"));

    c.session().scenario.stage = FieldStage::track;
    c.session().scenario.selectedCube.reset();
    static_cast<FieldPorts&>(*screen).changed();
    ui_test::settle();
    EXPECT_EQ(hint->text(), QStringLiteral("Track without a map: Import. Then Map."));
    EXPECT_FALSE(footer->isVisible());
    ui_test::screenshot(window_.get(), QStringLiteral("field_hint_track"));
}

// The map stage is given its chrome before it is first shown (a map loaded under the busy
// cover): its footer and playback bar still stand along its bottom when it shows.
TEST_F(FieldScreenTest, TheMapStagesChromeSetWhileHiddenStandsInPlaceWhenItShows) {
    FieldScreen* screen = push({.scenarioId = "S01"});
    auto* stage = ui_test::findByName<MapStageWidget>(screen, QStringLiteral("mapStage"));
    ASSERT_NE(stage, nullptr);
    ASSERT_FALSE(stage->isVisible()) << "no map yet: the stage is not shown";
    MapStageChrome chrome;
    chrome.footer = QStringLiteral("Set the course");
    chrome.playback = PlaybackBar{10, 60};
    stage->setChrome(chrome);
    stage->show();
    ui_test::settle();
    auto* footer =
        ui_test::findByName<ScenarioFooterBar>(stage, QStringLiteral("mapStageFooterBar"));
    ASSERT_NE(footer, nullptr);
    ASSERT_TRUE(footer->isVisible());
    EXPECT_EQ(footer->geometry(),
              QRect(0, stage->height() - footer->height(), stage->width(), footer->height()))
        << "the footer stands where it was left while the stage was hidden";
    const QWidget* bar = ui_test::findByName<QWidget>(stage, QStringLiteral("playBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_LT(bar->geometry().bottom(), footer->geometry().top())
        << "the playback bar does not stand over the map, clear of the footer";
}

TEST_F(FieldScreenTest, ASecondMessageReplacesTheFirstAndGoesAfterFourSeconds) {
    FieldScreen* screen = push({.scenarioId = "S01"});
    screen->controller().toast("First message");
    screen->controller().toast("Second message");
    ui_test::settle();
    EXPECT_EQ(messages().message(), QStringLiteral("Second message"));
    ui_test::screenshot(window_.get(), QStringLiteral("field_message"));
    fake_.timers.advance(4s);
    ui_test::settle();
    EXPECT_EQ(messages().message(), QString());
}

TEST_F(FieldScreenTest, ACompletedRouteShowsItsDialogUntilOk) {
    FieldScreen* screen = push({.scenarioId = "S01"});
    FieldController& c = screen->controller();
    c.setBackgroundFile(mapPicture());
    frames();
    ScenarioProgress done = ScenarioProgress::fresh("S01");
    for (const char* id : {"CP01", "CP02", "CP04", "CP06", "CP07"}) {
        done.completedCubes.insert(id);
    }
    done.showUsed = true;
    c.session().scenario.progress = done;
    c.refreshScenarioUi();
    frames();

    ASSERT_EQ(overlays().count(), 1);
    auto* dialog =
        ui_test::findByName<QWidget>(window_.get(), QStringLiteral("scenarioCompleteDialog"));
    ASSERT_NE(dialog, nullptr);
    auto* title = ui_test::findByName<QLabel>(dialog, QStringLiteral("dialogTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text().toStdString(), (*c.session().scenario.copy)["status.scenarioComplete"]);
    const QImage picture = dialog->grab().toImage();
    EXPECT_EQ(picture.pixelColor(4, picture.height() - 4).rgb(), QColor(0x1E, 0x2A, 0x24).rgb());
    ui_test::screenshot(window_.get(), QStringLiteral("field_complete_dialog"));

    auto* ok = ui_test::findByName<QPushButton>(dialog, QStringLiteral("okButton"));
    ASSERT_NE(ok, nullptr);
    QTest::mouseClick(ok, Qt::LeftButton);
    frames();
    EXPECT_EQ(overlays().count(), 0);
    EXPECT_TRUE(c.session().scenario.progress->completed);
    ui_test::screenshot(window_.get(), QStringLiteral("field_map_play"));
}

TEST_F(FieldScreenTest, ClosingTheWindowWithAMapSavesAndEndsTheLogOnce) {
    FieldScreen* screen = push({.scenarioId = "S01"});
    screen->controller().setBackgroundFile(mapPicture());
    frames();
    const LocalSessionStore store(fake_.folders);
    std::filesystem::remove(store.sessionFile());

    window_->close();
    frames();
    EXPECT_FALSE(window_->isVisible());
    EXPECT_TRUE(std::filesystem::exists(store.sessionFile()));
    window_.reset();  // the screen goes, and disposes
    EXPECT_EQ(fake_.sessionLogStore.loadRecent().size(), 1u);
    EXPECT_FALSE(fake_.sessionLogStore.loadActive());
}

// The window's close button while a package is applied, before its saved set is written: the
// window waits for the set and then for Exit's save, the saved set never mixes the two sessions,
// and the window goes once both are written.
TEST_F(FieldScreenTest, TheCloseButtonDuringAnImportWaitsForItsSetThenExitsSave) {
    FieldScreen* screen = push({.scenarioId = "S01"});
    FieldController& c = screen->controller();
    c.setBackgroundFile(mapPicture());
    frames();
    const LocalSessionStore store(fake_.folders);
    const std::optional<std::string> mapA = readFileBytes(store.mapImageFile());
    const std::optional<std::string> sessionA = readFileBytes(store.sessionFile());
    ASSERT_TRUE(mapA && sessionA);

    QImage pictureB(800, 500, QImage::Format_RGB32);
    pictureB.fill(QColor(0x30, 0x80, 0x40));
    QByteArray bytesB;
    QBuffer buffer(&bytesB);
    buffer.open(QIODevice::WriteOnly);
    pictureB.save(&buffer, "PNG");
    Json json = Json::parse(readFileBytes(std::filesystem::path(KORVALT_TESTDATA_DIR) / "kvt" /
                                          "session_snapshot_full.json")
                                .value());
    json["scenario"]["id"] = "S01";
    const std::string mapB = bytesB.toStdString();
    std::string packageB = KvtExchange::pack(mapB, KvtSnapshot::fromJson(json));

    test_gates::WriteGate::arm(".session.json.next");
    c.importFromBytes(std::move(packageB), "b.kvt");
    const auto waitFor = [](const std::function<bool()>& done) {
        for (int i = 0; i < 500 && !done(); ++i) {
            QTest::qWait(10);
        }
        return done();
    };
    ASSERT_TRUE(waitFor([] { return test_gates::WriteGate::isHeld(); }))
        << "the package's set was not written aside";
    ASSERT_EQ(c.session().map.imageWidthPx, 800) << "the package was not applied yet";

    // The window manager's close button: a real close event.
    window_->close();
    frames();
    EXPECT_TRUE(window_->isVisible()) << "the window went before the package's set was written";
    EXPECT_TRUE(window_->isClosing());
    EXPECT_TRUE(screen->busy());
    EXPECT_TRUE(readFileBytes(store.mapImageFile()) == mapA) << "the map changed before its set";
    EXPECT_TRUE(readFileBytes(store.sessionFile()) == sessionA)
        << "a session was written over the old map before the package's set";
    ui_test::screenshot(window_.get(), QStringLiteral("field_close_during_import"));

    test_gates::WriteGate::release();
    const bool closed = waitFor([&] {
        fake_.timers.runFrame();
        return !window_->isVisible();
    });
    setAtomicWriteStepHook(nullptr);
    ASSERT_TRUE(closed) << "the window did not close once the saves were written";
    EXPECT_TRUE(readFileBytes(store.mapImageFile()) == mapB) << "the package's map is not saved";
    const Json saved = Json::parse(readFileBytes(store.sessionFile()).value_or("{}"));
    EXPECT_EQ(saved.value("map", Json::object()).value("imageWidthPx", 0), 800);
    EXPECT_EQ(saved.value("start", Json::object()).value("pixel", Json::object()).value("y", 0.0),
              840.0);
    const std::string track = readFileBytes(store.savedSetFiles().back()).value_or("");
    EXPECT_EQ(std::count(track.begin(), track.end(), '\n'), 2);
    EXPECT_FALSE(std::filesystem::exists(store.switchJournalFile()));
}

// The window's close button after a long package is applied and before its saved set is even
// asked for (its lists still being copied a slice a turn): nothing of the new session lands over
// the old map; once the copy goes on, the package's set and then Exit's save are written and the
// window goes.
TEST_F(FieldScreenTest, TheCloseButtonWhileALongPackageIsCopiedLeavesTheOldSetUntilItsOwn) {
    FieldScreen* screen = push({.scenarioId = "S01"});
    FieldController& c = screen->controller();
    c.setBackgroundFile(mapPicture());
    frames();
    const LocalSessionStore store(fake_.folders);
    const std::optional<std::string> mapA = readFileBytes(store.mapImageFile());
    const std::optional<std::string> sessionA = readFileBytes(store.sessionFile());
    ASSERT_TRUE(mapA && sessionA);

    QImage pictureB(800, 500, QImage::Format_RGB32);
    pictureB.fill(QColor(0x50, 0x40, 0x90));
    QByteArray bytesB;
    QBuffer buffer(&bytesB);
    buffer.open(QIODevice::WriteOnly);
    pictureB.save(&buffer, "PNG");
    Json json = Json::parse(readFileBytes(std::filesystem::path(KORVALT_TESTDATA_DIR) / "kvt" /
                                          "session_snapshot_full.json")
                                .value());
    json["scenario"]["id"] = "S01";
    KvtSnapshot snapshot = KvtSnapshot::fromJson(json);
    // Long enough to be taken a slice a turn and written aside.
    constexpr std::size_t kFixes = FieldController::kSaveAsidePoints + 5'000;
    std::vector<TrackPoint>& fixes = snapshot.session.rawGpsPoints;
    const TrackPoint first = fixes.front();
    fixes.clear();
    for (std::size_t i = 0; i < kFixes; ++i) {
        TrackPoint fix = first;
        fix.lat += 1e-6 * double(i);
        fix.t = first.t + std::chrono::seconds(i);
        fixes.push_back(fix);
    }
    const std::string mapB = bytesB.toStdString();
    std::string packageB = KvtExchange::pack(mapB, snapshot);

    const auto waitFor = [](const std::function<bool()>& done) {
        for (int i = 0; i < 3000 && !done(); ++i) {
            QTest::qWait(10);
        }
        return done();
    };
    test_gates::WorkGate gate;
    FieldScreen::setAsideGate(gate.hook());
    c.importFromBytes(std::move(packageB), "b.kvt");
    // The covered work a piece at a time until the package is applied: the piece held then is
    // the first slice of the copy its set waits for.
    int seen = 0;
    for (;;) {
        ASSERT_TRUE(waitFor([&] { return gate.arrived() > seen; })) << "no covered work came";
        seen = gate.arrived();
        if (c.session().map.imageWidthPx == 800) {
            break;
        }
        gate.letOneGo();
    }
    ASSERT_EQ(c.session().tracks.rawGps.size(), kFixes);

    window_->close();
    frames();
    EXPECT_TRUE(window_->isVisible()) << "the window went before the package's set was written";
    EXPECT_TRUE(screen->busy());
    EXPECT_TRUE(readFileBytes(store.mapImageFile()) == mapA) << "the map changed before its set";
    EXPECT_TRUE(readFileBytes(store.sessionFile()) == sessionA)
        << "a session was written over the old map before the package's set";

    gate.open();
    const bool closed = waitFor([&] {
        fake_.timers.runFrame();
        return !window_->isVisible();
    });
    FieldScreen::setAsideGate(nullptr);
    ASSERT_TRUE(closed) << "the window did not close once the saves were written";
    EXPECT_TRUE(readFileBytes(store.mapImageFile()) == mapB) << "the package's map is not saved";
    const Json saved = Json::parse(readFileBytes(store.sessionFile()).value_or("{}"));
    EXPECT_EQ(saved.value("map", Json::object()).value("imageWidthPx", 0), 800);
    EXPECT_EQ(saved.value("rawGpsPoints", Json::array()).size(), kFixes);
    const std::string track = readFileBytes(store.savedSetFiles().back()).value_or("");
    EXPECT_EQ(std::size_t(std::count(track.begin(), track.end(), '\n')), kFixes);
    EXPECT_FALSE(std::filesystem::exists(store.switchJournalFile()));
}

// The saved set as a GPS-only package over a loaded map leaves it, looked at after every file
// that moves into place: "A" (the map's session with its 3 fixes and their track), "P" (the same
// map with the package's 60 fixes in the session and in the track), or the mix found. While a
// set's journal lies in the folder the set is being switched, and its next open settles it as the
// new one: not looked at then.
struct GpsOnlyImportWatch {
    static inline std::mutex mutex;
    static inline std::filesystem::path sessionFile;
    static inline std::filesystem::path trackFile;
    static inline std::filesystem::path journal;
    static inline std::vector<std::string> mixes;

    static std::string side() {
        const Json session = Json::parse(readFileBytes(sessionFile).value_or("{}"));
        const std::size_t fixes = session.value("rawGpsPoints", Json::array()).size();
        const std::string track = readFileBytes(trackFile).value_or("");
        const auto lines = std::size_t(std::count(track.begin(), track.end(), '\n'));
        if (fixes == 3 && lines == 3) {
            return "A";
        }
        if (fixes == 60 && lines == 60) {
            return "P";
        }
        return "mixed: session " + std::to_string(fixes) + " fixes, track " + std::to_string(lines);
    }
    static void hook(AtomicWriteStep step, const std::filesystem::path&) {
        if (step != AtomicWriteStep::renamed) {
            return;
        }
        std::lock_guard lock(mutex);
        if (!std::filesystem::exists(journal)) {
            if (std::string now = side(); now != "A" && now != "P") {
                mixes.push_back(std::move(now));
            }
        }
    }
};

// A package with a GPS track and no map, imported in the field screen over map A: its track is
// switched in with the session it joins as one set, never written alone ahead of the session,
// whether the apply comes or the screen goes first (Back, with the package read and its answer
// never heard); a track that cannot be written is told, and the saved set stays A.
TEST_F(FieldScreenTest, AGpsOnlyPackageOverAMapIsSavedWithItsSessionAsOneSet) {
    Json json = Json::parse(readFileBytes(std::filesystem::path(KORVALT_TESTDATA_DIR) / "kvt" /
                                          "session_snapshot_full.json")
                                .value());
    json["scenario"]["id"] = "S01";
    Json fixes = Json::array();
    for (int i = 0; i < 60; ++i) {
        fixes.push_back({{"lat", 59.93 + i * 1e-5},
                         {"lon", 30.31},
                         {"t", formatIsoUtc(Instant{} + std::chrono::seconds(1'714'554'000 + i))}});
    }
    json["rawGpsPoints"] = fixes;
    const std::string packageP = KvtExchange::pack(std::nullopt, KvtSnapshot::fromJson(json));
    const LocalSessionStore store(fake_.folders);
    const auto waitFor = [](const std::function<bool()>& done) {
        for (int i = 0; i < 500 && !done(); ++i) {
            QTest::qWait(10);
        }
        return done();
    };

    enum class Ending { applied, screenGoesFirst, trackWriteFails };
    for (const Ending ending :
         {Ending::applied, Ending::screenGoesFirst, Ending::trackWriteFails}) {
        SCOPED_TRACE(int(ending));
        FieldScreen* screen = push({.scenarioId = "S01"});
        FieldController& c = screen->controller();
        c.setBackgroundFile(mapPicture());
        std::vector<TrackPoint>& track = c.session().tracks.rawGps;
        track.clear();
        for (int i = 0; i < 3; ++i) {
            TrackPoint fix;
            fix.lat = 60.0 + 1e-4 * i;
            fix.lon = 30.0;
            fix.t = Instant{} + std::chrono::seconds(1'700'000'000 + i);
            track.push_back(fix);
        }
        static_cast<FieldPorts&>(*screen).changed();
        c.saveWriter().save({.track = true});
        frames();
        const std::optional<std::string> mapA = readFileBytes(store.mapImageFile());
        GpsOnlyImportWatch::sessionFile = store.sessionFile();
        GpsOnlyImportWatch::trackFile = store.savedSetFiles().back();
        GpsOnlyImportWatch::journal = store.switchJournalFile();
        GpsOnlyImportWatch::mixes.clear();
        ASSERT_EQ(GpsOnlyImportWatch::side(), "A");
        if (ending == Ending::trackWriteFails) {
            // In the way of the track, where it is staged and where it goes.
            for (const std::filesystem::path& file :
                 {GpsOnlyImportWatch::trackFile, stagedFilePath(GpsOnlyImportWatch::trackFile)}) {
                std::filesystem::remove(file);
                std::filesystem::create_directories(file / "in the way");
            }
        }

        test_gates::WorkGate gate;
        FieldScreen::setAsideGate(gate.hook());
        setAtomicWriteStepHook(&GpsOnlyImportWatch::hook);
        c.importFromBytes(packageP, "p.kvt");
        ASSERT_TRUE(waitFor([&] { return gate.arrived() == 1; }))
            << "the package was not read aside";
        if (ending == Ending::screenGoesFirst) {
            // Back: the screen waits for the reading and never hears its answer.
            gate.letOneGo();
            window_->popScreen();
            delete screen;
        } else {
            gate.open();
            ASSERT_TRUE(waitFor([&] {
                fake_.timers.runFrame();
                return !screen->busy() && c.session().tracks.rawGps.size() == 60;
            })) << "the package was not applied";
            frames();
        }
        setAtomicWriteStepHook(nullptr);
        FieldScreen::setAsideGate(nullptr);

        EXPECT_TRUE(readFileBytes(store.mapImageFile()) == mapA) << "the map changed";
        EXPECT_FALSE(std::filesystem::exists(store.switchJournalFile()));
        if (ending == Ending::trackWriteFails) {
            EXPECT_TRUE(messages().message().startsWith(QStringLiteral("Session not saved: ")))
                << "a failed track write was not told: " << messages().message().toStdString();
            ui_test::screenshot(window_.get(), QStringLiteral("field_gps_only_track_not_saved"));
            EXPECT_EQ(Json::parse(readFileBytes(store.sessionFile()).value_or("{}"))
                          .value("rawGpsPoints", Json::array())
                          .size(),
                      3u)
                << "the session was saved without its track";
            for (const std::filesystem::path& file :
                 {GpsOnlyImportWatch::trackFile, stagedFilePath(GpsOnlyImportWatch::trackFile)}) {
                std::filesystem::remove_all(file);
            }
        } else {
            EXPECT_EQ(GpsOnlyImportWatch::mixes, std::vector<std::string>{})
                << "the saved set was mixed on the way";
            EXPECT_EQ(GpsOnlyImportWatch::side(), "P");
        }
        if (ending != Ending::screenGoesFirst) {
            window_->popScreen();
            frames();
        }
    }
}

// A save that fails at the window's close is told, and the window stays open while the user
// stays; the next close, with room again, saves and goes.
TEST_F(FieldScreenTest, AFailedSaveAtTheCloseIsToldAndTheWindowStaysOpen) {
    FieldScreen* screen = push({.scenarioId = "S01"});
    screen->controller().setBackgroundFile(mapPicture());
    frames();
    const LocalSessionStore store(fake_.folders);
    std::filesystem::remove(store.sessionFile());
    std::filesystem::create_directories(store.sessionFile() / "in the way");

    window_->close();
    frames();
    EXPECT_TRUE(window_->isVisible());
    EXPECT_TRUE(messages().message().startsWith(QStringLiteral("Session not saved: ")))
        << messages().message().toStdString();
    auto* dialog = ui_test::findByName<QWidget>(window_.get(), QStringLiteral("confirmDialog"));
    ASSERT_NE(dialog, nullptr) << "the failure asked nothing";
    auto* title = ui_test::findByName<QLabel>(dialog, QStringLiteral("dialogTitle"));
    auto* text = ui_test::findByName<QLabel>(dialog, QStringLiteral("dialogMessage"));
    ASSERT_TRUE(title && text);
    EXPECT_EQ(title->text(), QStringLiteral("Session not saved"));
    EXPECT_TRUE(text->text().contains(QStringLiteral("session.json")))
        << text->text().toStdString();
    ui_test::screenshot(window_.get(), QStringLiteral("field_close_save_failed"));
    // The time limit does not close the window over the question.
    fake_.timers.advance(std::chrono::seconds(30));
    frames();
    EXPECT_TRUE(window_->isVisible());

    QTest::mouseClick(ui_test::findByName<QPushButton>(dialog, QStringLiteral("cancelButton")),
                      Qt::LeftButton);
    frames();
    EXPECT_TRUE(window_->isVisible());
    EXPECT_FALSE(window_->isClosing());
    EXPECT_EQ(window_->currentScreen(), screen);

    std::filesystem::remove_all(store.sessionFile());
    window_->close();
    frames();
    EXPECT_FALSE(window_->isVisible());
    EXPECT_TRUE(std::filesystem::is_regular_file(store.sessionFile()));
}

// Where the home run's late tick falls among the queued input of a steering drag when the window
// catches up after a stall: not at all (the drag is the first step), before the press (with a
// frame painted between them, or none), while the button is held, or after the release.
enum class LateTick { none, beforePress, beforePressPainted, whileHeld, afterRelease };

// A steering drag of the home run after the window stood still, in the screen's language.
struct SteerAfterStall {
    const char* name;
    HelpLang lang;
    LateTick tick;
    const char* found;
    const char* courseSet;
};

void PrintTo(const SteerAfterStall& steer, std::ostream* out) {
    *out << steer.name;
}

class HomeRunSteeringTest : public FieldScreenTest,
                            public ::testing::WithParamInterface<SteerAfterStall> {
  protected:
    // CP12 over the map, start (100, 200), KP1 (300, 200), KP2 (500, 200), finish (500, 330),
    // its sheet answered as it comes; the map is hidden and the runner on its way to KP1.
    HomeRunSession& runToKp1(FieldScreen*& screen) {
        screen = push({.scenarioId = "S01", .entryCubeId = "CP12", .cubeBrowser = true});
        FieldController& c = screen->controller();
        c.session().scenario.lang = GetParam().lang;
        c.setBackgroundFile(mapPicture());
        // Zoomed in, so that the leg ahead can be brought to the middle.
        c.session().map.zoom = 3.0;
        frames();
        AnalysisCourse& course = c.session().course.analysisCourse;
        course.start = Pixel{100, 200};
        for (const auto& [x, label] : {std::pair{300.0, 1}, std::pair{500.0, 2}}) {
            AnalysisControl control;
            control.pixel = Pixel{x, 200};
            control.label = label;
            course.controls.push_back(control);
        }
        AnalysisControl finish;
        finish.pixel = Pixel{500, 330};
        finish.isFinish = true;
        course.controls.push_back(finish);
        c.refreshScenarioUi();
        frames();
        auto* ok = ui_test::findByName<QPushButton>(window_.get(), QStringLiteral("okButton"));
        EXPECT_NE(ok, nullptr) << "no home-run sheet";
        if (ok != nullptr) {
            QTest::mouseClick(ok, Qt::LeftButton);
        }
        frames();
        EXPECT_TRUE(c.session().modes.homeRun);
        c.onHomeRunHideMap();
        frames();
        return *c.session().modes.homeRun;
    }

    // Queues a step of the left button at `at` on the stage, handed to the window as the platform
    // hands over what the window system queued: through the window, to the widget under it or to
    // the one holding the press. The event is made when its turn comes, as the platform makes it.
    // The events of a burst are 10 ms apart on the window system's clock, bursts a second.
    void queueMouse(QWidget* stage, QEvent::Type type, QPoint at) {
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        stamp_ += type == QEvent::MouseButtonPress ? 1000 : 10;
        QMetaObject::invokeMethod(
            window_.get(),
            [this, type, held, button, stamp = stamp_, at = stage->mapTo(window_.get(), at)] {
                QWindow* window = window_->windowHandle();
                qt_handleMouseEvent(window, at, window->mapToGlobal(at), held, button, type,
                                    Qt::NoModifier, stamp);
            },
            Qt::QueuedConnection);
    }

    // Queues the tick of the run's timer that fell due during the stall.
    void queueLateTick() {
        QMetaObject::invokeMethod(
            window_.get(), [this] { fake_.timers.advance(std::chrono::milliseconds(100)); },
            Qt::QueuedConnection);
    }

    int stamp_ = 0;
};

// The runner went through KP1 while the window stood still, and the user made a steering drag
// meanwhile. Once the window has caught up, whatever order it took the queued press, moves,
// release and late tick in, the find is the news: "Found: KP1" on the message line, not
// overwritten by the drag's "Course set" (the user pressed before any frame showed the find, and
// a frame painted between the late tick and the queued press came too late to be seen), and the
// leg ahead (KP1 to KP2) in the middle of the stage; the drag gives the next leg its course.
TEST_P(HomeRunSteeringTest, ADragDuringAStallLeavesTheFindToldAndTheLegAheadCentred) {
    FieldScreen* screen = nullptr;
    HomeRunSession& run = runToKp1(screen);
    ASSERT_NE(screen, nullptr);
    FieldController& c = screen->controller();
    ASSERT_TRUE(run.moving());
    QStringList shown;
    QObject::connect(&messages(), &MessageBar::messageShown,
                     [&](const QString& message) { shown.push_back(message); });
    // The stall: the clock alone moves, no timer runs. KP1 lies 200 px ahead; the runner goes 260.
    fake_.clock.advance(std::chrono::microseconds(std::llround(260.0 / run.pxPerSec() * 1e6)));

    const PanOffset panBefore = c.session().map.pan;
    auto* stage = ui_test::findByName<QWidget>(window_.get(), QStringLiteral("mapStage"));
    ASSERT_NE(stage, nullptr);
    const QPoint from = stage->rect().center();
    const QPoint to = from + QPoint(0, 90);
    // Everything is queued before the window runs again, and handled in one burst.
    const LateTick tick = GetParam().tick;
    if (tick == LateTick::beforePress || tick == LateTick::beforePressPainted) {
        queueLateTick();
    }
    // The window may paint between the late tick and the input queued meanwhile: a frame that
    // the user, who pressed during the stall, never saw before pressing.
    QString framed;
    if (tick == LateTick::beforePressPainted) {
        ui_test::settle();
        framed = messages().message();
    }
    queueMouse(stage, QEvent::MouseButtonPress, from);
    if (tick == LateTick::whileHeld) {
        queueLateTick();
    }
    queueMouse(stage, QEvent::MouseMove, (from + to) / 2);
    queueMouse(stage, QEvent::MouseMove, to);
    queueMouse(stage, QEvent::MouseButtonRelease, to);
    if (tick == LateTick::afterRelease) {
        queueLateTick();
    }
    frames();

    const std::string said = shown.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(messages().message().toStdString(), GetParam().found) << "said: " << said;
    EXPECT_EQ(shown.count(QString::fromUtf8(GetParam().found)), 1) << "said: " << said;
    if (tick == LateTick::beforePressPainted) {
        EXPECT_EQ(framed.toStdString(), GetParam().found) << "the frame did not show the find";
    }
    EXPECT_EQ(run.foundKeys(), std::vector<std::string>{"control:1"});
    EXPECT_EQ(run.direction(), (Pixel{0, 1})) << "the drag did not reach the run";
    EXPECT_FALSE(run.moving());
    const FieldSession::MapView& map = c.session().map;
    ASSERT_TRUE(map.stageSize);
    const PanOffset centred = panToCenterPixel({400, 200}, *map.stageSize, {640, 400}, map.zoom);
    ASSERT_NE(panBefore, centred);
    EXPECT_NEAR(map.pan.dx, centred.dx, 1e-9);
    EXPECT_NEAR(map.pan.dy, centred.dy, 1e-9);
    ui_test::screenshot(window_.get(), QStringLiteral("field_home_run_found_") +
                                           QString::fromLatin1(GetParam().name));

    // A find the user has looked at for a second is old news: the next steering drag says its own.
    fake_.timers.advance(std::chrono::seconds(1));
    shown.clear();
    queueMouse(stage, QEvent::MouseButtonPress, to);
    queueMouse(stage, QEvent::MouseMove, from);
    queueMouse(stage, QEvent::MouseButtonRelease, from);
    frames();
    EXPECT_EQ(shown.join(QStringLiteral(" | ")).toStdString(), GetParam().courseSet);
    EXPECT_EQ(run.direction(), (Pixel{0, -1}));
}

INSTANTIATE_TEST_SUITE_P(
    Orders, HomeRunSteeringTest,
    ::testing::Values(
        SteerAfterStall{"drag_en", HelpLang::en, LateTick::none, "Found: KP1", "Course set"},
        SteerAfterStall{"tick_first_en", HelpLang::en, LateTick::beforePress, "Found: KP1",
                        "Course set"},
        SteerAfterStall{"tick_first_painted_en", HelpLang::en, LateTick::beforePressPainted,
                        "Found: KP1", "Course set"},
        SteerAfterStall{"tick_held_en", HelpLang::en, LateTick::whileHeld, "Found: KP1",
                        "Course set"},
        SteerAfterStall{"tick_last_en", HelpLang::en, LateTick::afterRelease, "Found: KP1",
                        "Course set"},
        SteerAfterStall{"drag_ru", HelpLang::ru, LateTick::none, "Найдено: KP1", "Курс задан"},
        SteerAfterStall{"tick_first_ru", HelpLang::ru, LateTick::beforePress, "Найдено: KP1",
                        "Курс задан"},
        SteerAfterStall{"tick_first_painted_ru", HelpLang::ru, LateTick::beforePressPainted,
                        "Найдено: KP1", "Курс задан"},
        SteerAfterStall{"tick_held_ru", HelpLang::ru, LateTick::whileHeld, "Найдено: KP1",
                        "Курс задан"},
        SteerAfterStall{"tick_last_ru", HelpLang::ru, LateTick::afterRelease, "Найдено: KP1",
                        "Курс задан"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvalt
