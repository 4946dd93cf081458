#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "app/services/http_body_buffer.h"

namespace korvalt {

// Decodes an HTTP body by its Content-Encoding as it arrives, into at most `limit` bytes.
// The transport asks for gzip itself and decodes here rather than letting Qt do it: Qt takes
// bytes that are no gzip for a raw deflate stream and hands back junk as a good answer, and it
// inflates a whole read at once, so a small compressed read can swell far past any limit.
class HttpBodyDecoder {
  public:
    enum class Status { ok, tooLarge, corrupt };

    // `contentEncoding` as the answer names it: none or "identity" passes bytes through,
    // "gzip" (or "x-gzip") inflates them; any other encoding is unsupported.
    HttpBodyDecoder(std::string_view contentEncoding, std::size_t limit);
    ~HttpBodyDecoder();
    HttpBodyDecoder(const HttpBodyDecoder&) = delete;
    HttpBodyDecoder& operator=(const HttpBodyDecoder&) = delete;

    bool supported() const { return supported_; }
    bool encoded() const { return encoding_ != Encoding::identity; }
    // The encoding's name for messages: "gzip", or the unsupported name as given.
    const std::string& name() const { return name_; }

    // Decodes one read into `out`. tooLarge as soon as `out` would pass the limit (0: none),
    // with nothing more decoded; corrupt when the bytes are not valid in the encoding.
    Status feed(std::string_view chunk, HttpBodyBuffer& out);
    // At the end of the body: corrupt when an encoded stream stopped before its end.
    Status finish();
    // What was wrong with the encoded bytes, once feed or finish said corrupt.
    const std::string& problem() const { return problem_; }

  private:
    enum class Encoding { identity, gzip, other };
    struct Inflater;

    Encoding encoding_ = Encoding::identity;
    bool supported_ = true;
    std::string name_;
    std::size_t limit_;
    std::unique_ptr<Inflater> inflater_;
    std::string problem_;
};

}  // namespace korvalt
