#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "app/services/account/auth_session_store.h"
#include "app/services/account/lk_autosave_prefs.h"
#include "app/services/account/lk_autosave_queue.h"
#include "app/tests/field/field_fixture.h"
#include "base/atomic_file_writer.h"
#include "base/flush_line.h"
#include "base/iso8601.h"
#include "base/pending_files.h"

// The personal account's autosave when its upload fails and the package goes to the upload queue
// on disk, run as the window runs it: the queue's package and index are written on the window's
// thread and the flush line flushes and renames them later. "Queued" is said only once the disk
// has both; a refusal there is told as a failure in the screen's language with its cause, the
// session log is not marked as waiting for an upload, the queue's index names no package that is
// not on disk and no package lies there that it does not name, and the next autosave, with the
// disk taking writes again, queues its package and says so.

namespace korvalt::field_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const FixedOffsetZone kQueueUtc(0s);

// The disk's refusal of the writes in the upload queue's folder: errno `code` at `point`, for
// every file there or for the package alone (the index goes through).
struct QueueRefusal {
    AtomicWriteFault point = AtomicWriteFault::flush;
    int code = 0;
    bool packageAlone = false;
    fs::path folder;
};
QueueRefusal queueRefusal;

int refuseTheQueue(AtomicWriteFault point, const fs::path& target) {
    const bool package = target.filename().string().find("_S01_") != std::string::npos;
    return point == queueRefusal.point && target.parent_path() == queueRefusal.folder &&
                   (package || !queueRefusal.packageAlone)
               ? queueRefusal.code
               : 0;
}

// The queue's folder as the disk holds it.
struct QueueOnDisk {
    // The package files the index names, in its order, and whether each is there.
    std::vector<std::string> named;
    std::vector<bool> there;
    // Every package file in the folder.
    std::vector<std::string> packages;
    // Anything else but the index: staged files, journals, temporary files.
    std::vector<std::string> others;
};

enum class Autosave { afterExport, atExit };

class AutosaveQueueRefusedTest : public FieldFixture {
  protected:
    AutosaveQueueRefusedTest() {
        runAsTheWindow();
        putStandardCatalogue();
        fake.clock.setNow(parseIsoInstant("2026-03-05T07:08:09Z", kQueueUtc));
        AuthSessionStore(fake.preferences, fake.secrets).save("dev-1", "a@b.c", "r1", "t1");
        LkAutosavePrefs::setEnabled(fake.preferences, true);
        queueRefusal = {.folder =
                            LkAutosaveQueue(fake.folders, fake.clock, fake.random).location()};
    }
    ~AutosaveQueueRefusedTest() override {
        controller.reset();
        settleWrites();
        setAtomicWriteFaultHook(nullptr);
    }

    // A GPS-only session on the track stage, in `language`.
    FieldController& openRun(std::string_view language) {
        FieldController& c = openOnTheTrackStage(3, "S01", language);
        settleWrites();
        return c;
    }

    // The autosave runs, its upload is refused by the server, and the window hears the line.
    void autosave(FieldController& c, Autosave when) {
        fake.runHttp.enqueueJson(503, R"({"detail": "down"})");
        if (when == Autosave::afterExport) {
            c.onExportKvt(false);
            ASSERT_TRUE(fake.fileDialogs.answerPath(fake.folders.documents() / "exports" /
                                                    ("run" + std::to_string(++exports_) + ".kvt")));
        } else {
            c.onExitField();
        }
        settleWrites();
        ASSERT_GT(fake.runHttp.deliverAll(), 0u) << "no autosave was sent";
        settleWrites();
    }

