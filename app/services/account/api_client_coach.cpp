// Coach assignments, sprints and memorial tracks: the server's objects pass through as JSON.

#include "app/services/account/api_client.h"
#include "app/services/account/api_client_call.h"

namespace korvalt {

namespace {

// Builds the reader for calls whose answer is handed on as one whole JSON object. A status in `ok`
// gives the parsed object and any other throws the server's error, which `run` turns into a failed
// Result. `detailed` decides whether that error also carries the server's "detail" object.
std::function<Json(const HttpResponse&)> objectAnswer(std::initializer_list<int> ok,
                                                      bool detailed) {
    // The codes are copied into a vector because an initializer_list only points at an array that
    // is gone once the caller's statement ends, while this reader runs later, when the answer
    // arrives. A vector cannot be passed to expectStatus, hence the search by hand.
    return [codes = std::vector<int>(ok), detailed](const HttpResponse& response) {
        if (std::find(codes.begin(), codes.end(), response.status) == codes.end()) {
            throw api_response::error(response, detailed);
        }
        // A good status is not enough: a body that is not a JSON object, such as a bare array,
        // throws here and reaches the caller as a failure.
        return api_response::object(response);
    };
}

// The first sprint in the server's order whose "status" is `status`.
std::function<std::optional<Json>(const HttpResponse&)> sprintWithStatus(std::string status) {
    // `status` is held by value, since the reader outlives the call that made it.
    return [status](const HttpResponse& response) -> std::optional<Json> {
        api_call::expectStatus(response, {200}, true);
        for (const Json& sprint : api_call::objectList(api_response::object(response), "items")) {
            const auto it = sprint.find("status");
            // The type is tested before the text is read, so a sprint whose "status" is missing or
            // not a string is passed over instead of failing the whole call.
            if (it != sprint.end() && it->is_string() && it->get<std::string>() == status) {
                return sprint;
            }
        }
        // No match is a success without a value, which callers can tell apart from a failed call.
        // An answer without "items" ends here too.
        return std::nullopt;
    };
}

// Starting from Json::array() makes an empty vector go out as [], where a default Json would go
// out as null.
Json textList(const std::vector<std::string>& values) {
    Json list = Json::array();
    for (const auto& v : values) {
        list.push_back(v);
    }
    return list;
}

}  // namespace

// ---- assignments ----

void ApiClient::listMyAssignments(ResultCallback<std::vector<Json>> done) {
    // The elements are passed on unread. Only their being objects is checked, and one element of
    // another type fails the whole list.
    run<std::vector<Json>>(
        {"GET", "/me/assignments", Credentials::bearer, std::nullopt, {}, false},
        [](const HttpResponse& response) {
            api_call::expectStatus(response, {200}, false);
            return api_call::objectList(api_response::object(response), "items");
        },
        std::move(done));
}

// The id goes through `segment` so that a "/" or "?" inside it stays part of the id and does not
// change the path.
void ApiClient::getMyAssignment(std::string_view id, ResultCallback<Json> done) {
    run<Json>({"GET",
               "/me/assignments/" + api_call::segment(id),
               Credentials::bearer,
               std::nullopt,
               {},
               false},
              objectAnswer({200}, false), std::move(done));
}

// The body is written out to text before `run` is entered, so the views and the vector need to
// live only until this method returns. Both 200 and 201 count as accepted.
void ApiClient::submitAssignment(std::string_view id, const std::vector<std::string>& taskIds,
                                 std::string_view studentLkKvtId, bool shareToCoach,
                                 ResultCallback<Json> done) {
    Json body = Json::object();
    body["taskIds"] = textList(taskIds);
    body["studentLkKvtId"] = std::string(studentLkKvtId);
    body["shareToCoach"] = shareToCoach;
    run<Json>({"POST",
               "/me/assignments/" + api_call::segment(id) + "/submit",
               Credentials::bearer,
               dumpJsonLine(body),
               {},
               false},
              objectAnswer({200, 201}, false), std::move(done));
}

// The POST carries an empty JSON object, as the two ids in the path say everything. Of the answer
// only "packageId" is kept, and an answer without it as a string is a failure even with a good
// status.
void ApiClient::copyAssignmentTaskToLk(std::string_view id, std::string_view taskId,
                                       ResultCallback<std::string> done) {
    run<std::string>(
        {"POST",
         "/me/assignments/" + api_call::segment(id) + "/tasks/" + api_call::segment(taskId) +
             "/copy-to-lk",
         Credentials::bearer,
         std::string("{}"),
         {},
         false},
        [](const HttpResponse& response) {
            api_call::expectStatus(response, {200, 201}, false);
            return json::requireString(api_response::object(response), "packageId");
        },
        std::move(done));
}

// ---- sprints ----

void ApiClient::activeSprint(ResultCallback<std::optional<Json>> done) {
    // Fetches the whole sprint list and picks on this side; the request itself names no status.
    run<std::optional<Json>>({"GET", "/me/sprints", Credentials::bearer, std::nullopt, {}, false},
                             sprintWithStatus("active"), std::move(done));
}

// Sends the same request as activeSprint and differs only in the status looked for. Nothing here
// compares dates: the first completed sprint in the list is the one returned, so the result rests
// on the order the server lists them in.
void ApiClient::latestCompletedSprint(ResultCallback<std::optional<Json>> done) {
    run<std::optional<Json>>({"GET", "/me/sprints", Credentials::bearer, std::nullopt, {}, false},
                             sprintWithStatus("completed"), std::move(done));
}

// The sprint calls ask for detailed errors, so a refusal keeps the server's "detail" object for
// the caller; the assignment calls keep only the message.
void ApiClient::sprintProgress(std::string_view sprintId, ResultCallback<Json> done) {
    run<Json>({"GET",
               "/me/sprints/" + api_call::segment(sprintId) + "/progress",
               Credentials::bearer,
               std::nullopt,
               {},
               false},
              objectAnswer({200}, true), std::move(done));
}

// Only 200 is taken as an answer, and the object is handed on without a look at its fields.
void ApiClient::sprintRetestEligibility(std::string_view sprintId, ResultCallback<Json> done) {
    run<Json>({"GET",
               "/me/sprints/" + api_call::segment(sprintId) + "/retest-eligibility",
               Credentials::bearer,
               std::nullopt,
               {},
               false},
              objectAnswer({200}, true), std::move(done));
}

namespace {

// The path shared by the slot operations: sprint "s1", slot "4" and verb "skip" give
// "/me/sprints/s1/slots/4/skip". The ids are escaped but the verb is appended as it stands, so
// pass a literal that fits in a path.
std::string slotPath(std::string_view sprintId, std::string_view slotId, std::string_view verb) {
    return "/me/sprints/" + api_call::segment(sprintId) + "/slots/" + api_call::segment(slotId) +
           "/" + std::string(verb);
}

}  // namespace

// An empty `cubeIds` is still sent, as an empty list; whether that is acceptable is left to the
// server.
void ApiClient::substituteSprintSlot(std::string_view sprintId, std::string_view slotId,
                                     const std::vector<std::string>& cubeIds,
                                     ResultCallback<Json> done) {
    Json body = Json::object();
    body["cubeIds"] = textList(cubeIds);
    run<Json>({"POST",
               slotPath(sprintId, slotId, "substitute"),
               Credentials::bearer,
               dumpJsonLine(body),
               {},
               false},
              objectAnswer({200}, true), std::move(done));
}

void ApiClient::rescheduleSprintSlot(std::string_view sprintId, std::string_view slotId,
                                     std::string_view date, ResultCallback<Json> done) {
    // The date travels as the text given. It is not parsed here, so a malformed one shows up only
    // as the server's refusal.
    Json body = Json::object();
    body["date"] = std::string(date);
    run<Json>({"POST",
               slotPath(sprintId, slotId, "reschedule"),
               Credentials::bearer,
               dumpJsonLine(body),
               {},
               false},
              objectAnswer({200}, true), std::move(done));
}

void ApiClient::skipSprintSlot(std::string_view sprintId, std::string_view slotId,
                               std::string_view reason, std::optional<std::string> note,
                               ResultCallback<Json> done) {
    Json body = Json::object();
    body["reason"] = std::string(reason);
    // An empty note counts as no note: the field is left out of the body and not sent as "".
    if (note && !note->empty()) {
        body["note"] = *note;
    }
    run<Json>({"POST",
               slotPath(sprintId, slotId, "skip"),
               Credentials::bearer,
               dumpJsonLine(body),
               {},
               false},
              objectAnswer({200}, true), std::move(done));
}

void ApiClient::ingestSprintSession(std::string_view sprintId, std::string_view kvtOrSessionRef,
                                    std::optional<std::string> slotId,
                                    std::optional<std::vector<std::string>> cubeIds,
                                    ResultCallback<std::string> done) {
    Json body = Json::object();
    body["kvtOrSessionRef"] = std::string(kvtOrSessionRef);
    // The optional fields are left out only when unset. Unlike the note in skipSprintSlot, an
    // empty slot id is sent as "" and an empty cube list as [].
    if (slotId) {
        body["slotId"] = *slotId;
    }
    if (cubeIds) {
        body["cubeIds"] = textList(*cubeIds);
    }
    run<std::string>(
        {"POST",
         "/me/sprints/" + api_call::segment(sprintId) + "/sessions",
         Credentials::bearer,
         dumpJsonLine(body),
         {},
         false},
        [](const HttpResponse& response) {
            // Reads like copyAssignmentTaskToLk, but with detailed errors: either success status
            // will do, and "sessionId" must be there as a string.
            api_call::expectStatus(response, {200, 201}, true);
            return json::requireString(api_response::object(response), "sessionId");
        },
        std::move(done));
}

void ApiClient::scoreSprintSession(std::string_view sprintId, std::string_view sessionId,
                                   ResultCallback<Json> done) {
    // The body is the same for every call; the path alone says which session is meant.
    Json body = Json::object();
    body["success"] = true;
    run<Json>({"POST",
               "/me/sprints/" + api_call::segment(sprintId) + "/sessions/" +
                   api_call::segment(sessionId) + "/score",
               Credentials::bearer,
               dumpJsonLine(body),
               {},
               false},
              objectAnswer({200}, true), std::move(done));
}

// ---- memorial tracks ----

void ApiClient::listMemorialTracks(ResultCallback<std::vector<Json>> done) {
    // As with listMyAssignments, a missing "items" gives an empty list and the tracks are handed
    // on as the server wrote them.
    run<std::vector<Json>>(
        {"GET", "/memorial-tracks", Credentials::bearer, std::nullopt, {}, false},
        [](const HttpResponse& response) {
            api_call::expectStatus(response, {200}, false);
            return api_call::objectList(api_response::object(response), "items");
        },
        std::move(done));
}

void ApiClient::upsertMemorialTrack(UpsertMemorialTrackRequest request, ResultCallback<Json> done) {
    Json body = Json::object();
    body["title"] = request.title;
    // Only the payload is moved out of the request, as it may be large; `request.id` is still
    // needed for the path below.
    body["payload"] = std::move(request.payload);
    std::string text;
    try {
        text = dumpJsonLine(body);  // refuses a payload holding NaN or infinity
    } catch (...) {
        // The failure takes the same way as a request that `run` cannot build: it is posted to the
        // transport, so the caller hears of it through `done` and not as an exception.
        // current_exception() has to be taken inside the handler, since by the time the posted
        // task runs no exception is being handled.
        transport_.post([done = std::move(done), error = std::current_exception()] {
            done(Result<Json>::failure(error));
        });
        // `done` has been moved into the posted task, so control must not go on to `run`.
        return;
    }
    run<Json>({"PUT",
               "/memorial-tracks/" + api_call::segment(request.id),
               Credentials::bearer,
               std::move(text),
               {},
               false},
              objectAnswer({200, 201}, false), std::move(done));
}

}  // namespace korvalt
