/*
 * Offers to count a finished session in the account's active sprint and, on a yes, reports it and
 * shows the score. runSendToSprintOffer() checks the sign-in, finds the sprint and asks;
 * pickSlot() settles the homework slot; report() sends the session and then has it scored. A
 * shared Offer travels through the callbacks and keeps the data alive between them. Each path ends
 * in Offer::finish(), which tells the caller that the offer is over, whatever its outcome. The
 * remaining functions read the server's JSON leniently and word the texts.
 */
#include "app/view_models/send_to_sprint_offer.h"

#include <algorithm>
#include <cstdio>

#include "app/services/account/auth_session_store.h"
#include "app/services/failure_text.h"

namespace korvalt {

namespace {

// The offer speaks Russian, an answer over its size bound too.
const UiCopy kRussian = UiCopy::of(HelpLang::ru);
constexpr UiCopy::SizeRefusedStep kAnswer = UiCopy::SizeRefusedStep::receiveAnswer;

// A value of the server's JSON as text: strings as they are, numbers and the rest written out.
std::string valueText(const Json& value) {
    return value.is_string() ? value.get<std::string>() : value.dump();
}

// Treats a missing key, a null and a value that is no object alike, so callers can chain fallbacks
// with value_or().
std::optional<std::string> textField(const Json& object, const char* key) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return std::nullopt;
    }
    return valueText(*it);
}

// Only a real boolean true counts; the text "true" or the number 1 does not.
bool overdue(const Json& slot) {
    const auto it = slot.find("overdue");
    return it != slot.end() && it->is_boolean() && it->get<bool>();
}

std::string effectiveDate(const Json& slot) {
    const auto it = slot.find("effectiveDate");
    return it != slot.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Today in the clock's zone, zero-padded with the year first, so that it can be compared as text
// with a slot's effectiveDate.
std::string localDate(const Clock& clock) {
    const LocalTime local = clock.localZone().toLocal(clock.nowUtc());
    const std::chrono::year_month_day date{std::chrono::floor<std::chrono::days>(local)};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", int(date.year()),
                  int(unsigned(date.month())), int(unsigned(date.day())));
    return text;
}

// The state one offer carries from step to step.
struct Offer {
    // Held by reference and used in later callbacks, so the client must outlive the whole offer.
    ApiClient& client;
    std::shared_ptr<SprintOfferPrompts> prompts;
    SprintOfferRequest request;
    std::function<void()> done;
    std::string sprintId;
    std::string today;

    // Runs done at most once. It is moved out and cleared first, so a call that comes back here
    // finds nothing left to run.
    void finish() {
        if (done) {
            auto d = std::move(done);
            done = nullptr;
            d();
        }
    }
};

// Sends the session, with or without a slot, and scores it by the id the first answer returns. If
// the prompts are hidden on entry, nothing is sent. Once the session is sent, scoring goes on even
// if they are hidden meanwhile, and only the messages are left out.
void report(const std::shared_ptr<Offer>& offer, std::optional<std::string> slotId) {
    if (!offer->prompts->shown()) {
        offer->finish();
        return;
    }
    offer->client.ingestSprintSession(
        offer->sprintId, sprintSessionReference(offer->request.reference), slotId,
        offer->request.cubeIds, [offer, slotId](Result<std::string> ingested) {
            if (!ingested.ok()) {
                if (offer->prompts->shown()) {
                    offer->prompts->showMessage("Спринт: " +
                                                failureText(ingested, kRussian, kAnswer));
                }
                // A session that was not taken in has no id to score, so the offer ends here.
                offer->finish();
                return;
            }
            offer->client.scoreSprintSession(
                offer->sprintId, ingested.value(), [offer, slotId](Result<Json> scored) {
                    if (offer->prompts->shown()) {
                        offer->prompts->showMessage(
                            scored.ok() ? sprintScoreMessage(slotId, scored.value())
                                        : "Спринт: " + failureText(scored, kRussian, kAnswer));
                    }
                    offer->finish();
                });
        });
}

void pickSlot(const std::shared_ptr<Offer>& offer) {
    offer->client.sprintProgress(offer->sprintId, [offer](Result<Json> progress) {
        // Failed progress counts as no pending slots: the session is then still reported, just
        // without one.
        const std::vector<Json> slots = progress.ok()
                                            ? pendingSprintSlots(progress.value(), offer->today)
                                            : std::vector<Json>{};
        if (slots.empty()) {
            report(offer, std::nullopt);
            return;
        }
        // A single slot is taken without asking. With hidden prompts nobody can choose, and
        // report() makes its own check before sending.
        if (slots.size() == 1 || !offer->prompts->shown()) {
            report(offer, textField(slots.front(), "id"));
            return;
        }
        std::vector<std::string> options;
        for (const Json& slot : slots) {
            options.push_back(sprintSlotOption(slot));
        }
        // The answer keeps its own copy of slots in the order of the options, so the index fits
        // both. Closing the choice without an answer does not cancel: the session goes to the
        // sprint without a slot.
        offer->prompts->choose(
            "Слот homework", options, [offer, slots](std::optional<std::size_t> chosen) {
                report(offer, chosen && *chosen < slots.size() ? textField(slots[*chosen], "id")
                                                               : std::nullopt);
            });
    });
}

}  // namespace

