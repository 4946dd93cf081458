#include "app/hub/hub_controller.h"

#include <algorithm>

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

#include "activity_files/api/activity_files_facade.h"
#include "app/hub/hub_values.h"
#include "app/scenario/scenario_prefs.h"
#include "app/services/account/api_client.h"
#include "app/services/account/lk_autosave_queue.h"
#include "app/services/account/lk_autosave_service.h"
#include "app/services/failure_text.h"
#include "app/services/hub_analytics_prefs.h"
#include "app/services/local_session_store.h"
#include "app/services/pick_import_file.h"
#include "app/texts/ui_copy.h"
#include "base/errors.h"
#include "base/text.h"
#include "core/kvt/kvt_exchange.h"

namespace korvalt {

namespace {

// The exception's type as a reader knows it, in place of a stack trace.
std::string exceptionTypeName(const std::exception& e) {
    const char* mangled = typeid(e).name();
    int status = 0;
    char* name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string out = status == 0 && name != nullptr ? name : mangled;
    std::free(name);
    return out;
}

bool isPackageName(const std::string& name) {
    const std::string lower = toLowerAscii(name);
    auto endsWith = [&lower](std::string_view suffix) {
        return lower.size() >= suffix.size() &&
               lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    return endsWith(".kvt") || endsWith(".zip");
}

}  // namespace

HubController::HubController(AppServices services, HubPorts& ports)
    : services_(std::move(services)), ports_(ports) {}

HubController::~HubController() {
    *alive_ = false;
}

std::string HubController::text(std::string_view key) const {
    return copy_ ? (*copy_)[key] : std::string(key);
}

bool HubController::shownAndAlive(const std::weak_ptr<bool>& alive) const {
    const auto a = alive.lock();
    return a && *a && ports_.isShown();
}

HttpTransport& HubController::http() {
    if (!http_) {
        http_ = services_.makeHttpTransport();
    }
    return *http_;
}

void HubController::start() {
    const char* step = "language";
    try {
        ScenarioPrefs prefs(services_.preferences);
        lang_ = helpLangFromCode(prefs.loadHelpLangCode());
        step = "catalogue";
        auto registry = ScenarioRegistry::load(services_.assets, services_.scenarioRegistryCache);
        step = "texts";
        auto copy = ScenarioCopy::load(lang_, services_.assets, services_.scenarioCopyCache);
        step = "progress";
        // A set switched in with its progress by a run that went before it could hand that over
        // (closed during the import, killed) is continued under its own progress.
        handOverSetProgress(LocalSessionStore(services_.folders, services_.clock.localZone()),
                            services_.preferences);
        auto progress = progressOfNextStart();
        registry_ = std::move(registry);
        copy_ = std::move(copy);
        progress_ = std::move(progress);
        if (progress_) {
            selectedScenarioId_ = progress_->scenarioId;
        }
        loading_ = false;
    } catch (const std::exception& e) {
        const std::string reason = std::string(step) + ": " + e.what();
        ports_.debugLine("Hub init failed: " + reason + "\n" + exceptionTypeName(e) + ": " +
                         e.what());
        // Without catalogue or texts there is nothing to show but the reason.
        initError_ = "Hub init failed: " + reason;
        loading_ = false;
        ports_.changed();
        return;
    }
    refreshLocalSessionFlag();
    loadAnalyticsUi();
    catalogMode_ = loadHubCatalogMode(services_.preferences);
    ports_.changed();
}

void HubController::refreshLocalSessionFlag() {
    try {
        hasLocalSession_ = LocalSessionStore(services_.folders, services_.clock.localZone())
                               .hasSessionToContinue();
    } catch (const std::exception&) {
        hasLocalSession_ = false;
    }
}

void HubController::loadAnalyticsUi() {
    try {
        auto analytics = ScenarioAnalyticsCatalog::loadAsset(services_.assets);
        auto filter = HubAnalyticsPrefs::loadFilter(services_.preferences);
        auto marked = HubAnalyticsPrefs::loadMarked(services_.preferences);
        analytics_ = std::move(analytics);
        filter_ = std::move(filter);
        marked_ = std::move(marked);
    } catch (const std::exception&) {
        // No analytics: no filtering and no difficulty labels.
    }
}

bool HubController::tellRefused(const SettingsWrites& writes) {
    if (const std::optional<std::string> text = writes.refusalText(lang_)) {
        ports_.toastFailure(*text);
        return false;
    }
    return true;
}

// A progress a restore left for the preferences, which refused it, is the one the next start
// continues, and so the one the hub shows.
std::optional<ScenarioProgress> HubController::progressOfNextStart() {
    return korvalt::progressOfNextStart(
        LocalSessionStore(services_.folders, services_.clock.localZone()), services_.preferences);
}

bool HubController::showContinue() const {
    if (!progress_) {
        return false;
    }
    return progress_->completed ? hasLocalSession_ : true;
}

ScenarioEngine HubController::engine() const {
    return ScenarioEngine(registry_, copy_);
}

std::optional<std::string> HubController::setLang(HelpLang lang) {
    if (lang == lang_ && copy_) {
        return std::nullopt;
    }
    std::shared_ptr<const ScenarioCopy> copy;
    try {
        copy = ScenarioCopy::load(lang, services_.assets, services_.scenarioCopyCache);
    } catch (const std::exception& e) {
        const std::string message = "Language not changed: " + std::string(e.what());
        ports_.toast(message);
        return message;
    }
    SettingsWrites writes(services_.preferences);
    writes.note(ScenarioPrefs(services_.preferences).saveHelpLangCode(helpLangCode(lang)));
    lang_ = lang;
    copy_ = std::move(copy);
    ports_.changed();
    // Told in the language just chosen, which the hub speaks from now on.
    tellRefused(writes);
    return std::nullopt;
}

void HubController::setCatalogMode(HubCatalogMode mode) {
    catalogMode_ = mode;
    ports_.changed();
    SettingsWrites writes(services_.preferences);
    writes.note(saveHubCatalogMode(services_.preferences, mode));
    tellRefused(writes);
}

void HubController::setFilter(const HubAnalyticsFilterState& filter) {
    filter_ = filter;
    ports_.changed();
    // Five keys, one message.
    SettingsWrites writes(services_.preferences);
    writes.note(HubAnalyticsPrefs::saveFilter(services_.preferences, filter));
    tellRefused(writes);
}

void HubController::whenMayReplaceSession(std::function<void()> then) {
    if (!hasLocalSession_) {
        then();
        return;
    }
    // The question names the saved session, which may hold tens of megabytes of track: it is
    // read and described aside, and only the few lines of the question come back. The texts and
    // the catalogue are held for the read, and the language is the one of the asking.
    auto question = std::make_shared<ReplaceSessionQuestion>();
    std::shared_ptr<const ScenarioRegistry> registry = registry_;
    std::shared_ptr<const ScenarioCopy> copy = copy_;
    const HelpLang lang = lang_;
    const Folders& folders = services_.folders;
    const LocalZone& zone = services_.clock.localZone();
    std::weak_ptr<bool> alive = alive_;
    ports_.runAsideAs(
        BusyWork::readingSavedSession,
        [question, registry, copy, lang, &folders, &zone] {
            std::optional<KvtSnapshot> saved;
            try {
                saved = LocalSessionStore(folders, zone).loadSession();
            } catch (const std::exception&) {
                // Unreadable: the question names only what it knows.
            }
            *question = replaceSessionQuestion(saved, registry.get(), copy ? *copy : ScenarioCopy(),
                                               lang, zone);
        },
        [this, alive, question, then = std::move(then)]() mutable {
            if (!shownAndAlive(alive)) {
                return;
            }
            ports_.confirmReplaceSession(std::move(*question),
                                         [this, alive, then = std::move(then)](bool replace) {
                                             if (replace && shownAndAlive(alive)) {
                                                 then();
                                             }
                                         });
        });
}

void HubController::afterField(HubLaunch launch) {
    if (!ports_.isShown()) {
        return;
    }
    if (launch.notice) {
        ports_.toast(*launch.notice);
    }
    std::weak_ptr<bool> alive = alive_;
    ports_.openField(std::move(launch.launch), [this, alive] {
        if (shownAndAlive(alive)) {
            reloadHubState();
        }
    });
}

void HubController::startScenario(const ScenarioDef& scenario, HubEntryMode entry) {
    if (!registry_) {
        return;
    }
    // Copied: the definition may belong to a list the next rebuild replaces.
    whenMayReplaceSession([this, scenario, entry] {
        const ScenarioProgress fresh = ScenarioProgress::fresh(scenario.id);
        // Refused, the run still starts on its fresh progress; the user hears that it is not
        // kept, and back at the hub the stored progress shows again.
        SettingsWrites writes(services_.preferences);
        writes.note(ScenarioPrefs(services_.preferences).saveProgress(fresh));
        tellRefused(writes);
        afterField({launchForNewScenario(scenario, entry, fresh, *registry_), std::nullopt});
    });
}

void HubController::startCube(const CubeDef& cube) {
    whenMayReplaceSession([this, cube] { afterField({launchForCube(cube), std::nullopt}); });
}

void HubController::continueScenario() {
    if (!progress_ || !registry_) {
        return;
    }
    if (progress_->completed && !hasLocalSession_) {
        ports_.toast(std::string(kNoSessionForContinue));
        return;
    }
    afterField(launchForContinue(*progress_, *registry_));
}

void HubController::continueFromImported(const KvtHubImportResult& imported) {
    if (!registry_) {
        return;
    }
    afterField(launchForImported(imported.progress, *registry_));
}

void HubController::importKvtFromHub() {
    if (!ports_.isShown() || !registry_) {
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    pickImportFile(
        services_.fileDialogs, services_.preferences, services_.folders,
        [this, alive](FilePick pick) {
            if (!shownAndAlive(alive)) {
                return;
            }
            if (pick.status == FilePick::Status::cancelled) {
                ports_.toast("Import cancelled");
                return;
            }
            // Held to what it will be read as by its size alone, before a byte is read: a
            // package, else an activity file by its name, else what the field screen may read it
            // as (a package under another name). A file the dialog refused as larger than it
            // hands over is told with that bound too, not with the dialog's.
            const ImportedFileBound bound = importedFileBound(pick.file.name);
            if (const auto over = pickedFileOverBound(pick, bound.bytes, bound.part)) {
                ports_.toast(UiCopy::of(lang_).sizeRefusal(bound.refusedAs, *over, pick.file.name));
                return;
            }
            if (!pick.ok()) {
                ports_.toast("Import: " + pick.message);
                return;
            }
            const bool package = isPackageName(pick.file.name);
            auto picked = std::make_shared<PickedFile>(std::move(pick.file));
            if (package) {
                whenMayReplaceSession(
                    [this, picked] { restorePackage(std::move(*picked), false); });
                return;
            }
            // An activity file (or a file the field screen reads as what it is) opens the field
            // screen on a fresh session: once its import is applied there, the saved session
            // and its map are replaced, with or without a map loaded.
            whenMayReplaceSession([this, picked, bound] { readAndOpenInField(picked, bound); });
        });
}

HubController::ImportedFileBound HubController::importedFileBound(const std::string& name) {
    const std::string lower = toLowerAscii(name);
    if (!isPackageName(name) && (lower.ends_with(".gpx") || lower.ends_with(".fit"))) {
        return {ActivityFiles::maxPayloadBytes, ActivityFiles::kPayloadPart,
                UiCopy::SizeRefusedStep::importFile};
    }
    return {KvtExchange::kMaxPackageBytes, kPickedPackagePart,
            UiCopy::SizeRefusedStep::importPackage};
}

void HubController::readAndOpenInField(std::shared_ptr<PickedFile> picked,
                                       ImportedFileBound bound) {
    // Read away from the window's thread; the field screen then reads it as what it is.
    struct Read {
        std::string bytes;
        std::exception_ptr error;
    };
    auto read = std::make_shared<Read>();
    std::weak_ptr<bool> alive = alive_;
    ports_.runAsideAs(
        BusyWork::unnamed,
        [picked, read, bound] {
            try {
                read->bytes = readPickedBytes(*picked, bound.bytes, bound.part);
            } catch (...) {
                read->error = std::current_exception();
            }
        },
        [this, alive, picked, read, bound] {
            if (!shownAndAlive(alive)) {
                return;
            }
            if (read->error) {
                try {
                    std::rethrow_exception(read->error);
                } catch (const SizeBoundError& e) {
                    ports_.toast(UiCopy::of(lang_).sizeRefusal(bound.refusedAs, e, picked->name));
                } catch (const std::exception& e) {
                    ports_.toast(std::string("Import: ") + e.what());
                }
                return;
            }
            afterField(launchForImportedFile(progress_, std::move(read->bytes),
                                             std::move(picked->name), *registry_));
        });
}

void HubController::restorePackageAside(std::string bytes,
                                        std::function<void(Result<KvtHubImportResult>)> done) {
    PickedFile file;
    file.bytes = std::move(bytes);
    file.size = file.bytes.size();
    restorePackageAside(std::move(file), std::move(done));
}

void HubController::restorePackageAside(PickedFile file,
                                        std::function<void(Result<KvtHubImportResult>)> done) {
    // A big package takes seconds to read and write: that happens aside, and the hub answers
    // meanwhile. The progress switches in with the files and is handed to the preferences back
    // here, as they belong to this thread; when this hub has gone by then, the next start does
    // it.
    struct Restore {
        PickedFile file;
        std::optional<KvtHubImportResult> result;
        std::exception_ptr error;
    };
    auto restore = std::make_shared<Restore>();
    restore->file = std::move(file);
    const Folders& folders = services_.folders;
    const ImageDecoder& images = services_.images;
    const LocalZone& zone = services_.clock.localZone();
    std::weak_ptr<bool> alive = alive_;
    ports_.runAsideAs(
        BusyWork::importingPackage,
        [restore, &folders, &images, &zone, &ports = ports_] {
            try {
                // A package picked from disk is read here, its size held to the bound again.
                const std::string bytes = readPickedBytes(
                    restore->file, KvtExchange::kMaxPackageBytes, kPickedPackagePart);
                restore->result = restoreKvtFilesAtHub(
                    bytes, folders, images, zone, [&ports](int ahead) { ports.busyStep(ahead); });
            } catch (...) {
                restore->error = std::current_exception();
            }
            restore->file.bytes = std::string();
        },
        [this, alive, restore, done = std::move(done)] {
            if (alive.expired()) {
                return;
            }
            if (!restore->result) {
                // A failed restore has written nothing.
                if (done) {
                    done(Result<KvtHubImportResult>::failure(restore->error));
                }
                return;
            }
            handOverSetProgress(LocalSessionStore(services_.folders, services_.clock.localZone()),
                                services_.preferences);
            // The hub shows the restored session also when whoever asked has gone meanwhile.
            if (ports_.isShown()) {
                refreshLocalSessionFlag();
                applyProgress(restore->result->progress, hasLocalSession_);
            }
            if (done) {
                done(Result<KvtHubImportResult>::success(std::move(*restore->result)));
            }
        });
}

void HubController::restorePackage(PickedFile file, bool reportAsExchange) {
    const std::string name = file.name;
    restorePackageAside(
        std::move(file), [this, reportAsExchange, name](Result<KvtHubImportResult> restored) {
            if (!restored.ok()) {
                if (const auto tooLarge = restored.errorAs<SizeBoundError>()) {
                    ports_.toast(UiCopy::of(lang_).sizeRefusal(
                        UiCopy::SizeRefusedStep::importPackage, *tooLarge, name));
                } else {
                    const std::string error = restored.errorText();
                    ports_.toast(reportAsExchange ? error : "Import: " + error);
                }
                // Nothing was written, but the flag may still have changed under us.
                reloadHubState();
                return;
            }
            const std::string& scenarioId = restored.value().scenarioId;
            ports_.toast(reportAsExchange ? text("hub.bag.continue") + ": " + scenarioId
                                          : "Imported .kvt \u00B7 " + scenarioId);
            reloadHubState();
        });
}

void HubController::applyProgress(std::optional<ScenarioProgress> progress, bool hasSession) {
    progress_ = std::move(progress);
    hasLocalSession_ = hasSession;
    if (progress_ && selectedScenarioId_ != progress_->scenarioId) {
        selectedScenarioId_ = progress_->scenarioId;
    }
    ports_.changed();
}

void HubController::reloadHubState() {
    auto progress = progressOfNextStart();
    bool hasSession = false;
    try {
        hasSession = LocalSessionStore(services_.folders, services_.clock.localZone())
                         .hasSessionToContinue();
    } catch (const std::exception&) {
    }
    // Packages queued while offline go up now; nobody waits for the result, and the service
    // keeps running after this object has gone, so it uses the run's own transport.
    LkAutosaveService(
        ApiClient(services_.runHttp, services_.preferences, services_.secrets, services_.random),
        LkAutosaveQueue(services_.folders, services_.clock, services_.random),
        services_.sessionLogStore, services_.preferences, services_.secrets)
        .flushQueue([](LkAutosaveFlushResult) {});
    if (ports_.isShown()) {
        applyProgress(std::move(progress), hasSession);
    }
}

void HubController::openUrl(std::string_view address, const std::string& failureText) {
    const std::string_view trimmed = trimBlanks(address);
    if (!trimmed.empty() && launchableUrl(trimmed) && services_.urlLauncher.open(trimmed)) {
        return;
    }
    ports_.toast(failureText);
}

void HubController::quitApp() {
    SettingsWrites writes(services_.preferences);
    if (!writes.note(ScenarioPrefs(services_.preferences).saveProgress(progress_)) &&
        !quitRefusalTold_ && progressOfNextStart() != progress_) {
        // The progress shown would be lost: the user hears why before the window goes, and a
        // second Quit closes it all the same.
        quitRefusalTold_ = true;
        tellRefused(writes);
        return;
    }
    ports_.closeApp();
}

void HubController::setIntent(HubIntent intent) {
    intent_ = intent;
    selectedCubeId_.reset();
    ports_.changed();
    if (intent == HubIntent::showPlayCurrent) {
        continueScenario();
    }
}

bool HubController::isCubeBrowser() const {
    return catalogMode_ == HubCatalogMode::cubeBrowser || intent_ == HubIntent::constructor;
}

void HubController::setCoachMode(bool on) {
    ++coachGeneration_;
    if (!on) {
        coachMode_ = false;
        coachLocked_ = false;
        coachIds_.reset();
        services_.assignmentContext.clear();
        ports_.changed();
        return;
    }
    const std::uint64_t generation = coachGeneration_;
    std::weak_ptr<bool> alive = alive_;
    ApiClient(http(), services_.preferences, services_.secrets, services_.random)
        .listMyAssignments([this, alive, generation](Result<std::vector<Json>> answer) {
            if (!shownAndAlive(alive) || generation != coachGeneration_) {
                return;
            }
            coachMode_ = true;
            std::set<std::string> ids;
            if (answer.ok()) {
                ids = coachScenarioHints(answer.value());
            }
            coachLocked_ = ids.empty();
            coachIds_ = coachLocked_ ? std::nullopt : std::optional(std::move(ids));
            ports_.changed();
        });
}

void HubController::selectScenario(const std::string& id) {
    selectedScenarioId_ = id;
    selectedCubeId_.reset();
    ports_.changed();
}

void HubController::selectCube(const std::string& id) {
    selectedCubeId_ = id;
    selectedScenarioId_.reset();
    ports_.changed();
}

void HubController::setLayerMask(const HubLayerMask& mask) {
    layerMask_ = mask;
    ports_.changed();
}

std::vector<std::string> HubController::scenarioList() const {
    if (coachLocked_ || !registry_) {
        return {};
    }
    std::vector<std::string> ids =
        hubScenariosForIntent(coachMode_ ? coachIds_ : std::nullopt, intent_, *registry_);
    if (analytics_) {
        ids = applyHubAnalyticsToScenarioIds(*analytics_, filter_, marked_, ids);
    }
    return ids;
}

std::vector<CubeDef> HubController::cubeList() const {
    return registry_ ? hubBrowserCubesForIntent(intent_, *registry_) : std::vector<CubeDef>{};
}

std::optional<std::string> HubController::panelScenarioId() const {
    if (!selectedScenarioId_) {
        return std::nullopt;
    }
    const std::vector<std::string> listed = scenarioList();
    return std::find(listed.begin(), listed.end(), *selectedScenarioId_) != listed.end()
               ? selectedScenarioId_
               : std::nullopt;
}

std::optional<std::string> HubController::panelCubeId() const {
    if (!selectedCubeId_) {
        return std::nullopt;
    }
    for (const CubeDef& cube : cubeList()) {
        if (cube.id == *selectedCubeId_) {
            return selectedCubeId_;
        }
    }
    return std::nullopt;
}

std::optional<std::string> HubController::continueCardText() const {
    if (!progress_ || !showContinue() || !registry_ || !copy_ ||
        registry_->scenario(progress_->scenarioId) == nullptr) {
        return std::nullopt;
    }
    return copy_->format("hub.continue", {{"scenarioCode", progress_->scenarioId}});
}

void HubController::listPackages(std::function<void(Result<std::vector<LkKvtItem>>)> done) {
    std::weak_ptr<bool> alive = alive_;
    ApiClient(http(), services_.preferences, services_.secrets, services_.random)
        .listKvt([alive, done = std::move(done)](Result<std::vector<LkKvtItem>> answer) {
            if (!alive.expired()) {
                done(std::move(answer));
            }
        });
}

void HubController::exportRequested(const HubLayerMask&) {
    ports_.toast(text("hub.bag.exportFromField"));
}

void HubController::uploadRequested(const HubLayerMask&, const std::string& title,
                                    const std::optional<std::string>& note) {
    std::string message = text("hub.bag.uploadFromField") + ": " + title;
    if (note) {
        message += " (" + *note + ")";
    }
    ports_.toast(message);
}

void HubController::continuePackage(const LkKvtItem& item) {
    whenMayReplaceSession([this, id = item.id] {
        std::weak_ptr<bool> alive = alive_;
        ApiClient(http(), services_.preferences, services_.secrets, services_.random)
            .downloadKvt(id, [this, alive](Result<std::string> bytes) {
                if (!shownAndAlive(alive)) {
                    return;
                }
                if (!bytes.ok()) {
                    ports_.toast(failureText(bytes, UiCopy::of(lang_),
                                             UiCopy::SizeRefusedStep::downloadPackage));
                    return;
                }
                PickedFile file;
                file.bytes = std::move(bytes).value();
                file.size = file.bytes.size();
                restorePackage(std::move(file), true);
            });
    });
}

void HubController::asMaterial(const LkKvtItem& item) {
    ports_.toast(text("hub.bag.asMaterial") + ": " + item.displayTitle());
}

}  // namespace korvalt
