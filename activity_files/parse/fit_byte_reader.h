#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace korvalt::fit {

using ByteArray = std::vector<std::uint8_t>;

// One decoded field: an integer, a real (64-bit integers and floats), a text, a byte array or a
// list of numbers.
using FitValue = std::variant<std::int64_t, double, std::string, ByteArray, std::vector<double>>;

// The values of one data message in field order; absent and invalid values are left out. The
// record loop reuses one instance for every message, so a long activity allocates nothing per
// message, normal field numbers are found without a search, and clearing destroys nothing: the
// next message's values are assigned over the last one's, which for integers is a plain store.
class FitValues {
  public:
    using Entry = std::pair<int, FitValue>;

    void set(int key, FitValue value);
    void setInteger(int key, std::int64_t value) {
        if (isNormalField(key) && slotOfField_[static_cast<std::size_t>(key)] == 0) {
            slotOfField_[static_cast<std::size_t>(key)] = static_cast<std::uint16_t>(count_ + 1);
            if (count_ < entries_.size()) {
                Entry& entry = entries_[count_];
                entry.first = key;
                entry.second = value;
            } else {
                entries_.emplace_back(key, value);
            }
            ++count_;
            return;
        }
        set(key, FitValue{value});
    }
    const FitValue* find(int key) const {
        if (isNormalField(key)) {
            const auto slot = slotOfField_[static_cast<std::size_t>(key)];
            return slot == 0 ? nullptr : &entries_[slot - 1U].second;
        }
        return findDeveloper(key);
    }
    // Forgets every value but keeps the storage.
    void clear();
    void reserve(std::size_t n) { entries_.reserve(n); }
    std::span<const Entry> entries() const { return {entries_.data(), count_}; }

  private:
    static bool isNormalField(int key) { return key >= 0 && key < 256; }
    const FitValue* findDeveloper(int key) const;

    // The first count_ are this message's values; the rest are left from earlier messages.
    std::vector<Entry> entries_{};
    std::size_t count_ = 0;
    // For a normal field number (below 256): its index in entries_ plus one, or 0 when unset.
    std::array<std::uint16_t, 256> slotOfField_{};
};

// Developer fields are keyed apart from normal fields by bit 16.
constexpr int developerKey(int developerDataIndex, int fieldNumber) {
    return 0x10000 + (developerDataIndex & 0xFF) * 256 + (fieldNumber & 0xFF);
}
constexpr bool isDeveloperKey(int key) {
    return (key & 0x10000) != 0;
}

// These two run for nearly every field of every message. Inlined, their optional results stay in
// registers; as calls, g++ 12 returns them through a partly written stack slot that stalls the
// load after it.

// The integer part of any number (no invalid-value test).
[[gnu::always_inline]] inline std::optional<std::int64_t> integerPart(const FitValue* value) {
    if (value == nullptr) {
        return std::nullopt;
    }
    if (const auto* i = std::get_if<std::int64_t>(value)) {
        return *i;
    }
    if (const auto* d = std::get_if<double>(value)) {
        // Reals are stored finite and inside the 64-bit range, so this never overflows.
        return static_cast<std::int64_t>(std::trunc(*d));
    }
    return std::nullopt;
}

// A number whose integer part is none of 0xFF, 0xFFFF, 0xFFFFFF, 0xFFFFFFFF, as a real.
[[gnu::always_inline]] inline std::optional<double> asNumber(const FitValue* value) {
    const auto whole = integerPart(value);
    if (!whole || *whole == 0xFF || *whole == 0xFFFF || *whole == 0xFFFFFF ||
        *whole == 0xFFFFFFFFLL) {
        return std::nullopt;
    }
    if (const auto* d = std::get_if<double>(value)) {
        return *d;
    }
    return static_cast<double>(*whole);
}

// A cursor over the file bytes; never copies them. Single-byte field reads may leave `offset`
// past the end, which ends the record loop.
class FitByteReader {
  public:
    explicit FitByteReader(std::span<const std::uint8_t> bytes, std::size_t offset = 0)
        : bytes_(bytes), offset_(offset) {}