std::vector<Json> pendingSprintSlots(const Json& progress, std::string_view today) {
    std::vector<Json> slots;
    // The key must be known to exist before it is read, because indexing a const object does not
    // add a missing one.
    if (!progress.is_object() || !progress.contains("slots") || !progress["slots"].is_array()) {
        return slots;
    }
    for (const Json& slot : progress["slots"]) {
        if (!slot.is_object()) {
            continue;
        }
        // A slot without a status, or with a null one, counts as pending. Any other status drops
        // it.
        const auto status = slot.find("status");
        if (status == slot.end() || status->is_null() ||
            (status->is_string() && status->get<std::string>() == "pending")) {
            slots.push_back(slot);
        }
    }
    // Overdue slots come first, then today's, then the rest by date as text. With today the 10th,
    // a slot of the 10th goes before one of the 9th that is not overdue. A missing date is empty
    // text and sorts ahead of other dates in its group; equal slots keep the server's order.
    std::stable_sort(slots.begin(), slots.end(), [today](const Json& a, const Json& b) {
        if (overdue(a) != overdue(b)) {
            return overdue(a);
        }
        const std::string da = effectiveDate(a);
        const std::string db = effectiveDate(b);
        const bool aToday = da == today;
        const bool bToday = db == today;
        if (aToday != bToday) {
            return aToday;
        }
        return da < db;
    });
    return slots;
}

std::string sprintSlotOption(const Json& slot) {
    // The task's text is preferred, then the slot's id; a missing date shows as a dash.
    std::string text = textField(slot, "effectiveDate").value_or("—") + " · " +
                       textField(slot, "task_text").value_or(textField(slot, "id").value_or(""));
    if (overdue(slot)) {
        text += " (overdue)";
    }
    return text;
}

std::string sprintScoreMessage(const std::optional<std::string>& slotId, const Json& score) {
    std::string streaks;
    if (score.is_object() && score.contains("streaks") && score["streaks"].is_object() &&
        !score["streaks"].empty()) {
        std::string keys;
        int taken = 0;
        for (const auto& [key, value] : score["streaks"].items()) {
            // Stops at the fourth key, so streaks a, b, c and d give "a,b,c".
            if (taken++ == 3) {
                break;
            }
            keys += (keys.empty() ? "" : ",") + key;
        }
        streaks = " · streaks " + keys;
    }
    if (!slotId) {
        return "Сессия в спринт" + streaks;
    }
    // A score answer without the slot's progress still names the slot.
    const Json progress =
        score.is_object() && score.contains("slotProgress") ? score["slotProgress"] : Json();
    // A done of 2 and a total of 5 show as "2/5"; when either is absent, a dash takes its place.
    return "Слот " + *slotId + " · " + textField(progress, "done").value_or("—") + "/" +
           textField(progress, "total").value_or("—") + streaks;
}

// Keeps what follows the last slash of either kind: "runs/a.kvt" gives "a.kvt", and a name without
// a slash stays whole.
std::string sprintSessionReference(std::string_view reference) {
    const std::size_t slash = reference.find_last_of("/\\");
    return std::string(slash == reference.npos ? reference : reference.substr(slash + 1));
}

// Starts the offer and returns without waiting for the answers. When nobody is signed in, done
// runs before this function returns, so the caller must be ready for that.
void runSendToSprintOffer(ApiClient& client, PreferencesStore& prefs, SecretStore& secrets,
                          const Clock& clock, std::shared_ptr<SprintOfferPrompts> prompts,
                          SprintOfferRequest request, std::function<void()> done) {
    auto offer = std::make_shared<Offer>(
        Offer{client, std::move(prompts), std::move(request), std::move(done), {}, {}});
    const AuthSession session = AuthSessionStore(prefs, secrets).load();
    if (!session.token || session.token->empty()) {
        offer->finish();
        return;
    }
    offer->today = localDate(clock);
    client.activeSprint([offer](Result<std::optional<Json>> active) {
        // A failed request, no active sprint and hidden prompts all end the offer silently, as the
        // user has not asked for anything yet.
        if (!active.ok() || !active.value() || !offer->prompts->shown()) {
            offer->finish();
            return;
        }
        const Json& sprint = *active.value();
        offer->sprintId = textField(sprint, "id").value_or("");
        // The goal's text names the sprint in the question, with its id as the fallback.
        const std::string goal = textField(sprint, "goalText").value_or(offer->sprintId);
        offer->prompts->ask(
            "Отправить в спринт",
            "Активный спринт: " + goal + ".\nЗасчитать эту сессию (.kvt) в homework?", "Нет", "Да",
            [offer](bool yes) {
                // The prompts may have been hidden while the question stood open, so a yes alone
                // is not enough to go on.
                if (!yes || !offer->prompts->shown()) {
                    offer->finish();
                    return;
                }
                pickSlot(offer);
            });
    });
}

}  // namespace korvalt
