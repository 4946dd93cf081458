/*
 * Decodes the binary records of FIT data: definition messages, which list field numbers, sizes and
 * types, and the data messages laid out by them. A definition is read first, and its readValues
 * then moves a shared cursor through one data message and fills a reusable value store. Messages
 * made up of single integers take a path with precomputed offsets; others are decoded field by
 * field, with single integers tried before the general decoder. Invalid values are dropped while
 * their bytes are still consumed, which keeps the cursor in step with the definition. When that
 * step is lost, findResyncDefinition searches ahead for bytes that read as a definition.
 */
#include "activity_files/parse/fit_byte_reader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace korvalt::fit {

// A key set twice keeps its first position and takes the later value. Normal fields find their
// entry through the slot table; other keys are searched for among the entries of this message.
void FitValues::set(int key, FitValue value) {
    if (isNormalField(key)) {
        auto& slot = slotOfField_[static_cast<std::size_t>(key)];
        if (slot != 0) {
            entries_[slot - 1U].second = std::move(value);
            return;
        }
        slot = static_cast<std::uint16_t>(count_ + 1);
    } else {
        for (std::size_t i = 0; i < count_; ++i) {
            if (entries_[i].first == key) {
                entries_[i].second = std::move(value);
                return;
            }
        }
    }
    // Entries from count_ on are left from earlier messages and are overwritten before the vector
    // grows.
    if (count_ < entries_.size()) {
        entries_[count_] = Entry{key, std::move(value)};
    } else {
        entries_.emplace_back(key, std::move(value));
    }
    ++count_;
}

const FitValue* FitValues::findDeveloper(int key) const {
    // Stops at count_, not at the vector's size, because a leftover entry of an earlier message
    // may hold the same key.
    for (std::size_t i = 0; i < count_; ++i) {
        if (entries_[i].first == key) {
            return &entries_[i].second;
        }
    }
    return nullptr;
}

// Resets just the slots this message used instead of all 256. This must happen before count_
// becomes 0, and a slot left set would make find return a value of an earlier message.
void FitValues::clear() {
    for (std::size_t i = 0; i < count_; ++i) {
        const int key = entries_[i].first;
        if (isNormalField(key)) {
            slotOfField_[static_cast<std::size_t>(key)] = 0;
        }
    }
    count_ = 0;
}

std::optional<int> FitByteReader::readUint8() {
    if (offset_ >= bytes_.size()) {
        return std::nullopt;
    }
    return bytes_[offset_++];
}

std::optional<int> FitByteReader::readUint16(bool littleEndian) {
    // The offset may already lie past the end, where the subtraction would wrap to a huge number,
    // so that is tested first. A failed read leaves the offset where it was.
    if (offset_ >= bytes_.size() || bytes_.size() - offset_ < 2) {
        return std::nullopt;
    }
    const auto v = static_cast<int>(unsignedAt(offset_, 2, littleEndian));
    offset_ += 2;
    return v;
}

std::optional<std::uint32_t> FitByteReader::readUint32() {
    if (offset_ >= bytes_.size() || bytes_.size() - offset_ < 4) {
        return std::nullopt;
    }
    const auto v = static_cast<std::uint32_t>(unsignedAt(offset_, 4, true));
    offset_ += 4;
    return v;
}

// Returns fewer than n bytes when the data ends early, so a caller that needs all of them must
// check the size. An offset past the end is brought back to the end.
ByteArray FitByteReader::readBytes(long long n) {
    if (n <= 0) {
        return {};
    }
    if (offset_ >= bytes_.size()) {
        offset_ = bytes_.size();
        return {};
    }
    const std::size_t take =
        std::min<std::size_t>(static_cast<std::size_t>(n), bytes_.size() - offset_);
    ByteArray out(bytes_.begin() + static_cast<std::ptrdiff_t>(offset_),
                  bytes_.begin() + static_cast<std::ptrdiff_t>(offset_ + take));
    offset_ += take;
    return out;
}

