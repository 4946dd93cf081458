#include "base/atomic_file_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <stdexcept>

#include "base/errors.h"
#include "base/seams/folders.h"

namespace korvalt {
namespace {

namespace fs = std::filesystem;

std::size_t filesIn(const fs::path& folder) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(AtomicFileWriterTest, ReplacesTheWholeFile) {
    TempFolders folders;
    const fs::path target = folders.documents() / "korvalt" / "session.json";
    writeFileAtomically(target, "first");
    writeFileAtomically(target, "second, longer");
    EXPECT_EQ(readFileBytes(target), "second, longer");
    EXPECT_EQ(filesIn(target.parent_path()), 1u);
}

TEST(AtomicFileWriterTest, AFailureHalfwayLeavesTheEarlierFileAndNoTemporaryFile) {
    TempFolders folders;
    const fs::path target = folders.documents() / "session.json";
    writeFileAtomically(target, "the user's work");
    fs::path temporary;
    try {
        AtomicFileWriter writer(target);
        temporary = writer.temporaryPath();
        writer.write("half of the new ");
        EXPECT_TRUE(fs::exists(temporary));
        throw std::runtime_error("the producer failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(readFileBytes(target), "the user's work");
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_EQ(filesIn(folders.documents()), 1u);
}

TEST(AtomicFileWriterTest, AFailedRenameKeepsTheTargetAndCleansUp) {
    TempFolders folders;
    // A folder in the way of the target makes the final rename fail.
    const fs::path target = folders.documents() / "blocked";
    fs::create_directories(target / "child");
    EXPECT_THROW(writeFileAtomically(target, "bytes"), IoError);
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_EQ(filesIn(folders.documents()), 1u);
}

unsigned modeOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

TEST(AtomicFileWriterTest, OwnerOnlyFilesAreNeverReadableByOthers) {
    TempFolders folders;
    const fs::path secret = folders.documents() / "tokens.json";
    {
        AtomicFileWriter writer(secret, FileAccess::ownerOnly);
        EXPECT_EQ(modeOf(writer.temporaryPath()), 0600u);  // before any byte is written
        writer.write("{}");
        writer.commit();
    }
    EXPECT_EQ(modeOf(secret), 0600u);
    writeFileAtomically(secret, "{\"a\":1}", FileAccess::ownerOnly);
    EXPECT_EQ(modeOf(secret), 0600u);

    const fs::path plain = folders.documents() / "plain.json";
    writeFileAtomically(plain, "{}");
    EXPECT_EQ(modeOf(plain), 0644u);
}

TEST(AtomicFileWriterTest, MissingFileReadsAsNone) {
    TempFolders folders;
    EXPECT_FALSE(readFileBytes(folders.documents() / "nothing").has_value());
}

}  // namespace
}  // namespace korvalt
