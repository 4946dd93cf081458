/*
 * Talks to the outside map catalogue through an HttpTransport: it asks whether the site answers,
 * fetches a region's script and passes it to parseSkarboJs, and downloads a map's image from up to
 * two addresses. Request handlers hold copies of the limits, names and callbacks they need and
 * never touch the client, so the client may be gone when an answer comes, while the transport must
 * still exist for follow-up requests. A download keeps its state in one shared Download, which
 * tryNext moves forward from one candidate to the next. Failures reach the caller as failed
 * results, or as false from the probe.
 */
#include "app/services/map_catalog/skarbo_client.h"

#include <cctype>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "base/charset.h"
#include "base/errors.h"
#include "base/text.h"

#ifndef KORVALT_SKARBO_ORIGIN
// A build can define its own origin before this point. Only the client's constructor strips
// trailing slashes, so code that uses skarboDefaultOrigin directly needs a value without one.
#define KORVALT_SKARBO_ORIGIN "https://skarbo.invalid"
#endif

namespace korvalt {

namespace {

constexpr std::string_view kDefaultFileName = "skarbo_map.jpg";

// The length of "scheme://" when the text starts with one, else 0.
std::size_t schemePrefixLength(std::string_view text) {
    // A scheme has to begin with a letter, so "/maps/a.jpg", "./a.jpg" and the empty text give 0.
    // The cast matters here and below: the cctype functions are undefined for negative char
    // values.
    if (text.empty() || std::isalpha(static_cast<unsigned char>(text[0])) == 0) {
        return 0;
    }
    std::size_t i = 1;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (std::isalnum(c) == 0 && c != '+' && c != '-' && c != '.') {
            break;
        }
        ++i;
    }
    return text.substr(i).starts_with("://") ? i + 3 : 0;
}

bool isWebAddress(std::string_view address) {
    const std::size_t prefix = schemePrefixLength(address);
    if (prefix == 0) {
        return false;
    }
    std::string scheme(address.substr(0, prefix - 3));
    for (char& c : scheme) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return scheme == "http" || scheme == "https";
}

// The last segment of the address's path, cut down to a name that is safe to write anywhere.
std::string fileNameFromUri(std::string_view address) {
    std::string_view rest = address.substr(schemePrefixLength(address));
    rest = rest.substr(0, rest.find_first_of("?#"));
    const std::size_t pathStart = rest.find('/');
    // Only a host is left, and without this test it would be used as the file name.
    if (pathStart == rest.npos) {
        return std::string(kDefaultFileName);
    }
    const std::string_view path = rest.substr(pathStart);
    const std::string_view last = path.substr(path.rfind('/') + 1);
    std::string name;
    for (const char c : last) {
        const auto b = static_cast<unsigned char>(c);
        // Bytes from 0x80 up are refused before isalnum is asked, so the locale cannot let parts
        // of a UTF-8 character through.
        if (b >= 0x80 || (std::isalnum(b) == 0 && c != '_' && c != '.' && c != '-')) {
            continue;
        }
        // The test looks at the name built so far, not at the input, so ".%." also becomes a
        // single dot after "%" is dropped.
        if (c == '.' && !name.empty() && name.back() == '.') {
            continue;  // never "..": the name must not climb out of its folder
        }
        name.push_back(c);
    }
    // This catches the empty name too, as after a trailing "/" or a segment made only of dropped
    // characters.
    if (name.find_first_not_of('.') == name.npos) {
        return std::string(kDefaultFileName);
    }
    return name;
}

std::string catalogUrl(const std::string& origin, const std::string& scriptFile) {
    return origin + "/js/" + scriptFile;
}

// The steps of one download, kept alive by the request in flight.
struct Download {
    // Not owned: it is the client's transport, and it must outlive the download.
    HttpTransport* transport = nullptr;
    SkarboMapEntry entry;
    std::vector<std::string> candidates;  // resolved addresses, link first
    // Moved on before an address is tried, so no candidate is tried twice.
    std::size_t next = 0;
    std::string lastFailure;
    // When the last failure was the image's size: told in the screen's language.
    std::optional<SizeBoundError> lastTooLarge;
    Duration deadline{};
    std::size_t maxBytes = 0;
    ResultCallback<SkarboDownload> done;
};

// Sends at most one request and returns; the handler of that request calls it again after a
// failure. The chain ends with one call of done, either on the first usable image or when the
// candidates run out.
void tryNext(const std::shared_ptr<Download>& d) {
    while (d->next < d->candidates.size()) {
        // Copied so that the handler can take the file name from the very address that answered.
        const std::string address = d->candidates[d->next++];
        if (!isWebAddress(address)) {
            d->lastFailure = "Unsupported URL scheme";
            continue;
        }
        HttpRequest request;
        request.method = "GET";
        request.url = address;
        request.headers = {{"Accept", "image/*,*/*"}};
        request.deadline = d->deadline;
        request.maxBodyBytes = d->maxBytes;
        d->transport->send(std::move(request), [d, address](HttpOutcome outcome) {
            // The transport stops reading at the bound, so the size is known only when a body
            // over it came whole.
            const auto tooLarge = [&d](std::optional<std::uint64_t> bytes) {
                // lastFailure is set first because the error text on the next line is built from
                // it.
                d->lastFailure = "Image larger than " + describeSize(d->maxBytes);
                d->lastTooLarge.emplace("Download failed: " + d->lastFailure, kSkarboImagePart,
                                        bytes, d->maxBytes);
            };
            // A size error from an earlier candidate must not outlast this outcome. If the link is
            // too large and the url then answers 404, the final message is "Download failed:
            // Download HTTP 404".
            d->lastTooLarge.reset();
            if (const auto* failure = std::get_if<HttpTransportError>(&outcome)) {
                // A body cut short, a failed decoding or a refused redirect keeps the
                // transport's own words.
                if (failure->kind() == HttpTransportError::Kind::tooLarge) {
                    tooLarge(std::nullopt);
                } else {
                    d->lastFailure = failure->what();
                }
            } else {
                auto& response = std::get<HttpResponse>(outcome);
                // Statuses 300 to 399 go on to the body checks, so one that comes without a body
                // ends as "Empty image".
                if (response.status < 200 || response.status > 399) {
                    d->lastFailure = "Download HTTP " + std::to_string(response.status);
                } else if (response.body.empty()) {
                    d->lastFailure = "Empty image";
                } else if (response.body.size() > d->maxBytes) {
                    tooLarge(response.body.size());
                } else {
                    // The body is moved, not copied, since it can be as large as the image bound.
                    // Returning right after keeps the chain from going on to the next candidate.
                    d->done(Result<SkarboDownload>::success(
                        {std::move(response.body), fileNameFromUri(address), d->entry}));
                    return;
                }
            }
            tryNext(d);
        });
        // The loop goes round only for addresses it skips; once a request is out, the handler
        // decides what comes next.
        return;
    }
    if (d->lastTooLarge) {
        d->done(Result<SkarboDownload>::failure(*d->lastTooLarge));
        return;
    }
    d->done(Result<SkarboDownload>::failure(SkarboException("Download failed: " + d->lastFailure)));
}

}  // namespace

