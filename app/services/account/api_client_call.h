#pragma once

// The machinery every ApiClient operation shares; included only by the client's own sources.

#include <initializer_list>
#include <utility>

#include "app/services/account/api_client.h"
#include "app/services/account/api_response.h"
#include "base/json.h"
#include "base/text.h"

namespace korvalt {

namespace api_call {

// "30 s", "5 min" or "200 ms": how long a call waited before giving up.
std::string describeDeadline(Duration deadline);

// Throws the ApiException of the answer unless its status is one of `ok`.
void expectStatus(const HttpResponse& response, std::initializer_list<int> ok, bool detailed);

// The answer's list under `key` (absent: empty), each element required to be an object.
std::vector<Json> objectList(const Json& answer, std::string_view key);

// Each element of the answer's list under `key` read by `read` (absent: empty).
template <class T, class Read>
std::vector<T> readList(const Json& answer, std::string_view key, Read read) {
    std::vector<T> out;
    if (const Json* list = json::optionalArray(answer, key)) {
        out.reserve(list->size());
        for (const auto& element : *list) {
            out.push_back(read(element));
        }
    }
    return out;
}

inline std::string segment(std::string_view text) {
    return percentEncodeComponent(text);
}

}  // namespace api_call

template <class T>
void ApiClient::run(Call call, std::function<T(HttpResponse&)> read, ResultCallback<T> done) {
    HttpRequest request;
    try {
        request = buildRequest(call);
    } catch (...) {
        transport_.post([done = std::move(done), error = std::current_exception()] {
            done(Result<T>::failure(error));
        });
        return;
    }
    const Duration deadline = request.deadline;
    const std::size_t limit = request.maxBodyBytes;
    const char* const answerPart = call.answer == Call::Answer::package ? kApiPackageAnswerPart
                                   : call.answer == Call::Answer::image ? kApiImageAnswerPart
                                                                        : kApiJsonAnswerPart;
    transport_.send(std::move(request), [read = std::move(read), done = std::move(done), deadline,
                                         limit, answerPart](HttpOutcome outcome) {
        std::optional<Result<T>> result;
        try {
            if (auto* response = std::get_if<HttpResponse>(&outcome)) {
                result = Result<T>::success(read(*response));
            } else {
                const auto& failure = std::get<HttpTransportError>(outcome);
                if (failure.kind() == HttpTransportError::Kind::timeout) {
                    throw ApiException(
                        0, "No answer from server within " + api_call::describeDeadline(deadline));
                }
                if (failure.kind() == HttpTransportError::Kind::tooLarge) {
                    throw ApiException::answerOverBound(answerPart, limit);
                }
                throw failure;
            }
        } catch (...) {
            result = Result<T>::failure(std::current_exception());
        }
        done(std::move(*result));
    });
}

}  // namespace korvalt
