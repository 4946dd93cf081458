/*
 * Turns a captured exception into text for the screen by throwing it again and sorting it by type
 * in the catch clauses. Size refusals get their wording from `copy`; other failures show their own
 * message.
 */
#include "app/services/failure_text.h"

#include <string_view>

#include "app/services/account/api_exception.h"
#include "base/errors.h"

namespace korvalt {

std::string failureText(const std::exception_ptr& error, const UiCopy& copy,
                        UiCopy::SizeRefusedStep step) {
    // Rethrowing a null pointer is undefined, so no error gives an empty text here.
    if (!error) {
        return {};
    }
    try {
        std::rethrow_exception(error);
    } catch (const ApiException& e) {
        // The caller's `step` is not used here: the part named in the error decides the wording.
        if (const auto& tooLarge = e.tooLarge()) {
            const bool package = std::string_view(tooLarge->part()) == kApiPackageAnswerPart;
            return copy.sizeRefusal(package ? UiCopy::SizeRefusedStep::downloadPackage
                                            : UiCopy::SizeRefusedStep::receiveAnswer,
                                    *tooLarge);
        }
        return e.what();
    } catch (const SizeBoundError& e) {
        return copy.sizeRefusal(step, e);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

}  // namespace korvalt
