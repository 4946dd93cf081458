#pragma once

#include <optional>

#include "base/errors.h"
#include "core/models/memorial_place.h"

namespace korvalt {

// The server refused a memorial place because a stored one overlaps it (same name, close by).
// what() is "MemorialOverlapException(<overlapping id or null>)".
class MemorialOverlapException : public KorvaltError {
  public:
    explicit MemorialOverlapException(std::optional<MemorialPlaceDto> overlap);

    const std::optional<MemorialPlaceDto>& overlap() const { return overlap_; }

  private:
    std::optional<MemorialPlaceDto> overlap_;
};

}  // namespace korvalt