std::string_view skarboDefaultOrigin() {
    return KORVALT_SKARBO_ORIGIN;
}

std::string resolveSkarboUri(std::string_view origin, std::string_view text) {
    std::string_view t = trimBlanks(text);
    if (schemePrefixLength(t) > 0) {
        return std::string(t);
    }
    if (t.starts_with("./")) {
        t.remove_prefix(2);
    } else if (t.starts_with("/")) {
        t.remove_prefix(1);
    }
    return std::string(origin) + "/" + std::string(t);
}

std::string decodeSkarboCatalogBytes(std::string_view bytes) {
    // The whole script is refused rather than repaired, so no map name can reach the user with
    // replaced characters.
    if (!isValidUtf8(bytes)) {
        throw FormatError("Catalog script is not valid UTF-8");
    }
    return std::string(bytes);
}

SkarboClient::SkarboClient(HttpTransport& transport, std::string origin, SkarboClientLimits limits)
    : transport_(transport), origin_(std::move(origin)), limits_(limits) {
    while (origin_.ends_with('/')) {
        origin_.pop_back();
    }
}

HttpRequest SkarboClient::get(std::string url, std::string accept, Duration deadline,
                              std::size_t maxBody) const {
    HttpRequest request;
    request.method = "GET";
    request.url = std::move(url);
    request.headers = {{"Accept", std::move(accept)}};
    request.deadline = deadline;
    request.maxBodyBytes = maxBody;
    return request;
}

