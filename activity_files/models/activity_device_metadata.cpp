/*
 * Treats a text of only blanks like an absent one when judging a device record.
 */
#include "activity_files/models/activity_device_metadata.h"

#include "base/text.h"

namespace korvalt {

namespace {

bool isBlank(const std::optional<std::string>& text) {
    return !text || trimBlanks(*text).empty();
}

}  // namespace

bool ActivityDeviceMetadata::isEmpty() const {
    // The numbers count by presence alone, so an id of 0 makes the record non-empty.
    return isBlank(manufacturer) && isBlank(productName) && isBlank(product) &&
           isBlank(serialNumber) && isBlank(softwareVersion) && !manufacturerId && !productId;
}

}  // namespace korvalt