    QueueOnDisk queueOnDisk() {
        QueueOnDisk out;
        const fs::path folder = queueRefusal.folder;
        for (const LkAutosaveQueueItem& item :
             LkAutosaveQueue(fake.folders, fake.clock, fake.random).list()) {
            out.named.push_back(item.filename);
            out.there.push_back(fs::is_regular_file(folder / item.filename));
        }
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            const std::string name = entry.path().filename().string();
            if (name == LkAutosaveQueue::kIndexFileName) {
                continue;
            }
            (name.find("_S01_") == 36 ? out.packages : out.others).push_back(name);
        }
        std::sort(out.packages.begin(), out.packages.end());
        return out;
    }

    bool told(std::string_view head) const {
        return std::any_of(ports.toasts.begin(), ports.toasts.end(),
                           [&](const std::string& t) { return t.starts_with(head); });
    }
    bool toldQueued() const {
        return told("LK: autosave queued") || told("LK: offline \u2014 upload queued");
    }

    int exports_ = 0;
};

struct RefusedQueueCase {
    const char* name;
    Autosave when;
    AtomicWriteFault point;
    int code;
    bool packageAlone;
    const char* language;
    // The refusal as the screen tells it.
    const char* told;
};

void PrintTo(const RefusedQueueCase& test, std::ostream* os) {
    *os << test.name;
}

class AutosaveQueueRefusal : public AutosaveQueueRefusedTest,
                             public ::testing::WithParamInterface<RefusedQueueCase> {};

TEST_P(AutosaveQueueRefusal, IsToldAsAFailureLeavesTheQueueWholeAndTheNextAutosaveQueues) {
    const RefusedQueueCase& test = GetParam();
    FieldController& c = openRun(test.language);
    ports.toasts.clear();

    queueRefusal.point = test.point;
    queueRefusal.code = test.code;
    queueRefusal.packageAlone = test.packageAlone;
    setAtomicWriteFaultHook(&refuseTheQueue);
    autosave(c, test.when);
    setAtomicWriteFaultHook(nullptr);

    EXPECT_TRUE(told(test.told)) << "the refusal was not told as one; the messages: "
                                 << testing::PrintToString(ports.toasts);
    EXPECT_FALSE(toldQueued()) << "a package the disk refused was told as queued: "
                               << testing::PrintToString(ports.toasts);
    QueueOnDisk disk = queueOnDisk();
    EXPECT_TRUE(disk.named.empty())
        << "the index names a package the disk refused: " << testing::PrintToString(disk.named)
        << ", on disk: " << testing::PrintToString(disk.there);
    EXPECT_TRUE(disk.packages.empty())
        << "a refused package lies in the queue: " << testing::PrintToString(disk.packages);
    EXPECT_TRUE(disk.others.empty()) << testing::PrintToString(disk.others);
    if (test.when == Autosave::atExit) {
        EXPECT_EQ(ports.pops, 1) << "Exit did not leave";
        const auto archived = archivedLogs();
        ASSERT_EQ(archived.size(), 1u);
        EXPECT_FALSE(archived[0].lkPending) << "the log waits for a package that is not queued";
        // The screen after it, its autosave with the disk back.
        endTheScreen();
        renewPorts();
        FieldController& next = openRun(test.language);
        autosave(next, Autosave::atExit);
    } else {
        // The disk takes writes again: the next Export's autosave queues its package.
        ports.toasts.clear();
        autosave(c, Autosave::afterExport);
    }
    EXPECT_TRUE(toldQueued()) << testing::PrintToString(ports.toasts);
    disk = queueOnDisk();
    ASSERT_EQ(disk.named.size(), 1u);
    EXPECT_TRUE(disk.there[0]) << disk.named[0];
    EXPECT_EQ(disk.packages, disk.named);
    EXPECT_TRUE(disk.others.empty()) << testing::PrintToString(disk.others);
    if (test.when == Autosave::atExit) {
        const auto archived = archivedLogs();
        ASSERT_EQ(archived.size(), 2u);
        EXPECT_EQ(std::count_if(archived.begin(), archived.end(),
                                [](const ScenarioSessionLog& log) { return log.lkPending; }),
                  1);
    }
}

constexpr AtomicWriteFault kQueueFlush = AtomicWriteFault::flush;
constexpr AtomicWriteFault kQueueRename = AtomicWriteFault::rename;

