#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/services/local_folders.h"
#include "app/services/local_session_store.h"
#include "app/services/memorial_store.h"
#include "app/tests/field/field_fixture.h"
#include "base/atomic_file_writer.h"
#include "base/flush_line.h"
#include "base/iso8601.h"
#include "base/pending_files.h"
#include "core/models/pixel_track.h"

// The files the field screen tells the user it wrote (Export, the memorial pack and track, the
// Show and Play pages), written on the window's thread as the program writes them: the flush line
// flushes and renames them later. A refusal there is told as a failure in the screen's language
// with its cause, and nothing of a written file follows (no "Saved", no offer to send it, no
// action reported, the session as it was); the file is not there, and a second try once the disk
// takes writes again writes it and tells so.

namespace korvalt::field_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const FixedOffsetZone kToldUtc(0s);

// The disk's refusal: errno `code` at `point` for writes of the file named `name`.
struct DiskRefusal {
    AtomicWriteFault point = AtomicWriteFault::flush;
    int code = 0;
    std::string name;
};
DiskRefusal refusal;

int refuseNamed(AtomicWriteFault point, const fs::path& target) {
    return point == refusal.point && target.filename() == refusal.name ? refusal.code : 0;
}

enum class ToldWrite {
    exportPackage,
    memorialPack,
    memorialTrackCopy,
    memorialTrack,
    showPage,
    playPage
};

// A write the user asks for and is told of.
struct ToldFile {
    fs::path file;
    // What tells the user it was written.
    std::string success;
    // The scenario's action reported for it, if any.
    const char* action = nullptr;
};

class ToldWritesTest : public FieldFixture {
  protected:
    ToldWritesTest() {
        runAsTheWindow();
        std::vector<CubeSpec> cubes = standardCubes();
        cubes.push_back({.id = "CA01", .stage = "map", .os = {"android"}});
        // Export's cube under the hand-off to the phone, which an export reports.
        Json handoff = scenario("S09", sequence({cube("CP01"), cube("CE04"), cube("CA01")}));
        handoff["os"] = {"windows", "android"};
        putCatalogue(cubes, {handoff});
        fake.clock.setNow(parseIsoInstant("2026-03-05T07:08:09Z", kToldUtc));
    }
    ~ToldWritesTest() override {
        controller.reset();
        settleWrites();
        setAtomicWriteFaultHook(nullptr);
        setFlushLineFailureHook(nullptr);
    }

    // A session with a map, a GPS track and a drawn track, two memorial waypoints, at the
    // export's cube.
    FieldController& openSession(std::string_view language) {
        FieldController& c = open({.scenarioId = "S09"}, language);
        settleWrites();
        c.setBackgroundFile(writeImageFile());
        settleWrites();
        runFrames();
        FieldSession& s = c.session();
        appendFixes(s.tracks.rawGps, 20);
        s.tracks.modeTracks[WorkMode::mapPlan] =
            PixelTrack{PixelTrackSource::manualB, {{10, 10, 0}, {200, 120, 300}}};
        s.memorials.trackWaypoints = {
            MemorialTrackStore::waypointFromMemorialCopy({60, 30}, "mem-a", "A", "a"),
            MemorialTrackStore::waypointFromMemorialCopy({60.01, 30}, "mem-b", "B", "b")};
        const CubeDef* ce04 = s.scenario.registry->cube("CE04");
        EXPECT_NE(ce04, nullptr);
        s.scenario.selectedCube = *ce04;
        s.scenario.stage = FieldStage::track;
        s.scenario.workMode = WorkMode::gpsFact;
        static_cast<MapPointerHost&>(c).changed();
        settleWrites();
        return c;
    }

