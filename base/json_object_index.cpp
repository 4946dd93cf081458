#include "base/json_object_index.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <stdexcept>

#include "base/keyed_hash.h"

namespace korvalt {

namespace {

std::atomic<JsonKeyHash> gHashForNewIndexes{nullptr};

// At most half full: a search finding its key probes about 1.5 slots, one missing it 2.5.
std::size_t slotsFor(std::size_t members) {
    return std::bit_ceil(std::max<std::size_t>(members * 2, 32));
}

}  // namespace

JsonObjectIndex::JsonObjectIndex(std::size_t members) : hash_(hashForNewIndexes()) {
    reserve(members);
}

JsonKeyHash JsonObjectIndex::hashForNewIndexes() noexcept {
    const JsonKeyHash hash = gHashForNewIndexes.load(std::memory_order_relaxed);
    return hash != nullptr ? hash : &keyedHash;
}

void JsonObjectIndex::setHashForNewIndexes(JsonKeyHash hash) noexcept {
    gHashForNewIndexes.store(hash, std::memory_order_relaxed);
}

void JsonObjectIndex::reserve(std::size_t members) {
    if (members >= kNone) {
        throw std::length_error("JSON object too large");
    }
    if (members * 2 <= slots_.size()) {
        return;
    }
    std::vector<Slot> old(slotsFor(members));
    old.swap(slots_);
    mask_ = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.positionPlusOne != 0) {
            place(slot);
        }
    }
}

void JsonObjectIndex::add(std::uint64_t hash, std::uint32_t position) {
    reserve(used_ + 1);
    place(Slot{position + 1, static_cast<std::uint32_t>(hash)});
    ++used_;
}

void JsonObjectIndex::place(Slot slot) noexcept {
    std::size_t s = slot.tag & mask_;
    for (;; s = (s + 1) & mask_) {
        work_meter::add();
        if (slots_[s].positionPlusOne == 0) {
            break;
        }
    }
    slots_[s] = slot;
}

void JsonObjectIndex::remove(std::uint64_t hash, std::uint32_t position) noexcept {
    const auto tag = static_cast<std::uint32_t>(hash);
    std::size_t hole = tag & mask_;
    for (;; hole = (hole + 1) & mask_) {
        work_meter::add();
        if (slots_[hole].positionPlusOne == position + 1) {
            break;
        }
        if (slots_[hole].positionPlusOne == 0) {
            return;
        }
    }
    --used_;
    // Each member after the hole in its run of full slots moves back into it when the hole lies
    // between the slot it belongs in and the one it holds, so that no search stops short of it.
    for (std::size_t s = (hole + 1) & mask_;; s = (s + 1) & mask_) {
        work_meter::add();
        const Slot slot = slots_[s];
        if (slot.positionPlusOne == 0) {
            break;
        }
        const std::size_t home = slot.tag & mask_;
        const std::size_t fromHome = (s - home) & mask_;
        const std::size_t fromHole = (s - hole) & mask_;
        if (fromHome >= fromHole) {
            slots_[hole] = slot;
            hole = s;
        }
    }
    slots_[hole] = Slot{};
}

void JsonObjectIndex::moveDown(std::uint32_t from, std::uint32_t by) noexcept {
    for (Slot& slot : slots_) {
        if (slot.positionPlusOne > from) {
            work_meter::add();
            slot.positionPlusOne -= by;
        }
    }
}

}  // namespace korvalt
