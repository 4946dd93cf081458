#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "base/json.h"
#include "base/local_zone.h"
#include "core/kvt/kvt_snapshot.h"
#include "core/kvt/kvt_snapshot_lists.h"

namespace {

// The snapshot a read gives as it writes itself, or its error's message.
std::string outcomeOf(const std::function<korvalt::KvtSnapshot()>& read) {
    try {
        return korvalt::dumpJsonLine(read().toJson());
    } catch (const korvalt::KorvaltError& e) {
        return std::string("error: ") + e.what();
    }
}

}  // namespace

// Any text read as a stored session snapshot, by the reader the program uses (the long lists taken
// out and what no reader looks at dropped as the text is parsed): it must give a snapshot or its
// TypeError/FormatError, and a snapshot read must write back out or refuse a number JSON cannot
// carry; never crash. It must also give what the parsed value read whole gives, to the byte: a
// member the program's reader dropped while a reader looks at it would be user data lost.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const korvalt::FixedOffsetZone zone(std::chrono::hours(2));
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string program = outcomeOf([&] {
        korvalt::KvtSnapshotLists lists;
        const auto json = korvalt::parseKvtSnapshotJson(text, zone, lists);
        return korvalt::KvtSnapshot::fromJson(json, zone, &lists);
    });
    const std::string plain =
        outcomeOf([&] { return korvalt::KvtSnapshot::fromJson(korvalt::parseJson(text), zone); });
    if (program != plain) {
        std::fprintf(stderr,
                     "the program's reader gives\n%s\nthe parsed value read whole gives\n%s\n",
                     program.c_str(), plain.c_str());
        std::abort();
    }
    return 0;
}
