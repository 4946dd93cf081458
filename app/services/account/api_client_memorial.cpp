// Memorial places and split protocols: answers read into the core's records, with the two
// refusals that callers react to turned into their own exceptions.

#include <cmath>

#include "app/services/account/api_client.h"
#include "app/services/account/api_client_call.h"
#include "app/texts/number_text.h"
#include "base/errors.h"

namespace korvalt {

namespace {

// The place that blocked a 409, when the body says which; a body of any other shape still
// means "overlap", only without the place.
std::optional<MemorialPlaceDto> overlapOf(const HttpResponse& response) {
    // Everything that can go wrong while reading the body is kept inside, because an exception
    // leaving this function would replace the overlap refusal that the caller is about to throw.
    try {
        const auto body = tryParseJson(api_response::text(response));
        if (!body || !body->is_object()) {
            return std::nullopt;
        }
        const auto detail = body->find("detail");
        if (detail == body->end() || !detail->is_object()) {
            return std::nullopt;
        }
        const auto overlap = detail->find("overlap");
        if (overlap == detail->end() || !overlap->is_object()) {
            return std::nullopt;
        }
        return MemorialPlaceDto::fromJson(*overlap);
    } catch (const KorvaltError&) {
        // Only the program's own errors, such as a place with unusable fields, are swallowed;
        // others go on to `run` and become the call's failure.
        return std::nullopt;
    }
}

// Works only on an error built with `detailed` set. Without it the exception holds no detail and
// the answer is false whatever the server sent.
bool isProtocolParseFailure(const ApiException& error) {
    const auto& detail = error.detail();
    if (!detail || !detail->is_object()) {
        return false;
    }
    const auto code = detail->find("code");
    return code != detail->end() && code->is_string() &&
           code->get_ref<const std::string&>() == "protocol_parse_failed";
}

// `what` completes the message: "latitude" gives "Memorial latitude is not a finite number".
void requireFinite(double value, const char* what) {
    if (!std::isfinite(value)) {
        throw ArgumentError(std::string("Memorial ") + what + " is not a finite number");
    }
}

}  // namespace

void ApiClient::listMemorials(ResultCallback<std::vector<MemorialPlaceDto>> done) {
    run<std::vector<MemorialPlaceDto>>(
        {"GET", "/memorials", Credentials::bearer, std::nullopt, {}, false},
        [](const HttpResponse& response) {
            api_call::expectStatus(response, {200}, false);
            return api_call::readList<MemorialPlaceDto>(api_response::object(response), "items",
                                                        MemorialPlaceDto::fromJson);
        },
        std::move(done));
}

void ApiClient::upsertMemorial(UpsertMemorialRequest request,
                               ResultCallback<MemorialPlaceDto> done) {
    std::vector<HttpFormPart> parts;
    // The numbers are checked before any form part is made. Form fields are plain text, so the
    // refusal of NaN and infinity that JSON bodies get from dumpJsonLine does not cover them.
    try {
        requireFinite(request.lat, "latitude");
        requireFinite(request.lon, "longitude");
        if (request.accuracyM) {
            requireFinite(*request.accuracyM, "accuracy");
        }
    } catch (...) {
        // Posted through the transport so that a bad argument arrives by `done`, like a failed
        // request. `done` is spent afterwards, hence the return.
        transport_.post([done = std::move(done), error = std::current_exception()] {
            done(Result<MemorialPlaceDto>::failure(error));
        });
        return;
    }
    // Adds a plain text field: the two empty values are the file name and content type, which only
    // the photo part has.
    const auto field = [&parts](const char* name, std::string value) {
        parts.push_back({name, std::move(value), std::nullopt, std::nullopt});
    };
    field("name", request.name);
    field("lat", formatShortestDouble(request.lat));
    field("lon", formatShortestDouble(request.lon));
    if (request.accuracyM) {
        field("accuracyM", formatShortestDouble(*request.accuracyM));
    }
    field("id", request.id);
    // A form has no boolean type, so the flag is spelled out, and it is sent in both cases.
    field("overwriteIfOverlap", request.overwriteIfOverlap ? "true" : "false");
    // An empty photo is treated as none, so no zero-length file is uploaded. The bytes are moved,
    // and the request's photo must not be read after this.
    if (request.photo && !request.photo->empty()) {
        parts.push_back({"photo", std::move(*request.photo), "photo.jpg", "image/jpeg"});
    }
    run<MemorialPlaceDto>(
        {"POST", "/memorials", Credentials::bearer, std::nullopt, std::move(parts), true},
        [](const HttpResponse& response) {
            // Has to come before expectStatus, which would turn the 409 into a general
            // ApiException and lose the overlap.
            if (response.status == 409) {
                throw MemorialOverlapException(overlapOf(response));
            }
            api_call::expectStatus(response, {200, 201}, false);
            return MemorialPlaceDto::fromJson(api_response::object(response));
        },
        std::move(done));
}

void ApiClient::parseProtocol(ParseProtocolRequest request,
                              ResultCallback<ProtocolParseAnswer> done) {
    Json body = Json::object();
    body["parserId"] = request.parserId;
    body["url"] = request.url;
    body["athleteName"] = request.athleteName;
    // An empty group id is left out, just like an unset one.
    if (request.groupId && !request.groupId->empty()) {
        body["groupId"] = *request.groupId;
    }
    run<ProtocolParseAnswer>(
        {"POST", "/me/protocols/parse", Credentials::bearer, dumpJsonLine(body), {}, false},
        [](const HttpResponse& response) {
            if (response.status != 200) {
                // The details are asked for because the check below and the exception made from it
                // both read them.
                ApiException error = api_response::error(response, true);
                // Both the status and the code must match. A 422 with another code, or with a
                // "detail" that is plain text, goes on as the ApiException itself.
                if (response.status == 422 && isProtocolParseFailure(error)) {
                    const Json& detail = *error.detail();
                    // Kept in a local because the view passed to protocolParseFailFromName points
                    // into this string.
                    const auto kind = json::optionalString(detail, "kind");
                    throw ProtocolParseException(
                        protocolParseFailFromName(kind ? std::optional<std::string_view>(*kind)
                                                       : std::nullopt),
                        json::optionalString(detail, "details"));
                }
                throw error;
            }
            const Json answer = api_response::object(response);
            ProtocolParseAnswer out;
            // "competition" may be missing or of another type, which just leaves the id unset.
            // "result" below is required, and its absence is a type error.
            if (const auto it = answer.find("competition"); it != answer.end() && it->is_object()) {
                out.competitionId = json::optionalString(*it, "id");
            }
            const Json* result = json::optionalObject(answer, "result");
            if (result == nullptr) {
                json::throwTypeError("result", "an object");
            }
            out.result = ProtocolParseResult::fromJson(*result);
            return out;
        },
        std::move(done));
}

}  // namespace korvalt
