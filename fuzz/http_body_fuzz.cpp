#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/services/http_body_decoder.h"

// Any body a server may answer with, under any Content-Encoding it may name, arriving in reads of
// any size: the decoder must never crash, never hand back more than its limit, pass plain bodies
// through unchanged, refuse what it cannot decode, and give back exactly what a gzip stream (one
// member or two) holds.
//
// Input: byte 0 picks the encoding name (bits 0-2) and whether the rest is sent as it is or gzipped
// here first (bit 3, one member; bit 4, two); byte 1 picks the limit, byte 2 how the body is cut
// into reads; the rest is the body.
namespace {

using korvalt::HttpBodyDecoder;

constexpr std::array<std::string_view, 8> kEncodings{
    "", "identity", "gzip", "x-gzip", " GZip ", "deflate", "br", "gzip, deflate",
};

constexpr std::array<std::size_t, 6> kLimits{0, 1, 100, 4096, 65536, std::size_t{1} << 20};

void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

// `text` as one gzip member.
std::string gzipped(std::string_view text, int level) {
    z_stream z{};
    check(deflateInit2(&z, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK);
    std::string out(deflateBound(&z, static_cast<uLong>(text.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    check(deflate(&z, Z_FINISH) == Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The size of the next read: all at once, byte by byte, or in uneven pieces with empty reads
// between them, as a slow network hands them over.
std::size_t nextRead(std::uint8_t pattern, std::size_t index, std::size_t left) {
    switch (pattern % 5) {
        case 0:
            return left;
        case 1:
            return 1;
        case 2:
            return 13;
        case 3:
            return 4096;
        default: {
            constexpr std::array<std::size_t, 4> kSizes{1, 0, 977, 2};
            return kSizes[index % kSizes.size()];
        }
    }
}

struct Outcome {
    HttpBodyDecoder::Status status = HttpBodyDecoder::Status::ok;
    std::string out;
};

Outcome decode(HttpBodyDecoder& decoder, std::string_view sent, std::uint8_t pattern,
               std::size_t limit) {
    Outcome o;
    korvalt::HttpBodyBuffer held;
    std::size_t at = 0;
    for (std::size_t index = 0; at < sent.size() || index == 0; ++index) {
        const std::size_t n =
            std::min(nextRead(pattern, index, sent.size() - at), sent.size() - at);
        o.status = decoder.feed(sent.substr(at, n), held);
        check(limit == 0 || held.size() <= limit);
        if (o.status != HttpBodyDecoder::Status::ok) {
            o.out = held.take();
            // The transport stops reading here.
            check(o.status != HttpBodyDecoder::Status::corrupt || !decoder.problem().empty());
            return o;
        }
        at += n;
        if (index > sent.size() + 8) {
            break;  // only empty reads left
        }
    }
    o.status = decoder.finish();
    o.out = held.take();
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    const std::string_view encoding = kEncodings[data[0] % kEncodings.size()];
    const bool compressHere = (data[0] & 0x08) != 0;
    const bool twoMembers = (data[0] & 0x10) != 0;
    const std::size_t limit = kLimits[data[1] % kLimits.size()];
    const std::uint8_t pattern = data[2];
    const std::string_view body(reinterpret_cast<const char*>(data + 3), size - 3);

    HttpBodyDecoder decoder(encoding, limit);
    const bool gzipName = encoding == "gzip" || encoding == "x-gzip" || encoding == " GZip ";
    const bool identityName = encoding.empty() || encoding == "identity";
    check(decoder.supported() == (gzipName || identityName));
    check(decoder.encoded() == !identityName);

    std::string sent(body);
    if (compressHere && gzipName) {
        const int level = data[2] % 10;
        sent = twoMembers ? gzipped(body.substr(0, body.size() / 2), level) +
                                gzipped(body.substr(body.size() / 2), level)
                          : gzipped(body, level);
    }
    const Outcome o = decode(decoder, sent, pattern, limit);
    const bool fits = limit == 0 || body.size() <= limit;

    if (!decoder.supported()) {
        check(o.status == HttpBodyDecoder::Status::corrupt && o.out.empty());
    } else if (identityName) {
        check(fits ? o.status == HttpBodyDecoder::Status::ok && o.out == body
                   : o.status == HttpBodyDecoder::Status::tooLarge);
        check(body.substr(0, o.out.size()) == o.out);
    } else if (compressHere) {
        // A whole gzip stream: exactly its text, or refused as too large.
        check(fits ? o.status == HttpBodyDecoder::Status::ok && o.out == body
                   : o.status == HttpBodyDecoder::Status::tooLarge);
        check(body.substr(0, o.out.size()) == o.out);
    }
    return 0;
}
