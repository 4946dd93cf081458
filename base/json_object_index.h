#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/work_meter.h"

namespace korvalt {

// The hash a JSON object's index puts its keys under.
using JsonKeyHash = std::uint64_t (*)(std::string_view) noexcept;

// The positions of a large JSON object's members, found by key in a hash table (open addressing,
// linear probing, at most half full, so a search probes about two slots).
//
// Why a hash and not an order of the keys: a lookup then costs a hash of the key and about two
// probes, where a search along the keys' order compares the key with log2(n) others, and each
// slot is eight bytes where a tree's node is five times that. The table cannot be flooded because
// its hash is keyed (`keyedHash`): the key is drawn in each process and never leaves it, and a
// file, read once with no answer going back, cannot learn which of its names would collide.
//
// It never reads the keys itself: the object's keys stay in the object, and a search is handed
// the key at a position (`keyAt`). Every slot probed and every key compared adds a step to
// `work_meter`.
class JsonObjectIndex {
  public:
    static constexpr std::uint32_t kNone = UINT32_MAX;

    // An index for `members` members at least, hashing with the hash new indexes take.
    explicit JsonObjectIndex(std::size_t members);

    // The hash new indexes take: `keyedHash`, unless a test put another in its place. An index
    // keeps the hash it was made with.
    static JsonKeyHash hashForNewIndexes() noexcept;
    // For tests that show what a weak hash would cost: the hash indexes made from now on take;
    // nullptr gives back `keyedHash`.
    static void setHashForNewIndexes(JsonKeyHash hash) noexcept;

    std::uint64_t hash(std::string_view key) const noexcept { return hash_(key); }

    // The position of `key`, whose hash is `hash`, or kNone. `keyAt(position)` gives the key
    // there as a string_view.
    template <class KeyAt>
    std::uint32_t find(std::string_view key, std::uint64_t hash, const KeyAt& keyAt) const {
        const auto tag = static_cast<std::uint32_t>(hash);
        for (std::size_t s = tag & mask_;; s = (s + 1) & mask_) {
            work_meter::add();
            const Slot& slot = slots_[s];
            if (slot.positionPlusOne == 0) {
                return kNone;
            }
            if (slot.tag == tag) {
                work_meter::add();
                if (keyAt(slot.positionPlusOne - 1) == key) {
                    return slot.positionPlusOne - 1;
                }
            }
        }
    }

    // Makes room for `members` members, so that adding up to that many throws nothing.
    void reserve(std::size_t members);
    // Adds a member not yet in the index at `position`, whose key's hash is `hash`.
    void add(std::uint64_t hash, std::uint32_t position);
    // Removes the member at `position`, whose key's hash is `hash`.
    void remove(std::uint64_t hash, std::uint32_t position) noexcept;
    // The members at `from` and after move down by `by` places (those before them were erased).
    void moveDown(std::uint32_t from, std::uint32_t by) noexcept;

    std::size_t size() const noexcept { return used_; }

  private:
    struct Slot {
        // 0 for an empty slot.
        std::uint32_t positionPlusOne = 0;
        // The hash's low 32 bits: the slot it belongs in, and a quick test before comparing keys.
        std::uint32_t tag = 0;
    };

    void place(Slot slot) noexcept;

    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    std::size_t used_ = 0;
    JsonKeyHash hash_;
};

}  // namespace korvalt