    // Asks for the write as the user does, answering its dialog with where it goes.
    ToldFile ask(FieldController& c, ToldWrite write) {
        const fs::path exports = fake.folders.documents() / "exports";
        switch (write) {
            case ToldWrite::exportPackage: {
                const fs::path to = exports / "run.kvt";
                c.onExportKvt(true);
                EXPECT_TRUE(fake.fileDialogs.answerPath(to));
                return {to, "Exported " + to.string(), "CE04"};
            }
            case ToldWrite::memorialPack: {
                const fs::path to = resolveDownloadsDirectory(fake.folders) /
                                    "memorials_2026-03-05T07-08-09.000Z.kvt";
                c.onCf41Export();
                return {to, (russian(c) ? "Экспорт: " : "Exported: ") + to.string()};
            }
            case ToldWrite::memorialTrackCopy: {
                const fs::path to = exports / "Memorial_track.kvt";
                c.cf42Export();
                EXPECT_TRUE(fake.fileDialogs.answerPath(to));
                return {to, (russian(c) ? "Экспорт: " : "Exported: ") + to.string()};
            }
            case ToldWrite::memorialTrack: {
                const fs::path to =
                    MemorialTrackStore(fake.folders, fake.clock, fake.random).catalogFile();
                c.cf42Save();
                return {to, russian(c) ? "Сохранено" : "Saved"};
            }
            case ToldWrite::showPage:
                c.showMapTracks();
                return {localMapFolder() / "tracks_show.html", "Show: saved tracks_show.html",
                        "CE01"};
            case ToldWrite::playPage:
                c.savePlayHtmlExport(300);
                return {localMapFolder() / "tracks_play.html",
                        "Play finished \u2014 saved tracks_play.html"};
        }
        return {};
    }

    static bool russian(const FieldController& c) {
        return c.session().scenario.lang == HelpLang::ru;
    }
    fs::path localMapFolder() const {
        return LocalSessionStore(fake.folders).mapImageFile().parent_path();
    }

    // The server answers the memorial track's upload after a local save.
    void answerTheServer() {
        if (!fake.screenTransports.empty()) {
            fake.screenTransports.back()->deliverAll();
        }
    }
    std::size_t serverRequests() const {
        return fake.screenTransports.empty() ? 0 : fake.screenTransports.back()->requests().size();
    }
    bool toldAnyOf(const std::vector<std::string>& texts) const {
        return std::any_of(ports.toasts.begin(), ports.toasts.end(), [&](const std::string& t) {
            return std::any_of(texts.begin(), texts.end(),
                               [&](const std::string& s) { return t.starts_with(s); });
        });
    }
    int reported(const char* action) const {
        const auto log = activeLog();
        if (!log || action == nullptr) {
            return 0;
        }
        return static_cast<int>(
            std::count_if(log->events.begin(), log->events.end(), [&](const ScenarioLogEvent& e) {
                return e.kind == ScenarioLogEventKind::cubeComplete && e.cubeId == action;
            }));
    }
};

struct RefusedCase {
    const char* name;
    ToldWrite write;
    AtomicWriteFault point;
    int code;
    const char* language;
    // How the refusal begins, in the screen's language.
    const char* told;
};

void PrintTo(const RefusedCase& test, std::ostream* os) {
    *os << test.name;
}

