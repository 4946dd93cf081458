/*
 * Asks resolveImportInitialDirectory for the start folder, then hands it and `done` over to the
 * open-file dialog.
 */
#include "app/services/pick_import_file.h"

#include "app/services/local_folders.h"

namespace korvalt {

void pickImportFile(FileDialogs& dialogs, const PreferencesStore& store, const Folders& folders,
                    FileDialogs::PickCallback done) {
    dialogs.openFile(resolveImportInitialDirectory(store, folders), std::move(done));
}

}  // namespace korvalt
