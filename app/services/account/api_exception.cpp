#include "app/services/account/api_exception.h"

namespace korvalt {

ApiException::ApiException(int statusCode, std::string message, std::optional<Json> detail)
    : KorvaltError("ApiException(" + std::to_string(statusCode) + "): " + message),
      statusCode_(statusCode),
      message_(std::move(message)),
      detail_(std::move(detail)) {}

}  // namespace korvalt