class ToldWriteRefusedTest : public ToldWritesTest,
                             public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(ToldWriteRefusedTest, IsToldAsAFailureAndASecondTryWritesIt) {
    const RefusedCase& test = GetParam();
    FieldController& c = openSession(test.language);
    const std::string sessionBefore = LocalSessionStore::sessionText(c.captureKvtSnapshot());
    const std::size_t requestsBefore = serverRequests();
    ports.toasts.clear();

    // The file's name is known once asked; the disk refuses every write of that name.
    refusal = {test.point, test.code, ""};
    setAtomicWriteFaultHook(&refuseNamed);
    const fs::path target = [&] {
        switch (test.write) {
            case ToldWrite::exportPackage:
                return fs::path("run.kvt");
            case ToldWrite::memorialPack:
                return fs::path("memorials_2026-03-05T07-08-09.000Z.kvt");
            case ToldWrite::memorialTrackCopy:
                return fs::path("Memorial_track.kvt");
            case ToldWrite::memorialTrack:
                return fs::path("catalog.json");
            case ToldWrite::showPage:
                return fs::path("tracks_show.html");
            case ToldWrite::playPage:
                return fs::path("tracks_play.html");
        }
        return fs::path();
    }();
    refusal.name = target.string();
    const ToldFile asked = ask(c, test.write);
    ASSERT_EQ(asked.file.filename(), target);
    settleWrites();
    answerTheServer();
    setAtomicWriteFaultHook(nullptr);

    EXPECT_TRUE(toldAnyOf({test.told}))
        << "the refusal was not told; the messages: " << testing::PrintToString(ports.toasts);
    EXPECT_FALSE(toldAnyOf({asked.success, "Saved", "Exported", "Show: saved",
                            "Play finished \u2014 saved", "Сохранено", "Экспорт: /"}))
        << "a refused write was told as written: " << testing::PrintToString(ports.toasts);
    EXPECT_TRUE(ports.sprintOffers.empty()) << "Send was offered for a file not written";
    EXPECT_EQ(reported(asked.action), 0) << "the action was reported for a file not written";
    EXPECT_EQ(serverRequests(), requestsBefore) << "a track not stored was sent";
    EXPECT_FALSE(fileExists(asked.file)) << "the refused file reads as written";
    EXPECT_FALSE(fs::exists(asked.file)) << "the refused file is on disk";
    if (test.write != ToldWrite::showPage) {
        // (Show itself shows the tracks, whatever becomes of its page.)
        EXPECT_EQ(LocalSessionStore::sessionText(c.captureKvtSnapshot()), sessionBefore)
            << "the session changed for a refused write";
    }

    // The disk takes writes again: the same request writes the file and tells so.
    ports.toasts.clear();
    const ToldFile again = ask(c, test.write);
    settleWrites();
    answerTheServer();
    settleWrites();
    EXPECT_TRUE(fs::exists(again.file)) << again.file;
    EXPECT_TRUE(toldAnyOf({again.success}))
        << "not told: " << again.success << "; " << testing::PrintToString(ports.toasts);
    if (asked.action != nullptr) {
        EXPECT_EQ(reported(asked.action), 1);
    }
    if (test.write == ToldWrite::exportPackage) {
        ASSERT_EQ(ports.sprintOffers.size(), 1u);
        EXPECT_EQ(ports.sprintOffers[0].sessionRef, "run.kvt");
    }
}

constexpr AtomicWriteFault kFlush = AtomicWriteFault::flush;
constexpr AtomicWriteFault kRename = AtomicWriteFault::rename;

