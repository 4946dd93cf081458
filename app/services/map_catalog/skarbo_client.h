#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app/services/map_catalog/skarbo_map_entry.h"
#include "base/errors.h"
#include "base/result.h"
#include "base/seams/http_transport.h"
#include "base/time.h"
#include "core/kvt/kvt_exchange.h"

namespace korvalt {

// A failure of the map catalogue client; its text is its message.
class SkarboException : public KorvaltError {
  public:
    using KorvaltError::KorvaltError;
};

// The part a SizeBoundError names when a map image is larger than the client's bound.
inline constexpr const char* kSkarboImagePart = "skarbo image";
// The part a SizeBoundError names when a region's catalogue is larger than the client's bound.
inline constexpr const char* kSkarboCatalogPart = "skarbo catalogue";

// A downloaded map image.
struct SkarboDownload {
    std::string bytes;
    // A plain file name taken from the address, "skarbo_map.jpg" when it gives none.
    std::string fileName;
    SkarboMapEntry entry;
};

// The catalogue's origin this build talks to, without a trailing "/".
std::string_view skarboDefaultOrigin();

// The waits are total deadlines; the caps keep a garbled or hostile site from filling memory.
struct SkarboClientLimits {
    Duration pageDeadline = std::chrono::seconds(8);
    Duration imageDeadline = std::chrono::seconds(60);
    std::size_t maxCatalogBytes = std::size_t{16} << 20;
    // A map image becomes the map of a package, so it gets the package's image bound.
    std::size_t maxImageBytes = KvtExchange::kMaxImageBytes;
    SkarboScanLimits scan;
};

// Absolute "scheme://..." addresses are kept as they are; anything else is a path on the
// catalogue's origin (one leading "./" or "/" dropped).
std::string resolveSkarboUri(std::string_view origin, std::string_view text);

// Strict UTF-8: malformed bytes throw FormatError.
std::string decodeSkarboCatalogBytes(std::string_view bytes);

// The client of the outside map catalogue: checks that the site answers, reads one region's
// maps and downloads a map's image. Every operation answers once, later, through the
// transport; the answers do not need the client to still exist.
class SkarboClient {
  public:
    SkarboClient(HttpTransport& transport, std::string origin = std::string(skarboDefaultOrigin()),
                 SkarboClientLimits limits = {});

    const std::string& origin() const { return origin_; }
    std::string homeUri() const { return origin_ + "/"; }

    // Never fails: false when neither the home page nor the parks script answers.
    void probeAccess(std::function<void(bool)> done);
    // SkarboException for a refused script, SizeBoundError (its part kSkarboCatalogPart) for one
    // over the bound, FormatError for one that is not UTF-8, HttpTransportError when the site is
    // out of reach or too slow.
    void fetchRegion(const SkarboRegion& region, ResultCallback<std::vector<SkarboMapEntry>> done);
    // Tries the link, then the url; SkarboException naming the last failure when neither gives
    // an image, or SizeBoundError (its part kSkarboImagePart) when that failure was the image's
    // size.
    void downloadMap(const SkarboMapEntry& entry, ResultCallback<SkarboDownload> done);

  private:
    HttpRequest get(std::string url, std::string accept, Duration deadline,
                    std::size_t maxBody) const;

    HttpTransport& transport_;
    std::string origin_;
    SkarboClientLimits limits_;
};

}  // namespace korvalt