void FitByteReader::skip(long long n) {
    if (n <= 0) {
        return;
    }
    offset_ = std::min(bytes_.size(), offset_ + static_cast<std::size_t>(n));
}

namespace {

// The unsigned word at `p`, stored in the given byte order.
template <typename Word>
std::uint64_t loadWord(const std::uint8_t* p, bool littleEndian) {
    Word v;
    // Fields lie at arbitrary offsets, so the word is copied rather than read through a cast
    // pointer, which could be misaligned.
    std::memcpy(&v, p, sizeof v);
    // Swaps only when the stored order differs from the machine's. The bytes 34 12 give 0x1234 as
    // little-endian and 0x3412 as big-endian on either kind of machine.
    if (littleEndian != (std::endian::native == std::endian::little)) {
        if constexpr (sizeof(Word) == 2) {
            v = __builtin_bswap16(v);
        } else if constexpr (sizeof(Word) == 4) {
            v = __builtin_bswap32(v);
        } else {
            v = __builtin_bswap64(v);
        }
    }
    return v;
}

}  // namespace

// Does no bounds check: the caller must have made sure that `width` bytes lie at `at`.
std::uint64_t FitByteReader::unsignedAt(std::size_t at, int width, bool littleEndian) const {
    const std::uint8_t* p = bytes_.data() + at;
    switch (width) {
        case 1:
            return *p;
        case 2:
            return loadWord<std::uint16_t>(p, littleEndian);
        case 4:
            return loadWord<std::uint32_t>(p, littleEndian);
        case 8:
            return loadWord<std::uint64_t>(p, littleEndian);
        default:
            break;
    }
    // Other widths, such as a developer value of 3 bytes, are put together byte by byte. 01 02 03
    // gives 0x030201 as little-endian and 0x010203 as big-endian.
    std::uint64_t v = 0;
    for (int i = 0; i < width; ++i) {
        const std::uint64_t b = p[i];
        v |= littleEndian ? b << (8 * i) : b << (8 * (width - 1 - i));
    }
    return v;
}

namespace {

// A real outside the 64-bit integer range has no usable integer part; such values and
// non-finite ones are treated as absent.
bool isUsableReal(double v) {
    // The bound is 2^63, which a double holds exactly. The strict comparison keeps a later cast to
    // a 64-bit integer from overflowing.
    return std::isfinite(v) && std::fabs(v) < 9223372036854775808.0;
}

// The number of elements decides the shape of the result: none gives no value, one a plain number,
// several a list. `allInvalid` must be true only if each element was invalid; a list with some
// valid elements is kept whole.
std::optional<FitValue> packNumbers(std::vector<double> values, bool allInvalid, bool asInteger) {
    if (values.empty() || allInvalid) {
        return std::nullopt;
    }
    if (values.size() == 1) {
        if (asInteger) {
            return FitValue{static_cast<std::int64_t>(values[0])};
        }
        return FitValue{values[0]};
    }
    return FitValue{std::move(values)};
}

}  // namespace