INSTANTIATE_TEST_SUITE_P(
    Autosaves, AutosaveQueueRefusal,
    ::testing::Values(
        RefusedQueueCase{"ExportPackageFlushEio", Autosave::afterExport, kQueueFlush, EIO, true,
                         "en", "Automatic upload not queued: Cannot flush "},
        RefusedQueueCase{"ExportRenameEnospcRu", Autosave::afterExport, kQueueRename, ENOSPC, false,
                         "ru", "Автозагрузка не поставлена в очередь: на диске нет места"},
        RefusedQueueCase{"ExitFlushEioRu", Autosave::atExit, kQueueFlush, EIO, false, "ru",
                         "Автозагрузка не поставлена в очередь: ошибка ввода-вывода диска"},
        RefusedQueueCase{"ExitPackageRenameEnospc", Autosave::atExit, kQueueRename, ENOSPC, true,
                         "en", "Automatic upload not queued: Cannot replace "}),
    [](const ::testing::TestParamInfo<RefusedQueueCase>& info) { return info.param.name; });

// Until the line has the package and its index, nothing is said, and this process reads the
// queue as its writes left it.
TEST_F(AutosaveQueueRefusedTest, NothingIsSaidBeforeTheLineHasTheQueue) {
    FieldController& c = openRun("en");
    ports.toasts.clear();
    fake.runHttp.enqueueJson(503, R"({"detail": "down"})");
    c.onExportKvt(false);
    ASSERT_TRUE(fake.fileDialogs.answerPath(fake.folders.documents() / "exports" / "run.kvt"));
    settleWrites();
    {
        FlushLineHold hold;
        ASSERT_EQ(fake.runHttp.deliverAll(), 1u);
        ports.deliverPosted();
        EXPECT_FALSE(toldQueued()) << "told before the line had the package";
        EXPECT_EQ(LkAutosaveQueue(fake.folders, fake.clock, fake.random).pendingCount(), 1u);
        EXPECT_FALSE(fs::exists(queueRefusal.folder / "index.json"));
    }
    settleWrites();
    EXPECT_TRUE(toldQueued()) << testing::PrintToString(ports.toasts);
    const QueueOnDisk disk = queueOnDisk();
    ASSERT_EQ(disk.named.size(), 1u);
    EXPECT_EQ(disk.packages, disk.named);
}

// The window closes while Exit's package is on the line: the screen's end hears it, its
// background work ends on it, and the archived log is marked as the disk left the queue.
TEST_F(AutosaveQueueRefusedTest, TheScreensEndHearsTheQueueAndTheLogIsMarkedAsTheDiskLeftIt) {
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "refused" : "queued");
        FieldController& c = openRun("en");
        const std::string logId = activeLog().value().id();
        queueRefusal.point = kQueueFlush;
        queueRefusal.code = EIO;
        setAtomicWriteFaultHook(refused ? &refuseTheQueue : nullptr);
        fake.runHttp.enqueueJson(503, R"({"detail": "down"})");
        c.onExitField();
        settleWrites();
        {
            FlushLineHold hold;
            ASSERT_EQ(fake.runHttp.deliverAll(), 1u);
            EXPECT_EQ(fake.backgroundWork.running(), 1u);
        }
        endTheScreen();
        fake.runHttp.deliverAll();
        setAtomicWriteFaultHook(nullptr);
        EXPECT_EQ(fake.backgroundWork.running(), 0u) << "the autosave never heard its outcome";
        const auto archived = archivedLogs();
        const auto log = std::find_if(archived.begin(), archived.end(),
                                      [&](const ScenarioSessionLog& l) { return l.id() == logId; });
        ASSERT_NE(log, archived.end());
        EXPECT_EQ(log->lkPending, !refused);
        const QueueOnDisk disk = queueOnDisk();
        ASSERT_EQ(disk.named.size(), refused ? 0u : 1u);
        EXPECT_EQ(disk.packages, disk.named);
        renewPorts();
    }
}

}  // namespace
}  // namespace korvalt::field_test
