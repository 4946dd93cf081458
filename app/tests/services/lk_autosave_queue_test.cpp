/*
 * Runs the autosave queue over temporary folders and compares what it reports with what lies on
 * disk. A queue is a folder of package files and an index that names them; the tests damage either
 * one, refuse writes or kill the writer, and then look at the queue again, often through a second
 * object made over the same folder. The clock and the random source are fixed, so instants repeat
 * exactly. The write hooks are process-wide, so a test that installs one takes it out again before
 * it goes on to its later checks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/services/account/lk_autosave_queue.h"
#include "app/tests/support/saved_set_kills.h"
#include "base/atomic_file_writer.h"
#include "base/flush_line.h"
#include "base/iso8601.h"
#include "base/json.h"
#include "base/pending_files.h"
#include "base/seams/clock.h"
#include "base/seams/folders.h"
#include "base/seams/random_source.h"

namespace korvalt::testing {
namespace {

namespace fs = std::filesystem;

// The queue's folder as the disk holds it: the package files the index names (each there or
// not), the package files in the folder, and anything else but the index.
struct QueueFolder {
    // Both lists follow the order of the queue's list, so there[i] tells whether the file of
    // named[i] exists.
    std::vector<std::string> named;
    std::vector<bool> there;
    std::vector<std::string> packages;
    std::vector<std::string> others;
};

// The names come from the given queue object, not from the index text, so index entries it does
// not list are absent here. A folder that cannot be opened counts as empty, because the error code
// keeps the iterator from throwing.
QueueFolder queueFolderOf(const fs::path& dir, const LkAutosaveQueue& queue) {
    QueueFolder out;
    for (const LkAutosaveQueueItem& item : queue.list()) {
        out.named.push_back(item.filename);
        out.there.push_back(fs::is_regular_file(dir / item.filename));
    }
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        // A package name is a 36-character id, then "_" at position 36, then the file's own name.
        // The length is tested first so that short names are never indexed past their end;
        // "notes.txt" and leftover temporary files fall among the others.
        if (name != LkAutosaveQueue::kIndexFileName) {
            (name.size() > 36 && name[36] == '_' ? out.packages : out.others).push_back(name);
        }
    }
    return out;
}

// The disk's refusal: errno `code` at `point` for the writes whose file name ends with `suffix`.
struct QueueWriteRefusal {
    // With code 0 nothing is refused, and an empty suffix would match every file name.
    AtomicWriteFault point = AtomicWriteFault::flush;
    int code = 0;
    std::string suffix;
};
// The hook is a plain function and carries no state, so the test leaves the refusal here before
// installing it.
QueueWriteRefusal queueWriteRefusal;

// Returns the errno to fail with, or 0 to let the write go on. Both the point and the suffix must
// match, so a refusal aimed at ".index.json.next" lets the package's own write through.
int refuseQueueWrite(AtomicWriteFault point, const fs::path& target) {
    return point == queueWriteRefusal.point &&
                   target.filename().string().ends_with(queueWriteRefusal.suffix)
               ? queueWriteRefusal.code
               : 0;
}

// The steps of one whole enqueue, in order.
std::vector<std::pair<AtomicWriteStep, fs::path>> enqueueSteps;
void recordEnqueueStep(AtomicWriteStep step, const fs::path& target) {
    enqueueSteps.emplace_back(step, target);
}

// The members are built in the order they stand in, and the queue's initializer uses the three
// above it, so it must stay last. The clock does not move by itself: items enqueued in one test
// share their creation time, and their order cannot come from it.
class LkAutosaveQueueTest : public ::testing::Test {
  protected:
    fs::path dir() const { return folders.documents() / "korvalt" / "lk_autosave_queue"; }
    // A missing index reads as an empty text.
    std::string indexText() const { return readFileBytes(dir() / "index.json").value_or(""); }
    // Writes directly, without the queue or the atomic writer, to lay out folders the queue did
    // not make itself. The stream is a temporary, so the file is closed when the statement ends.
    void put(const fs::path& path, std::string_view bytes) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    TempFolders folders;
    FakeClock clock{*tryParseIsoInstantAssumeUtc("2026-03-05T07:08:09.250Z")};
    FixedRandomSource random{3};
    LkAutosaveQueue queue{folders, clock, random};
};

TEST_F(LkAutosaveQueueTest, EnqueueWritesThePackageThenTheIndexAndRemoveDeletesBoth) {
    const auto a = queue.enqueue("PK-a", "S01", "log-1", "S01_2026-03-05T07:08:09.kvt", "S01");
    const auto b = queue.enqueue("PK-b", std::nullopt, std::nullopt, "Карта №1.kvt", std::nullopt);

    EXPECT_EQ(a.filename, a.id + "_S01_2026-03-05T07_08_09.kvt");
    // "Карта №" is one run and becomes "_", which leaves "_1.kvt"; the "_" that joins it to the id
    // makes two in a row.
    EXPECT_EQ(b.filename, b.id + "__1.kvt");  // each run of other characters is one "_"
    EXPECT_EQ(a.id.size(), 36u);
    // Eight digits, a dash, four digits and a dash put position 14 on the version digit of a UUID;
    // 4 marks a random one.
    EXPECT_EQ(a.id[14], '4');
    const Json index = parseJson(indexText());
    ASSERT_EQ(index.size(), 2u);
    EXPECT_EQ(index[0].dump(),
              R"({"id":")" + a.id + R"(","filename":")" + a.filename +
                  R"(","createdAtUtc":"2026-03-05T07:08:09.250Z","title":"S01",)"
                  R"("sessionLogId":"log-1","osId":"windows","scenarioId":"S01"})");
    // Values that were not given are left out, not written as null. Comparing the dumped text also
    // fixes the order of the keys.
    EXPECT_EQ(index[1].dump(),
              R"({"id":")" + b.id + R"(","filename":")" + b.filename +
                  R"(","createdAtUtc":"2026-03-05T07:08:09.250Z","osId":"windows"})");
    EXPECT_EQ(queue.list(), (std::vector<LkAutosaveQueueItem>{a, b}));
    EXPECT_EQ(queue.readBytes(a), "PK-a");
    EXPECT_EQ(queue.pendingCount(), 2u);

    queue.remove(a.id);
    EXPECT_FALSE(fs::exists(dir() / a.filename));
    EXPECT_EQ(queue.list(), (std::vector<LkAutosaveQueueItem>{b}));
    // Removing an unknown id neither throws nor touches the other items.
    queue.remove("no-such-id");
    EXPECT_EQ(queue.pendingCount(), 1u);
}

TEST_F(LkAutosaveQueueTest, DamagedIndexIsSetAsideAndRebuiltFromThePackageFiles) {
    const std::string older = "11111111-2222-4333-8444-555555555555_S01_a.kvt";
    const std::string newer = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee_S02_b.kvt";
    put(dir() / newer, "PK-new");
    put(dir() / older, "PK-old");
    put(dir() / "notes.txt", "not a package");
    const auto now = fs::file_time_type::clock::now();
    // The index is lost, so the files' own times must tell which package is older; the standing
    // clock could not give the two different creation times.
    fs::last_write_time(dir() / older, now - std::chrono::hours(2));
    fs::last_write_time(dir() / newer, now - std::chrono::hours(1));
    // This is valid JSON of the wrong shape: the index must be an array, so parsing alone would
    // not show the damage.
    put(dir() / "index.json", R"({"x": 1})");

    const auto items = queue.list();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].id, older.substr(0, 36));
    EXPECT_EQ(items[0].filename, older);
    EXPECT_EQ(items[0].osId, "windows");
    EXPECT_EQ(items[1].filename, newer);
    EXPECT_LT(items[0].createdAtUtc, items[1].createdAtUtc);
    EXPECT_EQ(queue.readBytes(items[0]), "PK-old");
    EXPECT_EQ(readFileBytes(dir() / "index.json.bad"), R"({"x": 1})");

    // The new item joins the rebuilt ones, so the recovery outlasts the next write of the index.
    queue.enqueue("PK-3", "S03", std::nullopt, "c.kvt", std::nullopt);
    const auto after = queue.list();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0].filename, older);
    EXPECT_EQ(after[1].filename, newer);
    EXPECT_EQ(after[2].scenarioId, "S03");
}

TEST_F(LkAutosaveQueueTest, EntriesThatAreNotItemsAreCarriedOverButNotListed) {
    const auto a = queue.enqueue("PK-a", "S01", std::nullopt, "a.kvt", std::nullopt);
    Json index = parseJson(indexText());
    // Three ways not to be an item: a missing file name, a time that does not parse, and a value
    // that is no object.
    const Json noFilename = {{"id", "x"}, {"createdAtUtc", "2026-01-01T00:00:00Z"}};
    const Json badTime = {{"id", "y"}, {"filename", "y.kvt"}, {"createdAtUtc", "yesterday"}};
    index.push_back(noFilename);
    index.push_back(badTime);
    index.push_back(42);
    writeFileAtomically(dir() / "index.json", dumpJson(index));

    EXPECT_EQ(queue.list(), (std::vector<LkAutosaveQueueItem>{a}));
    const auto b = queue.enqueue("PK-b", std::nullopt, std::nullopt, "b.kvt", std::nullopt);
    queue.remove(a.id);
    const Json kept = parseJson(indexText());
    // Five entries stood there after the second enqueue; removing the first leaves the three
    // foreign ones, unchanged and in place, and then the new item.
    ASSERT_EQ(kept.size(), 4u);
    EXPECT_EQ(kept[0], noFilename);
    EXPECT_EQ(kept[1], badTime);
    EXPECT_EQ(kept[2], 42);
    EXPECT_EQ(kept[3]["id"], b.id);
}

TEST_F(LkAutosaveQueueTest, NamesFromTheIndexNeverReachOutsideTheQueueFolder) {
    queue.enqueue("PK", std::nullopt, std::nullopt, "a.kvt", std::nullopt);
    const fs::path victim = dir().parent_path() / "victim";
    put(victim, "precious");
    put(dir() / "sub" / "inner.kvt", "inner");
    // These cover the parent folder, an absolute path, a subfolder with either slash, a drive
    // prefix, the index itself and an empty name. They are written into the index by hand because
    // an enqueue would clean the name first.
    const std::vector<std::string> names = {
        "../victim",      "..",       victim.string(), "sub/inner.kvt",
        "sub\\inner.kvt", "C:victim", "index.json",    ""};
    Json index = parseJson(indexText());
    for (std::size_t i = 0; i < names.size(); ++i) {
        index.push_back({{"id", "bad-" + std::to_string(i)},
                         {"filename", names[i]},
                         {"createdAtUtc", "2026-01-01T00:00:00Z"}});
    }
    writeFileAtomically(dir() / "index.json", dumpJson(index));

    for (const auto& item : queue.list()) {
        if (item.id.starts_with("bad-")) {
            EXPECT_FALSE(queue.readBytes(item)) << item.filename;
            queue.remove(item.id);
        }
    }
    EXPECT_EQ(readFileBytes(victim), "precious");
    EXPECT_EQ(readFileBytes(dir() / "sub" / "inner.kvt"), "inner");
    EXPECT_TRUE(fs::exists(dir() / "index.json"));
    // Only the honest item is left. The count holds whether a bad entry was listed and then
    // removed or never listed at all.
    EXPECT_EQ(queue.pendingCount(), 1u);
}

TEST(LkAutosaveQueueNames, AStoredNameNeverHoldsTwoDotsInARow) {
    // Slashes and spaces turn into "_" and a run of dots shrinks to one, so "../../etc/passwd"
    // gives "._._etc_passwd". In "a. .b" the space becomes "_" and keeps the two dots apart, so
    // both stay.
    const std::pair<const char*, const char*> cases[] = {
        {"S01..x_2026-03-05T07:08:09.kvt", "S01.x_2026-03-05T07_08_09.kvt"},
        {"..", "."},
        {"../../etc/passwd", "._._etc_passwd"},
        {"a. .b...kvt", "a._.b.kvt"},
        {"S01.x.kvt", "S01.x.kvt"},
    };
    for (const auto& [given, stored] : cases) {
        EXPECT_EQ(sanitizeQueuedFileName(given), stored) << given;
    }
}

TEST_F(LkAutosaveQueueTest, ReadingAPackageTellsAMissingFileFromOneItWillNotOrCannotRead) {
    const auto a = queue.enqueue("PK-a", "S01..x", std::nullopt, "S01..x.kvt", std::nullopt);
    EXPECT_EQ(a.filename.find(".."), std::string::npos) << a.filename;
    // The name is acceptable and something exists under it, but a folder has no bytes to read:
    // that is unreadable, not missing.
    fs::create_directories(dir() / "a-folder.kvt");
    // Written by an earlier version, before names lost their double dots: one path component,
    // so it is read like any other.
    put(dir() / "old_S01..x.kvt", "PK-old");
    // The target really exists, so a refusal of "../victim" must come from its name and not from a
    // failed search.
    put(dir().parent_path() / "victim", "precious");
    const auto item = [](std::string filename) {
        LkAutosaveQueueItem out;
        out.id = "x";
        out.filename = std::move(filename);
        return out;
    };
    using Status = LkAutosavePackageStatus;
    const std::pair<LkAutosaveQueueItem, Status> cases[] = {
        {a, Status::read},
        {item("old_S01..x.kvt"), Status::read},
        {item("gone.kvt"), Status::missing},
        {item("../victim"), Status::refused},
        {item(".."), Status::refused},
        {item("index.json"), Status::refused},
        {item("a-folder.kvt"), Status::unreadable},
    };
    for (const auto& [it, status] : cases) {
        const LkAutosavePackage package = queue.readPackage(it);
        EXPECT_EQ(package.status, status) << it.filename;
        EXPECT_EQ(package.bytes.has_value(), status == Status::read) << it.filename;
    }
    EXPECT_EQ(queue.readPackage(a).bytes, "PK-a");
}

TEST_F(LkAutosaveQueueTest, APackageFileNoEntryNamesIsTakenBackWhenAQueueIsMade) {
    const auto a = queue.enqueue("PK-a", "S01", std::nullopt, "a.kvt", std::nullopt);
    // The program died between writing a package and writing the index.
    const std::string stray = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee_S02_b.kvt";
    put(dir() / stray, "PK-stray");
    // A file under the id of a queued item but another name is not taken: the item's removal
    // would delete it unread.
    const std::string namesake = a.id + "_other.kvt";
    put(dir() / namesake, "PK-namesake");
    put(dir() / "notes.txt", "not a package");
    // A temporary file of an interrupted index write; making a queue clears it away, while files
    // the queue does not know stay.
    put(dir() / ".index.json.tmp-a1B2c3", "half an index");

    // The stray is taken back when the queue is made, not when it is listed. Its id is the first
    // 36 characters of its file name.
    LkAutosaveQueue reopened(folders, clock, random);
    const auto items = reopened.list();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0], a);
    EXPECT_EQ(items[1].id, stray.substr(0, 36));
    EXPECT_EQ(items[1].filename, stray);
    EXPECT_EQ(items[1].osId, "windows");
    EXPECT_EQ(reopened.readBytes(items[1]), "PK-stray");
    EXPECT_FALSE(fs::exists(dir() / ".index.json.tmp-a1B2c3"));
    EXPECT_EQ(readFileBytes(dir() / namesake), "PK-namesake");
    EXPECT_EQ(readFileBytes(dir() / "notes.txt"), "not a package");

    // Taken once: the next queue finds it named.
    EXPECT_EQ(LkAutosaveQueue(folders, clock, random).pendingCount(), 2u);
    // Removing the item deletes its file, so nothing comes back.
    reopened.remove(items[1].id);
    EXPECT_FALSE(fs::exists(dir() / stray));
    EXPECT_EQ(LkAutosaveQueue(folders, clock, random).list(), (std::vector{a}));
}

TEST_F(LkAutosaveQueueTest, AFolderThatCannotBeMadeFailsTheEnqueueAndListsEmpty) {
    // A regular file occupies the folder's path, so the folder cannot be created. The enqueue must
    // throw, while listing only finds nothing to read.
    put(dir(), "a file where the folder should be");
    EXPECT_THROW(queue.enqueue("PK", std::nullopt, std::nullopt, "a.kvt", std::nullopt), IoError);
    EXPECT_TRUE(queue.list().empty());
    EXPECT_EQ(readFileBytes(dir()), "a file where the folder should be");
}

// On the window's thread the package and the index that names it go to the flush line as one
// switch: this process reads them as queued at once, and when the disk refuses any of the
// switch's writes (the package, the index, the journal that switches them), the queue is as it
// was on disk and as this process reads it, nothing of the switch is left, and the refusal is
// told with its cause. The next package, the disk taking writes again, comes in whole.
TEST_F(LkAutosaveQueueTest, ARefusedSwitchLeavesTheQueueAsItWasAndTellsWhy) {
    const QueueWriteRefusal cases[] = {
        {AtomicWriteFault::flush, EIO, ".kvt.next"},
        {AtomicWriteFault::rename, ENOSPC, ".kvt.next"},
        {AtomicWriteFault::flush, EIO, ".index.json.next"},
        {AtomicWriteFault::rename, EDQUOT, ".index.json.next"},
        {AtomicWriteFault::rename, ENOSPC, ".switch"},
    };
    const auto a = queue.enqueue("PK-a", "S01", std::nullopt, "a.kvt", std::nullopt);
    for (const QueueWriteRefusal& refusal : cases) {
        SCOPED_TRACE(refusal.suffix + " " + std::to_string(refusal.code));
        const std::string indexBefore = indexText();
        // The outer optional is empty until the outcome is told; the inner one is empty when the
        // switch was written and holds the failure when it was refused.
        std::optional<std::optional<WriteFailure>> told;
        {
            const FlushesKeptOff window;
            queueWriteRefusal = refusal;
            setAtomicWriteFaultHook(&refuseQueueWrite);
            {
                // The hold keeps the flush line from running, so the checks below see the switch
                // while it is still pending. Its block ends before the wait, which needs the line
                // to move again.
                const FlushLineHold hold;
                const auto b = queue.enqueue(
                    "PK-b", "S01", std::nullopt, "b.kvt", std::nullopt,
                    [&](const std::optional<WriteFailure>& failure) { told = failure; });
                EXPECT_EQ(queue.list(), (std::vector<LkAutosaveQueueItem>{a, b}));
                EXPECT_EQ(queue.readBytes(b), "PK-b");
                EXPECT_FALSE(told) << "told before the line had the switch";
            }
            // The wait must come before the hook is taken out, or the writes could run after the
            // refusal had been lifted.
            waitForFileWrites();
            setAtomicWriteFaultHook(nullptr);
        }
        ASSERT_TRUE(told.has_value()) << "the outcome was never told";
        ASSERT_TRUE(told->has_value()) << "a refused switch was told as written";
        EXPECT_EQ((*told)->code, refusal.code) << (*told)->what;
        EXPECT_EQ(queue.list(), (std::vector<LkAutosaveQueueItem>{a}));
        EXPECT_EQ(indexText(), indexBefore);
        const QueueFolder disk = queueFolderOf(dir(), queue);
        EXPECT_EQ(disk.packages, std::vector<std::string>{a.filename});
        EXPECT_TRUE(disk.others.empty()) << ::testing::PrintToString(disk.others);
    }

    std::optional<std::optional<WriteFailure>> told;
    {
        const FlushesKeptOff window;
        queue.enqueue("PK-c", "S01", std::nullopt, "c.kvt", std::nullopt,
                      [&](const std::optional<WriteFailure>& failure) { told = failure; });
        waitForFileWrites();
    }
    ASSERT_TRUE(told.has_value());
    EXPECT_FALSE(told->has_value());
    // A queue made afresh has only the disk to go by, so this shows that the package and the index
    // really arrived there, and that none of the refused packages came along.
    const QueueFolder disk = queueFolderOf(dir(), LkAutosaveQueue(folders, clock, random));
    ASSERT_EQ(disk.named.size(), 2u);
    EXPECT_EQ(disk.there, (std::vector<bool>{true, true}));
    EXPECT_EQ(disk.packages.size(), 2u);
    EXPECT_TRUE(disk.others.empty()) << ::testing::PrintToString(disk.others);
}

// A writer killed at any step of its enqueue (kill -9 in a child process): the next queue made
// over the folder finds the queue as it was, or with the package whole once the switch was made,
// and nothing else beside them.
TEST_F(LkAutosaveQueueTest, AWriterKilledAtAnyStepLeavesTheQueueAsItWasOrWithThePackage) {
    // Where the switch is made in a whole enqueue: the journal's rename.
    enqueueSteps.clear();
    {
        // The count is taken in a folder of its own with the same seed. The hook goes in after the
        // first package, so only the steps of the second enqueue are recorded, the one the
        // children repeat.
        TempFolders elsewhere;
        FixedRandomSource sameIds{3};
        LkAutosaveQueue counted(elsewhere, clock, sameIds);
        counted.enqueue("PK-a", "S01", std::nullopt, "a.kvt", std::nullopt);
        setAtomicWriteStepHook(&recordEnqueueStep);
        counted.enqueue("PK-b", "S01", std::nullopt, "b.kvt", std::nullopt);
        setAtomicWriteStepHook(nullptr);
    }
    const auto switched = std::find_if(enqueueSteps.begin(), enqueueSteps.end(), [](const auto& s) {
        return s.first == AtomicWriteStep::renamed &&
               s.second.filename().string().ends_with(".switch");
    });
    ASSERT_NE(switched, enqueueSteps.end());
    // Steps are counted from 1 and the vector from 0: a rename found at index 6 is step 7. Kills
    // at steps 1 to 6 must then leave one item, and from 7 on two.
    const int switchStep = static_cast<int>(switched - enqueueSteps.begin()) + 1;

    // The loop needs no upper bound: once the step lies beyond the last one of the enqueue, the
    // child finishes unharmed and the loop ends after checking that run too.
    for (int step = 1;; ++step) {
        SCOPED_TRACE("killed at step " + std::to_string(step));
        TempFolders run;
        FixedRandomSource ids{3};
        LkAutosaveQueue before(run, clock, ids);
        const auto a = before.enqueue("PK-a", "S01", std::nullopt, "a.kvt", std::nullopt);
        const saved_set_kills::ChildEnd end = saved_set_kills::runKilledAt(step, [&] {
            LkAutosaveQueue(run, clock, ids)
                .enqueue("PK-b", "S01", std::nullopt, "b.kvt", std::nullopt);
            return true;
        });
        ASSERT_NE(end, saved_set_kills::ChildEnd::failed);

        // Making this queue settles what the killed writer left, so it must come before the folder
        // is looked at.
        const LkAutosaveQueue after(run, clock, ids);
        const auto items = after.list();
        const fs::path folder = run.documents() / "korvalt" / "lk_autosave_queue";
        const QueueFolder disk = queueFolderOf(folder, after);
        EXPECT_TRUE(std::all_of(disk.there.begin(), disk.there.end(), [](bool b) { return b; }))
            << "the index names a package that is not there";
        auto named = disk.named;
        auto packages = disk.packages;
        // The directory is read in no fixed order, so both lists are sorted before they are
        // compared.
        std::sort(named.begin(), named.end());
        std::sort(packages.begin(), packages.end());
        EXPECT_EQ(packages, named) << "a package lies there that the index does not name";
        EXPECT_TRUE(disk.others.empty()) << ::testing::PrintToString(disk.others);
        ASSERT_FALSE(items.empty());
        EXPECT_EQ(items[0], a);
        if (step >= switchStep || end == saved_set_kills::ChildEnd::finished) {
            ASSERT_EQ(items.size(), 2u) << "the switch was made, and the package is not queued";
            EXPECT_EQ(after.readBytes(items[1]), "PK-b");
        } else {
            EXPECT_EQ(items.size(), 1u) << "a package queued before its switch was made";
        }
        if (end == saved_set_kills::ChildEnd::finished) {
            break;
        }
    }
}

}  // namespace
}  // namespace korvalt::testing