    std::size_t offset() const { return offset_; }
    void setOffset(std::size_t offset) { offset_ = offset; }
    std::size_t size() const { return bytes_.size(); }
    bool atEnd() const { return offset_ >= bytes_.size(); }
    std::size_t remaining() const { return offset_ < bytes_.size() ? bytes_.size() - offset_ : 0; }
    const std::uint8_t* current() const { return bytes_.data() + offset_; }

    std::optional<int> readUint8();
    std::optional<int> readUint16(bool littleEndian = true);
    std::optional<std::uint32_t> readUint32();
    ByteArray readBytes(long long n);
    void skip(long long n);

    // One field value of a FIT base type (low 5 bits of `baseType`), or none.
    std::optional<FitValue> readBaseType(int baseType, int size, bool littleEndian);
    // The same for a field of exactly one integer element (most fields of most messages), read
    // straight into `values`; false, with nothing read, for every other field, which goes
    // through readBaseType.
    bool readSingleInteger(int baseType, int size, bool littleEndian, int key, FitValues& values);
    // A developer field whose base type no description gave.
    std::optional<FitValue> readDeveloperValue(int size, bool littleEndian);

  private:
    std::uint64_t unsignedAt(std::size_t at, int width, bool littleEndian) const;
    std::optional<FitValue> readNumeric(int size, int elementSize, bool littleEndian,
                                        std::uint64_t invalid, bool isSigned);
    std::optional<FitValue> readFloat(int size, int elementSize, bool littleEndian);
    std::optional<FitValue> readInt64(int size, bool littleEndian, bool isSigned);

    std::span<const std::uint8_t> bytes_;
    std::size_t offset_ = 0;
};

struct FitFieldDefinition {
    int number = 0;
    int size = 0;
    int baseType = 0;
};

struct FitDeveloperFieldDefinition {
    int number = 0;
    int size = 0;
    int developerDataIndex = 0;
};

// Where one single-integer field lies in its message and how it reads.
struct FitIntegerField {
    std::size_t offset = 0;  // from the first byte after the record header
    int width = 0;
    bool isSigned = false;
    std::uint64_t invalid = 0;
    int number = 0;
};

struct FitMessageDefinition {
    int globalMessageNumber = 0;
    bool isLittleEndian = true;
    std::vector<FitFieldDefinition> fields{};
    std::vector<FitDeveloperFieldDefinition> developerFields{};
    // Set by read() when every field is one integer of its type's width and no developer field
    // follows, as in nearly every record of a long activity: such a message is read straight from
    // these offsets. Empty otherwise.
    std::vector<FitIntegerField> integerFields{};
    std::size_t messageBytes = 0;  // the sum of the field sizes, with integerFields

    // The body after the record header; none on a bad reserved or architecture byte or a read
    // past the end.
    static std::optional<FitMessageDefinition> read(FitByteReader& reader, bool hasDeveloperFields);

    // One data message into `values`, which is cleared first. A normal field of size 0 reads
    // nothing.
    void readValues(FitByteReader& reader, const std::map<int, int>& developerBaseTypes,
                    FitValues& values) const;
};

struct ResyncHit {
    std::size_t candidate = 0;  // index of the definition header byte
    std::size_t end = 0;        // offset right after the definition
    FitMessageDefinition definition;
};

// Looks for the first definition message header at or after `from` whose definition reads, has a
// field and ends by `limit`, testing candidates below min(limit, from + 2048) - 6. When
// `scannedUpTo` is given it remembers where earlier scans of the same bytes and limit found
// nothing, so those bytes are never tested twice; the answer is the same as without it.
std::optional<ResyncHit> findResyncDefinition(std::span<const std::uint8_t> bytes, std::size_t from,
                                              std::size_t limit, std::size_t* scannedUpTo);

// Text of a FIT string field: UTF-8 with malformed sequences replaced by U+FFFD.
std::string decodeUtf8Lossy(std::span<const std::uint8_t> bytes);

}  // namespace korvalt::fit
