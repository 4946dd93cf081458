/*
 * Gives a point's optional GPX details value semantics over a heap object that may be absent.
 * Reads and comparison go through view, which stands in a shared empty object for a null pointer,
 * while edit is the one place that allocates for writing.
 */
#include "activity_files/models/gpx_point_details.h"

namespace korvalt {

namespace {

bool isEmpty(const GpxPointDetails& details) {
    return details.extensions.empty() && details.attributes.empty();
}

}  // namespace

GpxPointDetailsBox::GpxPointDetailsBox(const GpxPointDetailsBox& other) {
    // A copy of empty details stays unallocated.
    if (other.details_ && !isEmpty(*other.details_)) {
        details_ = std::make_unique<GpxPointDetails>(*other.details_);
    }
}

GpxPointDetailsBox& GpxPointDetailsBox::operator=(const GpxPointDetailsBox& other) {
    if (this != &other) {
        GpxPointDetailsBox copy(other);
        // The copy is complete before the old details go, so a failed allocation leaves the target
        // unchanged.
        details_ = std::move(copy.details_);
    }
    return *this;
}

const std::vector<GpxExtensionNode>& GpxPointDetailsBox::extensions() const {
    return view().extensions;
}

const TextAttributes& GpxPointDetailsBox::attributes() const {
    return view().attributes;
}

GpxPointDetails& GpxPointDetailsBox::edit() {
    if (!details_) {
        details_ = std::make_unique<GpxPointDetails>();
    }
    return *details_;
}

bool operator==(const GpxPointDetailsBox& a, const GpxPointDetailsBox& b) {
    return a.view() == b.view();
}

const GpxPointDetails& GpxPointDetailsBox::view() const {
    static const GpxPointDetails none;
    return details_ ? *details_ : none;
}

}  // namespace korvalt
