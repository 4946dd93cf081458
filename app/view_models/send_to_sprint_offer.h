#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/services/account/api_client.h"
#include "base/json.h"
#include "base/seams/clock.h"
#include "base/seams/preferences_store.h"
#include "base/seams/secret_store.h"

namespace korvalt {

// What the send-to-sprint offer asks and tells the user through: the screen's dialogs and
// message bar, or a script in tests.
class SprintOfferPrompts {
  public:
    virtual ~SprintOfferPrompts() = default;
    // False once the screen the offer runs on has gone.
    virtual bool shown() const = 0;
    // A question with a no and a yes button; `answered` gets true only for yes.
    virtual void ask(const std::string& title, const std::string& text, const std::string& noLabel,
                     const std::string& yesLabel, std::function<void(bool)> answered) = 0;
    // One option per line; `chosen` gets the option's index, or none when dismissed.
    virtual void choose(const std::string& title, const std::vector<std::string>& options,
                        std::function<void(std::optional<std::size_t>)> chosen) = 0;
    virtual void showMessage(const std::string& text) = 0;
};

// The homework slots still to do, in the order offered: overdue first, then today's, then by
// date. `today` is the local date as "YYYY-MM-DD".
std::vector<Json> pendingSprintSlots(const Json& progress, std::string_view today);
// "2026-03-05 · task (overdue)".
std::string sprintSlotOption(const Json& slot);
// The message after scoring: "Сессия в спринт" or "Слот id · done/total", then the streaks.
std::string sprintScoreMessage(const std::optional<std::string>& slotId, const Json& score);
// What the server is told of the session: the package's file name, never a local path.
std::string sprintSessionReference(std::string_view reference);

struct SprintOfferRequest {
    // The cubes to credit; none sends no list.
    std::optional<std::vector<std::string>> cubeIds;
    // The exported package (its path or name).
    std::string reference;
};

// Offers to count the exported session as homework of the active sprint: needs a login and an
// active sprint, asks, picks the slot, reports and scores the session and says how it went.
// Never fails: every failure stops silently or ends in a "Спринт: " message. `done` runs once
// when it is over, unless the client's transport went first.
void runSendToSprintOffer(ApiClient& client, PreferencesStore& prefs, SecretStore& secrets,
                          const Clock& clock, std::shared_ptr<SprintOfferPrompts> prompts,
                          SprintOfferRequest request, std::function<void()> done);

}  // namespace korvalt
