#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/errors.h"
#include "base/local_zone.h"
#include "core/kvt/kvt_exchange.h"
#include "core/kvt/zip_archive.h"

// Any bytes opened as a .kvt package (from disk or the server): the ZIP reader, the bounded
// inflation and the snapshot reader must give a snapshot or their documented error, and what was
// read must pack again or be refused cleanly; never crash, hang or allocate without bound.
namespace {

void unpackAndRepack(std::string_view package) {
    static const korvalt::FixedOffsetZone zone(std::chrono::hours(-5));
    try {
        const auto result = korvalt::KvtExchange::unpack(package, zone);
        (void)korvalt::KvtExchange::pack(result.imageBytes, result.snapshot);
    } catch (const korvalt::KorvaltError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    unpackAndRepack(bytes);
    // Mutated archives rarely pass the CRC checks, so the same bytes also travel as the
    // "session.json" of a sound package, taking the snapshot path behind the archive.
    const korvalt::ZipEntryToWrite entries[] = {{"session.json", bytes, 1}};
    unpackAndRepack(korvalt::writeZipArchive(entries));
    return 0;
}
