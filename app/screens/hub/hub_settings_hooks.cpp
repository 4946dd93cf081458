// The hub's side of its settings sheet: each control of the sheet lands on the controller.

#include "app/screens/hub/scenario_hub_screen.h"
#include "app/views/assignment_inbox_sheet.h"
#include "app/views/hub_settings_sheet.h"
#include "app/views/scenario_session_log_sheet.h"
#include "app/views/sprint_homework_sheet.h"

namespace korvalt {

// The sheets over the hub that restore a package ask the hub's own question first.
std::function<void(std::function<void()>)> ScenarioHubScreen::askReplaceSession() {
    return guarded([this](std::function<void()> then) {
        controller_->whenMayReplaceSession(std::move(then));
    });
}

// They restore through the hub too, aside under its busy cover.
RestoreKvtAtHub ScenarioHubScreen::restorePackageAside() {
    return guarded([this](std::string bytes, std::function<void(Result<KvtHubImportResult>)> done) {
        controller_->restorePackageAside(std::move(bytes), std::move(done));
    });
}

void ScenarioHubScreen::openSettingsSheet() {
    HubController& c = *controller_;
    HubSettingsValues values;
    values.copy = c.copyShared();
    values.lang = c.lang();
    values.catalogMode = c.catalogMode();
    values.filter = c.filter();
    values.analytics = c.analytics();
    values.markedIds = c.markedScenarioIds();

    HubSettingsCallbacks callbacks;
    callbacks.onLangChanged = [this](HelpLang lang,
                                     std::function<void(std::optional<std::string>)> done) {
        // The controller shows a failure itself; the sheet only needs to know of it.
        done(controller_->setLang(lang));
    };
    callbacks.onCatalogModeChanged = [this](HubCatalogMode mode) {
        controller_->setCatalogMode(mode);
    };
    callbacks.onFilterChanged = [this](const HubAnalyticsFilterState& filter) {
        controller_->setFilter(filter);
    };
    callbacks.onOpenSessionLog = [this] {
        if (controller_->copy() == nullptr) {
            return;
        }
        SessionLogSheetOptions options;
        options.onContinueFromImport = guarded(
            [this](KvtHubImportResult imported) { controller_->continueFromImported(imported); });
        options.askReplace = askReplaceSession();
        options.restore = restorePackageAside();
        showScenarioSessionLogSheet(*this, services_, *controller_->copy(),
                                    UiCopy::of(controller_->lang()), std::move(options));
    };
    callbacks.onOpenAssignments = [this] {
        if (const ScenarioCopy* copy = controller_->copy()) {
            showAssignmentInboxSheet(*this, services_, *copy, UiCopy::of(controller_->lang()),
                                     guarded([this](KvtHubImportResult imported) {
                                         controller_->continueFromImported(imported);
                                     }),
                                     askReplaceSession(), restorePackageAside());
        }
    };
    callbacks.onOpenSprintHomework = [this] {
        if (const ScenarioCopy* copy = controller_->copy()) {
            showSprintHomeworkSheet(*this, services_, *copy);
        }
    };
    // The addresses come from the texts the hub held when the sheet opened: a language changed
    // inside the sheet leaves them as they were.
    callbacks.onOpenLink = [this, copy = c.copyShared()](const std::string& addressKey) {
        if (copy) {
            controller_->openUrl((*copy)[addressKey], (*copy)["hub.link.missing"]);
        }
    };
    callbacks.onQuit = [this] { controller_->quitApp(); };
    showHubSettingsSheet(*this, services_, std::move(values), std::move(callbacks));
}

}  // namespace korvalt
