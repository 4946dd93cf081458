/*
 * Checks the Qt adapters for random data, folders, shared services and assets against the real
 * platform, not fakes. QtServices stands for one run, and the AppServices it hands out refer to
 * the same objects. The asset test writes beside the test executable, so that folder must be
 * writable.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>

#include <fstream>
#include <regex>
#include <set>

#include "app/services/qt/qt_folders.h"
#include "app/services/qt/qt_random_source.h"
#include "app/services/qt/qt_services.h"

namespace korvalt {
namespace {

TEST(QtPlatformAdaptersTest, SystemUuidsAreVersionFourAndDistinct) {
    QtRandomSource random;
    // The 4 opening the third group is the version, and 8, 9, a or b opening the fourth is the
    // variant.
    const std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const std::string id = random.uuidV4();
        ASSERT_TRUE(std::regex_match(id, form)) << id;
        seen.insert(id);
    }
    // A set drops repeats, so a full 1000 means no id came twice.
    EXPECT_EQ(seen.size(), 1000u);
    EXPECT_EQ(random.secureBytes(7).size(), 7u);
    EXPECT_NE(random.secureBytes(16), random.secureBytes(16));
}

TEST(QtPlatformAdaptersTest, FoldersComeFromTheStandardLocations) {
    const QtFolders folders;
    EXPECT_FALSE(folders.documents().empty());
    EXPECT_FALSE(folders.temporary().empty());
    EXPECT_EQ(folders.workingFolder(), std::filesystem::path(QDir::currentPath().toStdString()));
    // A platform may have no downloads folder, but one that is given must not be empty.
    if (const auto downloads = folders.downloads()) {
        EXPECT_FALSE(downloads->empty());
    }
}

TEST(QtPlatformAdaptersTest, OneRunHandsEveryUserTheSameAssignmentContext) {
    QtServices run;
    AppServices first = run.services();
    AppServices second = run.services();
    first.assignmentContext.setFromCopy("A1", "G7", "P9", "T3");
    // Addresses are compared, as equal copies would not share later changes.
    EXPECT_EQ(&first.assignmentContext, &second.assignmentContext);
    EXPECT_EQ(second.assignmentContext.assignmentId(), "A1");
    EXPECT_EQ(&first.preferences, &second.preferences);
    EXPECT_EQ(&first.secrets, &second.secrets);
}

TEST(QtPlatformAdaptersTest, TheRunReadsItsAssetsFromBesideTheExecutable) {
    // Going through UTF-16 keeps letters outside ASCII in the folder's name intact.
    const std::filesystem::path besideExecutable(
        QCoreApplication::applicationDirPath().toStdU16String());
    const std::filesystem::path probe = besideExecutable / "assets" / "probe_asset.txt";
    std::filesystem::create_directories(probe.parent_path());
    {
        // The block closes the file, so its text is on disk before it is read.
        std::ofstream out(probe);
        out << "beside";
    }
    QtServices run;
    EXPECT_EQ(run.assets().read("assets/probe_asset.txt"), "beside");
    // This path leads to the same file, yet is refused for its "..".
    EXPECT_FALSE(run.assets().read("assets/../assets/probe_asset.txt").has_value());
    std::filesystem::remove(probe);
    // With an error code, remove() reports a folder still in use instead of throwing.
    std::error_code notEmpty;
    std::filesystem::remove(probe.parent_path(), notEmpty);  // only when nothing else is there
}

}  // namespace
}  // namespace korvalt
