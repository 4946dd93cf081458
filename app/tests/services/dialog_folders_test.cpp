// Where each kind of file dialog opens and the folders its history offers: the folder where the
// last dialog of the kind was answered comes before the folder its caller gives, which only
// opens a kind never answered yet; the history holds the folders answered, each once, the one
// answered last the newest.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/services/dialog_folders.h"
#include "app/services/settings_keys.h"
#include "base/seams/folders.h"
#include "base/seams/preferences_store.h"

namespace korvalt {
namespace {

namespace fs = std::filesystem;

class DialogFoldersTest : public ::testing::Test {
  protected:
    fs::path folder(const std::string& name) {
        const fs::path path = folders_.root() / "places" / name;
        fs::create_directories(path);
        return path;
    }

    void answer(DialogKind kind, const fs::path& in) {
        ASSERT_TRUE(rememberDialogFolder(store_, kind, in));
    }

    DialogPlace place(DialogKind kind, const std::optional<fs::path>& callers = std::nullopt) {
        return dialogPlace(store_, folders_, kind, callers);
    }

    TempFolders folders_;
    MemoryPreferencesStore store_;
};

// Each kind opens where it was last answered, whatever folder its caller gives (the import's
// exchange folder, the export's, the downloads folder of a copy): the caller's folder opens only
// a kind never answered yet, or one whose folder has gone since.
TEST_F(DialogFoldersTest, TheFolderLastAnsweredComesBeforeTheCallersFolder) {
    const fs::path exchange = folder("exchange");
    const fs::path packages = folder("packages");
    for (const DialogKind kind : {DialogKind::openFile, DialogKind::saveFile,
                                  DialogKind::chooseFolder, DialogKind::image, DialogKind::photo}) {
        SCOPED_TRACE(static_cast<int>(kind));
        MemoryPreferencesStore fresh;
        EXPECT_EQ(dialogPlace(fresh, folders_, kind, exchange).folder, exchange);
        EXPECT_TRUE(dialogPlace(fresh, folders_, kind, exchange).history.empty());
    }

    answer(DialogKind::openFile, packages);
    EXPECT_EQ(place(DialogKind::openFile, exchange).folder, packages);
    EXPECT_EQ(place(DialogKind::openFile).folder, packages);
    // Another kind keeps to its own.
    EXPECT_EQ(place(DialogKind::saveFile, exchange).folder, exchange);
    EXPECT_EQ(place(DialogKind::image).folder, folders_.pictures());

    // The folder answered in removed: the caller's again, else the kind's own.
    fs::remove_all(packages);
    EXPECT_EQ(place(DialogKind::openFile, exchange).folder, exchange);
    EXPECT_TRUE(place(DialogKind::openFile, exchange).history.empty());
    fs::remove_all(exchange);
    EXPECT_EQ(place(DialogKind::openFile, exchange).folder, folders_.documents());
}

// The history is the folders answered in, oldest first, each once however it was spelled: one
// answered again moves to the end as the newest, and past kDialogHistoryLength the oldest go.
// Those no longer on disk are not offered, but come back when their folder does.
TEST_F(DialogFoldersTest, TheHistoryKeepsTheFoldersAnsweredTheOneAnsweredAgainNewest) {
    const fs::path a = folder("a");
    const fs::path b = folder("b");
    const fs::path c = folder("c with space");
    answer(DialogKind::image, a);
    answer(DialogKind::image, b);
    answer(DialogKind::image, c);
    answer(DialogKind::image, a / "");
    DialogPlace image = place(DialogKind::image);
    EXPECT_EQ(image.folder, a);
    EXPECT_EQ(image.history, (std::vector<fs::path>{b, c, a}));
    // As the settings file holds it, the same.
    EXPECT_EQ(store_.getString(settings_keys::kFileDialogImageFolder), a.string());
    EXPECT_EQ(store_.getStringList(settings_keys::kFileDialogImageHistory),
              (std::vector<std::string>{b.string(), c.string(), a.string()}));

    answer(DialogKind::image, b / "." / "");
    EXPECT_EQ(place(DialogKind::image).history, (std::vector<fs::path>{c, a, b}));

    fs::remove_all(c);
    EXPECT_EQ(place(DialogKind::image).history, (std::vector<fs::path>{a, b}));
    fs::create_directories(c);
    EXPECT_EQ(place(DialogKind::image).history, (std::vector<fs::path>{c, a, b}));

    std::vector<fs::path> many;
    for (std::size_t i = 0; i < kDialogHistoryLength + 2; ++i) {
        many.push_back(folder("many " + std::to_string(i)));
        answer(DialogKind::saveFile, many.back());
    }
    const DialogPlace save = place(DialogKind::saveFile);
    EXPECT_EQ(save.folder, many.back());
    EXPECT_EQ(save.history, std::vector<fs::path>(many.end() - kDialogHistoryLength, many.end()));
    // The other kind's history is its own.
    EXPECT_EQ(place(DialogKind::image).history, (std::vector<fs::path>{c, a, b}));
}

// A hand-edited settings file: a relative folder, a file where a folder was, a folder twice and
// an empty entry are none of them offered, and the dialog opens where it would the first time.
TEST_F(DialogFoldersTest, WhatIsNotAFolderOnDiskIsNeitherOpenedNorOffered) {
    const fs::path a = folder("a");
    const fs::path file = folders_.root() / "places" / "a" / "map.jpg";
    { std::ofstream(file) << "x"; }
    ASSERT_TRUE(store_.setString(settings_keys::kFileDialogImageFolder, file.string()));
    ASSERT_TRUE(
        store_.setStringList(settings_keys::kFileDialogImageHistory,
                             {"relative/maps", file.string(), a.string(), "", (a / "").string()}));
    const DialogPlace image = place(DialogKind::image);
    EXPECT_EQ(image.folder, folders_.pictures());
    EXPECT_EQ(image.history, std::vector<fs::path>{a});
}

}  // namespace
}  // namespace korvalt
