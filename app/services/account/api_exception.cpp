/*
 * Builds the exception for a refused or failed call, putting the status in front of the message
 * for the base class while keeping both, and any detail, readable on their own.
 */
#include "app/services/account/api_exception.h"

#include "base/text.h"

namespace korvalt {

ApiException::ApiException(int statusCode, std::string message, std::optional<Json> detail)
    : KorvaltError("ApiException(" + std::to_string(statusCode) + "): " + message),
      statusCode_(statusCode),
      message_(std::move(message)),
      detail_(std::move(detail)) {}

ApiException ApiException::answerOverBound(std::string part, std::uint64_t bound) {
    ApiException out(0, "Answer from server larger than " + describeSize(bound));
    // Reuses the finished message, so both errors say the same.
    out.tooLarge_ = SizeBoundError(out.message(), std::move(part), std::nullopt, bound);
    return out;
}

}  // namespace korvalt
