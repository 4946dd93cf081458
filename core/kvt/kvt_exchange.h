#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "base/local_zone.h"
#include "core/kvt/kvt_session_limits.h"
#include "core/kvt/kvt_snapshot.h"

namespace korvalt {

// A packed snapshot would claim a layer it does not carry. what() is
// "KvtLayerValidationException: " followed by the message.
class KvtLayerValidationException : public KorvaltError {
  public:
    explicit KvtLayerValidationException(std::string message);
    const std::string& message() const { return message_; }

  private:
    std::string message_;
};

// A pack given up by its progress.
class KvtPackGivenUp : public KorvaltError {
  public:
    KvtPackGivenUp();
};

struct KvtUnpackResult {
    KvtSnapshot snapshot;
    // A copy of the image entry: none without one, empty when the entry is empty.
    std::optional<std::string> imageBytes;
};

// The .kvt package: a ZIP holding "map_image.jpg" (when a map travels) and "session.json".
struct KvtExchange {
    static constexpr const char* kImageEntryName = "map_image.jpg";
    static constexpr const char* kSessionEntryName = "session.json";
    // Packages come from disk and from the server, so nothing is inflated past these bounds
    // whatever sizes the archive declares.
    static constexpr std::uint64_t kMaxSessionBytes = KvtSessionLimits::kMaxSessionBytes;
    static constexpr std::uint64_t kMaxImageBytes = 256ull << 20;
    static constexpr std::size_t kMaxEntries = 1000;
    // The largest package these bounds leave room for: both entries stored uncompressed at
    // their bounds, plus the archive's own headers. Downloads stop past it.
    static constexpr std::uint64_t kMaxPackageBytes =
        kMaxSessionBytes + kMaxImageBytes + (1ull << 20);

    // Prunes the layers to what the snapshot really carries, empties what they no longer cover,
    // and writes the image (when the map layer remains and bytes are given) then the snapshot,
    // indented by two spaces, or on one line when the indentation would take it past
    // kMaxSessionBytes (a long track's indentation outweighs its numbers). Writes only what
    // unpack reads back: throws FormatError, before anything is compressed, for a session beyond
    // KvtSessionLimits (the message as unpack's, for "session.json for .kvt"), and SizeBoundError
    // for an entry over its bound (the entry's name, the bytes it would take, the bound). Throws
    // KvtLayerValidationException, and JsonValueError for a number JSON cannot carry. A snapshot
    // moved in is pruned in place and goes once its text is written, before anything is compressed,
    // so that a long session is not held twice over.
    //
    // `progress` hears how far the pack has come, as a fraction of its work (the text, its scan,
    // the compression) that never moves back, on the thread that packs, many times a second for
    // a long session; false gives the pack up, which then throws KvtPackGivenUp.
    using PackProgress = std::function<bool(double done)>;
    static std::string pack(std::optional<std::string_view> imageBytes, KvtSnapshot snapshot,
                            const PackProgress& progress = {});

    // Reads a package of version 1 or 2; entries are matched by the last component of their
    // name, the last image in the archive winning. A package without image bytes loses its map,
    // pixel and georeference content. The session entry is scanned as it inflates, before it is
    // parsed (kvt_session_scan.h). Throws FormatError (not a ZIP, no "session.json" or two of
    // them, an unsupported version, too many entries, a session beyond
    // KvtSessionLimits or with a coordinate off the globe, malformed UTF-8, JSON that does not
    // parse, with its line and column), TypeError (the top level is not an object, "kvtVersion" is
    // not an integer), SizeBoundError (an entry over its bound, named: with the size its header
    // declares when that passes the bound, before anything is inflated; else with no size,
    // inflating stopping as the bound is passed) and whatever KvtSnapshot::fromJson throws. A
    // zone-less instant is wall-clock time in `zone`.
    static KvtUnpackResult unpack(std::string_view bytes,
                                  const LocalZone& zone = systemLocalZone());
};

}  // namespace korvalt
