#pragma once

#include <memory>

#include "app/services/app_services.h"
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

// One run's services made of test doubles: memory stores, temporary folders, a fake clock that
// the fake timers move, recorded dialogs, share and browser, and scripted HTTP. Screens built on
// `services()` in a test see only these.
class FakeAppServices {
  public:
    FakeAppServices();
    FakeAppServices(const FakeAppServices&) = delete;
    FakeAppServices& operator=(const FakeAppServices&) = delete;

    AppServices services();

    MemoryPreferencesStore preferences;
    MemorySecretStore secrets;
    TempFolders folders;
    FakeClock clock;
    FixedRandomSource random{1};
    AssignmentWorkContext assignmentContext{clock};
    MemoryAssetSource assets;
    FakeFileDialogs fileDialogs;
    FakeImageDecoder images;
    FakeShare share;
    FakeUrlLauncher urlLauncher;
    FakeTimers timers{&clock};
    BackgroundWork backgroundWork;
    FakeHttpTransport runHttp;
    // Every transport handed to a screen, in order; they answer like `runHttp` does.
    std::vector<FakeHttpTransport*> screenTransports;
    ScenarioRegistryCache scenarioRegistryCache;
    ScenarioCopyCache scenarioCopyCache;
    ScenarioSessionLogStore sessionLogStore{folders};

  private:
    // Gone with these services; a screen transport destroyed later checks it first.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace korvalt