std::optional<FitValue> FitByteReader::readNumeric(int size, int elementSize, bool littleEndian,
                                                   std::uint64_t invalid, bool isSigned) {
    // Needs an offset before the end, which readBaseType has checked; otherwise the subtraction
    // would wrap.
    const std::size_t remaining = bytes_.size() - offset_;
    const std::size_t clamped = std::min<std::size_t>(static_cast<std::size_t>(size), remaining);
    // A size that is no multiple of the element width loses its remainder: 5 bytes of 2-byte
    // elements give 2 elements, yet all 5 bytes are consumed so that the next field starts in the
    // right place.
    const std::size_t count = clamped / static_cast<std::size_t>(elementSize);
    const auto valueAt = [&](std::size_t i) {
        const std::uint64_t raw = unsignedAt(offset_ + i * static_cast<std::size_t>(elementSize),
                                             elementSize, littleEndian);
        std::int64_t v = static_cast<std::int64_t>(raw);
        if (isSigned) {
            // Two's complement for widths below 8 bytes: for 2 bytes, raw 0xFFFE has bit 0x8000
            // set and becomes 65534 - 65536 = -2.
            const std::uint64_t signBit = std::uint64_t{1} << (8 * elementSize - 1);
            if ((raw & signBit) != 0) {
                v = static_cast<std::int64_t>(raw) - static_cast<std::int64_t>(signBit << 1);
            }
        }
        return std::pair{raw == invalid, v};
    };
    if (count == 1) {
        // The common case, one element: no list to allocate.
        const auto [isInvalid, v] = valueAt(0);
        offset_ += clamped;
        if (isInvalid) {
            return std::nullopt;
        }
        return FitValue{v};
    }
    std::vector<double> values;
    values.reserve(count);
    bool allInvalid = true;
    for (std::size_t i = 0; i < count; ++i) {
        const auto [isInvalid, v] = valueAt(i);
        // An invalid element beside valid ones stays in the list as its plain number, which keeps
        // the positions of the others: unsigned 16-bit 10 and 0xFFFF give 10 and 65535.
        allInvalid = allInvalid && isInvalid;
        values.push_back(static_cast<double>(v));
    }
    offset_ += clamped;
    return packNumbers(std::move(values), allInvalid, true);
}

std::optional<FitValue> FitByteReader::readFloat(int size, int elementSize, bool littleEndian) {
    const std::size_t remaining = bytes_.size() - offset_;
    const std::size_t clamped = std::min<std::size_t>(static_cast<std::size_t>(size), remaining);
    const std::size_t count = clamped / static_cast<std::size_t>(elementSize);
    std::vector<double> values;
    bool allInvalid = true;
    bool unusable = false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t raw = unsignedAt(offset_ + i * static_cast<std::size_t>(elementSize),
                                             elementSize, littleEndian);
        double v = 0;
        if (elementSize == 4) {
            const auto bits = static_cast<std::uint32_t>(raw);
            allInvalid = allInvalid && bits == 0xFFFFFFFFu;
            v = std::bit_cast<float>(bits);
        } else {
            allInvalid = allInvalid && raw == ~std::uint64_t{0};
            v = std::bit_cast<double>(raw);
        }
        // One unusable element drops the whole field. The all-ones pattern is itself a NaN, so a
        // single invalid element has the same effect here, unlike in readNumeric.
        unusable = unusable || !isUsableReal(v);
        values.push_back(v);
    }
    offset_ += clamped;
    if (unusable) {
        return std::nullopt;
    }
    return packNumbers(std::move(values), allInvalid, false);
}

// 64-bit integers are returned as reals, so large ones are rounded to what a double can hold. An
// unsigned value of 2^63 or more is not usable and, unless it is the invalid value, drops the
// whole field.
std::optional<FitValue> FitByteReader::readInt64(int size, bool littleEndian, bool isSigned) {
    const std::size_t remaining = bytes_.size() - offset_;
    const std::size_t clamped = std::min<std::size_t>(static_cast<std::size_t>(size), remaining);
    const std::size_t count = clamped / 8;
    std::vector<double> values;
    bool allInvalid = true;
    bool unusable = false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t raw = unsignedAt(offset_ + i * 8, 8, littleEndian);
        const auto high = static_cast<std::uint32_t>(raw >> 32);
        const auto low = static_cast<std::uint32_t>(raw);
        const bool invalid = low == 0xFFFFFFFFu && high == (isSigned ? 0x7FFFFFFFu : 0xFFFFFFFFu);
        allInvalid = allInvalid && invalid;
        double v = static_cast<double>(high) * 4294967296.0 + static_cast<double>(low);
        if (isSigned && (high & 0x80000000u) != 0) {
            v -= 18446744073709551616.0;
        }
        // Invalid elements are exempt from the range test. The signed one, 2^63 - 1, rounds up to
        // 2^63 as a double and would otherwise discard the valid elements next to it.
        unusable = unusable || (!invalid && !isUsableReal(v));
        values.push_back(v);
    }
    offset_ += clamped;
    if (allInvalid || unusable) {
        return std::nullopt;
    }
    return packNumbers(std::move(values), false, false);
}

