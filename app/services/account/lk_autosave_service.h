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
    // `failed` because the disk refused to keep the package in the queue after its upload
    // failed: the refusal, with its error number, for the screen to tell in its own language.
    std::optional<WriteFailure> notQueued;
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

// How the queueing of a package on disk is heard. It calls `commit` once, before it returns,
// which makes the queue's writes and hands them what hears their outcome (as
// LkAutosaveQueue::enqueue tells it), then calls `heard` once, on the service's thread, with
// that outcome: none once the disk has the package and the index that names it, else why not
// (a throw of `commit` too). The field screen hears it as it hears its told files, from the
// flush line.
using QueueWriteCommit = std::function<void(const WriteDone& done)>;
using QueueWriteHeard = std::function<void(const std::optional<WriteFailure>& failure)>;
using QueueHearing = std::function<void(const QueueWriteCommit& commit, QueueWriteHeard heard)>;

// Uploads a session's package to the personal account, or queues it on disk when the upload
// fails, and sends the queue later. Each user makes its own service for one use; the work it
// starts goes on after the service is gone, so an Exit that does not wait loses nothing.
//
// One flush at a time per queue folder: a flush started while another runs over the same
// folder (from whichever service) joins it and gets its result, so no package is sent twice.
class LkAutosaveService {
  public:
    LkAutosaveService(ApiClient client, LkAutosaveQueue queue, ScenarioSessionLogStore& logStore,
                      PreferencesStore& prefs, SecretStore& secrets, DebugLineSink debug = {},
                      QueueHearing hearing = {});

    // The hearing without one given: `commit` with nobody to hear the line, a throw its failure,
    // else the package counts as queued at once. Right where the queue's writes are made on the
    // calling thread; where the flush line makes them (the window's thread once its screen has
    // gone), a refusal there is reported as one nobody heard of (reportFlushLineFailure).
    static void commitUnheard(const QueueWriteCommit& commit, QueueWriteHeard heard);

    // Never fails: every error becomes the result. Answers once, later: after a failed upload,
    // `queuedOffline` once the queue has the package on disk, `failed` with `notQueued` when
    // the disk refused it (whatever the index names then, it does not name that package).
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
    QueueHearing hearing_;
};

}  // namespace korvalt
