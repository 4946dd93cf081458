/*
 * Hands out a persistent id, creating and storing it when none is usable.
 */
#include "app/services/account/device_id.h"

#include "base/errors.h"
#include "base/text.h"

namespace korvalt {

std::string loadOrCreateDeviceId(PreferencesStore& prefs, RandomSource& random) {
    // A shorter stored value counts as absent and is overwritten; a longer one is returned without
    // checking its form.
    if (auto stored = prefs.getString(settings_keys::kAuthDeviceId);
        stored && utf8Length(*stored) >= 8) {
        return *stored;
    }
    const std::vector<std::uint8_t> bytes = random.secureBytes(16);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    id.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // 16 bytes give 32 digits, and these 4 dashes make up the 36 reserved.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            id.push_back('-');
        }
        id.push_back(kHex[bytes[i] >> 4]);
        id.push_back(kHex[bytes[i] & 0x0F]);
    }
    if (!prefs.setString(settings_keys::kAuthDeviceId, id)) {
        throw IoError("Could not store the device id");
    }
    return id;
}

}  // namespace korvalt