// Yields no value both for invalid content and at the end of the data. The two cannot be told
// apart from the result, so callers have to look at the offset.
std::optional<FitValue> FitByteReader::readBaseType(int baseType, int size, bool littleEndian) {
    if (size == 0) {
        // A declared size of 0 holds no bytes: nothing to read, nothing consumed.
        return std::nullopt;
    }
    if (offset_ >= bytes_.size()) {
        offset_ = bytes_.size();
        return std::nullopt;
    }
    // Decodes just the first byte but moves by the full declared size: a field of 3 such bytes
    // gives one integer and advances by 3. The move is not clamped to the end of the data.
    const auto singleByte = [&](int invalid, bool isSigned) -> std::optional<FitValue> {
        int v = bytes_[offset_];
        offset_ += static_cast<std::size_t>(size);
        if (v == invalid) {
            return std::nullopt;
        }
        if (isSigned && v >= 128) {
            // The stored byte 0xFE, 254, becomes 254 - 256 = -2.
            v -= 256;
        }
        return FitValue{static_cast<std::int64_t>(v)};
    };
    switch (baseType & 0x1F) {
        case 0:
        case 2:
        case 10:
            return singleByte(255, false);
        case 1:
            return singleByte(127, true);
        case 3:
            return readNumeric(size, 2, littleEndian, 0x7FFF, true);
        case 4:
        case 11:
            return readNumeric(size, 2, littleEndian, 0xFFFF, false);
        case 5:
            return readNumeric(size, 4, littleEndian, 0x7FFFFFFF, true);
        case 6:
        case 12:
            return readNumeric(size, 4, littleEndian, 0xFFFFFFFF, false);
        case 7: {
            // Consumes the full declared size, or what is left of it, while the text ends at the
            // first zero byte. A field that starts with a zero gives an empty string, not an
            // absent value.
            const ByteArray raw = readBytes(size);
            const auto zero = std::find(raw.begin(), raw.end(), std::uint8_t{0});
            return FitValue{
                decodeUtf8Lossy(std::span<const std::uint8_t>(raw.data(), zero - raw.begin()))};
        }
        case 8:
            return readFloat(size, 4, littleEndian);
        case 9:
            return readFloat(size, 8, littleEndian);
        case 14:
            return readInt64(size, littleEndian, true);
        case 15:
        case 16:
            return readInt64(size, littleEndian, false);
        // Type 13 and the codes not listed above come back as raw bytes, without a test for an
        // invalid value.
        default:
            return FitValue{readBytes(size)};
    }
}

namespace {

// Width, sign and invalid value of the integer base types; width 0 for the others.
struct IntegerType {
    int width = 0;
    bool isSigned = false;
    std::uint64_t invalid = 0;
};

// Indexed by the low five bits of the base type, so 32 entries cover each possible index. The
// widths, signs and invalid values repeat those in the switch of readBaseType; change both
// together, or a field would decode differently depending on the path it takes.
constexpr std::array<IntegerType, 32> kIntegerTypes = [] {
    std::array<IntegerType, 32> types{};
    types[0] = types[2] = types[10] = {1, false, 0xFF};
    types[1] = {1, true, 0x7F};
    types[3] = {2, true, 0x7FFF};
    types[4] = types[11] = {2, false, 0xFFFF};
    types[5] = {4, true, 0x7FFFFFFF};
    types[6] = types[12] = {4, false, 0xFFFFFFFF};
    return types;
}();

}  // namespace

