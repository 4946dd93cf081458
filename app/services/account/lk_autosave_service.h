#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/scenario/scenario_session_log_store.h"
#include "app/services/account/api_client.h"
#include "app/services/account/lk_autosave_queue.h"
#include "base/enum_names.h"
#include "base/seams/preferences_store.h"
#include "base/seams/secret_store.h"

namespace korvalt {

enum class LkAutosaveOutcome { skippedDisabled, skippedNoAuth, uploaded, queuedOffline, failed };

template <>
struct EnumTraits<LkAutosaveOutcome> {
    static constexpr std::string_view typeName = "LkAutosaveOutcome";
    static constexpr std::array<std::string_view, 5> names{"skippedDisabled", "skippedNoAuth",
                                                           "uploaded", "queuedOffline", "failed"};
};

struct LkAutosaveResult {
    LkAutosaveOutcome outcome = LkAutosaveOutcome::failed;
    // The server's id of the stored package, after an upload.
    std::optional<std::string> packageId;
    // Why the upload (or the queueing) failed.
    std::optional<std::string> message;
};

struct LkAutosaveFlushResult {
    int failed = 0;  // 0 or 1: a flush stops at the first failure
    int remaining = 0;
    int uploaded = 0;
    // Items kept in the queue, not sent, because their package file has a name the queue will
    // not open or cannot be read; each is named in a debug line. They count in `remaining` and
    // do not stop the flush.
    int held = 0;

    bool operator==(const LkAutosaveFlushResult&) const = default;
};

// Where the service writes its diagnostics; standard error when none is given.
using DebugLineSink = std::function<void(const std::string& line)>;

// Uploads a session's package to the personal account, or queues it on disk when the upload
// fails, and sends the queue later. Each user makes its own service for one use; the work it
// starts goes on after the service is gone, so an Exit that does not wait loses nothing.
//
// One flush at a time per queue folder: a flush started while another runs over the same
// folder (from whichever service) joins it and gets its result, so no package is sent twice.
class LkAutosaveService {
  public:
    LkAutosaveService(ApiClient client, LkAutosaveQueue queue, ScenarioSessionLogStore& logStore,
                      PreferencesStore& prefs, SecretStore& secrets, DebugLineSink debug = {});

    // Never fails: every error becomes the result. Answers once, later.
    void saveSession(std::string fileName, std::string bytes, std::optional<std::string> scenarioId,
                     std::optional<std::string> sessionLogId, std::optional<std::string> title,
                     std::function<void(LkAutosaveResult)> done);

    // Sends the queued packages in queue order, stopping at the first failure. An item whose
    // package file is gone is dropped; one whose file the queue will not or cannot read is
    // kept, reported and passed over. Answers once, later.
    void flushQueue(std::function<void(LkAutosaveFlushResult)> done);

  private:
    bool readyToSend() const;

    ApiClient client_;
    LkAutosaveQueue queue_;
    ScenarioSessionLogStore& logStore_;
    PreferencesStore& prefs_;
    SecretStore& secrets_;
    DebugLineSink debug_;
};

}  // namespace korvalt
