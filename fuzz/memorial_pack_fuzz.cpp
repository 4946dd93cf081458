#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "base/json.h"
#include "base/local_zone.h"
#include "base/seams/clock.h"
#include "core/kvt/zip_archive.h"
#include "core/models/memorial_place.h"
#include "core/models/memorial_track.h"

namespace {

constexpr std::uint64_t kMaxEntryBytes = 16ull << 20;

const korvalt::FakeClock& clock() {
    static const korvalt::FakeClock instance(
        korvalt::Instant{} + std::chrono::hours(24 * 20000),
        std::make_shared<korvalt::FixedOffsetZone>(std::chrono::hours(3)));
    return instance;
}

// A catalogue is a list of places or an object whose "items" is that list; a track file holds
// {"track": ...}. Both shapes are read from whatever the text turns out to be.
void readMemorialJson(std::string_view text) {
    try {
        const auto json = korvalt::parseJson(text);
        const korvalt::Json* items = &json;
        if (json.is_object() && json.contains("items")) {
            items = &json["items"];
        }
        if (items->is_array()) {
            for (const auto& item : *items) {
                try {
                    (void)korvalt::dumpJson(
                        korvalt::MemorialPlace::fromJson(item, clock()).toJson());
                } catch (const korvalt::KorvaltError&) {
                }
                try {
                    (void)korvalt::MemorialPlaceDto::fromJson(item);
                } catch (const korvalt::KorvaltError&) {
                }
            }
        }
        if (json.is_object() && json.contains("track")) {
            (void)korvalt::dumpJson(
                korvalt::MemorialTrack::fromJson(json["track"], clock()).toJson());
        }
    } catch (const korvalt::KorvaltError&) {
    }
}

}  // namespace

// Any bytes opened as a memorial pack or its catalogue: the ZIP reader and the place and track
// readers must give records or their documented errors; never crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<korvalt::ZipReader> reader;
    try {
        reader = std::make_unique<korvalt::ZipReader>(bytes);
    } catch (const korvalt::FormatError&) {
        // Not an archive: the bytes may be a catalogue file itself.
        readMemorialJson(bytes);
        return 0;
    }
    for (std::size_t i = 0; i < reader->entryCount() && i < 1000; ++i) {
        try {
            if (reader->entry(i).isDirectory) {
                continue;
            }
            if (const auto content = reader->read(i, kMaxEntryBytes)) {
                readMemorialJson(*content);
            }
        } catch (const korvalt::FormatError&) {
        }
    }
    return 0;
}