// True means the bytes were consumed, even if the value was invalid and nothing was stored.
// Returning false in that case would make readValues decode the following bytes as this field.
bool FitByteReader::readSingleInteger(int baseType, int size, bool littleEndian, int key,
                                      FitValues& values) {
    const IntegerType& type = kIntegerTypes[static_cast<std::size_t>(baseType & 0x1F)];
    // A size of several elements, or a field cut off by the end of the data, is left to
    // readBaseType, which handles lists and clamps.
    if (type.width == 0 || size != type.width || offset_ >= bytes_.size() ||
        bytes_.size() - offset_ < static_cast<std::size_t>(size)) {
        return false;
    }
    const std::uint8_t* p = bytes_.data() + offset_;
    offset_ += static_cast<std::size_t>(size);
    const std::uint64_t raw = type.width == 1   ? *p
                              : type.width == 2 ? loadWord<std::uint16_t>(p, littleEndian)
                                                : loadWord<std::uint32_t>(p, littleEndian);
    if (raw != type.invalid) {
        auto v = static_cast<std::int64_t>(raw);
        const std::uint64_t signBit = std::uint64_t{1} << (8 * type.width - 1);
        if (type.isSigned && (raw & signBit) != 0) {
            v -= static_cast<std::int64_t>(signBit << 1);
        }
        values.setInteger(key, v);
    }
    return true;
}

std::optional<FitValue> FitByteReader::readDeveloperValue(int size, bool littleEndian) {
    if (offset_ >= bytes_.size()) {
        offset_ = bytes_.size();
        return std::nullopt;
    }
    const std::size_t clamped =
        std::min<std::size_t>(static_cast<std::size_t>(size), bytes_.size() - offset_);
    // Without a known type, 5 bytes or more are kept as a byte array, and shorter fields are read
    // as one unsigned integer. In both cases, all bits set means that there is no value.
    if (clamped >= 5) {
        ByteArray raw = readBytes(static_cast<long long>(clamped));
        if (std::all_of(raw.begin(), raw.end(), [](std::uint8_t b) { return b == 255; })) {
            return std::nullopt;
        }
        return FitValue{std::move(raw)};
    }
    const int width = static_cast<int>(clamped);
    const std::uint64_t v = unsignedAt(offset_, width, littleEndian);
    offset_ += clamped;
    // For a width of 2 this is (1 << 16) - 1 = 0xFFFF. The width is at most 4 here, so the shift
    // stays within 64 bits.
    const std::uint64_t invalid = (std::uint64_t{1} << (8 * width)) - 1;
    if (v == invalid) {
        return std::nullopt;
    }
    return FitValue{static_cast<std::int64_t>(v)};
}

namespace {

// All or nothing: the first field that is not a single integer ends the planning and leaves the
// definition without a plan. Sizes 4, 2 and 1 get the offsets 0, 4 and 6, with messageBytes 7.
void planIntegerFields(FitMessageDefinition& def) {
    std::vector<FitIntegerField> plan;
    plan.reserve(def.fields.size());
    std::size_t offset = 0;
    for (const FitFieldDefinition& field : def.fields) {
        const IntegerType& type = kIntegerTypes[static_cast<std::size_t>(field.baseType & 0x1F)];
        if (type.width == 0 || field.size != type.width) {
            return;
        }
        plan.push_back({offset, type.width, type.isSigned, type.invalid, field.number});
        offset += static_cast<std::size_t>(field.size);
    }
    def.integerFields = std::move(plan);
    def.messageBytes = offset;
}

}  // namespace

