#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/services/local_session_store.h"
#include "app/services/track_store.h"
#include "app/tests/field/field_fixture.h"
#include "base/atomic_file_writer.h"
#include "base/flush_line.h"
#include "base/json.h"
#include "base/pending_files.h"
#include "base/seams/file_dialogs.h"

// The field screen's saves as the window makes them: its thread keeps flushes off, so a write
// made there is flushed and published by the flush line, which tells the outcome later, and the
// work aside runs on threads that flush their own. A write the disk refuses on the line is a
// failed save like one refused at once: told, and written again whole with the next save.

namespace korvalt::field_test {
namespace {

using namespace std::chrono_literals;

// The fault the disk shows: errno `code` at `point` for writes of the file named `name` (its
// staged copy in a set included).
struct DiskFault {
    AtomicWriteFault point = AtomicWriteFault::flush;
    int code = 0;
    std::string name;
};
DiskFault plantedFault;
// How many more writes the disk refuses; every one while negative.
std::atomic<int> refusalsLeft = -1;

int diskFault(AtomicWriteFault point, const std::filesystem::path& target) {
    const std::string name = target.filename().string();
    const bool named = name == plantedFault.name || name == "." + plantedFault.name + ".next";
    if (point != plantedFault.point || !named || refusalsLeft == 0) {
        return 0;
    }
    if (refusalsLeft > 0) {
        --refusalsLeft;
    }
    return plantedFault.code;
}

// A slow disk: the flush line gets past this step only once a thread waits for it.
void holdTheLineUntilWaitedFor() {
    postToFlushLine([] {
        while (threadsWaitingForFileWrites() == 0) {
            std::this_thread::yield();
        }
    });
}

class FieldSavesRefusedTest : public FieldFixture {
  protected:
    FieldSavesRefusedTest() {
        runAsTheWindow();
        putStandardCatalogue();
    }
    ~FieldSavesRefusedTest() override {
        // The screen's end on the window's thread, as the program has it.
        controller.reset();
        settleWrites();
        setAtomicWriteFaultHook(nullptr);
        refusalsLeft = -1;
    }

    // A map and `fixes` fixes, saved whole with the track.
    FieldController& openSaved(std::size_t fixes, std::string_view language) {
        FieldController& c = open({.scenarioId = "S01"}, language);
        // A fresh start clears the saved set first, in turn.
        settleWrites();
        c.setBackgroundFile(writeImageFile("\x89PNG map A"));
        settleWrites();
        runFrames();
        addFixes(c, fixes);
        c.saveWriter().save({.track = true});
        settleWrites();
        return c;
    }

    static void addFixes(FieldController& c, std::size_t count) {
        appendFixes(c.session().tracks.rawGps, count);
        static_cast<MapPointerHost&>(c).changed();
    }

    std::size_t toldNotSaved() const {
        return static_cast<std::size_t>(std::count_if(
            ports.toasts.begin(), ports.toasts.end(),
            [](const std::string& t) { return t.starts_with("Session not saved: "); }));
    }

    void pickMapB(FieldController& c) {
        const std::filesystem::path picked = fake.folders.root() / "picked" / "map B.png";
        elsewhere([&] { writeFileAtomically(picked, "\x89PNG map B"); });
        fake.images.setSize(800, 600);
        c.onFile();
        ASSERT_TRUE(fake.fileDialogs.answerPick(readPickedFile(picked)));
    }

