#pragma once

#include <optional>
#include <string>

#include "base/errors.h"
#include "base/json.h"

namespace korvalt {

// A refusal by the personal-account server (or a call that could not be made, status 0 / 401).
// Its text is "ApiException(<status>): <message>", the form every screen shows.
class ApiException : public KorvaltError {
  public:
    ApiException(int statusCode, std::string message, std::optional<Json> detail = std::nullopt);

    int statusCode() const { return statusCode_; }
    const std::string& message() const { return message_; }
    // The server's "detail" object, kept only by the operations that report details.
    const std::optional<Json>& detail() const { return detail_; }

  private:
    int statusCode_;
    std::string message_;
    std::optional<Json> detail_;
};

}  // namespace korvalt
