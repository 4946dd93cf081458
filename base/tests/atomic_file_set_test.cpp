#include "base/atomic_file_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/seams/folders.h"

namespace korvalt {
namespace {

namespace fs = std::filesystem;

struct AtomicFileSetTest : ::testing::Test {
    TempFolders folders;
    fs::path dir = folders.documents() / "set";
    fs::path journal = dir / ".switch";
    fs::path a = dir / "a.txt";
    fs::path b = dir / "b.txt";
    fs::path c = folders.root() / "elsewhere" / "c.txt";
    std::vector<fs::path> members{a, b, c};

    AtomicFileSetTest() {
        writeFileAtomically(a, "old a");
        writeFileAtomically(b, "old b");
    }

    // Every name in the folders the set uses.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const fs::path& folder : {dir, c.parent_path()}) {
            std::error_code ec;
            for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
                out.push_back(it->path().filename().string());
            }
        }
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(AtomicFileSetTest, ACommitReplacesWritesAndRemovesTogetherAndAnUncommittedSetNothing) {
    {
        AtomicFileSet set(journal, members);
        set.stageBytes(a, "new a");
        set.stageBytes(c, "new c");
        set.remove(b);
        // Staged, not switched: the old files are what a reader sees.
        EXPECT_EQ(readFileBytes(a), "old a");
        EXPECT_FALSE(fs::exists(c));
    }
    EXPECT_EQ(readFileBytes(a), "old a");
    EXPECT_EQ(readFileBytes(b), "old b");
    EXPECT_EQ(names(), (std::vector<std::string>{"a.txt", "b.txt"}));

    AtomicFileSet set(journal, members);
    set.stageBytes(a, "new a");
    set.stageBytes(c, "new c");
    set.remove(b);
    set.commit();
    EXPECT_EQ(readFileBytes(a), "new a");
    EXPECT_FALSE(fs::exists(b));
    EXPECT_EQ(readFileBytes(c), "new c");
    EXPECT_EQ(names(), (std::vector<std::string>{"a.txt", "c.txt"}));
    EXPECT_THROW(set.stage(folders.root() / "other.txt"), IoError);
}

// A settling while a live set holds the folder leaves everything alone; once the set has gone,
// the same settling finishes the switch its journal names.
TEST_F(AtomicFileSetTest, SettlingLeavesAFolderALiveSetHoldsAlone) {
    writeFileAtomically(stagedFilePath(a), "new a");
    writeFileAtomically(journal, R"({"replace": [")" + a.string() + R"("], "remove": []})");
    {
        // The set settles first, so it finds the switch above and finishes it.
        AtomicFileSet set(journal, members);
        EXPECT_EQ(readFileBytes(a), "new a");
        writeFileAtomically(stagedFilePath(b), "staged b");
        EXPECT_FALSE(settleFileSet(journal, members));
        EXPECT_EQ(readFileBytes(stagedFilePath(b)), "staged b");
    }
    // No journal: what is staged never reached a switch.
    EXPECT_TRUE(settleFileSet(journal, members));
    EXPECT_EQ(readFileBytes(b), "old b");
    EXPECT_EQ(names(), (std::vector<std::string>{"a.txt", "b.txt"}));
}

// A journal decides only over the files of its set: one that names other files, existing ones,
// for replacing or for removal, settles without touching them, whether a set's constructor or
// the store's start settles it.
TEST_F(AtomicFileSetTest, SettlingAJournalNamingOutsideFilesLeavesThem) {
    const fs::path outside = folders.root() / "notes.txt";
    const fs::path beside = dir / "other.txt";
    struct Case {
        const char* name;
        std::string journalText;
        bool byConstructor;
    };
    const auto quoted = [](const fs::path& p) { return "\"" + p.string() + "\""; };
    const Case cases[] = {
        {"removal of a file elsewhere", R"({"replace": [], "remove": [)" + quoted(outside) + "]}",
         false},
        {"removal of a file beside the set's",
         R"({"replace": [], "remove": [)" + quoted(beside) + "]}", false},
        {"replacing a file elsewhere", R"({"replace": [)" + quoted(outside) + R"(], "remove": []})",
         false},
        {"removal, settled by a new set",
         R"({"replace": [], "remove": [)" + quoted(outside) + ", " + quoted(beside) + "]}", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        writeFileAtomically(outside, "the user's");
        writeFileAtomically(beside, "someone else's");
        writeFileAtomically(stagedFilePath(outside), "not ours");
        writeFileAtomically(journal, k.journalText);
        if (k.byConstructor) {
            AtomicFileSet set(journal, members);
        } else {
            EXPECT_TRUE(settleFileSet(journal, members));
        }
        EXPECT_EQ(readFileBytes(outside), "the user's");
        EXPECT_EQ(readFileBytes(beside), "someone else's");
        EXPECT_EQ(readFileBytes(stagedFilePath(outside)), "not ours");
        EXPECT_EQ(readFileBytes(a), "old a");
        EXPECT_EQ(readFileBytes(b), "old b");
        EXPECT_FALSE(fs::exists(journal));
    }
}

}  // namespace
}  // namespace korvalt