// On failure the reader stays wherever the reading stopped, so a caller that wants to try again
// must keep the starting offset itself.
std::optional<FitMessageDefinition> FitMessageDefinition::read(FitByteReader& reader,
                                                               bool hasDeveloperFields) {
    const auto reserved = reader.readUint8();
    if (!reserved || *reserved != 0) {
        return std::nullopt;
    }
    const auto architecture = reader.readUint8();
    if (!architecture || *architecture > 1) {
        return std::nullopt;
    }
    FitMessageDefinition def;
    // Must be known before the next read, since the global message number is already stored in
    // this byte order.
    def.isLittleEndian = *architecture == 0;
    const auto global = reader.readUint16(def.isLittleEndian);
    const auto count = reader.readUint8();
    if (!global || !count) {
        return std::nullopt;
    }
    def.globalMessageNumber = *global;
    def.fields.reserve(static_cast<std::size_t>(*count));
    for (int i = 0; i < *count; ++i) {
        const auto number = reader.readUint8();
        const auto size = reader.readUint8();
        const auto baseType = reader.readUint8();
        if (!number || !size || !baseType) {
            return std::nullopt;
        }
        def.fields.push_back({*number, *size, *baseType});
    }
    planIntegerFields(def);
    if (hasDeveloperFields) {
        const auto developerCount = reader.readUint8();
        if (!developerCount) {
            return std::nullopt;
        }
        for (int i = 0; i < *developerCount; ++i) {
            const auto number = reader.readUint8();
            const auto size = reader.readUint8();
            const auto index = reader.readUint8();
            if (!number || !size || !index) {
                return std::nullopt;
            }
            def.developerFields.push_back({*number, *size, *index});
        }
        // The planned path returns before the developer fields are read, so their bytes would be
        // taken for the next record. Dropping the plan sends such messages through the
        // field-by-field loops.
        if (!def.developerFields.empty()) {
            def.integerFields.clear();
            def.messageBytes = 0;
        }
    }
    return def;
}

void FitMessageDefinition::readValues(FitByteReader& reader,
                                      const std::map<int, int>& developerBaseTypes,
                                      FitValues& values) const {
    values.clear();
    values.reserve(fields.size() + developerFields.size());
    // A message cut off by the end of the data must not take this path, which reads without bounds
    // checks. It goes through the loops below, whose readers check what is left.
    if (!integerFields.empty() && reader.remaining() >= messageBytes) {
        // Reads what readSingleInteger would, field by field, without testing each one again.
        const std::uint8_t* p = reader.current();
        for (const FitIntegerField& field : integerFields) {
            const std::uint8_t* at = p + field.offset;
            const std::uint64_t raw = field.width == 1 ? *at
                                      : field.width == 2
                                          ? loadWord<std::uint16_t>(at, isLittleEndian)
                                          : loadWord<std::uint32_t>(at, isLittleEndian);
            if (raw != field.invalid) {
                auto v = static_cast<std::int64_t>(raw);
                const std::uint64_t signBit = std::uint64_t{1} << (8 * field.width - 1);
                if (field.isSigned && (raw & signBit) != 0) {
                    v -= static_cast<std::int64_t>(signBit << 1);
                }
                values.setInteger(field.number, v);
            }
        }
        // Moves by the whole message at once, whichever values were invalid, to the first byte of
        // the next record.
        reader.setOffset(reader.offset() + messageBytes);
        return;
    }
    for (const auto& field : fields) {
        if (reader.readSingleInteger(field.baseType, field.size, isLittleEndian, field.number,
                                     values)) {
            continue;
        }
        // A field without a value is left out, but the reader has already moved past its bytes, so
        // the next field still lines up.
        if (auto value = reader.readBaseType(field.baseType, field.size, isLittleEndian)) {
            values.set(field.number, std::move(*value));
        }
    }
    for (const auto& field : developerFields) {
        if (field.size == 0) {
            continue;
        }
        // The same key finds the base type and stores the value: index 1 and field 3 give 0x10000
        // + 256 + 3 = 65795. Readers of `values` must build it in the same way.
        const int key = developerKey(field.developerDataIndex, field.number);
        const auto known = developerBaseTypes.find(key);
        auto value = known != developerBaseTypes.end()
                         ? reader.readBaseType(known->second, field.size, isLittleEndian)
                         : reader.readDeveloperValue(field.size, isLittleEndian);
        if (value) {
            values.set(key, std::move(*value));
        }
    }
}

