#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/services/app_services.h"
#include "app/services/assignment_work_context.h"
#include "app/services/qt/qt_file_dialogs.h"
#include "app/services/qt/qt_http_transport.h"
#include "app/services/qt/qt_image_decoder.h"
#include "app/services/qt/qt_random_source.h"
#include "app/services/qt/qt_share.h"
#include "app/services/qt/qt_timers.h"
#include "app/services/qt/qt_url_launcher.h"
#include "base/seams/asset_source.h"
#include "base/seams/background_work.h"
#include "base/seams/clock.h"
#include "base/seams/folders.h"
#include "base/seams/preferences_store.h"
#include "base/seams/secret_store.h"

class QWidget;

namespace korvalt {

// Where a run keeps its settings, its login tokens and its files, and where it reads the shipped
// data. The program runs on the user's own; a whole-program test runs on a temporary one.
struct RunRoot {
    PreferencesStore& preferences;
    SecretStore& secrets;
    const Folders& folders;
    const AssetSource& assets;
    // The outside map catalogue's origin; none for the one this build names.
    std::optional<std::string> mapCatalogOrigin = std::nullopt;
};

// The platform services of one program run and the run-wide state, owned by the application
// from start to exit. Needs the application's organisation and name set first: they name the
// settings file, the keychain entries and the data folder.
class QtServices {
  public:
    // On the user's own root: the settings file, the keychain (a file when no keychain answers),
    // the standard folders and the "assets" folder that the build places beside the executable.
    QtServices();
    // On `root`, which must outlive the services; everything else is as in the program.
    explicit QtServices(RunRoot root);
    ~QtServices();
    QtServices(const QtServices&) = delete;
    QtServices& operator=(const QtServices&) = delete;

    AppServices services();
    // The window that file dialogs and the share dialog open over.
    void setDialogParent(QWidget* window);

    PreferencesStore& preferences() { return root_.preferences; }
    SecretStore& secrets() { return root_.secrets; }
    const Folders& folders() const { return root_.folders; }
    AssignmentWorkContext& assignmentContext() { return assignmentContext_; }
    // The shipped data files ("assets/scenarios/cubes.json", ...).
    const AssetSource& assets() const { return root_.assets; }

  private:
    struct UserRoot;
    explicit QtServices(UserRoot* own);
    QtServices(RunRoot root, std::unique_ptr<UserRoot> own);

    std::unique_ptr<UserRoot> own_;
    RunRoot root_;
    SystemClock clock_;
    QtRandomSource random_;
    AssignmentWorkContext assignmentContext_;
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
    ScenarioSessionLogStore sessionLogStore_{root_.folders};
};

}  // namespace korvalt
