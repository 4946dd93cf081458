#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/errors.h"
#include "base/json.h"

namespace korvalt {

// The parts an answer over its bound names (ApiException::tooLarge): a package downloaded, a
// picture, any other answer.
inline constexpr const char* kApiPackageAnswerPart = "package from the server";
inline constexpr const char* kApiImageAnswerPart = "picture from the server";
inline constexpr const char* kApiJsonAnswerPart = "answer from the server";

// A refusal by the personal-account server (or a call that could not be made, status 0 / 401).
// Its text is "ApiException(<status>): <message>", the form logs keep and screens show, except
// for an answer over its bound, which a screen tells in its own language (`tooLarge`).
class ApiException : public KorvaltError {
  public:
    ApiException(int statusCode, std::string message, std::optional<Json> detail = std::nullopt);

    // Status 0, "Answer from server larger than <bound>": an answer that passed the most its call
    // reads, `part` one of the parts above.
    static ApiException answerOverBound(std::string part, std::uint64_t bound);

    int statusCode() const { return statusCode_; }
    const std::string& message() const { return message_; }
    // The server's "detail" object, kept only by the operations that report details.
    const std::optional<Json>& detail() const { return detail_; }
    // For an answer over its bound: the part and the bound, its size unknown.
    const std::optional<SizeBoundError>& tooLarge() const { return tooLarge_; }

  private:
    int statusCode_;
    std::string message_;
    std::optional<Json> detail_;
    std::optional<SizeBoundError> tooLarge_;
};

}  // namespace korvalt
