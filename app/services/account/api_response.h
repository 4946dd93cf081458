#pragma once

#include <string>

#include "app/services/account/api_exception.h"
#include "base/json.h"
#include "base/seams/http_transport.h"

namespace korvalt {

// How the personal-account client reads answers.
namespace api_response {

// The body as UTF-8 text, decoded by the charset of its Content-Type: a named charset as named,
// "application/json" without one as UTF-8, anything else as Latin-1. FormatError for an unknown
// charset or bytes that are not valid in it.
std::string text(const HttpResponse& response);

// The body read as a JSON object; FormatError when it is not JSON, TypeError when it is JSON
// of another shape.
Json object(const HttpResponse& response);

// A JSON value as the error texts show it: text as is, numbers as digits, lists as
// "[a, b]" and objects as "{key: value, ...}".
std::string jsonAsText(const Json& value);

// The error message of a refused request: the "detail" (its "message", else "code", else the
// whole object), else "error", else the body text (an HTML page as its plain words), else the
// reason phrase; at most 300 characters, a longer one cut to end in "…".
std::string errorMessage(const HttpResponse& response);

// The ApiException for a refused request; `detailed` keeps a "detail" object.
ApiException error(const HttpResponse& response, bool detailed);

}  // namespace api_response
}  // namespace korvalt
