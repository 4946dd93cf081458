#include "app/services/http_body_decoder.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>

namespace korvalt {

struct HttpBodyDecoder::Inflater {
    z_stream stream{};
    bool ended = false;     // the last member's trailer was read
    bool anyInput = false;  // some encoded bytes arrived

    Inflater() {
        // 16 + MAX_WBITS: gzip only, header and trailer checked, nothing guessed.
        if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
            throw std::bad_alloc();
        }
    }
    ~Inflater() { inflateEnd(&stream); }
};

HttpBodyDecoder::HttpBodyDecoder(std::string_view contentEncoding, std::size_t limit)
    : limit_(limit) {
    std::string lower;
    for (const char c : contentEncoding) {
        if (c != ' ' && c != '\t') {
            lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        }
    }
    if (lower.empty() || lower == "identity") {
        return;
    }
    if (lower == "gzip" || lower == "x-gzip") {
        encoding_ = Encoding::gzip;
        name_ = "gzip";
        inflater_ = std::make_unique<Inflater>();
        return;
    }
    encoding_ = Encoding::other;
    supported_ = false;
    name_ = std::string(contentEncoding);
}

HttpBodyDecoder::~HttpBodyDecoder() = default;

HttpBodyDecoder::Status HttpBodyDecoder::feed(std::string_view chunk, HttpBodyBuffer& out) {
    const auto fits = [&](std::size_t n) { return limit_ == 0 || n <= limit_ - out.size(); };
    if (encoding_ == Encoding::identity) {
        if (!fits(chunk.size())) {
            return Status::tooLarge;
        }
        out.append(chunk);
        return Status::ok;
    }
    if (encoding_ == Encoding::other) {
        problem_ = "unsupported encoding";
        return Status::corrupt;
    }
    z_stream& z = inflater_->stream;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.data()));
    z.avail_in = static_cast<uInt>(chunk.size());
    inflater_->anyInput = inflater_->anyInput || !chunk.empty();
    // Inflates into a bounded window and checks the limit after each, so one small read of a
    // highly compressed body never grows the answer past the limit by more than the window.
    constexpr std::size_t kWindow = 64 * 1024;
    unsigned char window[kWindow];
    for (;;) {
        if (inflater_->ended) {
            if (z.avail_in == 0) {
                break;
            }
            // Another gzip member follows (servers may concatenate them).
            inflateReset(&z);
            inflater_->ended = false;
        }
        z.next_out = window;
        z.avail_out = kWindow;
        const int rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
            problem_ = z.msg != nullptr ? z.msg : "invalid data";
            return Status::corrupt;
        }
        const std::size_t produced = kWindow - z.avail_out;
        if (!fits(produced)) {
            return Status::tooLarge;
        }
        out.append(std::string_view(reinterpret_cast<const char*>(window), produced));
        if (rc == Z_STREAM_END) {
            inflater_->ended = true;
        } else if (z.avail_out != 0 || rc == Z_BUF_ERROR) {
            break;  // this read is used up and nothing more is pending
        }
    }
    return Status::ok;
}

HttpBodyDecoder::Status HttpBodyDecoder::finish() {
    if (encoding_ != Encoding::gzip || !inflater_->anyInput || inflater_->ended) {
        return Status::ok;
    }
    problem_ = "the compressed data ends early";
    return Status::corrupt;
}

}  // namespace korvalt
