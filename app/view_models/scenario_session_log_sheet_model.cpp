/*
 * Loads the session-log sheet's data and turns it into rows, and restores a chosen account package
 * as the saved session. load() runs a chain of steps: local runs, upload queue, sign-in test,
 * package list; the results are stored together at its end. continuePackage() runs a second chain,
 * download and then restore, and takes its package from the list load() stored. Both chains share
 * loading_ and error_, and their later steps first check that the model still exists. The row
 * methods only read the stored state, so they can be called again after each change.
 */
#include "app/view_models/scenario_session_log_sheet_model.h"

#include <cstdio>

#include "app/services/account/api_client.h"
#include "app/services/account/auth_session_store.h"
#include "app/services/account/lk_autosave_queue.h"
#include "app/services/account/lk_autosave_service.h"
#include "app/services/failure_text.h"
#include "app/services/local_session_store.h"
#include "base/enum_names.h"

namespace korvalt {

namespace {

struct Clockwork {
    int year, month, day, hour, minute, second;
};

// Breaks a local time into plain numbers for printf-style formatting. The day is rounded down, so
// the time of day is not negative even before the epoch.
Clockwork split(LocalTime local) {
    const auto days = std::chrono::floor<std::chrono::days>(local);
    const std::chrono::year_month_day date{days};
    const std::chrono::hh_mm_ss time{std::chrono::floor<std::chrono::seconds>(local - days)};
    // The calendar types convert explicitly to unsigned only, and braces refuse a narrowing
    // conversion, hence the two casts.
    return {int(date.year()),          int(unsigned(date.month())), int(unsigned(date.day())),
            int(time.hours().count()), int(time.minutes().count()), int(time.seconds().count())};
}

}  // namespace

ScenarioSessionLogSheetModel::ScenarioSessionLogSheetModel(
    AppServices& services, HttpTransport& http, ScenarioCopy copy, UiCopy ui,
    std::optional<ScenarioSessionLog> highlight, std::function<void()> changed)
    : services_(services),
      http_(http),
      copy_(std::move(copy)),
      ui_(ui),
      highlight_(std::move(highlight)),
      changed_(std::move(changed)) {}

// Waiting answers hold weak pointers to alive_. This object is its only owner, so they expire when
// the members are destroyed, and the answers then return before touching the model.
ScenarioSessionLogSheetModel::~ScenarioSessionLogSheetModel() {
    *alive_ = false;
}

// Ends a chain with an error. The runs and packages already stored stay, so the sheet can still
// show them beside the message.
void ScenarioSessionLogSheetModel::fail(const std::string& message) {
    error_ = message;
    loading_ = false;
    if (changed_) {
        changed_();
    }
}

void ScenarioSessionLogSheetModel::load() {
    loading_ = true;
    error_.reset();
    std::vector<ScenarioSessionLog> logs;
    // An exception from the store becomes the sheet's error here, and the chain stops before
    // anything is sent.
    try {
        logs = services_.sessionLogStore.loadRecent();
    } catch (const std::exception& e) {
        fail(e.what());
        return;
    }
    // Keeps the front of the list. The size test is needed because begin() + kMaxLocalLogs would
    // lie past the end of a shorter list.
    if (logs.size() > kMaxLocalLogs) {
        logs.erase(logs.begin() + kMaxLocalLogs, logs.end());
    }
    ApiClient client(http_, services_.preferences, services_.secrets, services_.random);
    LkAutosaveService autosave(
        client, LkAutosaveQueue(services_.folders, services_.clock, services_.random),
        services_.sessionLogStore, services_.preferences, services_.secrets);
    // The answer captures this as a bare pointer, so the expired() test has to come before any use
    // of a member. Test and use are separate steps: answers are expected on the thread that
    // destroys the model.
    std::weak_ptr<bool> alive = alive_;
    autosave.flushQueue([this, alive, logs = std::move(logs)](LkAutosaveFlushResult flushed) {
        if (alive.expired()) {
            return;
        }
        // The token is read after the flush, so the sign-in state at this moment decides whether
        // packages are listed.
        const bool signedIn = [this] {
            const AuthSession session =
                AuthSessionStore(services_.preferences, services_.secrets).load();
            return session.token && !session.token->empty();
        }();
        // Every way out of this answer goes through here while the model lives, so runs, packages,
        // count and error change together before changed_ is called. It holds its own copy of the
        // runs because the package list may arrive after this function has returned.
        auto finish = [this, logs, remaining = flushed.remaining](
                          std::vector<LkKvtItem> packages, std::optional<std::string> error) {
            logs_ = logs;
            packages_ = std::move(packages);
            queuedUploads_ = remaining;
            error_ = std::move(error);
            loading_ = false;
            if (changed_) {
                changed_();
            }
        };
        // Being signed out is no error: the local runs show with an empty package list.
        if (!signedIn) {
            finish({}, std::nullopt);
            return;
        }
        ApiClient(http_, services_.preferences, services_.secrets, services_.random)
            .listKvt([this, alive, finish](Result<std::vector<LkKvtItem>> listed) {
                if (alive.expired()) {
                    return;
                }
                if (listed.ok()) {
                    finish(std::move(listed).value(), std::nullopt);
                } else {
                    // A failed listing costs only the packages; the local runs and the queue's
                    // count are still stored beside the error.
                    finish({}, failureText(listed, ui_, UiCopy::SizeRefusedStep::receiveAnswer));
                }
            });
    });
}

std::optional<std::string> ScenarioSessionLogSheetModel::queuePendingLine() const {
    if (queuedUploads_ <= 0) {
        return std::nullopt;
    }
    return copy_.format("log.queuePending", {{"n", std::to_string(queuedUploads_)}});
}

// The pointers lead into highlight_ and logs_. They hold until the next load() stores new runs, so
// they should be used at once and not kept.
std::vector<const ScenarioSessionLog*> ScenarioSessionLogSheetModel::localLogs() const {
    std::vector<const ScenarioSessionLog*> out;
    if (highlight_) {
        bool loaded = false;
        for (const ScenarioSessionLog& log : logs_) {
            loaded = loaded || log.id() == highlight_->id();
        }
        if (!loaded) {
            out.push_back(&*highlight_);
        }
    }
    for (const ScenarioSessionLog& log : logs_) {
        out.push_back(&log);
    }
    return out;
}

std::string ScenarioSessionLogSheetModel::localDateTime(Instant at) const {
    const Clockwork c = split(services_.clock.localZone().toLocal(at));
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day,
                  c.hour, c.minute, c.second);
    return text;
}