std::optional<ResyncHit> findResyncDefinition(std::span<const std::uint8_t> bytes, std::size_t from,
                                              std::size_t limit, std::size_t* scannedUpTo) {
    const std::size_t windowLimit = std::min(limit, from + 2048);
    // Keeps the unsigned subtraction below from wrapping. With `from` at 100 and a limit of 10000,
    // the window limit is 2148, and the candidates run from 100 to 2141.
    if (windowLimit < 6) {
        return std::nullopt;
    }
    const std::size_t windowEnd = windowLimit - 6;
    std::size_t start = from;
    if (scannedUpTo != nullptr) {
        start = std::max(start, *scannedUpTo);
    }
    for (std::size_t i = start; i < windowEnd && i < bytes.size(); ++i) {
        const std::uint8_t b = bytes[i];
        // A candidate needs bit 7 clear and bit 6 set, the FIT mark of a definition header. Bit 5
        // then tells whether developer fields follow.
        if ((b & 0x80) != 0 || (b & 0x40) == 0) {
            continue;
        }
        // Each candidate gets its own reader, so a failed attempt moves no other cursor and the
        // scan goes on at the next byte.
        FitByteReader probe(bytes, i + 1);
        auto def = FitMessageDefinition::read(probe, (b & 0x20) != 0);
        // `bytes` may reach beyond `limit`, so a definition can read well and still end too late.
        // A definition without fields is refused as well.
        if (def && !def->fields.empty() && probe.offset() <= limit) {
            return ResyncHit{i, probe.offset(), std::move(*def)};
        }
    }
    // Recorded only when the scan found nothing; after a hit the mark stays as it was, and the
    // same call would return the same hit.
    if (scannedUpTo != nullptr) {
        *scannedUpTo = std::max(*scannedUpTo, windowEnd);
    }
    return std::nullopt;
}

std::string decodeUtf8Lossy(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size());
    static constexpr char kReplacement[] = "\xEF\xBF\xBD";
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::uint8_t b = bytes[i];
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        int length = 0;
        // Bounds for the second byte, narrowed below for some lead bytes: after E0 and F0 to
        // refuse overlong forms, after ED to refuse surrogates, and after F4 to stay within
        // U+10FFFF.
        std::uint8_t low = 0x80;
        std::uint8_t high = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            low = b == 0xE0 ? 0xA0 : 0x80;
            high = b == 0xED ? 0x9F : 0xBF;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            low = b == 0xF0 ? 0x90 : 0x80;
            high = b == 0xF4 ? 0x8F : 0xBF;
        }
        // No sequence can start with this byte: a stray continuation byte, C0, C1, or F5 and
        // above. Each one gets its own replacement character.
        if (length == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        // The longest valid prefix of a bad sequence becomes one replacement character.
        std::size_t j = i + 1;
        bool ok = true;
        for (int k = 1; k < length; ++k, ++j) {
            const std::uint8_t lo = k == 1 ? low : 0x80;
            const std::uint8_t hi = k == 1 ? high : 0xBF;
            // `j` stops on the byte that does not fit. For E2 82 41, it stops at 41, so the first
            // two bytes become one replacement character.
            if (j >= bytes.size() || bytes[j] < lo || bytes[j] > hi) {
                ok = false;
                break;
            }
        }
        if (ok) {
            out.append(reinterpret_cast<const char*>(bytes.data() + i), j - i);
        } else {
            out += kReplacement;
        }
        // The byte that broke a sequence is not consumed with it. It is examined again as a
        // possible start, so the 41 in that example still comes out as "A".
        i = j;
    }
    return out;
}

}  // namespace korvalt::fit
