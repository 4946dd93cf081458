#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

#include "base/seams/folders.h"
#include "base/seams/preferences_store.h"

namespace korvalt {

// The file dialogs' memory of where the user went, per kind of dialog, kept in the program's own
// preferences: synced on the flush line as every other setting is, never by the dialog itself (a
// dialog that kept it in a settings file of its own would flush that file on the window's
// thread each time one goes).
enum class DialogKind { openFile, saveFile, chooseFolder, image, photo };

// Where a dialog opens, and the folders its history offers, oldest first.
struct DialogPlace {
    std::filesystem::path folder;
    std::vector<std::filesystem::path> history;
};

// The most folders a dialog's history keeps; the oldest go first.
inline constexpr std::size_t kDialogHistoryLength = 12;

// Where a dialog of `kind` opens: the folder where a dialog of the kind was last answered, while
// it is still there; else `firstDefault`, the caller's folder for a dialog of the kind that was
// never answered yet (the exchange folder for an import, say), when that is a folder on disk;
// else the kind's own: the pictures folder for an image or a photo, else the documents folder,
// the home folder when that one is missing too. Its history: the folders dialogs of the kind
// were answered in, oldest first, those still on disk. Reads only the store's memory; never
// throws.
DialogPlace dialogPlace(const PreferencesStore& store, const Folders& folders, DialogKind kind,
                        const std::optional<std::filesystem::path>& firstDefault);

// Remembers a dialog of `kind` answered in `folder`, the folder a file was picked in or the
// folder picked: it becomes the kind's folder and the newest of its history (moved there when
// the history held it already), which keeps each folder once and at most kDialogHistoryLength
// of them. A dialog closed without an answer is not remembered. Changes the store only where it
// differs; false when the store refused a change.
bool rememberDialogFolder(PreferencesStore& store, DialogKind kind,
                          const std::filesystem::path& folder);

}  // namespace korvalt
