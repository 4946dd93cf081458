#include "app/services/account/lk_autosave_service.h"

#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "app/services/account/auth_session_store.h"
#include "app/services/account/lk_autosave_prefs.h"

namespace korvalt {

namespace {

DebugLineSink orStandardError(DebugLineSink sink) {
    if (sink) {
        return sink;
    }
    return [](const std::string& line) { std::cerr << line << '\n'; };
}

std::string uploadNameOf(const LkAutosaveQueueItem& item) {
    return item.filename.find(".kvt") == std::string::npos ? item.filename + ".kvt" : item.filename;
}

std::string heldReason(LkAutosavePackageStatus status) {
    return status == LkAutosavePackageStatus::refused
               ? "the queue will not open a package file named"
               : "cannot read its package file";
}

// One flush of one queue folder, kept alive by the callbacks in flight. When the transport is
// torn down with an upload pending, the flight goes with it and the next flush starts afresh.
struct Flight {
    Flight(ApiClient c, LkAutosaveQueue q, ScenarioSessionLogStore& store, DebugLineSink sink)
        : client(std::move(c)), queue(std::move(q)), logStore(store), debug(std::move(sink)) {}

    ApiClient client;
    LkAutosaveQueue queue;
    ScenarioSessionLogStore& logStore;
    DebugLineSink debug;
    std::string key;
    std::vector<LkAutosaveQueueItem> items;
    std::size_t next = 0;
    int uploaded = 0;
    int held = 0;
    std::vector<std::function<void(LkAutosaveFlushResult)>> waiters;
};

struct FlightRegistry {
    std::mutex lock;
    std::map<std::string, std::weak_ptr<Flight>> flights;
};

FlightRegistry& registry() {
    static FlightRegistry r;
    return r;
}

void finish(const std::shared_ptr<Flight>& flight, int failed) {
    const LkAutosaveFlushResult result{failed, static_cast<int>(flight->queue.pendingCount()),
                                       flight->uploaded, flight->held};
    std::vector<std::function<void(LkAutosaveFlushResult)>> waiters;
    {
        auto& r = registry();
        const std::lock_guard lock(r.lock);
        if (const auto it = r.flights.find(flight->key);
            it != r.flights.end() && it->second.lock() == flight) {
            r.flights.erase(it);
        }
        waiters = std::move(flight->waiters);
    }
    for (auto& done : waiters) {
        done(result);
    }
}

void step(const std::shared_ptr<Flight>& flight);

void onUploaded(const std::shared_ptr<Flight>& flight, const LkAutosaveQueueItem& item,
                const Result<LkKvtItem>& result) {
    if (!result.ok()) {
        flight->debug("LkAutosave flush item " + item.id + ": " + result.errorText());
        finish(flight, 1);
        return;
    }
    try {
        flight->queue.remove(item.id);
    } catch (const std::exception& e) {
        flight->debug("LkAutosave flush item " + item.id + ": " + e.what());
        finish(flight, 1);
        return;
    }
    // The package is on the server and out of the queue: a log that cannot be marked is only
    // a stale flag, so the flush counts the upload and goes on.
    if (item.sessionLogId && !item.sessionLogId->empty()) {
        try {
            flight->logStore.patchLkMeta(*item.sessionLogId, result.value().id, false);
        } catch (const std::exception& e) {
            flight->debug("LkAutosave flush item " + item.id +
                          ": session log not marked: " + e.what());
        }
    }
    ++flight->uploaded;
    ++flight->next;
    step(flight);
}

void step(const std::shared_ptr<Flight>& flight) {
    while (flight->next < flight->items.size()) {
        const LkAutosaveQueueItem item = flight->items[flight->next];
        LkAutosavePackage package = flight->queue.readPackage(item);
        if (package.status == LkAutosavePackageStatus::missing) {
            try {
                flight->queue.remove(item.id);
            } catch (const std::exception& e) {
                flight->debug("LkAutosave flush item " + item.id + ": " + e.what());
                finish(flight, 1);
                return;
            }
            ++flight->next;
            continue;
        }
        if (package.status != LkAutosavePackageStatus::read) {
            // Not a missing file: dropping the item would lose a package that may still be
            // there, so it stays queued and is named on every flush until someone looks.
            flight->debug("LkAutosave flush item " + item.id + ": kept in the queue, " +
                          heldReason(package.status) + " \"" + item.filename + "\"");
            ++flight->held;
            ++flight->next;
            continue;
        }
        UploadKvtRequest request;
        request.bytes = std::move(*package.bytes);
        request.fileName = uploadNameOf(item);
        request.osId = item.osId.value_or("");
        request.title = item.title.value_or("");
        request.sessionLogId = item.sessionLogId.value_or("");
        flight->client.uploadKvt(std::move(request), [flight, item](Result<LkKvtItem> result) {
            onUploaded(flight, item, result);
        });
        return;
    }
    finish(flight, 0);
}

// A package whose switch into the queue the disk refused: the queue is as it was, but an index
// written behind it from what this process read meanwhile (another package queued, one removed)
// names it. It goes from the index, so that the index never names a package that is not there.
void forgetRefused(LkAutosaveQueue queue, const LkAutosaveQueueItem& item,
                   const DebugLineSink& debug) {
    try {
        queue.remove(item.id);
    } catch (const std::exception& e) {
        debug("LkAutosave queue item " + item.id + " not dropped: " + e.what());
    }
}

}  // namespace

LkAutosaveService::LkAutosaveService(ApiClient client, LkAutosaveQueue queue,
                                     ScenarioSessionLogStore& logStore, PreferencesStore& prefs,
                                     SecretStore& secrets, DebugLineSink debug,
                                     QueueHearing hearing)
    : client_(std::move(client)),
      queue_(std::move(queue)),
      logStore_(logStore),
      prefs_(prefs),
      secrets_(secrets),
      debug_(orStandardError(std::move(debug))),
      hearing_(hearing ? std::move(hearing) : QueueHearing(&LkAutosaveService::commitUnheard)) {}

void LkAutosaveService::commitUnheard(const QueueWriteCommit& commit, QueueWriteHeard heard) {
    try {
        commit({});
    } catch (const std::exception& e) {
        heard(writeFailureOf(e));
        return;
    }
    heard(std::nullopt);
}

bool LkAutosaveService::readyToSend() const {
    if (!LkAutosavePrefs::isEnabled(prefs_)) {
        return false;
    }
    const auto token = AuthSessionStore(prefs_, secrets_).load().token;
    return token && !token->empty();
}

void LkAutosaveService::saveSession(std::string fileName, std::string bytes,
                                    std::optional<std::string> scenarioId,
                                    std::optional<std::string> sessionLogId,
                                    std::optional<std::string> title,
                                    std::function<void(LkAutosaveResult)> done) {
    const auto answerLater = [this, &done](LkAutosaveOutcome outcome) {
        client_.transport().post([done = std::move(done), outcome] {
            done(LkAutosaveResult{outcome, {}, {}, {}});
        });
    };
    if (!LkAutosavePrefs::isEnabled(prefs_)) {
        answerLater(LkAutosaveOutcome::skippedDisabled);
        return;
    }
    const auto token = AuthSessionStore(prefs_, secrets_).load().token;
    if (!token || token->empty()) {
        answerLater(LkAutosaveOutcome::skippedNoAuth);
        return;
    }

    UploadKvtRequest request;
    request.bytes = bytes;
    request.fileName = fileName;
    request.osId = std::string(LkAutosaveQueue::kOsId);
    request.title = title.value_or("");
    request.sessionLogId = sessionLogId.value_or("");
    // Everything the answer needs is captured by value: the service may be gone by then.
    client_.uploadKvt(
        std::move(request),
        [queue = queue_, debug = debug_, hearing = hearing_, done = std::move(done),
         fileName = std::move(fileName), bytes = std::move(bytes),
         scenarioId = std::move(scenarioId), sessionLogId = std::move(sessionLogId),
         title = std::move(title)](Result<LkKvtItem> result) mutable {
            if (result.ok()) {
                done({LkAutosaveOutcome::uploaded, result.value().id, std::nullopt, {}});
                return;
            }
            const std::string error = result.errorText();
            debug("LkAutosave upload failed → queue: " + error);
            // Queued is said once the disk has the package and its index, not when they are
            // handed to the flush line.
            auto queued = std::make_shared<std::optional<LkAutosaveQueueItem>>();
            hearing(
                [&](const WriteDone& told) {
                    *queued = queue.enqueue(bytes, scenarioId, sessionLogId, fileName, title, told);
                },
                [queue, queued, debug, done = std::move(done),
                 error](const std::optional<WriteFailure>& refused) {
                    if (!refused) {
                        done({LkAutosaveOutcome::queuedOffline, std::nullopt, error, {}});
                        return;
                    }
                    debug("LkAutosave queue: package not kept: " + refused->what);
                    if (*queued) {
                        forgetRefused(queue, **queued, debug);
                    }
                    done({LkAutosaveOutcome::failed, std::nullopt, refused->what, *refused});
                });
        });
}

void LkAutosaveService::flushQueue(std::function<void(LkAutosaveFlushResult)> done) {
    if (!readyToSend()) {
        const int pending = static_cast<int>(queue_.pendingCount());
        client_.transport().post([done = std::move(done), pending] {
            done(LkAutosaveFlushResult{0, pending, 0});
        });
        return;
    }
    const std::string key = queue_.location().lexically_normal().string();
    auto& r = registry();
    std::shared_ptr<Flight> flight;
    {
        const std::lock_guard lock(r.lock);
        if (auto running = r.flights[key].lock()) {
            running->waiters.push_back(std::move(done));
            return;
        }
        flight = std::make_shared<Flight>(client_, queue_, logStore_, debug_);
        flight->key = key;
        flight->waiters.push_back(std::move(done));
        r.flights[key] = flight;
    }
    client_.transport().post([flight] {
        flight->items = flight->queue.list();
        step(flight);
    });
}

}  // namespace korvalt
