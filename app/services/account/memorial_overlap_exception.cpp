#include "app/services/account/memorial_overlap_exception.h"

#include <string>

namespace korvalt {

namespace {

std::string overlapText(const std::optional<MemorialPlaceDto>& overlap) {
    return "MemorialOverlapException(" + (overlap ? overlap->id : std::string("null")) + ")";
}

}  // namespace

MemorialOverlapException::MemorialOverlapException(std::optional<MemorialPlaceDto> overlap)
    : KorvaltError(overlapText(overlap)), overlap_(std::move(overlap)) {}

}  // namespace korvalt