    // The saved set on disk is the one the session `shown` makes, as a save without a refusal
    // leaves it: its map, its session and its track.
    void expectSaved(const KvtSnapshot& shownSession, const std::string& map) {
        waitForFileWrites();
        const LocalSessionStore store(fake.folders);
        EXPECT_EQ(readFileBytes(store.mapImageFile()), map);
        const Json saved = Json::parse(readFileBytes(store.sessionFile()).value_or("{}"));
        const Json shown = Json::parse(LocalSessionStore::sessionText(shownSession));
        for (const auto& [key, value] : shown.items()) {
            EXPECT_EQ(saved.value(key, Json()), value) << "session." << key;
        }
        EXPECT_EQ(saved.size(), shown.size());
        const TrackFileContents track = TrackStore(fake.folders).loadCurrent();
        const std::vector<TrackPoint>& fixes = shownSession.session.rawGpsPoints;
        ASSERT_EQ(track.points.size(), fixes.size());
        EXPECT_EQ(track.points.back().lat, fixes.back().lat);
        EXPECT_FALSE(fileExists(store.switchJournalFile()));
    }
};

struct RefusalCase {
    const char* name;
    // What is refused: the map pick's set, or a save of the track with the session.
    bool mapPick;
    std::size_t fixes;
    DiskFault fault;
    // Then: a periodic save, or the screen's end before the window heard of the refusal.
    bool screenEnds;
    const char* language;
    const char* told;
};

class FieldSaveRefusedOnTheLineTest : public FieldSavesRefusedTest,
                                      public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(FieldSaveRefusedOnTheLineTest, IsToldAndTheNextSaveWritesTheWholeSet) {
    const RefusalCase& test = GetParam();
    FieldController& c = openSaved(test.fixes, test.language);
    ports.toasts.clear();
    plantedFault = test.fault;
    setAtomicWriteFaultHook(&diskFault);
    if (test.mapPick) {
        pickMapB(c);
    } else {
        addFixes(c, 10);
        c.saveWriter().save({.track = true});
    }
    if (test.screenEnds) {
        // The screen goes before the window heard of the refusal: its end writes what it showed.
        const KvtSnapshot shown = c.captureKvtSnapshot();
        setAtomicWriteFaultHook(nullptr);
        controller.reset();
        expectSaved(shown, test.mapPick ? "\x89PNG map B" : "\x89PNG map A");
        FieldController& reopened = open({.scenarioId = "S01", .resume = true}, test.language);
        settleWrites();
        EXPECT_EQ(reopened.session().map.imageWidthPx, test.mapPick ? 800 : 640);
        EXPECT_EQ(reopened.session().tracks.rawGps.size(), test.fixes + (test.mapPick ? 0 : 10));
        return;
    }
    settleWrites();
    setAtomicWriteFaultHook(nullptr);
    EXPECT_TRUE(std::any_of(ports.toasts.begin(), ports.toasts.end(),
                            [&](const std::string& t) { return t.starts_with(test.told); }))
        << "the refusal was not told; the last message: " << ports.lastToast();
    EXPECT_EQ(c.session().map.imageWidthPx, test.mapPick ? 800 : 640)
        << "the map shown went with the refused set";

    advance(15s);
    settleWrites();
    expectSaved(c.captureKvtSnapshot(), test.mapPick ? "\x89PNG map B" : "\x89PNG map A");
}

const DiskFault kMapFlushEio{AtomicWriteFault::flush, EIO, "map_image.jpg"};
const DiskFault kMapRenameEnospc{AtomicWriteFault::rename, ENOSPC, "map_image.jpg"};
const DiskFault kSessionFlushEio{AtomicWriteFault::flush, EIO, "session.json"};
const DiskFault kTrackRenameEnospc{AtomicWriteFault::rename, ENOSPC, "current.jsonl"};

INSTANTIATE_TEST_SUITE_P(
    Cases, FieldSaveRefusedOnTheLineTest,
    ::testing::Values(
        RefusalCase{"MapOver15000FixesFlushEio", true, 15'000, kMapFlushEio, false, "en",
                    "Session not saved: Cannot flush"},
        RefusalCase{"MapOver15000FixesRenameEnospc", true, 15'000, kMapRenameEnospc, false, "ru",
                    "Сессия не сохранена: на диске нет места"},
        RefusalCase{"MapOver60000FixesFlushEio", true, 60'000, kMapFlushEio, false, "ru",
                    "Сессия не сохранена: ошибка ввода-вывода диска"},
        RefusalCase{"MapOver60000FixesRenameEnospc", true, 60'000, kMapRenameEnospc, false, "en",
                    "Session not saved: Cannot replace"},
        RefusalCase{"MapOver15000FixesThenTheEnd", true, 15'000, kMapFlushEio, true, "en", ""},
        RefusalCase{"TrackSaveSessionFlushEio", false, 15'000, kSessionFlushEio, false, "en",
                    "Session not saved: Cannot flush"},
        RefusalCase{"TrackSaveTrackRenameEnospc", false, 15'000, kTrackRenameEnospc, false, "ru",
                    "Сессия не сохранена: на диске нет места"},
        RefusalCase{"TrackSaveThenTheEnd", false, 15'000, kTrackRenameEnospc, true, "en", ""}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// A map the disk refuses as its copy is written, at once on the window's thread: the screen names
// the map and the disk's cause in its language, as a refused save names it, and the map shown and
// saved stays the one before.
TEST_F(FieldSavesRefusedTest, AMapTheDiskRefusesAtLoadIsToldWithItsCauseInTheScreensLanguage) {
    FieldController& c = openSaved(100, "en");
    const struct {
        HelpLang lang;
        int code;
        // The whole message in Russian; in English its start and its end (the system's words).
        std::string told;
        std::string toldEnd;
    } rows[] = {
        {HelpLang::en, ENOSPC, "Map not loaded: map B.png: Cannot write ",
         std::string(": ") + std::strerror(ENOSPC)},
        {HelpLang::ru, ENOSPC, "Карта не загружена: map B.png: на диске нет места", ""},
        {HelpLang::ru, EDQUOT, "Карта не загружена: map B.png: превышена дисковая квота", ""},
        {HelpLang::ru, EIO, "Карта не загружена: map B.png: ошибка ввода-вывода диска", ""},
        {HelpLang::ru, EPERM, "Карта не загружена: map B.png: нет прав на запись в папку программы",
         ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::strerror(row.code));
        c.session().scenario.lang = row.lang;
        ports.toasts.clear();
        plantedFault = {AtomicWriteFault::write, row.code, "map_image.jpg"};
        setAtomicWriteFaultHook(&diskFault);
        pickMapB(c);
        settleWrites();
        setAtomicWriteFaultHook(nullptr);
        const std::string& told = ports.lastToast();
        if (row.toldEnd.empty()) {
            EXPECT_EQ(told, row.told);
        } else {
            EXPECT_TRUE(told.starts_with(row.told) && told.ends_with(row.toldEnd)) << told;
        }
        EXPECT_EQ(c.session().map.imageWidthPx, 640);
    }
    advance(15s);
    settleWrites();
    expectSaved(c.captureKvtSnapshot(), "\x89PNG map A");
}

// At the screen's end without Exit, a write still on the line is waited for, not taken as heard:
// a map picked just before the window closes, held by a slow disk and then refused, is a failed
// save like any other, logged as one, and the end writes its set again. Taken as saved, the set
// would stay unwritten and the next start would open the old map (under the session of the new).
TEST_F(FieldSavesRefusedTest, TheEndWaitsForAMapStillOnTheLineAndWritesItAgainWhenRefused) {
    FieldController& c = openSaved(100, "en");
    holdTheLineUntilWaitedFor();
    plantedFault = kMapFlushEio;
    refusalsLeft = 1;
    setAtomicWriteFaultHook(&diskFault);
    pickMapB(c);
    ASSERT_EQ(c.session().map.imageWidthPx, 800);
    ASSERT_EQ(c.saveWriter().writesOnTheLine(), 1u) << "the map's set was not handed to the line";
    const KvtSnapshot shown = c.captureKvtSnapshot();
    ::testing::internal::CaptureStderr();
    controller.reset();
    waitForFileWrites();
    const std::string logged = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(refusalsLeft, 0) << "the disk did not refuse the map's set";
    EXPECT_NE(logged.find("Session save failed: Cannot flush"), std::string::npos)
        << "the screen went without hearing of the refusal; its log:\n"
        << logged;
    // What the next start opens.
    expectSaved(shown, "\x89PNG map B");
}

// A failed save is told once however many fail after it, and again after one that worked: each
// run of failures is heard of.
TEST_F(FieldSavesRefusedTest, AFailureAfterASaveThatWorkedIsToldAgain) {
    FieldController& c = openSaved(100, "en");
    ports.toasts.clear();
    plantedFault = kSessionFlushEio;
    const auto save = [&](bool refused) {
        setAtomicWriteFaultHook(refused ? &diskFault : nullptr);
        addFixes(c, 1);
        c.saveWriter().save();
        settleWrites();
        return toldNotSaved();
    };
    EXPECT_EQ(save(true), 1u) << "the first failure was not told";
    EXPECT_EQ(save(true), 1u) << "a second failure in a row was told again";
    EXPECT_EQ(save(false), 1u);
    EXPECT_EQ(save(true), 2u) << "a failure after a save that worked was not told";
}

// Exit counts only its own save, heard from the line: refused there, it asks whether to leave
// without it, and staying keeps the screen.
TEST_F(FieldSavesRefusedTest, ExitAsksWhenItsSaveIsRefusedOnTheLine) {
    FieldController& c = openSaved(100, "en");
    plantedFault = kSessionFlushEio;
    setAtomicWriteFaultHook(&diskFault);
    bool finished = false;
    c.onExitField(true, [&] { finished = true; });
    EXPECT_TRUE(ports.confirms.empty()) << "asked before the line told the outcome";
    settleWrites();
    setAtomicWriteFaultHook(nullptr);
    ASSERT_EQ(ports.confirms.size(), 1u);
    EXPECT_EQ(ports.confirms.front().title, "Session not saved");
    EXPECT_FALSE(finished);
    ports.confirmAnswers.front()(false);
    EXPECT_EQ(ports.pops, 0) << "the screen left though the user stayed";
}

}  // namespace
}  // namespace korvalt::field_test
