#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/errors.h"
#include "base/time.h"

namespace korvalt {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// The first header of that name, compared without regard to ASCII case.
std::optional<std::string> findHttpHeader(const HttpHeaders& headers, std::string_view name);

// One part of a multipart/form-data body: a text field, or a file when `fileName` is set.
struct HttpFormPart {
    std::string name;
    std::string body;
    std::optional<std::string> fileName;
    // For file parts; the transport uses application/octet-stream when none is given.
    std::optional<std::string> contentType;
};

struct HttpRequest {
    std::string method;  // "GET", "POST", "PUT"
    std::string url;     // absolute, already percent-encoded
    HttpHeaders headers;
    // Sent as is when `parts` is empty; otherwise the parts make a multipart/form-data body
    // whose content type (with its boundary) the transport sets.
    std::string body;
    std::vector<HttpFormPart> parts;
    // Total time allowed from sending to the last byte of the answer.
    Duration deadline = std::chrono::seconds(30);
    // The longest body the caller takes (0: no limit), counted after content decoding. A
    // longer one is not read to its end: the transport stops reading as soon as the limit is
    // passed and the request fails with HttpTransportError::Kind::tooLarge.
    std::size_t maxBodyBytes = 0;
};

struct HttpResponse {
    int status = 0;
    std::string reason;  // the reason phrase of the status line
    HttpHeaders headers;
    std::string body;  // raw bytes

    std::optional<std::string> header(std::string_view name) const {
        return findHttpHeader(headers, name);
    }
};

// No usable answer: the deadline passed, the connection failed or was refused, the body grew
// past the request's limit, the answer broke off after its status line (a body shorter than
// its Content-Length, a body whose content encoding cannot be decoded, a connection lost
// mid-body), or the server redirected to another origin, which the transports refuse.
class HttpTransportError : public KorvaltError {
  public:
    enum class Kind { timeout, network, tooLarge, incomplete, redirectRefused };
    HttpTransportError(Kind kind, const std::string& message)
        : KorvaltError(message), kind_(kind) {}
    Kind kind() const { return kind_; }

  private:
    Kind kind_;
};

using HttpOutcome = std::variant<HttpResponse, HttpTransportError>;
using HttpCallback = std::function<void(HttpOutcome)>;

// Asynchronous HTTP on the caller's thread. Every answer is a response, whatever its status;
// redirects to the same origin are followed, others are not.
class HttpTransport {
  public:
    virtual ~HttpTransport() = default;
    // Calls `done` exactly once, later, on the same thread - unless the transport is destroyed
    // first, in which case pending requests are dropped without a call.
    virtual void send(HttpRequest request, HttpCallback done) = 0;
    // Runs `task` later on the same thread, so that failures found before sending reach their
    // caller the same way as answers do.
    virtual void post(std::function<void()> task) = 0;
};

// A scripted transport for toolkit-free tests: records every request and answers from a queue.
// Nothing runs until `deliver` or `deliverAll`, so tests see the same order as on the event loop.
class FakeHttpTransport final : public HttpTransport {
  public:
    void send(HttpRequest request, HttpCallback done) override;
    void post(std::function<void()> task) override;

    // Answers for the next requests, in order; a request without a scripted answer gets 404.
    // A scripted body longer than the request's limit fails as the real transports do.
    void enqueue(HttpOutcome outcome) { script_.push_back(std::move(outcome)); }
    void enqueueJson(int status, std::string body, std::string reason = "");

    // Runs every pending callback (and those they add), in order. Returns how many ran.
    std::size_t deliverAll();

    const std::vector<HttpRequest>& requests() const { return requests_; }
    const HttpRequest& lastRequest() const { return requests_.back(); }

  private:
    std::vector<HttpRequest> requests_;
    std::deque<HttpOutcome> script_;
    std::deque<std::function<void()>> pending_;
};

}  // namespace korvalt
