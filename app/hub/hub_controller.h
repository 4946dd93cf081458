#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/hub/hub_intents.h"
#include "app/hub/hub_launches.h"
#include "app/hub/hub_layer_mask.h"
#include "app/hub/hub_ports.h"
#include "app/hub/hub_rows.h"
#include "app/scenario/hub_analytics_filter_state.h"
#include "app/scenario/scenario_analytics_catalog.h"
#include "app/scenario/scenario_copy.h"
#include "app/scenario/scenario_engine.h"
#include "app/scenario/scenario_registry.h"
#include "app/services/account/lk_kvt_item.h"
#include "app/services/app_services.h"
#include "app/services/hub_catalog_prefs.h"
#include "app/services/import_kvt_at_hub.h"
#include "app/services/settings_writes.h"
#include "app/texts/ui_copy.h"
#include "base/result.h"
#include "base/seams/file_dialogs.h"
#include "core/models/help_lang.h"
#include "core/models/scenario_progress.h"

namespace korvalt {

// The hub's state and everything it does, without a window: the start, the language, the
// saved progress, the middle section's intent, selection, coach mode and layer mask, the five
// ways into the field screen, the import and the personal-account packages. The screen shows
// what it holds and forwards every input to it.
class HubController {
  public:
    static constexpr std::string_view kNoSessionForContinue =
        "\u041D\u0435\u0442 \u0441\u043E\u0445\u0440\u0430\u043D\u0451\u043D\u043D\u043E\u0439 "
        "\u043A\u0430\u0440\u0442\u044B/\u0441\u0435\u0441\u0441\u0438\u0438 \u0434\u043B\u044F "
        "Continue";

    HubController(AppServices services, HubPorts& ports);
    ~HubController();
    HubController(const HubController&) = delete;
    HubController& operator=(const HubController&) = delete;

    // The start: language, catalogue, texts and progress (a saved set's own progress handed to
    // the preferences first), then the saved-session flag, the analytics and the catalogue mode. A
    // failure leaves the hub without catalogue or texts and its reason in `initError`.
    void start();

    bool loading() const { return loading_; }
    const std::optional<std::string>& initError() const { return initError_; }
    // The catalogue and the texts are both there: the hub shows its content.
    bool ready() const { return registry_ && copy_; }
    const ScenarioRegistry* registry() const { return registry_.get(); }
    const ScenarioCopy* copy() const { return copy_.get(); }
    std::shared_ptr<const ScenarioCopy> copyShared() const { return copy_; }
    HelpLang lang() const { return lang_; }
    const std::optional<ScenarioProgress>& progress() const { return progress_; }
    bool hasLocalSession() const { return hasLocalSession_; }
    const std::optional<ScenarioAnalyticsCatalog>& analytics() const { return analytics_; }
    const HubAnalyticsFilterState& filter() const { return filter_; }
    const std::set<std::string>& markedScenarioIds() const { return marked_; }
    HubCatalogMode catalogMode() const { return catalogMode_; }
    // False without progress; for a completed run only with a saved session.
    bool showContinue() const;
    // A new engine over the catalogue and the texts, as each rebuild takes.
    ScenarioEngine engine() const;

    // The language: the table is loaded before the code is stored, so a broken table leaves
    // the old language in place. Returns the error text on failure (also shown as a message).
    // The language, the catalogue mode and the filter are the hub's for the rest of the run as
    // soon as they are chosen; a choice the preferences refuse is told, in the hub's language
    // (the new one), as not saved: the next start has the stored one.
    std::optional<std::string> setLang(HelpLang lang);
    void setCatalogMode(HubCatalogMode mode);
    void setFilter(const HubAnalyticsFilterState& filter);

    // The five ways into the field screen.
    void startScenario(const ScenarioDef& scenario, HubEntryMode entry);
    void startCube(const CubeDef& cube);
    void continueScenario();
    void importKvtFromHub();
    void continueFromImported(const KvtHubImportResult& imported);
    void reloadHubState();
    // Opens the address in the browser, or shows `failureText`.
    void openUrl(std::string_view address, const std::string& failureText);
    // Saves the progress and closes the application. When the preferences refuse it and the
    // next start would continue another progress, the refusal is told and the window stays,
    // until Quit is pressed again.
    void quitApp();

