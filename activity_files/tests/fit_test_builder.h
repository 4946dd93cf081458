/*
 * Builds FIT byte streams for tests. A FitPayload collects the field bytes of one message,
 * FitTestBuilder appends definitions and data messages to one buffer in call order, and build()
 * puts header and trailer around it. Payloads are not checked against their definitions, so the
 * caller must match field order, sizes and byte order; this also makes it possible to write broken
 * files on purpose.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "activity_files/fit/fit_crc.h"

namespace korvalt::testing {

// Field bytes of one data message, written in the byte order of its definition.
class FitPayload {
  public:
    explicit FitPayload(bool bigEndian = false) : bigEndian_(bigEndian) {}

    FitPayload& u8(std::uint32_t v) { return put(v, 1); }
    FitPayload& u16(std::uint32_t v) { return put(v, 2); }
    FitPayload& u32(std::uint32_t v) { return put(v, 4); }
    // The cast keeps the two's complement bits, so -2 is written as 0xFFFFFFFE.
    FitPayload& s32(std::int32_t v) { return put(static_cast<std::uint32_t>(v), 4); }
    FitPayload& u64(std::uint64_t v) { return put(v, 8); }
    FitPayload& f64(double v) {
        std::uint64_t bits = 0;
        static_assert(sizeof bits == sizeof v);
        __builtin_memcpy(&bits, &v, sizeof v);
        return put(bits, 8);
    }
    // Adds exactly size bytes: shorter text is filled up with zeros, while text of that length or
    // more is cut and gets no terminating zero.
    FitPayload& text(const std::string& s, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            bytes_.push_back(i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0);
        }
        return *this;
    }
    FitPayload& raw(std::vector<std::uint8_t> b) {
        bytes_.insert(bytes_.end(), b.begin(), b.end());
        return *this;
    }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

  private:
    FitPayload& put(std::uint64_t v, int width) {
        for (int i = 0; i < width; ++i) {
            // For v = 0x1234 and width 2, big-endian shifts by 8 and then 0, giving 12 34;
            // little-endian gives 34 12. Bits beyond the width are dropped.
            const int shift = bigEndian_ ? 8 * (width - 1 - i) : 8 * i;
            bytes_.push_back(static_cast<std::uint8_t>(v >> shift));
        }
        return *this;
    }

    bool bigEndian_ = false;
    std::vector<std::uint8_t> bytes_{};
};

// Writes FIT files for tests: any header size, little- or big-endian definitions with
// developer fields, normal and compressed-timestamp data messages, raw bytes, and right or
// wrong CRCs.
class FitTestBuilder {
  public:
    struct Field {
        int number;
        int size;
        int baseType;
    };
    struct DeveloperField {
        int number;
        int size;
        int developerDataIndex;
    };
    // Only a trailer can be left out with none. A header of 14 or more bytes keeps its CRC slot,
    // and none stores zero there.
    enum class Crc { right, zero, wrong, none };

    FitTestBuilder& define(int local, int global, std::vector<Field> fields,
                           std::vector<DeveloperField> developer = {}, bool bigEndian = false) {
        // 0x40 marks a definition and 0x20 announces developer fields, so local type 0 gives 0x40
        // or 0x60. Unlike in data(), local is not masked and must be 0 to 15, or it would alter
        // those flags.
        data_.push_back(static_cast<std::uint8_t>(0x40 | (developer.empty() ? 0 : 0x20) | local));
        data_.push_back(0);
        data_.push_back(bigEndian ? 1 : 0);
        const auto g = FitPayload(bigEndian).u16(static_cast<std::uint32_t>(global)).bytes();
        data_.insert(data_.end(), g.begin(), g.end());
        data_.push_back(static_cast<std::uint8_t>(fields.size()));
        for (const auto& f : fields) {
            data_.insert(data_.end(),
                         {static_cast<std::uint8_t>(f.number), static_cast<std::uint8_t>(f.size),
                          static_cast<std::uint8_t>(f.baseType)});
        }
        if (!developer.empty()) {
            data_.push_back(static_cast<std::uint8_t>(developer.size()));
            for (const auto& f : developer) {
                data_.insert(data_.end(), {static_cast<std::uint8_t>(f.number),
                                           static_cast<std::uint8_t>(f.size),
                                           static_cast<std::uint8_t>(f.developerDataIndex)});
            }
        }
        return *this;
    }
    FitTestBuilder& data(int local, const FitPayload& payload) {
        data_.push_back(static_cast<std::uint8_t>(local & 0x0F));
        return raw(payload.bytes());
    }
    FitTestBuilder& compressed(int local, int timeOffset, const FitPayload& payload) {
        // Two bits hold the local type and five the offset: compressed(1, 7) gives 0x80 | 0x20 |
        // 0x07 = 0xA7. Larger arguments are masked to fit.
        data_.push_back(static_cast<std::uint8_t>(0x80 | (local & 3) << 5 | (timeOffset & 0x1F)));
        return raw(payload.bytes());
    }
    FitTestBuilder& raw(const std::vector<std::uint8_t>& bytes) {
        data_.insert(data_.end(), bytes.begin(), bytes.end());
        return *this;
    }

    FitTestBuilder& headerSize(int size) {
        headerSize_ = size;
        return *this;
    }
    FitTestBuilder& headerCrc(Crc crc) {
        headerCrc_ = crc;
        return *this;
    }
    FitTestBuilder& trailer(Crc crc) {
        trailer_ = crc;
        return *this;
    }
    FitTestBuilder& dataType(std::string type) {
        dataType_ = std::move(type);
        return *this;
    }
    // Declares more (or fewer) data bytes than the file holds.
    FitTestBuilder& dataSizeDelta(long long delta) {
        dataSizeDelta_ = delta;
        return *this;
    }

    // Changes no member, so a builder can be built repeatedly or extended afterwards.
    std::vector<std::uint8_t> build() const {
        std::vector<std::uint8_t> out;
        out.push_back(static_cast<std::uint8_t>(headerSize_));
        out.push_back(0x20);
        FitPayload p;
        // The sum is signed so that a negative delta works too; 32 data bytes with a delta of 100
        // declare 132.
        p.u16(2132).u32(
            static_cast<std::uint32_t>(static_cast<long long>(data_.size()) + dataSizeDelta_));
        out.insert(out.end(), p.bytes().begin(), p.bytes().end());
        for (std::size_t i = 0; i < 4; ++i) {
            out.push_back(i < dataType_.size() ? static_cast<std::uint8_t>(dataType_[i]) : 0);
        }
        // The fixed fields take 12 bytes, so only headers above 14 bytes need filler: size 16 adds
        // two zeros before the CRC.
        while (static_cast<int>(out.size()) < headerSize_ - 2) {
            out.push_back(0);
        }
        if (headerSize_ >= 14) {
            int crc = 0;
            if (headerCrc_ == Crc::right) {
                // Covers the bytes before the CRC slot, so it has to be computed before the two
                // CRC bytes are appended.
                crc = computeFitCrc(out);
            } else if (headerCrc_ == Crc::wrong) {
                // XOR with a nonzero constant always yields a value different from the right one.
                crc = computeFitCrc(out) ^ 0x1234;
            }
            out.push_back(static_cast<std::uint8_t>(crc));
            out.push_back(static_cast<std::uint8_t>(crc >> 8));
        }
        out.insert(out.end(), data_.begin(), data_.end());
        if (trailer_ != Crc::none) {
            // Covers header, header CRC and data together, so it must come after all of them are
            // in place.
            int crc = computeFitCrc(out);
            if (trailer_ == Crc::wrong) {
                crc = 0x00FF;
            }
            out.push_back(static_cast<std::uint8_t>(crc));
            out.push_back(static_cast<std::uint8_t>(crc >> 8));
        }
        return out;
    }

  private:
    std::vector<std::uint8_t> data_{};
    int headerSize_ = 14;
    Crc headerCrc_ = Crc::right;
    Crc trailer_ = Crc::right;
    std::string dataType_ = ".FIT";
    long long dataSizeDelta_ = 0;
};

// FIT base type bytes.
namespace fitbase {
inline constexpr int kEnum = 0x00, kUint8 = 0x02, kSint16 = 0x83, kUint16 = 0x84, kSint32 = 0x85,
                     kUint32 = 0x86, kString = 0x07, kFloat64 = 0x89, kByte = 0x0D;
}

}  // namespace korvalt::testing
