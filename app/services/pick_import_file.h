#pragma once

#include "base/seams/file_dialogs.h"
#include "base/seams/folders.h"
#include "base/seams/preferences_store.h"

namespace korvalt {

// The open-file dialog of imports: no filter on file types, opened where the last open dialog
// was answered; before any was, in the import start folder (when there is none, the dialogs
// choose). `done` gets the file unread with its size, a cancel, or the reason it could not be
// looked up.
void pickImportFile(FileDialogs& dialogs, const PreferencesStore& store, const Folders& folders,
                    FileDialogs::PickCallback done);

}  // namespace korvalt
