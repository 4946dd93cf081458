#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/scenario/scenario_copy.h"
#include "app/scenario/scenario_registry.h"
#include "app/scenario/scenario_session_log_store.h"
#include "app/services/assignment_work_context.h"
#include "base/seams/asset_source.h"
#include "base/seams/background_work.h"
#include "base/seams/clock.h"
#include "base/seams/file_dialogs.h"
#include "base/seams/folders.h"
#include "base/seams/http_transport.h"
#include "base/seams/image_decoder.h"
#include "base/seams/preferences_store.h"
#include "base/seams/random_source.h"
#include "base/seams/secret_store.h"
#include "base/seams/share.h"
#include "base/seams/timers.h"
#include "base/seams/url_launcher.h"

namespace korvalt {

// The platform services and run-wide state that the screens and controllers reach through.
// The application owns what these refer to for the whole run; tests build one from doubles
// (FakeAppServices).
struct AppServices {
    PreferencesStore& preferences;
    SecretStore& secrets;
    const Folders& folders;
    const Clock& clock;
    RandomSource& random;
    AssignmentWorkContext& assignmentContext;
    // The shipped data files ("assets/scenarios/cubes.json", ...).
    const AssetSource& assets;
    FileDialogs& fileDialogs;
    const ImageDecoder& images;
    Share& share;
    UrlLauncher& urlLauncher;
    Timers& timers;
    BackgroundWork& backgroundWork;
    // Lives for the whole run: for work handed to `backgroundWork`, which outlives any screen.
    HttpTransport& runHttp;
    // A transport for one screen's own clients; destroying it drops the calls still pending, so
    // nothing answers into a screen that has gone.
    std::function<std::unique_ptr<HttpTransport>()> makeHttpTransport;
    // The catalogue and the texts are read once per run and shared by the hub and every field
    // screen.
    ScenarioRegistryCache& scenarioRegistryCache;
    ScenarioCopyCache& scenarioCopyCache;
    // The one store of the session-log files: the field screens' loggers and the upload queue
    // write through it, so its file locks keep their writes apart.
    ScenarioSessionLogStore& sessionLogStore;
    // Where the field screen finds the outside map catalogue; none for the catalogue this build
    // names (`skarboDefaultOrigin`). A test points it at a site of its own on this machine.
    std::optional<std::string> mapCatalogOrigin = std::nullopt;
};

}  // namespace korvalt
