#pragma once

#include "base/seams/file_dialogs.h"
#include "base/seams/folders.h"
#include "base/seams/preferences_store.h"

namespace korvalt {

// The open-file dialog of imports: no filter on file types, started in the import start folder
// (or the dialog's own default when there is none). `done` gets the file with its bytes, a
// cancel, or the reason it could not be read.
void pickImportFile(FileDialogs& dialogs, const PreferencesStore& store, const Folders& folders,
                    FileDialogs::PickCallback done);

}  // namespace korvalt
