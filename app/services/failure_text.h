#pragma once

#include <exception>
#include <string>

#include "app/texts/ui_copy.h"
#include "base/result.h"

namespace korvalt {

// What a screen shows for a failure. A size past its bound is told by `copy` in the screen's
// language: a SizeBoundError as `step` refused it, and an answer of the personal account's server
// over the most its call reads (an ApiException with `tooLarge`) as the download of a package or
// the receipt of another answer. Any other failure shows its own text, as Result::errorText.
std::string failureText(const std::exception_ptr& error, const UiCopy& copy,
                        UiCopy::SizeRefusedStep step);

template <class T>
std::string failureText(const Result<T>& result, const UiCopy& copy, UiCopy::SizeRefusedStep step) {
    return result.ok() ? std::string() : failureText(result.error(), copy, step);
}

}  // namespace korvalt