    // The middle section.
    HubIntent intent() const { return intent_; }
    void setIntent(HubIntent intent);
    HubEntryMode entry() const { return entryModeForIntent(intent_); }
    bool isCubeBrowser() const;
    bool coachMode() const { return coachMode_; }
    bool coachLocked() const { return coachLocked_; }
    const std::optional<std::set<std::string>>& coachScenarioIds() const { return coachIds_; }
    void setCoachMode(bool on);
    const std::optional<std::string>& selectedScenarioId() const { return selectedScenarioId_; }
    const std::optional<std::string>& selectedCubeId() const { return selectedCubeId_; }
    void selectScenario(const std::string& id);
    void selectCube(const std::string& id);
    const HubLayerMask& layerMask() const { return layerMask_; }
    void setLayerMask(const HubLayerMask& mask);

    // The lists of this rebuild.
    std::vector<std::string> scenarioList() const;
    std::vector<CubeDef> cubeList() const;
    // What the details panel shows: the selection while the list of this rebuild shows it, so
    // the panel never describes an entry the chosen intent does not offer. The selection itself
    // stays, for when the entry is listed again.
    std::optional<std::string> panelScenarioId() const;
    std::optional<std::string> panelCubeId() const;
    // The Continue card's text, when it shows.
    std::optional<std::string> continueCardText() const;

    // The exchange sheet's handlers.
    void listPackages(std::function<void(Result<std::vector<LkKvtItem>>)> done);
    void exportRequested(const HubLayerMask& mask);
    void uploadRequested(const HubLayerMask& mask, const std::string& title,
                         const std::optional<std::string>& note);
    void continuePackage(const LkKvtItem& item);
    void asMaterial(const LkKvtItem& item);

    // Runs `then` at once without a saved session, else after the user agreed to replace it:
    // the question names the saved session, in the hub's language. Every way that restores or
    // starts over the saved session asks through here, the sheets over the hub included.
    void whenMayReplaceSession(std::function<void()> then);
    // Restores a package over the saved session away from the window's thread, its progress
    // switched in with its files, then hands the progress to the preferences, notes the new
    // session and hands `done` the result or the failure. The sheets over the hub restore
    // through here; `done` is dropped when the hub has gone, and the next start hands the
    // progress over.
    void restorePackageAside(std::string bytes,
                             std::function<void(Result<KvtHubImportResult>)> done);

    // The bound of a file picked to import, by its name: an activity file's payload, else the
    // largest package (a file of no known kind may be one). A larger file is refused unread.
    struct ImportedFileBound {
        std::uintmax_t bytes = 0;
        const char* part = "";
        // What a refusal of its size tells the user was under way: an activity file's import,
        // else a package's.
        UiCopy::SizeRefusedStep refusedAs = UiCopy::SizeRefusedStep::importPackage;
    };
    static ImportedFileBound importedFileBound(const std::string& name);

  private:
    std::string text(std::string_view key) const;
    bool shownAndAlive(const std::weak_ptr<bool>& alive) const;
    HttpTransport& http();
    void afterField(HubLaunch launch);
    void applyProgress(std::optional<ScenarioProgress> progress, bool hasSession);
    void refreshLocalSessionFlag();
    void loadAnalyticsUi();
    // Tells, once for the action, a change the preferences refused; false when one was.
    bool tellRefused(const SettingsWrites& writes);
    std::optional<ScenarioProgress> progressOfNextStart();
    // Bytes in memory, or a file picked unread, which is read aside.
    void restorePackage(PickedFile file, bool reportAsExchange);
    void restorePackageAside(PickedFile file, std::function<void(Result<KvtHubImportResult>)> done);
    // Reads a picked file aside, then opens the field screen on it.
    void readAndOpenInField(std::shared_ptr<PickedFile> picked, ImportedFileBound bound);

    AppServices services_;
    HubPorts& ports_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::unique_ptr<HttpTransport> http_;

    std::shared_ptr<const ScenarioRegistry> registry_;
    std::shared_ptr<const ScenarioCopy> copy_;
    HelpLang lang_ = HelpLang::en;
    std::optional<ScenarioProgress> progress_;
    bool loading_ = true;
    std::optional<std::string> initError_;
    bool hasLocalSession_ = false;
    std::optional<ScenarioAnalyticsCatalog> analytics_;
    HubAnalyticsFilterState filter_;
    HubCatalogMode catalogMode_ = HubCatalogMode::chain;
    std::set<std::string> marked_;
    // Quit was pressed, and the preferences refused the progress.
    bool quitRefusalTold_ = false;

    HubIntent intent_ = HubIntent::homeMaps;
    bool coachMode_ = false;
    bool coachLocked_ = false;
    std::optional<std::set<std::string>> coachIds_;
    // Only the answer to the latest coach request applies.
    std::uint64_t coachGeneration_ = 0;
    HubLayerMask layerMask_;
    std::optional<std::string> selectedScenarioId_;
    std::optional<std::string> selectedCubeId_;
};

}  // namespace korvalt
