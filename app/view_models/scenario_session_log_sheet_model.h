#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/scenario/scenario_copy.h"
#include "app/scenario/scenario_session_log.h"
#include "app/services/account/lk_kvt_item.h"
#include "app/services/app_services.h"
#include "app/services/import_kvt_at_hub.h"
#include "app/texts/ui_copy.h"
#include "base/result.h"

namespace korvalt {

// One row of either tab.
struct SessionLogRowText {
    enum class Mark { none, uploadPending, uploaded };
    std::string title;
    std::string subtitle;
    Mark mark = Mark::none;
};

// The state of the session-log sheet: the runs logged here, the packages of the personal
// account and the upload queue's count, loaded over the services. Every answer comes later;
// `changed` runs after each change of state. An answer that arrives after the model is gone
// is dropped.
class ScenarioSessionLogSheetModel {
  public:
    // The most local runs and the most events of one run the sheet lists.
    static constexpr std::size_t kMaxLocalLogs = 40;
    static constexpr std::size_t kMaxEventLines = 40;

    // `copy` and `ui` are the texts of the screen's language.
    ScenarioSessionLogSheetModel(AppServices& services, HttpTransport& http, ScenarioCopy copy,
                                 UiCopy ui, std::optional<ScenarioSessionLog> highlight,
                                 std::function<void()> changed);
    ~ScenarioSessionLogSheetModel();
    ScenarioSessionLogSheetModel(const ScenarioSessionLogSheetModel&) = delete;
    ScenarioSessionLogSheetModel& operator=(const ScenarioSessionLogSheetModel&) = delete;

    // Reads the local runs, sends the upload queue and then lists the account's packages.
    void load();

    bool loading() const { return loading_; }
    const std::optional<std::string>& error() const { return error_; }
    int queuedUploads() const { return queuedUploads_; }

    std::string text(std::string_view key) const { return copy_[key]; }
    // The pending-uploads line, when uploads wait.
    std::optional<std::string> queuePendingLine() const;

    // The local tab: the highlighted run first unless a loaded one has its id, then the loaded
    // runs, newest first.
    std::vector<const ScenarioSessionLog*> localLogs() const;
    std::vector<SessionLogRowText> localRows() const;
    const std::vector<LkKvtItem>& packages() const { return packages_; }
    std::vector<SessionLogRowText> packageRows() const;

    // The detail of one run: its first events, each "hh:mm:ss kind [cube]" in local time.
    std::vector<std::string> eventLines(const ScenarioSessionLog& log) const;
    std::string logTitle(const ScenarioSessionLog& log) const;

    // Continuing a package replaces the saved session: ask first when one with a map exists.
    bool continueNeedsConfirmation() const;
    // Downloads and restores the package, through `restore` when one is given (else in one
    // step); `done` runs once, only on success. A failure shows its text as the error (a size
    // past its bound in the screen's language) and leaves the sheet as it was.
    void continuePackage(std::size_t index, std::function<void(KvtHubImportResult)> done,
                         RestoreKvtAtHub restore = {});

  private:
    std::string localDateTime(Instant at) const;
    void fail(const std::string& message);

    AppServices& services_;
    HttpTransport& http_;
    ScenarioCopy copy_;
    UiCopy ui_;
    std::optional<ScenarioSessionLog> highlight_;
    std::function<void()> changed_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    std::vector<ScenarioSessionLog> logs_;
    std::vector<LkKvtItem> packages_;
    bool loading_ = true;
    std::optional<std::string> error_;
    int queuedUploads_ = 0;
};

}  // namespace korvalt
