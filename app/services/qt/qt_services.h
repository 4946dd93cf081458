#pragma once

#include <memory>

#include "app/services/app_services.h"
#include "app/services/assignment_work_context.h"
#include "app/services/fallback_secret_store.h"
#include "app/services/qt/keychain_secret_store.h"
#include "app/services/qt/qt_file_dialogs.h"
#include "app/services/qt/qt_folders.h"
#include "app/services/qt/qt_http_transport.h"
#include "app/services/qt/qt_image_decoder.h"
#include "app/services/qt/qt_preferences_store.h"
#include "app/services/qt/qt_random_source.h"
#include "app/services/qt/qt_share.h"
#include "app/services/qt/qt_timers.h"
#include "app/services/qt/qt_url_launcher.h"
#include "base/seams/asset_source.h"
#include "base/seams/background_work.h"
#include "base/seams/clock.h"

class QWidget;

namespace korvalt {

// The platform services of one program run and the run-wide state, owned by the application
// from start to exit. Needs the application's organisation and name set first: they name the
// settings file, the keychain entries and the data folder.
class QtServices {
  public:
    QtServices();
    QtServices(const QtServices&) = delete;
    QtServices& operator=(const QtServices&) = delete;

    AppServices services();
    // The window that file dialogs and the share dialog open over.
    void setDialogParent(QWidget* window);

    QtPreferencesStore& preferences() { return preferences_; }
    FallbackSecretStore& secrets() { return secrets_; }
    QtFolders& folders() { return folders_; }
    AssignmentWorkContext& assignmentContext() { return assignmentContext_; }
    // The shipped data files ("assets/scenarios/cubes.json", ...), read from the "assets"
    // folder that the build places beside the executable.
    const AssetSource& assets() const { return assets_; }

  private:
    QtPreferencesStore preferences_;
    KeychainSecretStore keychain_;
    QtFolders folders_;
    FallbackSecretStore secrets_;
    SystemClock clock_;
    QtRandomSource random_;
    AssignmentWorkContext assignmentContext_;
    FolderAssetSource assets_;
    QtFileDialogs fileDialogs_;
    QtImageDecoder images_;
    QtShare share_;
    QtUrlLauncher urlLauncher_;
    QtTimers timers_;
    QtHttpTransport runHttp_;
    // What the work captured may use the run-long transport, so work still running at exit is
    // released before the transport goes.
    BackgroundWork backgroundWork_;
    ScenarioRegistryCache scenarioRegistryCache_;
    ScenarioCopyCache scenarioCopyCache_;
    ScenarioSessionLogStore sessionLogStore_{folders_};
};

}  // namespace korvalt
