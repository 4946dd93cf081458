#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/errors.h"
#include "base/json.h"
#include "base/local_zone.h"
#include "core/kvt/kvt_snapshot.h"
#include "core/kvt/kvt_snapshot_lists.h"

// Any text read as a stored session snapshot, by the reader the program uses (the long lists taken
// out as the text is parsed): it must give a snapshot or its TypeError/FormatError, and a
// snapshot read must write back out or refuse a number JSON cannot carry; never crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const korvalt::FixedOffsetZone zone(std::chrono::hours(2));
    try {
        korvalt::KvtSnapshotLists lists;
        const auto json = korvalt::parseKvtSnapshotJson(
            std::string_view(reinterpret_cast<const char*>(data), size), zone, lists);
        const auto snapshot = korvalt::KvtSnapshot::fromJson(json, zone, &lists);
        (void)korvalt::dumpJson(snapshot.toJson());
    } catch (const korvalt::KorvaltError&) {
    }
    return 0;
}
