/*
 * Decides which texts count as web addresses and returns them trimmed, in their own letter case.
 * The scheme is checked first, then the host, then the characters of the whole address. The fake
 * launcher records this trimmed form, not the text it was given.
 */
#include "base/seams/url_launcher.h"

#include "base/text.h"

namespace korvalt {

std::optional<std::string> launchableUrl(std::string_view text) {
    const std::string url(trimBlanks(text));
    // Used only to compare the scheme; the offsets are then applied to `url`, so both must have
    // the same length.
    const std::string lower = toLowerAscii(url);
    std::size_t hostStart = 0;
    if (lower.starts_with("https://")) {
        hostStart = 8;
    } else if (lower.starts_with("http://")) {
        hostStart = 7;
    } else {
        return std::nullopt;
    }
    // The authority runs to the first "/", "?" or "#"; without user info it is the host.
    const std::size_t authorityEnd = url.find_first_of("/?#", hostStart);
    std::string_view authority(url);
    authority =
        authority.substr(hostStart, authorityEnd == std::string::npos ? std::string::npos
                                                                      : authorityEnd - hostStart);
    // An authority of a@host:80 becomes host:80 here, and the cut at the colon leaves host.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    const std::string_view host = authority.substr(0, authority.find(':'));
    // Reached by a@:80, for instance, which has user info and a port but no host.
    if (host.empty()) {
        return std::nullopt;
    }
    for (const char c : url) {
        // Without the cast, bytes above 0x7F would be negative where char is signed, and be
        // refused as control characters.
        if (static_cast<unsigned char>(c) < 0x21 || c == 0x7F) {
            return std::nullopt;  // blanks and control characters inside an address
        }
    }
    return url;
}

bool FakeUrlLauncher::open(std::string_view url) {
    const auto accepted = launchableUrl(url);
    if (!accepted || failing_) {
        return false;
    }
    opened_.push_back(*accepted);
    return true;
}

}  // namespace korvalt