std::string ScenarioSessionLogSheetModel::logTitle(const ScenarioSessionLog& log) const {
    return log.scenarioId() + " · " + log.osId();
}

std::vector<SessionLogRowText> ScenarioSessionLogSheetModel::localRows() const {
    std::vector<SessionLogRowText> rows;
    for (const ScenarioSessionLog* log : localLogs()) {
        SessionLogRowText row;
        row.title = logTitle(*log);
        row.subtitle = localDateTime(log->startedAtUtc()) + " · " +
                       copy_[log->scenarioCompleted ? "log.statusDone" : "log.statusPartial"];
        if (!log->completedCubes.empty()) {
            row.subtitle += " · " + std::to_string(log->completedCubes.size()) + " cubes";
        }
        // A waiting upload wins over a package id: a run with both is marked uploadPending.
        row.mark = log->lkPending     ? SessionLogRowText::Mark::uploadPending
                   : log->lkPackageId ? SessionLogRowText::Mark::uploaded
                                      : SessionLogRowText::Mark::none;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<SessionLogRowText> ScenarioSessionLogSheetModel::packageRows() const {
    std::vector<SessionLogRowText> rows;
    for (const LkKvtItem& item : packages_) {
        SessionLogRowText row;
        row.title = item.scenarioId.value_or("—") + " · " + item.osId.value_or("?");
        // Names the selected cube, else the last completed one, else a dash.
        const std::string cube = item.selectedCubeId            ? *item.selectedCubeId
                                 : !item.completedCubes.empty() ? item.completedCubes.back()
                                                                : "—";
        row.subtitle = localDateTime(item.createdAt) + " · " +
                       copy_[item.scenarioCompleted ? "log.statusDone" : "log.statusPartial"] +
                       " · " + cube;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<std::string> ScenarioSessionLogSheetModel::eventLines(
    const ScenarioSessionLog& log) const {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < log.events.size() && i < kMaxEventLines; ++i) {
        const ScenarioLogEvent& event = log.events[i];
        // The local date and time start with a ten-character date and a space, so dropping 11
        // characters leaves the time, such as "14:07:09".
        std::string line =
            localDateTime(event.atUtc).substr(11) + " " + std::string(enumName(event.kind));
        if (event.cubeId) {
            line += " " + *event.cubeId;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

bool ScenarioSessionLogSheetModel::continueNeedsConfirmation() const {
    return LocalSessionStore(services_.folders, services_.clock.localZone()).hasSessionToContinue();
}

void ScenarioSessionLogSheetModel::continuePackage(std::size_t index,
                                                   std::function<void(KvtHubImportResult)> done,
                                                   RestoreKvtAtHub restore) {
    // loading_ starts true, so nothing can be continued before the first load() ends, nor while
    // another chain runs. Such a call is dropped without running done.
    if (index >= packages_.size() || loading_) {
        return;
    }
    loading_ = true;
    error_.reset();
    if (changed_) {
        changed_();
    }
    if (!restore) {
        restore = restoreKvtAtHubInOneStep(services_.preferences, services_.folders,
                                           services_.images, services_.clock.localZone());
    }
    // The id is passed to the download now, so the answer needs neither the index nor the package
    // list.
    std::weak_ptr<bool> alive = alive_;
    ApiClient(http_, services_.preferences, services_.secrets, services_.random)
        .downloadKvt(
            packages_[index].id, [this, alive, done = std::move(done),
                                  restore = std::move(restore)](Result<std::string> downloaded) {
                if (alive.expired()) {
                    return;
                }
                if (!downloaded.ok()) {
                    fail(failureText(downloaded, ui_, UiCopy::SizeRefusedStep::downloadPackage));
                    return;
                }
                restore(std::move(downloaded).value(), [this, alive,
                                                        done](Result<KvtHubImportResult> imported) {
                    if (alive.expired()) {
                        return;
                    }
                    // Download and restore fail with different steps, so that a size refused at
                    // either one is worded for that step.
                    if (!imported.ok()) {
                        fail(failureText(imported, ui_, UiCopy::SizeRefusedStep::importPackage));
                        return;
                    }
                    // loading_ is cleared before done, and no member is used after it, so done may
                    // destroy the model. On success it is done, not changed_, that tells the
                    // caller.
                    loading_ = false;
                    if (done) {
                        done(std::move(imported).value());
                    }
                });
            });
}

}  // namespace korvalt
