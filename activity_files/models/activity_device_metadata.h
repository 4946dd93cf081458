#pragma once

#include <optional>
#include <string>

namespace korvalt {

// The recording device.
struct ActivityDeviceMetadata {
    std::optional<std::string> manufacturer{};
    std::optional<std::string> productName{};
    std::optional<std::string> product{};       // product number as text
    std::optional<std::string> serialNumber{};  // as text
    std::optional<std::string> softwareVersion{};
    std::optional<int> manufacturerId{};
    std::optional<int> productId{};

    // True when every text is absent or blank and both numbers are absent.
    bool isEmpty() const;
    bool isNotEmpty() const { return !isEmpty(); }

    friend bool operator==(const ActivityDeviceMetadata&, const ActivityDeviceMetadata&) = default;
};

}  // namespace korvalt