INSTANTIATE_TEST_SUITE_P(
    Writes, ToldWriteRefusedTest,
    ::testing::Values(
        RefusedCase{"ExportFlushEio", ToldWrite::exportPackage, kFlush, EIO, "en",
                    "Export: Cannot flush "},
        RefusedCase{"ExportRenameEnospc", ToldWrite::exportPackage, kRename, ENOSPC, "ru",
                    "Файл «run.kvt» не сохранён: на диске нет места"},
        RefusedCase{"ExportFlushEioRu", ToldWrite::exportPackage, kFlush, EIO, "ru",
                    "Файл «run.kvt» не сохранён: ошибка ввода-вывода диска"},
        RefusedCase{"ExportRenameEnospcEn", ToldWrite::exportPackage, kRename, ENOSPC, "en",
                    "Export: Cannot replace "},
        RefusedCase{"MemorialPackFlushEio", ToldWrite::memorialPack, kFlush, EIO, "ru",
                    "Файл «memorials_2026-03-05T07-08-09.000Z.kvt» не сохранён: ошибка "
                    "ввода-вывода диска"},
        RefusedCase{"MemorialPackRenameEnospc", ToldWrite::memorialPack, kRename, ENOSPC, "en",
                    "Cannot replace "},
        RefusedCase{"MemorialTrackCopyFlushEio", ToldWrite::memorialTrackCopy, kFlush, EIO, "en",
                    "Cannot flush "},
        RefusedCase{"MemorialTrackCopyRenameEnospc", ToldWrite::memorialTrackCopy, kRename, ENOSPC,
                    "ru", "Файл «Memorial_track.kvt» не сохранён: на диске нет места"},
        RefusedCase{"MemorialTrackFlushEio", ToldWrite::memorialTrack, kFlush, EIO, "ru",
                    "Сохранение: ошибка ввода-вывода диска"},
        RefusedCase{"MemorialTrackRenameEnospc", ToldWrite::memorialTrack, kRename, ENOSPC, "en",
                    "Cannot replace "},
        RefusedCase{"ShowPageFlushEio", ToldWrite::showPage, kFlush, EIO, "en",
                    "Show save: Cannot flush "},
        RefusedCase{"ShowPageRenameEnospc", ToldWrite::showPage, kRename, ENOSPC, "ru",
                    "Файл «tracks_show.html» не сохранён: на диске нет места"},
        RefusedCase{"PlayPageFlushEio", ToldWrite::playPage, kFlush, EIO, "ru",
                    "Файл «tracks_play.html» не сохранён: ошибка ввода-вывода диска"},
        RefusedCase{"PlayPageRenameEnospc", ToldWrite::playPage, kRename, ENOSPC, "en",
                    "Play finished; HTML save: Cannot replace "}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

// The export waits for the line under the busy cover, saying nothing of the file until the line
// has it; the cover's work ends once the line has got past the write.
TEST_F(ToldWritesTest, TheExportWaitsForTheLineUnderTheCover) {
    FieldController& c = openSession("en");
    ports.toasts.clear();
    c.onExportKvt(true);
    ports.holdAside = true;
    const fs::path to = fake.folders.documents() / "exports" / "run.kvt";
    {
        FlushLineHold hold;
        ASSERT_TRUE(fake.fileDialogs.answerPath(to));
        ASSERT_EQ(ports.held.size(), 1u) << "no cover while the export's write is on the line";
        EXPECT_TRUE(ports.held.front().covered);
        EXPECT_FALSE(toldAnyOf({"Saved", "Exported"})) << "told before the line had the file";
        EXPECT_TRUE(ports.sprintOffers.empty());
        EXPECT_FALSE(fs::exists(to));
    }
    ports.runHeld();
    settleWrites();
    EXPECT_TRUE(fs::exists(to));
    EXPECT_TRUE(toldAnyOf({"Exported " + to.string()})) << testing::PrintToString(ports.toasts);
    EXPECT_EQ(ports.sprintOffers.size(), 1u);
}

// Exit while the export's write is on the line: the export's outcome is told first (its
// refusal on the screen, which stays told), then Exit saves and leaves.
TEST_F(ToldWritesTest, ExitWhileTheExportIsOnTheLineTellsItsRefusalAndLeaves) {
    FieldController& c = openSession("ru");
    ports.toasts.clear();
    c.onExportKvt(true);
    const fs::path to = fake.folders.documents() / "exports" / "run.kvt";
    refusal = {kRename, ENOSPC, "run.kvt"};
    bool left = false;
    // The work aside waits while the line is held: it would wait for the line.
    ports.holdAside = true;
    {
        FlushLineHold hold;
        setAtomicWriteFaultHook(&refuseNamed);
        ASSERT_TRUE(fake.fileDialogs.answerPath(to));
        c.onExitField(true, [&] { left = true; });
        EXPECT_EQ(ports.pops, 0);
    }
    ports.runHeld();
    settleWrites();
    setAtomicWriteFaultHook(nullptr);
    EXPECT_TRUE(toldAnyOf({"Файл «run.kvt» не сохранён: на диске нет места"}))
        << testing::PrintToString(ports.toasts);
    EXPECT_FALSE(toldAnyOf({"Saved", "Exported"}));
    EXPECT_TRUE(ports.sprintOffers.empty());
    EXPECT_EQ(ports.pops, 1) << "Exit did not leave";
    EXPECT_TRUE(left);
    EXPECT_FALSE(fs::exists(to));
}

// The screen goes before the window heard the line's word of a refused export (the window's
// close without Exit): the refusal is told on the screen shown then, as a write nobody hears of.
TEST_F(ToldWritesTest, ARefusalHeardAfterTheScreenWentIsToldOnTheScreenShown) {
    std::vector<WriteFailure> reported;
    setFlushLineFailureHook([&](const WriteFailure& failure) { reported.push_back(failure); });
    FieldController& c = openSession("en");
    c.onExportKvt(true);
    const fs::path to = fake.folders.documents() / "exports" / "run.kvt";
    refusal = {kFlush, EIO, "run.kvt"};
    setAtomicWriteFaultHook(&refuseNamed);
    ASSERT_TRUE(fake.fileDialogs.answerPath(to));
    controller.reset();
    settleWrites();
    setAtomicWriteFaultHook(nullptr);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_TRUE(reported[0].what.starts_with("Cannot flush " + to.string())) << reported[0].what;
    EXPECT_EQ(reported[0].code, EIO);
    EXPECT_FALSE(fs::exists(to));
    setFlushLineFailureHook(nullptr);
}

}  // namespace
}  // namespace korvalt::field_test