// Asks for the home page first and for the parks script only if that fails, so done is called from
// one of the two handlers.
void SkarboClient::probeAccess(std::function<void(bool)> done) {
    HttpTransport* transport = &transport_;
    // Built now, while the client surely exists, because the handler that may send it holds no
    // pointer to the client.
    HttpRequest fallback = get(catalogUrl(origin_, "maps-parks.js"), "*/*", limits_.pageDeadline,
                               limits_.maxCatalogBytes);
    transport_.send(
        get(homeUri(), "text/html,*/*", limits_.pageDeadline, limits_.maxCatalogBytes),
        [transport, fallback = std::move(fallback), done = std::move(done)](HttpOutcome home) {
            // Here 403 or 404 still counts, as it shows that a server is answering. A status of
            // 500 or more, or a transport error, leads to the script.
            if (const auto* r = std::get_if<HttpResponse>(&home);
                r != nullptr && r->status >= 200 && r->status <= 499) {
                done(true);
                return;
            }
            transport->send(fallback, [done](HttpOutcome script) {
                const auto* r = std::get_if<HttpResponse>(&script);
                // Stricter than for the home page: a 404 for the script means the catalogue cannot
                // be read.
                done(r != nullptr && r->status >= 200 && r->status <= 399);
            });
        });
}

void SkarboClient::fetchRegion(const SkarboRegion& region,
                               ResultCallback<std::vector<SkarboMapEntry>> done) {
    // The limits are copied, and so are the region's file and key below, because the handler may
    // run after both the client and the caller's region are gone.
    const SkarboClientLimits limits = limits_;
    transport_.send(
        get(catalogUrl(origin_, region.scriptFile), "*/*", limits.pageDeadline,
            limits.maxCatalogBytes),
        [limits, file = region.scriptFile, key = region.key,
         done = std::move(done)](HttpOutcome outcome) {
            using R = Result<std::vector<SkarboMapEntry>>;
            if (const auto* failure = std::get_if<HttpTransportError>(&outcome)) {
                // Only the size failure is reworded, to name the file and the bound; other
                // transport errors are passed on unchanged.
                if (failure->kind() == HttpTransportError::Kind::tooLarge) {
                    done(R::failure(SizeBoundError("Catalog too large for " + file,
                                                   kSkarboCatalogPart, std::nullopt,
                                                   limits.maxCatalogBytes)));
                } else {
                    done(R::failure(*failure));
                }
                return;
            }
            const auto& response = std::get<HttpResponse>(outcome);
            if (response.status < 200 || response.status > 399) {
                done(R::failure(SkarboException("Catalog HTTP " + std::to_string(response.status) +
                                                " for " + file)));
                return;
            }
            // Covers a body that arrives whole although it is over the bound; here the real size
            // can be reported. A body of exactly maxCatalogBytes is accepted.
            if (response.body.size() > limits.maxCatalogBytes) {
                done(R::failure(SizeBoundError("Catalog too large for " + file, kSkarboCatalogPart,
                                               response.body.size(), limits.maxCatalogBytes)));
                return;
            }
            // The result is worked out inside the try, but done is called after it. Otherwise an
            // exception thrown by the caller's own callback would be caught here and done would be
            // called a second time.
            std::optional<R> result;
            try {
                result = R::success(
                    parseSkarboJs(decodeSkarboCatalogBytes(response.body), key, limits.scan));
            } catch (...) {
                result = R::failure(std::current_exception());
            }
            done(std::move(*result));
        });
}

void SkarboClient::downloadMap(const SkarboMapEntry& entry, ResultCallback<SkarboDownload> done) {
    auto d = std::make_shared<Download>();
    d->transport = &transport_;
    d->entry = entry;
    // The order sets the preference: link before url. An absent field is left out, so there are
    // zero to two candidates.
    for (const auto* candidate : {&entry.link, &entry.url}) {
        if (*candidate) {
            d->candidates.push_back(resolveSkarboUri(origin_, **candidate));
        }
    }
    d->deadline = limits_.imageDeadline;
    d->maxBytes = limits_.maxImageBytes;
    d->done = std::move(done);
    if (d->candidates.empty()) {
        // Even this immediate failure is posted, so the caller gets it through the transport like
        // every other answer.
        transport_.post([d] {
            d->done(Result<SkarboDownload>::failure(
                SkarboException("No image URL for «" + d->entry.name + "»")));
        });
        return;
    }
    // Posted as well, because tryNext calls done directly when no candidate is a web address.
    transport_.post([d] { tryNext(d); });
}

}  // namespace korvalt
